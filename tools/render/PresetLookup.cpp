/*
 * Resolves what --preset names and lists the available presets. findPreset tries a file path
 * first, then a name in the user's presets folder. factoryPresets reads the embedded preset
 * resources sorted by file name and takes each preset's name from its presetName attribute.
 * findFactoryPreset and presetListing both build on that list, and the listing adds the user
 * folder's files after it.
 */
#include "PresetLookup.h"

// The renderer never links the plug-in, but it links the plug-in's presets-folder rule and
// platform layer (the same XDG lookup, XDG_CONFIG_HOME included).
#include "state/PresetsFolder.h"
#include "state/StateTree.h"

#include <FactoryPresetData.h>

#include <algorithm>

namespace velmor::render
{

std::optional<juce::File> findPreset (const juce::String& fileOrName, juce::String& error)
{
    // getChildFile returns an absolute path unchanged, so both absolute and relative paths work.
    const auto asFile = juce::File::getCurrentWorkingDirectory().getChildFile (fileOrName);
    if (asFile.existsAsFile())
        return asFile;

    const auto folder = getPresetsFolder();
    // ".vpreset" is 8 characters, matched ignoring case: "Bright.VPRESET" gives "Bright".
    const auto name = fileOrName.endsWithIgnoreCase (".vpreset") ? fileOrName.dropLastCharacters (8) : fileOrName;
    // Names with a path separator are looked up only as files, so a name cannot reach outside the
    // presets folder.
    if (! name.containsAnyOf ("/\\") && name.isNotEmpty())
    {
        const auto inFolder = folder.getChildFile (name + ".vpreset");
        if (inFolder.existsAsFile())
            return inFolder;
    }

    error = "preset not found: '" + fileOrName + "' is neither a file nor a preset in " + folder.getFullPathName();
    return std::nullopt;
}

std::vector<FactoryPreset> factoryPresets()
{
    // File names start with the menu position ("01-lead-vocal.vpreset"); the name is inside.
    std::vector<std::pair<juce::String, int>> files;
    for (int i = 0; i < FactoryPresetData::namedResourceListSize; ++i)
        files.emplace_back (FactoryPresetData::originalFilenames[i], i);
    // Pairs sort by file name, so the menu-position prefix sets the order: "01-…" comes before
    // "02-…".
    std::sort (files.begin(), files.end());

    std::vector<FactoryPreset> presets;
    for (const auto& [fileName, index] : files)
    {
        int size = 0;
        const auto* data = FactoryPresetData::getNamedResource (FactoryPresetData::namedResourceList[index], size);
        const auto xml = juce::String::fromUTF8 (data, size);
        // Resources that do not parse or lack a presetName are skipped without a report.
        if (const auto parsed = juce::parseXML (xml); parsed != nullptr && parsed->hasAttribute (state::ids::presetName.toString()))
            presets.push_back ({ parsed->getStringAttribute (state::ids::presetName), xml });
    }
    return presets;
}

std::optional<FactoryPreset> findFactoryPreset (const juce::String& name)
{
    // Rebuilds and parses the whole list on each call. The match is exact and case-sensitive, and
    // the first match in menu order wins.
    for (auto& preset : factoryPresets())
        if (preset.name == name)
            return preset;
    return std::nullopt;
}

juce::StringArray presetListing()
{
    juce::StringArray lines;
    for (const auto& preset : factoryPresets())
        lines.add ("factory\t" + preset.name);

    // Only files directly in the folder are listed; subfolders are not searched.
    auto files = getPresetsFolder().findChildFiles (juce::File::findFiles, false, "*.vpreset");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    for (const auto& file : files)
        lines.add ("user\t" + file.getFileNameWithoutExtension());
    return lines;
}

} // namespace velmor::render
