#pragma once

#include "ProcessingPath.h"

namespace velmor
{

// Decibel conversions over whole blocks, for stages that gather their dB values first. The
// scalar path calls libm per value (the reference); the vector paths run xsimd's exp10 and log
// two (SSE2) or four (AVX2) values at a time, within 2 ulp of libm.
struct BlockMaths
{
    using Run = void (*) (const double* in, double* out, int n) noexcept;
    Run dbToGain;  // out = 10^(in/20)
    Run gainToDb;  // out = 20·log10(in), in > 0

    static BlockMaths forPath (ProcessingPath path) noexcept;
};

} // namespace velmor
