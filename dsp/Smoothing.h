#pragma once

#include <cmath>

namespace velmor
{

// Linear ramp toward target with a fixed per-sample step; lands exactly on the target.
inline void rampToward (double& value, double target, double step) noexcept
{
    if (target > value)
        value = value + step < target ? value + step : target;
    else
        value = value - step > target ? value - step : target;
}

// One-pole glide that snaps once within 1e-9, so values never creep toward denormals.
inline void glideToward (double& value, double target, double coeff) noexcept
{
    if (std::abs (target - value) < 1.0e-9)
        value = target;
    else
        value += (target - value) * coeff;
}

// Nearest integer with halves away from zero (std::lround's rule).
inline int nearestInt (double x) noexcept
{
    return static_cast<int> (std::lround (x));
}

} // namespace velmor
