/*
 * Keeps two whole copies of the parameter state tree for A/B comparison. selectSlot saves the live
 * tree into the current slot, loads the chosen slot's copy with the live view properties carried
 * over, then clears the undo history; copyToOtherSlot only overwrites the slot that is not
 * current.
 */
#include "AbSlots.h"

#include "ParameterEdits.h"
#include "StateTree.h"

namespace velmor
{

void AbSlots::selectSlot (juce::AudioProcessorValueTreeState& tree, int index)
{
    // Out-of-range indices and a repeat of the current slot return before anything is stored, so
    // the undo history survives them.
    if ((index != 0 && index != 1) || index == current)
        return;

    slots[(size_t) current] = tree.copyState();

    if (const auto& target = slots[(size_t) index]; target.isValid())
    {
        const auto liveView = tree.state;
        auto incoming = target.createCopy();
        // Each of these keys takes the live tree's value, and is removed from the incoming copy
        // when the live tree lacks it.
        for (const auto& key : { state::ids::expanded, state::ids::uiScale, state::ids::spectrum, state::ids::spectrumTilt })
        {
            if (liveView.hasProperty (key))
                incoming.setProperty (key, liveView.getProperty (key), nullptr);
            else
                incoming.removeProperty (key, nullptr);
        }

        state::dropUnusableValues (incoming);
        tree.replaceState (incoming);
    }

    current = index;
    // Flushed first so that the switch itself leaves nothing behind to record.
    flushParameterEdits (tree);
    if (tree.undoManager != nullptr)
        tree.undoManager->clearUndoHistory();
}

void AbSlots::copyToOtherSlot (juce::AudioProcessorValueTreeState& tree)
{
    slots[(size_t) (1 - current)] = tree.copyState();
}

juce::ValueTree AbSlots::slotState (int index) const
{
    if (index != 0 && index != 1)
        return {};
    return slots[(size_t) index].createCopy();
}

} // namespace velmor
