#pragma once

#include "ChannelStripParams.h"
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
    double processSample (double& left, double& right) noexcept { return processSample (left, right, left, right); }
    // The same with the detector hearing another pair (a key).
    double processSample (double& left, double& right, double detectLeft, double detectRight) noexcept;
    // The gains for a block of detector pairs (1 where the gate is open), not applied; returns
    // the lowest gain in dB used.
    double computeGains (const double* left, const double* right, int n, double* gains) noexcept;

    const GateSettings& getSettings() const noexcept { return settings; }
    bool isGateOpen() const noexcept { return isOpen; }

private:
    // The detector's levels and the gains in dB go in chunks, converted as whole runs.
    static constexpr int chunk = 64;

    void deriveCoefficients() noexcept;
    double gainsForChunk (const double* left, const double* right, int n, double* gains) noexcept;

    double sampleRate = 48000.0;
    double envelope = 0.0;
    double gainDb = 0.0;
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double detectorDecayCoeff = 0.0;
    int holdCounter = 0;
    int holdSamples = 480;
    bool isOpen = false;
    GateSettings settings;
    const Kernels* kernels = &kernelsFor (ProcessingPath::scalar);
    double levelsDb[chunk] {}, gainsDb[chunk] {};
};

} // namespace velmor
