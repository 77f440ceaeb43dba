#pragma once

#include "ChannelStripParams.h"

namespace velmor
{

// Level-independent attack / sustain shaper.
class TransientShaper
{
public:
    void configure (const TransientSettings& newSettings, double fs) noexcept;
    void reset() noexcept;
    void processSample (double& left, double& right) noexcept;

    const TransientSettings& getSettings() const noexcept { return settings; }

private:
    double sampleRate = 48000.0;
    TransientSettings settings;
};

} // namespace velmor
