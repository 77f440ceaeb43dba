#pragma once

#include "ChannelStripParams.h"
#include "Decibels.h"
#include "PrepareSpec.h"

namespace velmor
{

// Stereo-linked gate / expander: one peak detector fed by the louder channel, one gain for both.
class Gate
{
public:
    void prepare (const PrepareSpec& spec) noexcept;
    void configure (const GateSettings& newSettings) noexcept;
    // Leaves the gate closed: a gate switched in starts attenuating and opens on the first loud sample.
    void reset() noexcept;
    // Gates one pair in place; returns the gain in dB used for it.
    double processSample (double& left, double& right) noexcept;

    const GateSettings& getSettings() const noexcept { return settings; }
    bool isGateOpen() const noexcept { return isOpen; }

private:
    Decibels decibels;
    void deriveCoefficients() noexcept;

    double sampleRate = 48000.0;
    double envelope = 0.0;
    double gainDb = 0.0;
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double detectorDecayCoeff = 0.0;
    int holdCounter = 0;
    int holdSamples = 480;
    bool isOpen = false;
    double cachedGainDb = 0.0, cachedGain = 1.0;  // a settled gain costs no pow
    GateSettings settings;
};

} // namespace velmor
