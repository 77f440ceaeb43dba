/*
 * Shapes the attack and sustain of a stereo pair with one common gain. A band-limited detector
 * (per channel, two high-pass then two low-pass SVF sections) gives the larger channel magnitude
 * to four envelope followers. Fast over slow beyond +6 dB measures attack, and longTail over
 * shortTail measures sustain. Each measure is scaled by its setting, clamped to ±24 dB, summed and
 * smoothed into gainDb. Detection runs per channel in scalar code, two channels per SSE2 register
 * per sample, or over a whole block with the state in registers. The paired forms keep their
 * filter state in pairedState and take coefficients from detectorL.
 */
#include "TransientShaper.h"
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

namespace
{
    struct HitShape
    {
        double fastAttackMs, gainSmoothingMs;
    };
    // Indexed by settings.shape clamped to 0…2; each entry gives the fast follower's first
    // configure value and the gain smoothing time in ms.
    constexpr HitShape hitShapes[] = { { 0.02, 0.1 }, { 0.05, 0.3 }, { 0.7, 1.5 } };  // Sharp, Natural, Round

    // A floor of 1e-5 (−100 dB) keeps the follower ratios and their logs finite on silence.
    constexpr double floorLevel = 1.0e-5;
    // 10^(6/20): slow is raised by 6 dB, so fast must lead it by more than 6 dB before any attack
    // gain appears.
    constexpr double plus6Db = 1.9952623149688795;
    constexpr double contributionLimitDb = 24.0;
}

void TransientShaper::prepare (const PrepareSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    // Any vector path uses the paired detector.
    pairedDetector = spec.path != ProcessingPath::scalar;
    deriveCoefficients();
}

void TransientShaper::configure (const TransientSettings& newSettings) noexcept
{
    // Called every block: unchanged settings leave every coefficient as it is.
    if (identical (newSettings, settings))
        return;
    settings = newSettings;
    deriveCoefficients();
}

void TransientShaper::deriveCoefficients() noexcept
{
    // Both channels get identical cutoffs, which lets the paired detector use detectorL's
    // coefficients for both lanes.
    for (auto* chain : { detectorL, detectorR })
    {
        chain[0].setCutoff (settings.detectHpHz, sampleRate);
        chain[1].setCutoff (settings.detectHpHz, sampleRate);
        chain[2].setCutoff (settings.detectLpHz, sampleRate);
        chain[3].setCutoff (settings.detectLpHz, sampleRate);
    }

    const auto& shape = hitShapes[std::clamp (settings.shape, 0, 2)];
    fast.configure (shape.fastAttackMs, 40.0, 10.0, sampleRate);
    slow.configure (10.0, 40.0, 10.0, sampleRate);
    longTail.configure (0.05, 250.0, 15.0, sampleRate);
    shortTail.configure (0.05, 20.0, 15.0, sampleRate);
    // At 48 kHz with the middle shape (0.3 ms): 14.4 samples, so the coefficient is exp(−1/14.4) ≈
    // 0.933.
    gainSmoothing = std::exp (-1.0 / (shape.gainSmoothingMs * 0.001 * sampleRate));
}

void TransientShaper::reset() noexcept
{
    for (auto& s : detectorL)
        s.reset();
    for (auto& s : detectorR)
        s.reset();
    // The paired detector's state lives apart from the SvfSection objects, so it is cleared
    // separately.
    for (auto& section : pairedState)
        for (auto& state : section)
            state[0] = state[1] = 0.0;
    fast.reset();
    slow.reset();
    longTail.reset();
    shortTail.reset();
    gainDb = 0.0;
}

double TransientShaper::detect (double left, double right) noexcept
{
    for (int i = 0; i < 2; ++i)
    {
        left = detectorL[i].processHighPass (left);
        right = detectorR[i].processHighPass (right);
    }
    for (int i = 2; i < 4; ++i)
    {
        left = detectorL[i].processLowPass (left);
        right = detectorR[i].processLowPass (right);
    }
    // Linked detection: the larger of the two filtered magnitudes drives the followers.
    return std::max (std::abs (left), std::abs (right));
}

double TransientShaper::detectPaired (double left, double right) noexcept
{
#if VELMOR_X86
    // Lane 0 holds left and lane 1 holds right.
    __m128d x = _mm_set_pd (right, left);
    for (int i = 0; i < 4; ++i)
    {
        const auto c = detectorL[i].getCoefficients();
        const __m128d g = _mm_set1_pd (c.g), k = _mm_set1_pd (c.k), h = _mm_set1_pd (c.h), two = _mm_set1_pd (2.0);
        __m128d s1 = _mm_loadu_pd (pairedState[i][0]), s2 = _mm_loadu_pd (pairedState[i][1]);
        const __m128d bp = _mm_mul_pd (h, _mm_add_pd (s1, _mm_mul_pd (g, _mm_sub_pd (x, s2))));
        const __m128d lp = _mm_add_pd (s2, _mm_mul_pd (g, bp));
        s1 = _mm_sub_pd (_mm_mul_pd (two, bp), s1);
        s2 = _mm_sub_pd (_mm_mul_pd (two, lp), s2);
        _mm_storeu_pd (pairedState[i][0], s1);
        _mm_storeu_pd (pairedState[i][1], s2);
        // Sections 0 and 1 give the high-pass output x − k·bp − lp and sections 2 and 3 the
        // low-pass lp, as processHighPass and processLowPass do.
        x = i < 2 ? _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (k, bp)), lp) : lp;
    }
    double out[2];
    _mm_storeu_pd (out, x);
    return std::max (std::abs (out[0]), std::abs (out[1]));
#else
    return detect (left, right);
#endif
}

void TransientShaper::detectBlock (const double* left, const double* right, int n, double* detected) noexcept
{
#if VELMOR_X86
    // The same operations as detectPaired() with the states kept in registers for the block.
    __m128d g[4], k[4], h[4], s1[4], s2[4];
    for (int i = 0; i < 4; ++i)
    {
        const auto c = detectorL[i].getCoefficients();
        g[i] = _mm_set1_pd (c.g);
        k[i] = _mm_set1_pd (c.k);
        h[i] = _mm_set1_pd (c.h);
        s1[i] = _mm_loadu_pd (pairedState[i][0]);
        s2[i] = _mm_loadu_pd (pairedState[i][1]);
    }
    const __m128d two = _mm_set1_pd (2.0);
    // All bits but the sign, so the AND below gives |x| for both lanes.
    const __m128d magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
    for (int j = 0; j < n; ++j)
    {
        __m128d x = _mm_set_pd (right[j], left[j]);
        for (int i = 0; i < 4; ++i)
        {
            const __m128d bp = _mm_mul_pd (h[i], _mm_add_pd (s1[i], _mm_mul_pd (g[i], _mm_sub_pd (x, s2[i]))));
            const __m128d lp = _mm_add_pd (s2[i], _mm_mul_pd (g[i], bp));
            s1[i] = _mm_sub_pd (_mm_mul_pd (two, bp), s1[i]);
            s2[i] = _mm_sub_pd (_mm_mul_pd (two, lp), s2[i]);
            x = i < 2 ? _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (k[i], bp)), lp) : lp;
        }
        x = _mm_and_pd (x, magnitude);
        // Stores the larger lane, giving the same value detectPaired returns.
        _mm_store_sd (detected + j, _mm_max_sd (x, _mm_unpackhi_pd (x, x)));
    }
    // State is written back, so the next block or sample continues the filters without a break.
    for (int i = 0; i < 4; ++i)
    {
        _mm_storeu_pd (pairedState[i][0], s1[i]);
        _mm_storeu_pd (pairedState[i][1], s2[i]);
    }
#else
    for (int j = 0; j < n; ++j)
        detected[j] = detect (left[j], right[j]);
#endif
}

void TransientShaper::followBlock (const double* detected, int n) noexcept
{
    EnvelopeFollower::processFour ({ &fast, &slow, &longTail, &shortTail }, detected, n);
}

void TransientShaper::processSample (double& left, double& right) noexcept
{
    // The detector runs even when neutral, so switching the shaper in finds settled followers.
    processDetected (pairedDetector ? detectPaired (left, right) : detect (left, right), left, right);
}

void TransientShaper::processDetected (double x, double& left, double& right) noexcept
{
    // The followers are updated every sample, even with neutral settings.
    fast.process (x);
    slow.process (x);
    longTail.process (x);
    shortTail.process (x);

    // Neutral settings and a gain already settled at exactly 0 dB leave the pair untouched.
    if (settings.attack == 0.0 && settings.sustain == 0.0 && gainDb == 0.0)
        return;

    const double f = std::max (fast.getValue(), floorLevel);
    const double s = std::max (slow.getValue(), floorLevel) * plus6Db;
    // Example: fast 0.5 and slow 0.1 give s ≈ 0.1995, f/s ≈ 2.506, so attackDb ≈ 7.98 dB.
    const double attackDb = f > s ? 20.0 * std::log10 (f / s) : 0.0;

    const double lg = std::max (longTail.getValue(), floorLevel);
    const double sh = std::max (shortTail.getValue(), floorLevel);
    // Positive when the long tail holds more level than the short one.
    const double sustainDb = lg > sh ? 20.0 * std::log10 (lg / sh) : 0.0;

    // Each contribution is clamped on its own; for example, attack 2 × 15 dB = 30 becomes 24.
    const double target = std::clamp (settings.attack * attackDb, -contributionLimitDb, contributionLimitDb)
                          + std::clamp (settings.sustain * sustainDb, -contributionLimitDb, contributionLimitDb);

    // One-pole smoothing: each sample closes (1 − gainSmoothing) of the distance to target.
    gainDb = target + (gainDb - target) * gainSmoothing;
    // Snapping to exactly 0 lets the early return above take effect once the shaper is neutral
    // again.
    if (target == 0.0 && std::abs (gainDb) < 1.0e-9)
        gainDb = 0.0;

    // At exactly 0 dB the multiply is skipped.
    if (gainDb != 0.0)
    {
        const double g = dbToGain (gainDb);
        left *= g;
        right *= g;
    }
}

} // namespace velmor
