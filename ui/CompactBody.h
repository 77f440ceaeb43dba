#pragma once

#include "LabelledKnob.h"
#include "OneKnobCompressor.h"
#include "ui/displays/EqCurveView.h"
#include "ui/displays/StripMeters.h"

#include "ChannelStripParams.h"

class VelmorAudioProcessor;

// The quick controls of the compact view, its two displays and its section panels. The
// controls are children of the content component (they share its coordinates with the
// header and footer); this object owns them, lays them out and refreshes them.
class CompactBody
{
public:
    CompactBody (VelmorAudioProcessor& processor, juce::Component& content);
    ~CompactBody();

    void setVisible (bool visible);
    void layout();
    void paint (juce::Graphics& g, bool english) const;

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
    void setUpKnob (LabelledKnob&, const juce::String& parameterId, const juce::String& text,
                    juce::Colour accent, const juce::String& tooltip);
    void setUpToggle (AttachedToggle&, const juce::String& parameterId, const juce::String& text,
                      juce::Colour accent, const juce::String& tooltip);
    std::vector<juce::Component*> children();

    VelmorAudioProcessor& processor;
    juce::Component& content;

    LabelledKnob hpf, low, high, attack, sustain, drive, output;
    AttachedToggle lowShape, highShape, console, polarity;
    LabelledKnob comp;
    OneKnobCompressor oneKnob;
    EqCurveView eqView;
    StripMeters meters;

    float shownReduction = 0.0f;
    juce::String readout;
    bool shown = true;

    juce::Rectangle<int> consolePanel, eqPanel, transientPanel, compPanel, readoutLine, outputPanel;
};
