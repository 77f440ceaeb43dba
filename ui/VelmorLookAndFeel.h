#pragma once

#include "FontSpec.h"
#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The drawing style of every control in the editor: knobs as a thick arc around a flat disc,
// flat rounded buttons lit in a per-control accent, borderless labels, a rounded dark tooltip.
class VelmorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VelmorLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The ring around the control that has the keyboard focus, drawn just outside area.
    void drawFocusRing (juce::Graphics&, juce::Rectangle<float> area);
};

// Default sans-serif in its "Bold" style: titles and readouts.
juce::Font boldFont (float height);

// End labels of scaled knobs: 1000 → "1.0k", 20000 → "20k", 0.5 → "0.5", -1 → "-1".
juce::String formatScaleLabel (double value);

// The tooltip text wrapped at 260 px, as drawn and measured by the look and feel.
juce::TextLayout tooltipLayout (const juce::String& text);
