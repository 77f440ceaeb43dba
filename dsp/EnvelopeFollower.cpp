#include "EnvelopeFollower.h"

#include "Smoothing.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void EnvelopeFollower::configure (double attackMs, double releaseMs, double holdMs, double fs) noexcept
{
    attackCoeff = std::exp (-1.0 / (std::max (attackMs, 0.01) * 0.001 * fs));
    releaseCoeff = std::exp (-1.0 / (std::max (releaseMs, 0.1) * 0.001 * fs));
    holdSamples = nearestInt (holdMs * 0.001 * fs);
}

void EnvelopeFollower::reset() noexcept
{
    value = 0.0;
    holdCounter = 0;
}

double EnvelopeFollower::process (double x) noexcept
{
    if (x > value)
    {
        holdCounter = holdSamples;
        value = x + (value - x) * attackCoeff;
    }
    else if (holdCounter < 1)
    {
        value = x + (value - x) * releaseCoeff;
    }
    else
    {
        --holdCounter;
    }
    return value;
}

} // namespace velmor
