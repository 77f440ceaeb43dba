#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Undo steps over the parameter tree. The tree records a parameter change in the undo manager
// only when it copies parameter values into its PARAM children (on its timer, or in
// copyState), so every transaction boundary flushes first: changes made before it land in the
// step they belong to, not in the next one.
namespace velmor
{

void flushParameterEdits (juce::AudioProcessorValueTreeState& tree);

// Closes the current undo step (after flushing it) and opens a new one.
void beginEditTransaction (juce::AudioProcessorValueTreeState& tree);

// The tree's undo history, asked and stepped after a flush, so a step holds exactly the edits
// made within it. Use these rather than the undo manager directly.
bool undo (juce::AudioProcessorValueTreeState& tree);
bool redo (juce::AudioProcessorValueTreeState& tree);
bool canUndo (juce::AudioProcessorValueTreeState& tree);
bool canRedo (juce::AudioProcessorValueTreeState& tree);

} // namespace velmor
