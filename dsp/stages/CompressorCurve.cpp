#include "CompressorCurve.h"

#include <algorithm>

namespace velmor
{

namespace
{
    constexpr double maxRatio = 100.0;
    constexpr double softKneeDb = 20.0;
    constexpr double fastAttackMs = 85.0;
    constexpr double slowAttackMs = 255.0;
    constexpr double autoFastReleaseMs = 150.0;
    constexpr double autoSlowReleaseMs = 1500.0;
    constexpr double rmsWindowMs = 5.0;
    // Auto makeup restores 60 % of what the curve takes from a −8 dB detector level.
    constexpr double makeupReferenceDb = -8.0;
    constexpr double makeupShare = 0.6;
}

CompressorCurve deriveCompressorCurve (const CompressorSettings& s) noexcept
{
    CompressorCurve c;
    c.thresholdDb = s.thresholdDb;
    // Below 1 the curve would expand (and 0 divide by zero); the parameter never goes there.
    c.ratio = std::clamp (s.ratio, 1.0, maxRatio);
    c.kneeDb = softKneeDb;
    c.attackMs = s.slowAttack ? slowAttackMs : fastAttackMs;
    c.releaseMs = s.autoRelease ? autoFastReleaseMs : s.releaseMs;
    c.autoReleaseMs = s.autoRelease ? autoSlowReleaseMs : 0.0;
    c.mix = s.mix;
    c.link = s.link;
    c.feedback = ! s.feedForward;
    c.scInt = s.scInt;
    c.rmsMs = rmsWindowMs;
    c.makeupDb = s.autoMakeup ? makeupShare * -kneeGainDb (c, makeupReferenceDb) : 0.0;
    return c;
}

} // namespace velmor
