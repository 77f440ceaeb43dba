#pragma once

#include "BilingualControl.h"
#include "ParameterAccess.h"

// A rotary slider bound to one parameter, with its name in a label.
struct LabelledKnob
{
    juce::Label label;
    BilingualSlider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    std::unique_ptr<SliderBinding> attachment;

    // Binds the slider; double-click (or Alt-click) returns to the parameter's default.
    void attach (ParameterAccess& access, velmor::ParamHandle parameter)
    {
        attachment = access.bind (slider, parameter);
    }
};

// A toggle button bound to one parameter.
struct AttachedToggle
{
    BilingualTextButton button;
    std::unique_ptr<ButtonBinding> attachment;

    void attach (ParameterAccess& access, velmor::ParamHandle parameter)
    {
        attachment = access.bind (button, parameter);
    }
};
