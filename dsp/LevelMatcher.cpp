/*
 * Measures the K-weighted power of the dry and processed stereo signals and turns their ratio into
 * a dB compensation clamped to ±12 dB. From that it hands out a linear gain per sample, gliding
 * between values set at the start of each 32-sample segment. processSample and the SSE2 branch of
 * processBlock both call accumulate and nextGain in the same order, so they share one measurement
 * and glide state. prepare sets the filters and smoothing coefficients that both rely on.
 */
#include "LevelMatcher.h"
#include "DspMath.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VELMOR_X86 1
#else
 #define VELMOR_X86 0
#endif

namespace velmor
{

LevelMatcher::KWeighting LevelMatcher::KWeighting::design (double sr) noexcept
{
    KWeighting kw;

    {
        constexpr double f0 = 1681.974450955533;
        constexpr double gainDb = 3.999843853973347;
        constexpr double q = 0.7071752369554196;
        // K = tan(π·f0/fs) prewarps f0 for the bilinear transform. At 48 kHz this gives K ≈
        // tan(0.1101) ≈ 0.1105.
        const double K = std::tan (pi * f0 / sr);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + K / q + K * K;
        // Every coefficient is divided by a0, so the section runs with a0 = 1 as Section::process
        // assumes.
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
        // The numerator 1, -2, 1 places a double zero at DC.
        s.b0 = 1.0;
        s.b1 = -2.0;
        s.b2 = 1.0;
        s.a1 = 2.0 * (K * K - 1.0) / a0;
        s.a2 = (1.0 - K / q + K * K) / a0;
    }

    return kw;
}

void LevelMatcher::KWeighting::clear() noexcept
{
    shelf.s1 = shelf.s2 = 0.0;
    highPass.s1 = highPass.s2 = 0.0;
}

void LevelMatcher::prepare (const PrepareSpec& spec) noexcept
{
    const double sr = spec.sampleRate;
    path = spec.path;
    for (auto& f : filters)
        f = KWeighting::design (sr);

    // The power smoothing has a 1.5 s time constant per sample, which is exp(-1/72000) at 48 kHz.
    powerCoeff = std::exp (-1.0 / (1.5 * sr));
    // gainCoeff is applied once per 32-sample segment, so its exponent is scaled by 32. At 48 kHz
    // this gives exp(-32/19200) ≈ 0.99833.
    gainCoeff = std::exp (-double (segmentLength) / (0.4 * sr));
}

void LevelMatcher::clearMeasurement() noexcept
{
    for (auto& f : filters)
        f.clear();

    dryPower = wetPower = 0.0;
}

void LevelMatcher::reset() noexcept
{
    clearMeasurement();
    // Unlike startOrStop, reset also drops the compensation and the glide back to unity gain and
    // restarts the segment phase.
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

void LevelMatcher::accumulate (double d, double w) noexcept
{
    // One-pole smoothing, the same as old·coeff + d·(1 - coeff).
    dryPower = d + (dryPower - d) * powerCoeff;
    wetPower = w + (wetPower - w) * powerCoeff;
}

double LevelMatcher::processSample (double dryL, double dryR, double wetL, double wetR, bool enabled) noexcept
{
    startOrStop (enabled);
    // While disabled, no filter runs and the powers keep their last values. nextGain(false) then
    // glides the compensation toward 0 dB.
    if (enabled)
    {
        const double kdL = filters[0].process (dryL);
        const double kdR = filters[1].process (dryR);
        const double kwL = filters[2].process (wetL);
        const double kwR = filters[3].process (wetR);
        accumulate (kdL * kdL + kdR * kdR, kwL * kwL + kwR * kwR);
    }
    return nextGain (enabled);
}

void LevelMatcher::processBlock (const double* dryL, const double* dryR, const double* wetL, const double* wetR,
                                 int n, bool enabled, double* gains) noexcept
{
#if VELMOR_X86
    // This branch needs x86-64, an enabled matcher and a non-scalar path. Every other case falls
    // through to the per-sample loop at the end.
    if (enabled && path != ProcessingPath::scalar)
    {
        startOrStop (true);
        // Lanes: left, right. Every filter has the same coefficients.
        struct Pair
        {
            __m128d b0, b1, b2, a1, a2;
            explicit Pair (const Section& c)
                : b0 (_mm_set1_pd (c.b0)), b1 (_mm_set1_pd (c.b1)), b2 (_mm_set1_pd (c.b2)),
                  a1 (_mm_set1_pd (c.a1)), a2 (_mm_set1_pd (c.a2)) {}
            __m128d process (__m128d x, __m128d& s1, __m128d& s2) const noexcept
            {
                const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), s1);
                s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), s2);
                s2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
                return y;
            }
        };
        const Pair shelf (filters[0].shelf), highPass (filters[0].highPass);
        using Where = Section KWeighting::*;
        using State = double Section::*;
        // Packs one state field of filters first (low lane) and first + 1 (high lane). _mm_set_pd
        // takes the high lane as its first argument.
        const auto load = [this] (int first, Where section, State state) {
            return _mm_set_pd ((filters[first + 1].*section).*state, (filters[first].*section).*state);
        };
        __m128d dryShelf1 = load (0, &KWeighting::shelf, &Section::s1), dryShelf2 = load (0, &KWeighting::shelf, &Section::s2);
        __m128d dryHp1 = load (0, &KWeighting::highPass, &Section::s1), dryHp2 = load (0, &KWeighting::highPass, &Section::s2);
        __m128d wetShelf1 = load (2, &KWeighting::shelf, &Section::s1), wetShelf2 = load (2, &KWeighting::shelf, &Section::s2);
        __m128d wetHp1 = load (2, &KWeighting::highPass, &Section::s1), wetHp2 = load (2, &KWeighting::highPass, &Section::s2);

        for (int i = 0; i < n; ++i)
        {
            // Left goes in the low lane and right in the high lane. Each goes through the shelf
            // and then the high-pass, as KWeighting::process does.
            const __m128d d = highPass.process (shelf.process (_mm_set_pd (dryR[i], dryL[i]), dryShelf1, dryShelf2), dryHp1, dryHp2);
            const __m128d w = highPass.process (shelf.process (_mm_set_pd (wetR[i], wetL[i]), wetShelf1, wetShelf2), wetHp1, wetHp2);
            const __m128d dd = _mm_mul_pd (d, d), ww = _mm_mul_pd (w, w);
            // Adding the high lane onto the low one forms the same left-square-plus-right-square
            // sum that processSample passes to accumulate.
            accumulate (_mm_cvtsd_f64 (_mm_add_sd (dd, _mm_unpackhi_pd (dd, dd))),
                        _mm_cvtsd_f64 (_mm_add_sd (ww, _mm_unpackhi_pd (ww, ww))));
            gains[i] = nextGain (true);
        }

        const auto store = [this] (int first, Where section, State state, __m128d v) {
            double lanes[2];
            _mm_storeu_pd (lanes, v);
            (filters[first].*section).*state = lanes[0];
            (filters[first + 1].*section).*state = lanes[1];
        };
        // The register states are written back to the filters, so a later processSample or block
        // carries on from where this one stopped.
        store (0, &KWeighting::shelf, &Section::s1, dryShelf1);
        store (0, &KWeighting::shelf, &Section::s2, dryShelf2);
        store (0, &KWeighting::highPass, &Section::s1, dryHp1);
        store (0, &KWeighting::highPass, &Section::s2, dryHp2);
        store (2, &KWeighting::shelf, &Section::s1, wetShelf1);
        store (2, &KWeighting::shelf, &Section::s2, wetShelf2);
        store (2, &KWeighting::highPass, &Section::s1, wetHp1);
        store (2, &KWeighting::highPass, &Section::s2, wetHp2);
        return;
    }
#endif
    for (int i = 0; i < n; ++i)
        gains[i] = processSample (dryL[i], dryR[i], wetL[i], wetR[i], enabled);
}

double LevelMatcher::nextGain (bool enabled) noexcept
{
    // A new target is computed only at phase 0, the first sample of each 32-sample segment.
    if (phase == 0)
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
        // Within 1e-4 dB of a 0 target, compDb is snapped to exactly 0. curGain then becomes
        // exactly 1, which skipWhileIdle requires.
        if (target == 0.0 && std::abs (compDb) < 1.0e-4)
            compDb = 0.0;

        prevGain = curGain;
        curGain = compDb == 0.0 ? 1.0 : dbToGain (compDb);
    }

    phase = (phase + 1) % segmentLength;

    if (curGain == prevGain)
        return curGain;

    // Inside a segment the gain ramps from prevGain to curGain. Phase 1 gives 1/32 of the step. On
    // the segment's last sample the phase wraps to 0, so q = 32 and curGain is reached exactly.
    const int q = phase > 0 ? phase : segmentLength;
    return prevGain + (curGain - prevGain) * double (q) / double (segmentLength);
}

bool LevelMatcher::skipWhileIdle (int n) noexcept
{
    // A running measurement, a nonzero compensation or a gain not yet settled at unity would make
    // the output differ from 1, so nothing is skipped in those cases.
    if (active || compDb != 0.0 || curGain != 1.0 || prevGain != 1.0)
        return false;
    // Advancing the phase keeps later segment starts where per-sample processing would have put
    // them.
    phase = (phase + n) % segmentLength;
    return true;
}

} // namespace velmor
