#pragma once

#include "ProcessingPath.h"

namespace velmor
{

// Decibels to gain and back, one value at a time, as the prepared path does it: the scalar path
// keeps libm's pow and log10 (the reference). The vector paths take xsimd's exp10 in an SSE2
// register, within 2 ulp of pow and cheaper, and libm's log scaled to dB, which skips log10's own
// work on top of log (within 2 ulp of log10; xsimd's log10 costs more than either on SSE2).
class Decibels
{
public:
    void prepare (ProcessingPath path) noexcept
    {
        toGainOf = toGainOn (path);
        toDbOf = toDbOn (path);
    }

    // 10^(db/20).
    double toGain (double db) const noexcept { return toGainOf (db); }
    // 20·log10(gain), gain > 0.
    double toDb (double gain) const noexcept { return toDbOf (gain); }

    using Conversion = double (*) (double) noexcept;
    static Conversion toGainOn (ProcessingPath path) noexcept;
    static Conversion toDbOn (ProcessingPath path) noexcept;

private:
    Conversion toGainOf = toGainOn (ProcessingPath::scalar);
    Conversion toDbOf = toDbOn (ProcessingPath::scalar);
};

} // namespace velmor
