#pragma once

#include "ChannelStripParams.h"

namespace velmor
{

// RMS soft-knee compressor, feed-forward or feedback.
class Compressor
{
public:
    // Sample-rate constants, among them the 20 ms glide of makeup and mix.
    void prepare (double fs) noexcept;
    void configure (const CompressorSettings& newSettings, double fs) noexcept;
    void reset() noexcept;
    // Compresses one pair in place; detL/detR feed the detector. Returns the gain reduction in dB.
    double processSample (double& left, double& right, double detL, double detR) noexcept;

    const CompressorSettings& getSettings() const noexcept { return settings; }

private:
    double sampleRate = 48000.0;
    CompressorSettings settings;
};

} // namespace velmor
