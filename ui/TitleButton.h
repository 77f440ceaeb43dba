#pragma once

#include "BilingualControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The invisible button over the product title: only a faint glow on hover and press.
class TitleButton : public BilingualControl<juce::Button>
{
public:
    TitleButton() : BilingualControl<juce::Button> ({}) {}

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        if (! highlighted && ! down)
            return;
        g.setColour (juce::Colours::white.withAlpha (down ? 0.08f : 0.04f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    }
};
