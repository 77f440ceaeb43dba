#pragma once

#include "ChannelStripParams.h"

namespace velmor
{

// Runs the filters and EQ bands on a stereo block in place.
class EqBandBank
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void update (const EqSettings& settings) noexcept;
    void process (double* left, double* right, int numSamples) noexcept;

private:
    double fs = 48000.0;
    EqSettings lastParams;
};

} // namespace velmor
