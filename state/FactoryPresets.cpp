/*
 * Builds the shipped preset list from embedded resources. Resources whose file name ends with the
 * preset extension are sorted by name, and each is parsed with the same text reader used for
 * preset files. Any resource without a valid tree or a non-empty name is skipped.
 */
#include "FactoryPresets.h"

#include "PresetFile.h"
#include "StateTree.h"

#include <BinaryData.h>

#include <algorithm>

namespace velmor
{

std::vector<FactoryPreset> factoryPresets()
{
    // The resources' file names start with their place in the menu ("01-lead-vocal.vpreset").
    std::vector<std::pair<juce::String, int>> files;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName (BinaryData::originalFilenames[i]);
        if (fileName.endsWithIgnoreCase (presetExtension))
            files.emplace_back (fileName, i);
    }
    // Pairs sort by file name first, so the numeric prefix sets menu order: a name starting "02-"
    // comes after one starting "01-".
    std::sort (files.begin(), files.end());

    std::vector<FactoryPreset> presets;
    for (const auto& [fileName, index] : files)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[index], size);
        auto tree = presetTreeFromText (juce::String::fromUTF8 (data, size));
        const auto name = tree[state::ids::presetName].toString();
        if (! tree.isValid() || name.isEmpty())
            continue;
        presets.push_back ({ name, tree["descriptionEn"].toString(), tree["descriptionEs"].toString(), tree });
    }
    return presets;
}

juce::StringArray factoryPresetNames()
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets())
        names.add (preset.name);
    return names;
}

} // namespace velmor
