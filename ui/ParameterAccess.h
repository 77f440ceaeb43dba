#pragma once

#include "params/ParameterTable.h"
#include "state/PluginSession.h"

#include "ChannelStripParams.h"
#include "ControlBinding.h"
#include "ParameterWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// The editor's one way to the parameters: it reads a value and its text, writes with one
// gesture to the host, binds controls (each user action one gesture, and, as every press
// opens an undo step, one undo step), steps the undo history and applies presets and A/B.
// Owned by the editor and handed to its parts; it works through the session, and nothing in
// the editor holds the parameter tree.
class ParameterAccess
{
public:
    explicit ParameterAccess (velmor::PluginSession&);

    // The plain value the engine reads.
    float value (velmor::ParamHandle) const noexcept;
    // The plain value as the host reads it (through the normalised value).
    float hostValue (velmor::ParamHandle) const;
    float defaultValue (velmor::ParamHandle) const;
    juce::String text (velmor::ParamHandle) const;

    // Every parameter read at once, lock- and allocation-free.
    velmor::ChannelStripParams& snapshot (velmor::ChannelStripParams&) const noexcept;
    // <= 0 before the host prepared the processor.
    double sampleRate() const noexcept;

    // Sets the plain value (snapped to a legal one) as one gesture.
    void write (velmor::ParamHandle, float plainValue);

    // A gesture of several writes, e.g. a drag: begin, any number of sets, end.
    void beginGesture (velmor::ParamHandle);
    void set (velmor::ParamHandle, float plainValue);
    void endGesture (velmor::ParamHandle);

    // Keeps the control and the parameter in step: the control's value is the plain value,
    // its moves are gestures. Double-click on a slider returns to the default.
    std::unique_ptr<SliderBinding> bind (juce::Slider&, velmor::ParamHandle);
    std::unique_ptr<ButtonBinding> bind (juce::Button&, velmor::ParamHandle);

    // Brings every bound control up to the parameters' values: the editor's timer calls it,
    // and so does every change made here, so the editor's own edits show at once.
    void followParameters();

    // One undo step per user action, opened before it.
    void beginUndoStep();

    // The session's steps that move parameters, then the controls brought up to them.
    bool undo();
    bool redo();
    void resetToInit();
    bool loadPreset (const juce::File&);
    bool loadFactoryPreset (int index);
    void selectSlot (int index);

    // What the editor asks of the session or does there without moving a parameter.
    velmor::PluginSession& getSession() const noexcept { return session; }

private:
    juce::RangedAudioParameter& parameter (velmor::ParamHandle handle) const { return session.parameter (handle); }

    velmor::PluginSession& session;
    ParameterWatch watch;

    JUCE_DECLARE_NON_COPYABLE (ParameterAccess)
};
