#pragma once

#include "ChannelStripParams.h"
#include "EnvelopeFollower.h"
#include "SvfSection.h"

namespace velmor
{

// Level-independent attack / sustain shaper: compares followers of different speeds on a
// band-limited detector and applies their dB differences as one gain to both channels.
class TransientShaper
{
public:
    void configure (const TransientSettings& newSettings, double fs) noexcept;
    void reset() noexcept;
    void processSample (double& left, double& right) noexcept;

    const TransientSettings& getSettings() const noexcept { return settings; }
    double getGainDb() const noexcept { return gainDb; }

private:
    double detect (double left, double right) noexcept;

    double sampleRate = 48000.0;
    bool configured = false;
    TransientSettings settings;

    // Per channel: two high-pass then two low-pass sections (4th order each way).
    SvfSection detectorL[4], detectorR[4];
    EnvelopeFollower fast, slow, longTail, shortTail;
    double gainSmoothing = 0.0;
    double gainDb = 0.0;
};

} // namespace velmor
