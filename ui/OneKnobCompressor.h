#pragma once

#include "ParameterAccess.h"

// The compact view's COMP knob: one value k (0 … 1) drives threshold, ratio, makeup and the
// compressor switch together. It has no attachment; it writes the four parameters itself
// while the user moves it and follows them otherwise.
class OneKnobCompressor
{
public:
    OneKnobCompressor (ParameterAccess&, juce::Slider& knob);

    // Moves the knob to where the parameters put it, unless the user is dragging it.
    void follow();

    bool isDriving() const noexcept { return driving; }

    // k from the parameters: threshold / -20 clamped to 0 … 1 while the compressor is on, else 0.
    static double positionFor (float compOn, float thresholdDb) noexcept;

    // Parameter values for a knob position k.
    static float thresholdFor (double k) noexcept { return (float) (-20.0 * juce::jlimit (0.0, 1.0, k)); }
    static float ratioFor (double k) noexcept { return (float) (1.5 + 2.5 * juce::jlimit (0.0, 1.0, k)); }

private:
    void dragStarted();
    void dragEnded();
    void valueChanged();

    ParameterAccess& access;
    juce::Slider& knob;
    bool driving = false;
};

// The line under the COMP knob: "OFF", or e.g. "2.5:1  ·  -10 dB" ("∞" from a ratio of 99.5).
juce::String compressorReadout (float compOn, float ratio, float thresholdDb);
