/*
 * Wraps the parameter tree's undo manager so that every undo boundary, step and query is preceded
 * by a flush of pending parameter values into the tree.
 */
#include "ParameterEdits.h"

namespace velmor
{

void flushParameterEdits (juce::AudioProcessorValueTreeState& tree)
{
    // copyState is the framework's only public way to flush; the copy itself is a few dozen
    // small nodes.
    tree.copyState();
}

void beginEditTransaction (juce::AudioProcessorValueTreeState& tree)
{
    flushParameterEdits (tree);
    // Without an undo manager the flush still runs, but no transaction is opened.
    if (tree.undoManager != nullptr)
        tree.undoManager->beginNewTransaction();
}

namespace
{
    template <typename Ask>
    bool afterFlush (juce::AudioProcessorValueTreeState& tree, Ask&& ask)
    {
        flushParameterEdits (tree);
        // With no undo manager, every step and query reports false; the flush happens either way.
        return tree.undoManager != nullptr && ask (*tree.undoManager);
    }
} // namespace

// The four calls share one helper and differ only in the undo manager method they ask.
bool undo (juce::AudioProcessorValueTreeState& tree) { return afterFlush (tree, [] (juce::UndoManager& u) { return u.undo(); }); }
bool redo (juce::AudioProcessorValueTreeState& tree) { return afterFlush (tree, [] (juce::UndoManager& u) { return u.redo(); }); }
bool canUndo (juce::AudioProcessorValueTreeState& tree) { return afterFlush (tree, [] (juce::UndoManager& u) { return u.canUndo(); }); }
bool canRedo (juce::AudioProcessorValueTreeState& tree) { return afterFlush (tree, [] (juce::UndoManager& u) { return u.canRedo(); }); }

} // namespace velmor
