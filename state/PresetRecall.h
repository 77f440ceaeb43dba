#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Init, preset loading and saving on the parameter tree. Neither Init nor a preset touches the
// monitoring parameters (bypass, delta, guard) or the view; each is one undo step.
namespace velmor
{

void resetToInit (juce::AudioProcessorValueTreeState& tree);

// Applies the preset file's parameters (a parameter the file lacks takes its default) and
// takes the preset name from the file's path. False, and nothing changed, when the file
// cannot be read or parsed or its root is not "STATE".
bool loadPresetFile (juce::AudioProcessorValueTreeState& tree, const juce::File& file);

// Loads the factory preset at index (in menu order) exactly as a preset file loads; false,
// and nothing changed, for an index outside the list.
bool loadFactoryPreset (juce::AudioProcessorValueTreeState& tree, int index);

// What loading does once the preset's tree is in hand: its parameters (defaults for those it
// lacks), one undo step, and the given preset name.
void applyPresetTree (juce::AudioProcessorValueTreeState& tree, const juce::ValueTree& preset, const juce::String& name);

// Writes the current state to file; on success the live tree takes the file's preset name.
// On failure nothing changes, and the result carries the system's reason.
juce::Result savePresetFile (juce::AudioProcessorValueTreeState& tree, const juce::File& file);

} // namespace velmor
