#include "ParameterAccess.h"

ParameterAccess::ParameterAccess (velmor::PluginSession& s)
    : session (s), watch (s.allRangedParameters())
{
}

float ParameterAccess::value (velmor::ParamHandle handle) const noexcept
{
    return session.value (handle);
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
    return session.makeParamSnapshot (out);
}

double ParameterAccess::sampleRate() const noexcept
{
    return session.sampleRate();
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
    return std::make_unique<SliderBinding> (parameter (handle), handle, watch, &session.undoManager(), slider);
}

std::unique_ptr<ButtonBinding> ParameterAccess::bind (juce::Button& button, velmor::ParamHandle handle)
{
    button.setClickingTogglesState (true);
    return std::make_unique<ButtonBinding> (parameter (handle), handle, watch, &session.undoManager(), button);
}

void ParameterAccess::followParameters() { watch.poll(); }

namespace
{
// The watch is brought up to date before the step as well as after it: a control's own edit
// since the last tick, which the step takes back, would otherwise look like no change at all
// and leave the control showing the edit.
template <typename Step>
auto followAround (ParameterAccess& access, Step&& step)
{
    access.followParameters();
    const auto result = step();
    access.followParameters();
    return result;
}
} // namespace

void ParameterAccess::beginUndoStep() { session.beginUndoStep(); }
bool ParameterAccess::undo() { return followAround (*this, [this] { return session.undo(); }); }
bool ParameterAccess::redo() { return followAround (*this, [this] { return session.redo(); }); }

void ParameterAccess::resetToInit()
{
    followAround (*this, [this] { session.resetToInit(); return true; });
}
bool ParameterAccess::loadPreset (const juce::File& file) { return followAround (*this, [&] { return session.loadPreset (file); }); }
bool ParameterAccess::loadFactoryPreset (int index) { return followAround (*this, [&] { return session.loadFactoryPreset (index); }); }
void ParameterAccess::selectSlot (int index)
{
    followAround (*this, [&] { session.selectSlot (index); return true; });
}
