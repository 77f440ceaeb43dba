#pragma once

#include "ChannelStripParams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The compressor's static transfer curve (input across, output up, both -60 … 0 dBFS, with
// the automatic makeup), drawn from the audio path's own curve, and a dot for the signal now.
class CompView : public juce::Component
{
public:
    CompView();

    // From the timer: the compressor settings of a fresh snapshot, the level its detector
    // hears (the input after the input gain, or the key) in dB and its current gain (dB, <= 0).
    void setState (const velmor::CompressorSettings& settings, float inputLevelDb, float gainReductionDb);

    // The settings alone, on every tick whether audio runs or not: the curve and its legend
    // follow the parameters, and only a change repaints.
    void setSettings (const velmor::CompressorSettings& settings);

    const velmor::CompressorSettings& getSettings() const noexcept { return settings; }

    // The drawn curve's output level (dB, not clamped) for an input level.
    double curveOutputDb (double inputDb) const noexcept;

    // Geometry: the centred square plot.
    juce::Rectangle<float> plotArea() const noexcept;
    juce::Point<float> pointFor (double inputDb, double outputDb) const noexcept;

    // Centre of the live dot; empty when none is drawn (off, or input at or below -60 dB).
    std::optional<juce::Point<float>> dotCentre() const noexcept;

    // "THRESHOLD -20 dBFS", or "OFF".
    juce::String legendText() const;

    void paint (juce::Graphics&) override;

private:
    velmor::CompressorSettings settings;
    float inputLevelDb = -100.0f;
    float gainReductionDb = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompView)
};
