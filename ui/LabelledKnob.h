#pragma once

#include "BilingualControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A rotary slider bound to one parameter, with its name in a label.
struct LabelledKnob
{
    juce::Label label;
    BilingualSlider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    // Binds the slider and makes double-click (or Alt-click) return to the parameter's default.
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, parameterId, slider);
        if (auto* p = tree.getParameter (parameterId))
            slider.setDoubleClickReturnValue (true, p->convertFrom0to1 (p->getDefaultValue()));
    }
};

// A toggle button bound to one parameter.
struct AttachedToggle
{
    BilingualTextButton button;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
    {
        button.setClickingTogglesState (true);
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, parameterId, button);
    }
};
