#include "SafetyLimiter.h"

#include "Smoothing.h"

#include <algorithm>

namespace velmor
{

int SafetyLimiter::lookaheadSamples (double sr) noexcept
{
    return 2 * std::max (nearestInt (0.00075 * sr), 4);
}

int SafetyLimiter::detectorDelaySamples (double sr) noexcept
{
    return sr <= 100000.0 ? 35 : 7;
}

int SafetyLimiter::latencySamples (double sr) noexcept
{
    return lookaheadSamples (sr) + detectorDelaySamples (sr);
}

void SafetyLimiter::prepare (double sr)
{
    sampleRate = sr;
    lookahead = lookaheadSamples (sr);
    detectorDelay = detectorDelaySamples (sr);
    const auto ringLength = static_cast<size_t> (lookahead + detectorDelay + 1);
    mainDelayL.assign (ringLength, 0.0);
    mainDelayR.assign (ringLength, 0.0);
    reset();
}

void SafetyLimiter::configure() noexcept {}

void SafetyLimiter::reset() noexcept
{
    std::fill (mainDelayL.begin(), mainDelayL.end(), 0.0);
    std::fill (mainDelayR.begin(), mainDelayR.end(), 0.0);
    mainPos = 0;
}

double SafetyLimiter::processSample (double& left, double& right, bool) noexcept
{
    if (mainDelayL.empty())
        return 0.0;

    mainDelayL[(size_t) mainPos] = left;
    mainDelayR[(size_t) mainPos] = right;
    mainPos = (mainPos + 1) % static_cast<int> (mainDelayL.size());
    left = mainDelayL[(size_t) mainPos];
    right = mainDelayR[(size_t) mainPos];
    return 0.0;
}

} // namespace velmor
