#pragma once

#include "ProcessingPath.h"

namespace velmor
{

// Decibels to gain per sample, as the prepared path does it: the scalar path keeps libm's pow
// (the reference); the vector paths use xsimd's exp10 in an SSE2 register, within 2 ulp of it and
// cheaper. (The other way, xsimd's log10 costs more than libm's on SSE2, so every path keeps libm.)
class Decibels
{
public:
    void prepare (ProcessingPath path) noexcept { toGainOf = toGainOn (path); }

    // 10^(db/20).
    double toGain (double db) const noexcept { return toGainOf (db); }

    using Conversion = double (*) (double) noexcept;
    static Conversion toGainOn (ProcessingPath path) noexcept;

private:
    Conversion toGainOf = toGainOn (ProcessingPath::scalar);
};

} // namespace velmor
