/*
 * Shapes attack and sustain by comparing envelope followers of different speeds on a band-limited
 * detector signal, then applying one smoothed dB gain to both channels. configure rederives the
 * filter, follower and smoothing coefficients only when the settings change. processBlock runs the
 * detector over the whole block, and shapeChunk then takes 64 samples at a time: followers, two
 * ratios converted to dB, smoothing of the gain sample by sample, then the multiply. gainDb
 * carries across blocks. prepare must run first so that the rate and kernels are set.
 */
#include "TransientShaper.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
    struct HitShape
    {
        double fastAttackMs, gainSmoothingMs;
    };
    // The index comes from settings.shape, clamped to 0–2.
    constexpr HitShape hitShapes[] = { { 0.02, 0.1 }, { 0.05, 0.3 }, { 0.7, 1.5 } };  // Sharp, Natural, Round

    constexpr double floorLevel = 1.0e-5;
    // 10^(6/20), a +6 dB factor.
    constexpr double plus6Db = 1.9952623149688795;
    constexpr double contributionLimitDb = 24.0;
}

void TransientShaper::prepare (const PrepareSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    kernels = spec.kernels;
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
    SvfSection section;
    section.setCutoff (settings.detectHpHz, sampleRate);
    // Sections 0 and 1 share the high-pass coefficients, and sections 2 and 3 the low-pass ones.
    detector[0] = detector[1] = section.getCoefficients();
    section.setCutoff (settings.detectLpHz, sampleRate);
    detector[2] = detector[3] = section.getCoefficients();

    const auto& shape = hitShapes[std::clamp (settings.shape, 0, 2)];
    followers.configure (0, shape.fastAttackMs, 40.0, 10.0, sampleRate);
    followers.configure (1, 10.0, 40.0, 10.0, sampleRate);
    followers.configure (2, 0.05, 250.0, 15.0, sampleRate);
    followers.configure (3, 0.05, 20.0, 15.0, sampleRate);
    // A one-pole coefficient: Natural's 0.3 ms at 48 kHz is 14.4 samples, giving exp(−1/14.4),
    // about 0.933.
    gainSmoothing = std::exp (-1.0 / (shape.gainSmoothingMs * 0.001 * sampleRate));
}

void TransientShaper::reset() noexcept
{
    for (auto& section : detectorState)
        for (auto& state : section)
            state[0] = state[1] = 0.0;
    followers.reset();
    // Gain at zero, so with neutral settings the shaper is neutral again.
    gainDb = 0.0;
}

void TransientShaper::processBlock (double* left, double* right, int n, double* detected) noexcept
{
    // The detector runs even when neutral, so switching the shaper in finds settled followers.
    kernels->transientDetect (detector, detectorState, left, right, n, detected);
    if (isNeutral())
    {
        // The followers advance with no output requested, and the audio is left untouched.
        kernels->fourFollowers (followers, detected, n, nullptr);
        return;
    }
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        shapeChunk (detected + start, left + start, right + start, count);
    }
}

void TransientShaper::processSample (double& left, double& right) noexcept
{
    double detected;
    // One sample goes through the block path, with `detected` as scratch.
    processBlock (&left, &right, 1, &detected);
}

void TransientShaper::shapeChunk (const double* detected, double* left, double* right, int n) noexcept
{
    kernels->fourFollowers (followers, detected, n, followerValues);

    // A ratio of 1 where the followers do not call for a contribution: it reads exactly 0 dB.
    for (int i = 0; i < n; ++i)
    {
        const double* v = followerValues + 4 * i;
        // The floor keeps the ratios finite on silence.
        const double f = std::max (v[0], floorLevel);
        // Raising the slow follower by 6 dB means the attack ratio passes 1 only when the fast one
        // leads by more than 6 dB: f = 0.4 and s = 0.1 give 0.4/0.1995, about 6.04 dB.
        const double s = std::max (v[1], floorLevel) * plus6Db;
        const double lg = std::max (v[2], floorLevel);
        const double sh = std::max (v[3], floorLevel);
        ratios[i] = f > s ? f / s : 1.0;
        ratios[chunk + i] = lg > sh ? lg / sh : 1.0;
    }
    kernels->decibels.toDbBlock (ratios, ratios, n);
    kernels->decibels.toDbBlock (ratios + chunk, ratios + chunk, n);

    for (int i = 0; i < n; ++i)
    {
        // Neutral settings with the gain at rest stay at rest.
        if (settings.attack == 0.0 && settings.sustain == 0.0 && gainDb == 0.0)
        {
            gainsDb[i] = 0.0;
            continue;
        }
        const double attackDb = ratios[i], sustainDb = ratios[chunk + i];
        // Each contribution is clamped to ±24 dB, so the target lies within ±48 dB.
        const double target = std::clamp (settings.attack * attackDb, -contributionLimitDb, contributionLimitDb)
                              + std::clamp (settings.sustain * sustainDb, -contributionLimitDb, contributionLimitDb);

        // Each sample, the gain covers the fraction 1 − gainSmoothing of its distance to the
        // target.
        gainDb = target + (gainDb - target) * gainSmoothing;
        // Snapping to exactly 0 lets isNeutral become true again.
        if (target == 0.0 && std::abs (gainDb) < 1.0e-9)
            gainDb = 0.0;
        gainsDb[i] = gainDb;
    }

    kernels->decibels.toGainBlock (gainsDb, gains, n);
    for (int i = 0; i < n; ++i)
    {
        // Samples at exactly 0 dB are not multiplied, so they keep their bits.
        if (gainsDb[i] != 0.0)
        {
            left[i] *= gains[i];
            right[i] *= gains[i];
        }
    }
}

} // namespace velmor
