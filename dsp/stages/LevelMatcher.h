#pragma once

#include "filters/Biquad.h"
#include "PrepareSpec.h"

namespace velmor
{

// Loudness match between the dry input and the processed signal: both are K-weighted
// (BS.1770), their powers smoothed over 1.5 s, and the dB difference, clamped to ±12 dB,
// glides with 0.4 s per 32-sample segment and is interpolated linearly inside each segment.
class LevelMatcher
{
public:
    using Section = BiquadSection;

    // The BS.1770 pre-filter (high shelf) and RLB high-pass, derived from their analogue
    // prototypes so that every sample rate gets the same curve.
    struct KWeighting
    {
        Section shelf, highPass;

        static KWeighting design (double sampleRate) noexcept;
    };

    void prepare (const PrepareSpec& spec) noexcept;
    void reset() noexcept;
    // Returns the linear gain for this sample.
    double processSample (double dryL, double dryR, double wetL, double wetR, bool enabled) noexcept;

    // The gains for a block at once; on the vector paths dry and wet are measured as stereo pairs
    // (the same operations, so the same bits as the scalar path).
    void processBlock (const double* dryL, const double* dryR, const double* wetL, const double* wetR,
                       int n, bool enabled, double* gains) noexcept;

    // Switched off and at unity, processSample() would return exactly 1 for n samples and change
    // nothing but the segment phase: advances the phase and returns true. Otherwise does nothing
    // and returns false.
    bool skipWhileIdle (int n) noexcept;

    double compensationDb() const noexcept { return compDb; }

    // Kernels::levelMeasure over one sample type (LevelMatcherKernels.h).
    template <typename T>
    static void measureBlock (LevelMatcher& matcher, const double* dryL, const double* dryR, const double* wetL,
                              const double* wetR, int n, double* gains) noexcept;

private:
    static constexpr int segmentLength = 32;

    void startOrStop (bool enabled) noexcept;
    template <typename T>
    void accumulate (double dryPowerNow, double wetPowerNow) noexcept;
    // The segment glide: advances one sample and returns its gain; a new segment starts with a
    // new target. Inline in each measurement (LevelMatcherKernels.h), over its sample type.
    template <typename T>
    double nextGain (bool enabled) noexcept;
    void startSegment (bool enabled) noexcept;

    void clearMeasurement() noexcept;
    template <typename T>
    void measure (const double* dryL, const double* dryR, const double* wetL, const double* wetR, int n,
                  double* gains) noexcept;


    const Kernels* kernels = &kernelsFor (ProcessingPath::scalar);
    KWeighting weighting;
    // The filters' memory, the four signals side by side (dry left, dry right, processed left,
    // processed right), so the measurement loads it straight into its sample type.
    struct FourSignals
    {
        alignas (32) double s1[4] {};
        alignas (32) double s2[4] {};
    };
    FourSignals shelfState, highPassState;
    double dryPower = 0.0;
    double wetPower = 0.0;
    double powerCoeff = 0.0;
    double gainCoeff = 0.0;
    double compDb = 0.0;
    double prevGain = 1.0, curGain = 1.0;
    int phase = 0;
    bool active = false;
};

// The power smoothing, inline in each measurement like the glide below.
template <typename T>
void LevelMatcher::accumulate (double d, double w) noexcept
{
    dryPower = d + (dryPower - d) * powerCoeff;
    wetPower = w + (wetPower - w) * powerCoeff;
}

template <typename T>
double LevelMatcher::nextGain (bool enabled) noexcept
{
    if (phase == 0)
        startSegment (enabled);
    phase = phase + 1 == segmentLength ? 0 : phase + 1;

    if (curGain == prevGain)
        return curGain;

    const int q = phase > 0 ? phase : segmentLength;
    return prevGain + (curGain - prevGain) * double (q) / double (segmentLength);
}

} // namespace velmor
