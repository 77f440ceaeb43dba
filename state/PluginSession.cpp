/*
 * Owns the parameter tree, its undo manager, the view state and the A/B slots for one processor,
 * and forwards undo, preset and slot calls to free functions acting on the tree. At construction
 * it caches each parameter's object and raw value pointer by slot, so reads need no lookup. It
 * also listens to every parameter, bumping a change counter and a changed flag.
 */
#include "PluginSession.h"

#include "ParameterEdits.h"
#include "PresetRecall.h"
#include "StateTree.h"
#include "params/ParamSnapshot.h"
#include "params/ParameterLayout.h"

namespace velmor
{

PluginSession::PluginSession (juce::AudioProcessor& processor)
    : parameterTree (processor, &history, "STATE", createParameterLayout())
{
    // View properties travel with the state but are not undoable edits.
    viewState.setExpanded (false);
    viewState.setScale (1.0);

    for (const auto& handle : allParameters)
    {
        parameters[handle.slot()] = parameterTree.getParameter (handle.id);
        rawValues[handle.slot()] = parameterTree.getRawParameterValue (handle.id);
        jassert (parameters[handle.slot()] != nullptr && rawValues[handle.slot()] != nullptr);
    }
    // Registering for every id is what drives parameterChanged; the destructor removes the same
    // set.
    for (const auto* id : parameterIds)
        parameterTree.addParameterListener (id, this);
}

PluginSession::~PluginSession()
{
    for (const auto* id : parameterIds)
        parameterTree.removeParameterListener (id, this);
}

ChannelStripParams& PluginSession::makeParamSnapshot (ChannelStripParams& out) const noexcept
{
    // Each value is a separate relaxed atomic load taking no lock, so the snapshot is not read as
    // one consistent set.
    return fillParamSnapshot (out, [this] (ParamIndex index) { return rawValues[(size_t) index]->load (std::memory_order_relaxed); });
}

void PluginSession::beginUndoStep() { beginEditTransaction (parameterTree); }
bool PluginSession::undo() { return velmor::undo (parameterTree); }
bool PluginSession::redo() { return velmor::redo (parameterTree); }
bool PluginSession::canUndo() { return velmor::canUndo (parameterTree); }
bool PluginSession::canRedo() { return velmor::canRedo (parameterTree); }

void PluginSession::resetToInit() { velmor::resetToInit (parameterTree); }
bool PluginSession::loadPreset (const juce::File& file) { return loadPresetFile (parameterTree, file); }
bool PluginSession::loadFactoryPreset (int index) { return velmor::loadFactoryPreset (parameterTree, index); }
juce::Result PluginSession::savePreset (const juce::File& file) { return savePresetFile (parameterTree, file); }
juce::String PluginSession::presetName() const { return state::readPresetName (parameterTree.state); }

PluginSession::HistoryWatch::HistoryWatch (PluginSession& s) : session (s)
{
    // Watches both the tree and the undo manager; moved starts true, so the first takeMoved
    // reports a change.
    session.parameterTree.state.addListener (this);
    session.history.addChangeListener (this);
}

PluginSession::HistoryWatch::~HistoryWatch()
{
    session.history.removeChangeListener (this);
    session.parameterTree.state.removeListener (this);
}

} // namespace velmor
