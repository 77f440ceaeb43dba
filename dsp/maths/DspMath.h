#pragma once

#include <cmath>

namespace velmor
{

constexpr double pi = 3.14159265358979323846;

// Nearest integer with halves away from zero (std::lround's rule).
inline int nearestInt (double x) noexcept
{
    return static_cast<int> (std::lround (x));
}

} // namespace velmor
