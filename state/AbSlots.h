#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace velmor
{

// The two comparison slots, A (0) and B (1). Each holds a whole copy of the state tree,
// monitoring parameters, preset name and scope tab included; switching keeps the view
// ("expanded", "uiScale") as it is. Lives in the processor, outside the host state.
class AbSlots
{
public:
    // Stores the live state in the current slot and makes slot index current, restoring what
    // it holds (a slot never filled keeps the live settings). Clears the undo history on every
    // actual switch; selecting the current slot does nothing.
    void selectSlot (juce::AudioProcessorValueTreeState& tree, int index);

    // Copies the live state into the slot that is not current; nothing else changes.
    void copyToOtherSlot (juce::AudioProcessorValueTreeState& tree);

    int currentSlot() const noexcept { return current; }

    // A copy of what a slot holds; invalid while it has never been filled.
    juce::ValueTree slotState (int index) const;

private:
    std::array<juce::ValueTree, 2> slots;
    int current = 0;
};

} // namespace velmor
