#pragma once

#include "LabelledKnob.h"
#include "OneKnobCompressor.h"
#include "ParameterAccess.h"
#include "ui/displays/EqCurveView.h"
#include "ui/displays/StripMeters.h"

#include "ChannelStripParams.h"

// The quick controls of the compact view, its two displays and its section panels. It covers
// the whole content, so its controls share the content's coordinates with the header and
// footer (the polarity switch sits in the header row); clicks between its controls go through.
class CompactBody : public juce::Component
{
public:
    explicit CompactBody (ParameterAccess&);
    ~CompactBody() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    // The content timer's compact duties. Meter values come only on ticks where the audio
    // callback ran; feedMeters is called in the compact view only.
    void feedMeters (float inL, float inR, float outL, float outR, float compGainDb);
    void showCompressorReduction (float compGainDb);
    void tick (const velmor::ChannelStripParams& params, double sampleRate);

    const juce::String& getCompressorReadout() const noexcept { return readout; }
    float getShownReduction() const noexcept { return shownReduction; }
    juce::Slider& getCompKnob() noexcept { return comp.slider; }
    EqCurveView& getEqView() noexcept { return eqView; }
    StripMeters& getMeters() noexcept { return meters; }

    juce::Rectangle<int> getCompressorPanel() const noexcept { return compPanel; }

private:
    // parameter: nullptr for a knob that is not bound to one.
    void setUpKnob (LabelledKnob&, const velmor::ParamHandle* parameter, const juce::String& text,
                    juce::Colour accent, const juce::String& tooltip);
    void setUpToggle (AttachedToggle&, velmor::ParamHandle, const juce::String& text,
                      juce::Colour accent, const juce::String& tooltip);
    void setUpCompressorKnob();

    ParameterAccess& access;

    LabelledKnob hpf, low, high, attack, sustain, drive, output;
    AttachedToggle lowShape, highShape, console, polarity;
    LabelledKnob comp;
    OneKnobCompressor oneKnob;
    EqCurveView eqView;
    StripMeters meters;

    float shownReduction = 0.0f;
    juce::String readout;

    juce::Rectangle<int> consolePanel, eqPanel, transientPanel, compPanel, readoutLine, outputPanel;
};
