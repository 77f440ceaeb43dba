#pragma once

#include <cmath>

namespace velmor
{

// 10^(db/20) with libm's pow: the reference, for control-rate values (coefficients, targets).
inline double dbToGain (double db) noexcept { return std::pow (10.0, db / 20.0); }

// 20 / ln 10: a natural log scaled to dB.
constexpr double dbPerNeper = 8.6858896380650365530;

// Decibels to gain and back as a processing path does them, one value or a block at a time. The
// scalar path keeps libm's pow and log10 (the reference). The vector paths take xsimd's exp10,
// within 2 ulp of pow and cheaper, and a natural log scaled to dB, which skips log10's own work
// on top of log (within 2 ulp of log10): for one value libm's log, for a block xsimd's, two
// (SSE2) or four (AVX2) values at a time.
struct Decibels
{
    double (*toGain) (double db) noexcept;    // 10^(db/20)
    double (*toDb) (double gain) noexcept;    // 20·log10(gain), gain > 0
    void (*toGainBlock) (const double* db, double* gain, int n) noexcept;
    void (*toDbBlock) (const double* gain, double* db, int n) noexcept;
};

} // namespace velmor
