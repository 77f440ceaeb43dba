/*
 * Computes the per-sample gain that matches the processed level to the dry level. processBlock
 * hands enabled blocks, together with this object, to the kernel's levelMeasure; disabled blocks
 * only run the segment glide toward 0 dB. startSegment picks a new target every 32 samples.
 * skipWhileIdle lets a caller bypass all of it once matching is off and the gain is exactly 1.
 */
#include "LevelMatcher.h"
#include "maths/DspMath.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

LevelMatcher::KWeighting LevelMatcher::KWeighting::design (double sr) noexcept
{
    KWeighting kw;

    {
        constexpr double f0 = 1681.974450955533;
        constexpr double gainDb = 3.999843853973347;
        constexpr double q = 0.7071752369554196;
        // Both sections use the bilinear form with K = tan(π·f0/sr) and share the same
        // denominator; only K depends on the sample rate.
        const double K = std::tan (pi * f0 / sr);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + K / q + K * K;
        auto& s = kw.shelf;
        s.b0 = (vh + vb * K / q + K * K) / a0;
        s.b1 = 2.0 * (K * K - vh) / a0;
        s.b2 = (vh - vb * K / q + K * K) / a0;
        s.a1 = 2.0 * (K * K - 1.0) / a0;
        s.a2 = (1.0 - K / q + K * K) / a0;
    }

    {
        constexpr double f0 = 38.13547087602444;
        constexpr double q = 0.5003270373238773;
        const double K = std::tan (pi * f0 / sr);
        const double a0 = 1.0 + K / q + K * K;
        auto& s = kw.highPass;
        s.b0 = 1.0;
        s.b1 = -2.0;
        s.b2 = 1.0;
        s.a1 = 2.0 * (K * K - 1.0) / a0;
        s.a2 = (1.0 - K / q + K * K) / a0;
    }

    return kw;
}

void LevelMatcher::prepare (const PrepareSpec& spec) noexcept
{
    const double sr = spec.sampleRate;
    kernels = spec.kernels;
    weighting = KWeighting::design (sr);

    // powerCoeff smooths per sample with a 1.5 s time constant. gainCoeff steps once per 32-sample
    // segment: at 48 kHz it is exp(−32/19200) ≈ 0.99833.
    powerCoeff = std::exp (-1.0 / (1.5 * sr));
    gainCoeff = std::exp (-double (segmentLength) / (0.4 * sr));
}

void LevelMatcher::clearMeasurement() noexcept
{
    shelfState = highPassState = {};

    dryPower = wetPower = 0.0;
}

void LevelMatcher::reset() noexcept
{
    clearMeasurement();
    compDb = 0.0;
    prevGain = curGain = 1.0;
    phase = 0;
    active = false;
}

void LevelMatcher::startOrStop (bool enabled) noexcept
{
    // Each switch-on starts a fresh measurement; the gain glides on from where it was.
    if (enabled && ! active)
        clearMeasurement();
    active = enabled;
}

double LevelMatcher::processSample (double dryL, double dryR, double wetL, double wetR, bool enabled) noexcept
{
    double gain;
    processBlock (&dryL, &dryR, &wetL, &wetR, 1, enabled, &gain);
    return gain;
}

void LevelMatcher::processBlock (const double* dryL, const double* dryR, const double* wetL, const double* wetR,
                                 int n, bool enabled, double* gains) noexcept
{
    startOrStop (enabled);
    if (enabled)
    {
        kernels->levelMeasure (*this, dryL, dryR, wetL, wetR, n, gains);
        return;
    }
    // While disabled, each segment glides the compensation toward 0 dB.
    for (int i = 0; i < n; ++i)
        gains[i] = nextGain<double> (false);
}

void LevelMatcher::startSegment (bool enabled) noexcept
{
    double target = 0.0;

    if (enabled)
    {
        // Floors: silence on either side holds the current compensation.
        if (dryPower > 1.0e-8 && wetPower > 1.0e-12)
            target = std::clamp (10.0 * std::log10 (dryPower / wetPower), -12.0, 12.0);
        else
            target = compDb;
    }

    compDb = target + (compDb - target) * gainCoeff;
    // The snap lets the gain become exactly 1, which skipWhileIdle needs.
    if (target == 0.0 && std::abs (compDb) < 1.0e-4)
        compDb = 0.0;

    // nextGain interpolates linearly from prevGain to curGain across the segment.
    prevGain = curGain;
    curGain = compDb == 0.0 ? 1.0 : dbToGain (compDb);
}

bool LevelMatcher::skipWhileIdle (int n) noexcept
{
    if (active || compDb != 0.0 || curGain != 1.0 || prevGain != 1.0)
        return false;
    // The phase still advances, so segment boundaries stay where they would have been. For
    // example, phase 30 plus 5 samples gives phase 3.
    phase = (phase + n) % segmentLength;
    return true;
}

} // namespace velmor
