#pragma once

#include "ParameterWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Keeps one control and one parameter in step, as the framework's attachments do, except that
// the control follows the parameter through the editor's polling watch instead of listening to
// it: a user's move is a gesture (and, with an undo manager, an undo step begins with it), a
// host's change reaches the control at the watch's next poll.
class ControlBinding : private ParameterWatch::Follower
{
public:
    ControlBinding (juce::RangedAudioParameter&, velmor::ParamHandle, ParameterWatch&, juce::UndoManager*);
    ~ControlBinding() override;

protected:
    void beginGesture();
    void setAsPartOfGesture (float plainValue);
    void setAsCompleteGesture (float plainValue);
    void endGesture();
    float currentPlainValue() const;
    void showCurrentValue() { parameterMoved (currentPlainValue()); }

    // Shows the value without sending it back.
    virtual void show (float plainValue) = 0;

    juce::RangedAudioParameter& parameter;
    bool showing = false;

private:
    void parameterMoved (float plainValue) override;

    velmor::ParamHandle handle;
    ParameterWatch& watch;
    juce::UndoManager* undoManager;

    JUCE_DECLARE_NON_COPYABLE (ControlBinding)
};

class SliderBinding final : public ControlBinding,
                            private juce::Slider::Listener
{
public:
    SliderBinding (juce::RangedAudioParameter&, velmor::ParamHandle, ParameterWatch&, juce::UndoManager*, juce::Slider&);
    ~SliderBinding() override;

private:
    void show (float plainValue) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { endGesture(); }

    juce::Slider& slider;
};

class ButtonBinding final : public ControlBinding,
                            private juce::Button::Listener
{
public:
    ButtonBinding (juce::RangedAudioParameter&, velmor::ParamHandle, ParameterWatch&, juce::UndoManager*, juce::Button&);
    ~ButtonBinding() override;

private:
    void show (float plainValue) override;
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
};
