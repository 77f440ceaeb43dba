#pragma once

#include "ChannelStripParams.h"

#include "SpectrumButton.h"
#include "ui/ParameterAccess.h"

#include <array>

// One draggable circle of the EQ curve: sideways moves the frequency parameter, up and down
// the gain parameter. Without a frequency parameter the handle is empty and takes no part.
struct EqHandle
{
    const ParameterAccess* access = nullptr;
    const velmor::ParamHandle* frequency = nullptr;
    const velmor::ParamHandle* gain = nullptr;
    juce::Colour colour;
    juce::String label;

    // A switch that moves the band away from its frequency parameter (LMF ÷3, HMF ×3): the
    // circle sits where the band acts, at frequency × factor while the switch is on.
    const velmor::ParamHandle* rangeSwitch = nullptr;
    double switchFactor = 1.0;

    bool isEmpty() const noexcept { return frequency == nullptr; }
    double frequencyFactor() const noexcept;
    double bandFrequency() const noexcept;   // Hz, where the band acts
    double gainDb() const noexcept;
};

// The total magnitude response of the EQ section, filters included, over 20 Hz … 20 kHz and
// ±18 dB, computed from the parameter values with the audio path's own band mapping.
class SpectrumAnalyser;

class EqCurveView : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    static constexpr int numPoints = 96;
    static constexpr int numHandles = 4;
    static constexpr int labelStripHeight = 12;

    // Without parameter access the view draws the curve but has no handles.
    EqCurveView();
    explicit EqCurveView (ParameterAccess&);

    // From the owner's timer: the EQ part of a fresh parameter snapshot and the processor's
    // sample rate (<= 0 before the host prepared it: 48 kHz is assumed). Repaints only when
    // the curve moved by more than 0.01 dB somewhere, eq_on flipped or on the first call.
    void update (const velmor::EqSettings& settings, double sampleRate);

    // The handles' parameters are constants of the table, so the view keeps their addresses.
    void setHandle (int index, const velmor::ParamHandle& frequency, const velmor::ParamHandle& gain,
                    juce::Colour colour, const juce::String& label);
    void setHandleRangeSwitch (int index, const velmor::ParamHandle& rangeSwitch, double factor);

    const EqHandle& getHandle (int index) const { return handles[(size_t) index]; }
    const std::array<float, numPoints>& getCurveDb() const noexcept { return curveDb; }
    bool isEqOn() const noexcept { return lastEqOn; }
    int getHovered() const noexcept { return hovered; }
    int getDragged() const noexcept { return dragged; }

    static double pointFrequency (int i) noexcept;   // f_i = 20·1000^(i/95)

    // The live spectrum drawn behind the curve: the analyser's curves in the given mode
    // (state::spectrumOff draws none, and the view looks as it does without a spectrum).
    void showSpectrum (const SpectrumAnalyser*, int mode);
    int getSpectrumMode() const noexcept { return spectrumMode; }
    // The corner switch that cycles the mode; its owner wires it.
    SpectrumButton& getSpectrumButton() noexcept { return spectrumButton; }

    // Geometry in this view's pixels.
    float plotHeight() const noexcept;
    float xForFrequency (double hz) const noexcept;
    double frequencyForX (float x) const noexcept;
    float yForGain (double db) const noexcept;
    double gainForY (float y) const noexcept;
    juce::Point<float> handlePosition (int index) const;

    // The first non-empty handle within 9 px of p, or -1.
    int handleAt (juce::Point<float> p) const;

    // "LF  100 Hz  +3.0 dB"
    juce::String readoutText (int index) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    std::array<float, numPoints> curveDb {};
    bool lastEqOn = true;
    bool forceRepaint = true;
    int hovered = -1;
    int dragged = -1;
    ParameterAccess* access = nullptr;
    std::array<EqHandle, numHandles> handles {};
    const SpectrumAnalyser* spectrum = nullptr;
    int spectrumMode = 0;
    SpectrumButton spectrumButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqCurveView)
};

// The readout's frequency: "1.00 kHz" from 1000 Hz, else whole hertz ("100 Hz"; 999.6 → "1000 Hz").
juce::String eqReadoutFrequency (double hz);
// The readout's gain: one decimal, "+" above 0.05 ("+3.0", "-2.5", "0.0").
juce::String eqReadoutGain (double db);
