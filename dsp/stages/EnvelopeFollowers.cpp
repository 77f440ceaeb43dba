/*
 * Turns attack, release and hold times into per-follower per-sample coefficients and a hold length
 * in samples, and clears the running values and hold counters.
 */
#include "EnvelopeFollowers.h"
#include "maths/DspMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velmor
{

void EnvelopeFollowers::configure (int k, double attackMs, double releaseMs, double holdMs, double fs) noexcept
{
    // The share of the previous value kept per sample: 1 ms at 48 kHz gives exp(−1/48) ≈ 0.979.
    attack[k] = std::exp (-1.0 / (std::max (attackMs, 0.01) * 0.001 * fs));
    release[k] = std::exp (-1.0 / (std::max (releaseMs, 0.1) * 0.001 * fs));
    holdSamples[k] = nearestInt (holdMs * 0.001 * fs);
}

void EnvelopeFollowers::reset() noexcept
{
    std::fill (std::begin (value), std::end (value), 0.0);
    // The coefficients are left as configured.
    std::fill (std::begin (hold), std::end (hold), 0.0);
}

} // namespace velmor
