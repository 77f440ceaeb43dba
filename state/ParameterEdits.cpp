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
    if (tree.undoManager != nullptr)
        tree.undoManager->beginNewTransaction();
}

bool undo (juce::AudioProcessorValueTreeState& tree)
{
    flushParameterEdits (tree);
    return tree.undoManager != nullptr && tree.undoManager->undo();
}

bool redo (juce::AudioProcessorValueTreeState& tree)
{
    flushParameterEdits (tree);
    return tree.undoManager != nullptr && tree.undoManager->redo();
}

bool canUndo (juce::AudioProcessorValueTreeState& tree)
{
    flushParameterEdits (tree);
    return tree.undoManager != nullptr && tree.undoManager->canUndo();
}

bool canRedo (juce::AudioProcessorValueTreeState& tree)
{
    flushParameterEdits (tree);
    return tree.undoManager != nullptr && tree.undoManager->canRedo();
}

} // namespace velmor
