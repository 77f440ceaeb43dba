#pragma once

#include "ChannelStripParams.h"

namespace velmor
{

// Stereo-linked gate / expander.
class Gate
{
public:
    void configure (const GateSettings& newSettings, double fs) noexcept;
    void reset() noexcept;
    // Gates one pair in place; returns the gain in dB used for it.
    double processSample (double& left, double& right) noexcept;

    const GateSettings& getSettings() const noexcept { return settings; }

private:
    double sampleRate = 48000.0;
    GateSettings settings;
};

} // namespace velmor
