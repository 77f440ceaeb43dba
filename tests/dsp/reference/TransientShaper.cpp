// Straightforward form kept as a reference (see ChannelStripEngine.h here).

#include "TransientShaper.h"

#include <algorithm>
#include <cmath>

namespace velmor::reference
{

namespace
{
    // Per-shape settings in milliseconds: the fast follower's first configure argument and the
    // output gain smoothing time.
    struct HitShape
    {
        double fastAttackMs, gainSmoothingMs;
    };
    // Indexed by settings.shape, which configure clamps to 0..2.
    constexpr HitShape hitShapes[] = { { 0.02, 0.1 }, { 0.05, 0.3 }, { 0.7, 1.5 } };  // Sharp, Natural, Round

    // Keeps the log ratios finite on silence; 1e-5 is -100 dB.
    constexpr double floorLevel = 1.0e-5;
    // 10^(6/20): the slow level is raised by 6 dB, so attack gain appears only once the fast
    // follower exceeds the slow one by more than that.
    constexpr double plus6Db = 1.9952623149688795;
    // Each of the attack and sustain terms is clamped to ±24 dB, so the target stays within ±48
    // dB.
    constexpr double contributionLimitDb = 24.0;
}

void TransientShaper::configure (const TransientSettings& newSettings, double fs) noexcept
{
    settings = newSettings;
    sampleRate = fs;

    // Both channels get the same cutoffs: two high-pass stages, then two low-pass stages.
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
    // One-pole coefficient. For example, Natural at 48 kHz gives 0.3 ms = 14.4 samples, and
    // exp(-1/14.4) ≈ 0.933.
    gainSmoothing = std::exp (-1.0 / (shape.gainSmoothingMs * 0.001 * sampleRate));
}

void TransientShaper::reset() noexcept
{
    for (auto& s : detectorL)
        s.reset();
    for (auto& s : detectorR)
        s.reset();
    fast.reset();
    slow.reset();
    longTail.reset();
    shortTail.reset();
    gainDb = 0.0;
}

// Band-limits each channel and returns the larger magnitude, so one set of followers drives both
// channels with the same gain.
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
    return std::max (std::abs (left), std::abs (right));
}

void TransientShaper::processSample (double& left, double& right) noexcept
{
    // The detector runs even when neutral, so switching the shaper in finds settled followers.
    const double x = detect (left, right);
    fast.process (x);
    slow.process (x);
    longTail.process (x);
    shortTail.process (x);

    // Skips only when both amounts are zero and the smoothed gain has settled at exactly 0;
    // otherwise the gain keeps gliding back.
    if (settings.attack == 0.0 && settings.sustain == 0.0 && gainDb == 0.0)
        return;

    const double f = std::max (fast.getValue(), floorLevel);
    const double s = std::max (slow.getValue(), floorLevel) * plus6Db;
    // For example, f = 0.4 and s = 0.1 × 1.995 = 0.1995 give 20·log10(2.005) ≈ 6.04 dB.
    const double attackDb = f > s ? 20.0 * std::log10 (f / s) : 0.0;

    const double lg = std::max (longTail.getValue(), floorLevel);
    const double sh = std::max (shortTail.getValue(), floorLevel);
    // Positive only while longTail reads above shortTail, and never negative.
    const double sustainDb = lg > sh ? 20.0 * std::log10 (lg / sh) : 0.0;

    // The amounts scale the dB values; for example, attack 0.5 × 6.04 dB gives 3.02 dB before
    // clamping.
    const double target = std::clamp (settings.attack * attackDb, -contributionLimitDb, contributionLimitDb)
                          + std::clamp (settings.sustain * sustainDb, -contributionLimitDb, contributionLimitDb);

    gainDb = target + (gainDb - target) * gainSmoothing;
    // Snaps the residue to exact zero so that the early return above can take effect again.
    if (target == 0.0 && std::abs (gainDb) < 1.0e-9)
        gainDb = 0.0;

    if (gainDb != 0.0)
    {
        const double g = std::pow (10.0, gainDb / 20.0);
        left *= g;
        right *= g;
    }
}

} // namespace velmor::reference
