#include "ParameterAccess.h"

#include "plugin/VelmorAudioProcessor.h"
#include "state/ParameterEdits.h"
#include "state/PresetRecall.h"
#include "state/StateTree.h"

ParameterAccess::ParameterAccess (VelmorAudioProcessor& p) : processor (p), tree (p.getTree())
{
    for (const auto& handle : velmor::allParameters)
    {
        parameters[handle.slot()] = tree.getParameter (handle.id);
        rawValues[handle.slot()] = tree.getRawParameterValue (handle.id);
        jassert (parameters[handle.slot()] != nullptr && rawValues[handle.slot()] != nullptr);
    }
}

juce::RangedAudioParameter& ParameterAccess::parameter (velmor::ParamHandle handle) const
{
    return *parameters[handle.slot()];
}

float ParameterAccess::value (velmor::ParamHandle handle) const noexcept
{
    return rawValues[handle.slot()]->load();
}

float ParameterAccess::hostValue (velmor::ParamHandle handle) const
{
    const auto& p = parameter (handle);
    return p.convertFrom0to1 (p.getValue());
}

float ParameterAccess::defaultValue (velmor::ParamHandle handle) const
{
    const auto& p = parameter (handle);
    return p.convertFrom0to1 (p.getDefaultValue());
}

juce::String ParameterAccess::text (velmor::ParamHandle handle) const
{
    const auto& p = parameter (handle);
    return p.getText (p.getValue(), 0);
}

velmor::ChannelStripParams& ParameterAccess::snapshot (velmor::ChannelStripParams& out) const noexcept
{
    return processor.makeParamSnapshot (out);
}

double ParameterAccess::sampleRate() const noexcept
{
    return processor.getSampleRate();
}

void ParameterAccess::write (velmor::ParamHandle handle, float plainValue)
{
    beginGesture (handle);
    set (handle, plainValue);
    endGesture (handle);
}

void ParameterAccess::beginGesture (velmor::ParamHandle handle)
{
    parameter (handle).beginChangeGesture();
}

void ParameterAccess::set (velmor::ParamHandle handle, float plainValue)
{
    // convertTo0to1 snaps to the range's legal value first, so the range does the clamping.
    auto& p = parameter (handle);
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}

void ParameterAccess::endGesture (velmor::ParamHandle handle)
{
    parameter (handle).endChangeGesture();
}

std::unique_ptr<juce::SliderParameterAttachment> ParameterAccess::bind (juce::Slider& slider, velmor::ParamHandle handle)
{
    // As the tree's own attachments do: the undo manager gets a transaction at each gesture.
    auto attachment = std::make_unique<juce::SliderParameterAttachment> (parameter (handle), slider, tree.undoManager);
    slider.setDoubleClickReturnValue (true, defaultValue (handle));
    return attachment;
}

std::unique_ptr<juce::ButtonParameterAttachment> ParameterAccess::bind (juce::Button& button, velmor::ParamHandle handle)
{
    button.setClickingTogglesState (true);
    return std::make_unique<juce::ButtonParameterAttachment> (parameter (handle), button, tree.undoManager);
}

void ParameterAccess::beginUndoStep() { velmor::beginEditTransaction (tree); }
bool ParameterAccess::undo() { return velmor::undo (tree); }
bool ParameterAccess::redo() { return velmor::redo (tree); }
bool ParameterAccess::canUndo() { return velmor::canUndo (tree); }
bool ParameterAccess::canRedo() { return velmor::canRedo (tree); }

void ParameterAccess::resetToInit() { velmor::resetToInit (tree); }
bool ParameterAccess::loadPreset (const juce::File& file) { return velmor::loadPresetFile (tree, file); }
bool ParameterAccess::loadFactoryPreset (int index) { return velmor::loadFactoryPreset (tree, index); }
juce::Result ParameterAccess::savePreset (const juce::File& file) { return velmor::savePresetFile (tree, file); }
juce::String ParameterAccess::presetName() const { return velmor::state::readPresetName (tree.state); }
void ParameterAccess::selectSlot (int index) { processor.getAbSlots().selectSlot (tree, index); }
void ParameterAccess::copyToOtherSlot() { processor.getAbSlots().copyToOtherSlot (tree); }
int ParameterAccess::currentSlot() const noexcept { return processor.getAbSlots().currentSlot(); }

std::uint32_t ParameterAccess::changeCount() const noexcept
{
    return processor.getParameterChangeCount();
}

void ParameterAccess::addHistoryListeners (juce::ValueTree::Listener* treeListener, juce::ChangeListener* historyListener)
{
    tree.state.addListener (treeListener);
    processor.getUndoManager().addChangeListener (historyListener);
}

void ParameterAccess::removeHistoryListeners (juce::ValueTree::Listener* treeListener, juce::ChangeListener* historyListener)
{
    processor.getUndoManager().removeChangeListener (historyListener);
    tree.state.removeListener (treeListener);
}
