/*
 * Shared constants and the libm dB-to-linear gain helper, 10^(db/20).
 */
#pragma once

#include <cmath>

namespace velmor
{

constexpr double pi = 3.14159265358979323846;

inline double dbToGain (double db) noexcept { return std::pow (10.0, db / 20.0); }

} // namespace velmor
