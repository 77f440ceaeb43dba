/*
 * Turns the follower's millisecond times into per-sample coefficients and runs the shared step on
 * this one follower's fields.
 */
#include "EnvelopeFollower.h"
#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void EnvelopeFollower::configure (double attackMs, double releaseMs, double holdMs, double fs) noexcept
{
    // exp(-1/(ms·0.001·fs)) is the fraction of the old value kept each sample. For example, 10 ms
    // at 48 kHz gives exp(-1/480) ≈ 0.9979.
    attackCoeff = std::exp (-1.0 / (std::max (attackMs, 0.01) * 0.001 * fs));
    releaseCoeff = std::exp (-1.0 / (std::max (releaseMs, 0.1) * 0.001 * fs));
    holdSamples = nearestInt (holdMs * 0.001 * fs);
}

void EnvelopeFollower::reset() noexcept
{
    value = 0.0;
    holdCounter = 0.0;
}

double EnvelopeFollower::process (double x) noexcept
{
    step (x, value, holdCounter, attackCoeff, releaseCoeff, holdSamples);
    return value;
}

} // namespace velmor
