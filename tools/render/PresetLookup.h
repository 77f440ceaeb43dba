#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace velmor::render
{

// Finds the preset meant by --preset: a file (relative to the working folder), else the preset
// of that name in the user's presets folder. Returns nothing, with error set, when neither exists.
std::optional<juce::File> findPreset (const juce::String& fileOrName, juce::String& error);

// The presets built into the plug-in, in its menu order: the same preset files, embedded here.
struct FactoryPreset
{
    juce::String name, xml;
};
std::vector<FactoryPreset> factoryPresets();
std::optional<FactoryPreset> findFactoryPreset (const juce::String& name);

// One line per preset, "factory<TAB>NAME" then "user<TAB>NAME" (sorted ignoring case).
juce::StringArray presetListing();

} // namespace velmor::render
