#include "Decibels.h"

#include "DspMath.h"
#include "Lanes.h"

namespace velmor
{

namespace
{
    double libmToGain (double db) noexcept { return dbToGain (db); }
    // One lane used: the batch form is a branch-free polynomial, cheaper than pow even so.
    double batchToGain (double db) noexcept { return firstLane (xsimd::exp10 (StereoLanes (db / 20.0))); }
}

Decibels::Conversion Decibels::toGainOn (ProcessingPath path) noexcept
{
    return pickForPath<Conversion> (path, &libmToGain, &batchToGain);
}

} // namespace velmor
