#pragma once

#include "PrepareSpec.h"

namespace velmor
{

// Loudness match between the dry input and the processed signal: both are K-weighted
// (BS.1770), their powers smoothed over 1.5 s, and the dB difference, clamped to ±12 dB,
// glides with 0.4 s per 32-sample segment and is interpolated linearly inside each segment.
class LevelMatcher
{
public:
    // One second-order section, transposed direct form II.
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;

        double process (double x) noexcept
        {
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    // The BS.1770 pre-filter (high shelf) and RLB high-pass, derived from their analogue
    // prototypes so that every sample rate gets the same curve.
    struct KWeighting
    {
        Section shelf, highPass;

        static KWeighting design (double sampleRate) noexcept;
        double process (double x) noexcept { return highPass.process (shelf.process (x)); }
        void clear() noexcept;
    };

    // Switching on and off arrives with each block as `enabled`, which the gain glides through.
    struct Settings
    {
    };

    void prepare (const PrepareSpec& spec) noexcept;
    void configure (const Settings&) noexcept {}
    void reset() noexcept;
    // Returns the linear gain for this sample.
    double processSample (double dryL, double dryR, double wetL, double wetR, bool enabled) noexcept;

    // The gains for a block at once; on the vector paths dry and wet are measured as stereo pairs
    // in SSE2 registers (the same operations, so the same bits as processSample()).
    void processBlock (const double* dryL, const double* dryR, const double* wetL, const double* wetR,
                       int n, bool enabled, double* gains) noexcept;

    // Switched off and at unity, processSample() would return exactly 1 for n samples and change
    // nothing but the segment phase: advances the phase and returns true. Otherwise does nothing
    // and returns false.
    bool skipWhileIdle (int n) noexcept;

    double compensationDb() const noexcept { return compDb; }

private:
    static constexpr int segmentLength = 32;

    void startOrStop (bool enabled) noexcept;
    void accumulate (double dryPowerNow, double wetPowerNow) noexcept;
    // The segment glide: advances one sample and returns its gain.
    double nextGain (bool enabled) noexcept;

    void clearMeasurement() noexcept;

    ProcessingPath path = ProcessingPath::scalar;
    KWeighting filters[4]; // dry left, dry right, processed left, processed right
    double dryPower = 0.0;
    double wetPower = 0.0;
    double powerCoeff = 0.0;
    double gainCoeff = 0.0;
    double compDb = 0.0;
    double prevGain = 1.0, curGain = 1.0;
    int phase = 0;
    bool active = false;
};

} // namespace velmor
