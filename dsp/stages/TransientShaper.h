#pragma once

#include "ChannelStripParams.h"
#include "EnvelopeFollowers.h"
#include "PrepareSpec.h"
#include "filters/SvfSection.h"

namespace velmor
{

// Level-independent attack / sustain shaper: compares followers of different speeds on a
// band-limited detector and applies their dB differences as one gain to both channels.
class TransientShaper
{
public:
    // The vector paths run the detector's left and right sections as one stereo pair (the same
    // operations per side, so the same bits).
    void prepare (const PrepareSpec& spec) noexcept;
    void configure (const TransientSettings& newSettings) noexcept;
    void reset() noexcept;
    void processSample (double& left, double& right) noexcept;
    // The same for a block in place; `detected` has room for n values.
    void processBlock (double* left, double* right, int n, double* detected) noexcept;

    const TransientSettings& getSettings() const noexcept { return settings; }
    double getGainDb() const noexcept { return gainDb; }

private:
    // The shaping work goes in chunks: followers for the chunk, their dB differences and gains
    // as whole runs, only the gain's smoothing sample by sample.
    static constexpr int chunk = 64;

    void deriveCoefficients() noexcept;
    void shapeChunk (const double* detected, double* left, double* right, int n) noexcept;
    // Neutral (no attack, no sustain, gain at rest) the shaper only keeps its followers current.
    bool isNeutral() const noexcept { return settings.attack == 0.0 && settings.sustain == 0.0 && gainDb == 0.0; }

    double sampleRate = 48000.0;
    TransientSettings settings;

    // Two high-pass then two low-pass sections (4th order each way), the same for both channels.
    using DetectorCoefficients = SvfSection::Coefficients[4];
    // [section][s1, s2][left, right]: the channels side by side, so a stereo pair loads them whole.
    using DetectorState = double[4][2][2];
    DetectorCoefficients detector {};
    alignas (16) DetectorState detectorState {};
    const Kernels* kernels = &kernelsFor (ProcessingPath::scalar);
    EnvelopeFollowers followers;  // fast, slow, long tail, short tail
    double gainSmoothing = 0.0;
    double gainDb = 0.0;

    double followerValues[4 * chunk] {};  // fast, slow, long, short after each sample
    double ratios[2 * chunk] {};          // attack's then sustain's follower ratio, then their dB
    double gainsDb[chunk] {}, gains[chunk] {};
};

} // namespace velmor
