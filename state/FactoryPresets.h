#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// The presets that ship inside the binary: preset XML in the same format as a user's preset
// files, plus a short description in each language.
namespace velmor
{

struct FactoryPreset
{
    juce::String name;
    juce::String descriptionEn, descriptionEs;
    juce::ValueTree tree; // the preset's STATE tree, as readPresetTree gives it for a file

    const juce::String& description (bool english) const noexcept { return english ? descriptionEn : descriptionEs; }
};

// The factory presets in menu order. A resource that does not parse as a preset is left out
// (the tests make sure none is).
std::vector<FactoryPreset> factoryPresets();

juce::StringArray factoryPresetNames();

} // namespace velmor
