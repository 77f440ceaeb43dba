#include "ParameterAccess.h"

#include "plugin/VelmorAudioProcessor.h"
#include "state/ParameterEdits.h"
#include "state/PresetRecall.h"
#include "state/StateTree.h"

namespace
{
std::array<juce::RangedAudioParameter*, velmor::allParameters.size()> findParameters (juce::AudioProcessorValueTreeState& tree)
{
    std::array<juce::RangedAudioParameter*, velmor::allParameters.size()> found {};
    for (const auto& handle : velmor::allParameters)
    {
        found[handle.slot()] = tree.getParameter (handle.id);
        jassert (found[handle.slot()] != nullptr);
    }
    return found;
}
} // namespace

ParameterAccess::ParameterAccess (VelmorAudioProcessor& p)
    : processor (p), tree (p.getTree()), parameters (findParameters (tree))
{
    for (const auto& handle : velmor::allParameters)
    {
        rawValues[handle.slot()] = tree.getRawParameterValue (handle.id);
        jassert (rawValues[handle.slot()] != nullptr);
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
    followParameters();
}

void ParameterAccess::endGesture (velmor::ParamHandle handle)
{
    parameter (handle).endChangeGesture();
}

std::unique_ptr<SliderBinding> ParameterAccess::bind (juce::Slider& slider, velmor::ParamHandle handle)
{
    // As the tree's own attachments do: the undo manager gets a transaction at each gesture.
    return std::make_unique<SliderBinding> (parameter (handle), handle, watch, tree.undoManager, slider);
}

std::unique_ptr<ButtonBinding> ParameterAccess::bind (juce::Button& button, velmor::ParamHandle handle)
{
    button.setClickingTogglesState (true);
    return std::make_unique<ButtonBinding> (parameter (handle), handle, watch, tree.undoManager, button);
}

void ParameterAccess::followParameters() { watch.poll(); }

namespace
{
template <typename Result>
Result thenFollow (ParameterAccess& access, Result result)
{
    access.followParameters();
    return result;
}
} // namespace

void ParameterAccess::beginUndoStep() { velmor::beginEditTransaction (tree); }
bool ParameterAccess::undo() { return thenFollow (*this, velmor::undo (tree)); }
bool ParameterAccess::redo() { return thenFollow (*this, velmor::redo (tree)); }
bool ParameterAccess::canUndo() { return velmor::canUndo (tree); }
bool ParameterAccess::canRedo() { return velmor::canRedo (tree); }

void ParameterAccess::resetToInit()
{
    velmor::resetToInit (tree);
    followParameters();
}
bool ParameterAccess::loadPreset (const juce::File& file) { return thenFollow (*this, velmor::loadPresetFile (tree, file)); }
bool ParameterAccess::loadFactoryPreset (int index) { return thenFollow (*this, velmor::loadFactoryPreset (tree, index)); }
juce::Result ParameterAccess::savePreset (const juce::File& file) { return velmor::savePresetFile (tree, file); }
juce::String ParameterAccess::presetName() const { return velmor::state::readPresetName (tree.state); }
void ParameterAccess::selectSlot (int index)
{
    processor.getAbSlots().selectSlot (tree, index);
    followParameters();
}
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
