/*
 * Picks, for each processing path, the function pointers that Decibels::prepare stores. The scalar
 * path gets the libm conversions. The other paths get the batch exp10 and the natural-log form.
 */
#include "Decibels.h"
#include "Avx2Instances.h"

#include "DspMath.h"
#include "Lanes.h"

namespace velmor
{

namespace
{
    double libmToGain (double db) noexcept { return dbToGain (db); }
    // One lane used: the batch form is a branch-free polynomial, cheaper than pow even so.
    double batchToGain (double db) noexcept { return firstLane (xsimd::exp10 (StereoLanes (db / 20.0))); }

    double libmToDb (double gain) noexcept { return 20.0 * std::log10 (gain); }
    // 20·log10(g) equals this constant times ln(g). For example, g = 10 gives 8.686 × 2.3026 ≈ 20
    // dB.
    constexpr double dbPerNeper = 8.6858896380650365530;  // 20 / ln 10
    double logToDb (double gain) noexcept { return dbPerNeper * std::log (gain); }
}

Decibels::Conversion Decibels::toGainOn (ProcessingPath path) noexcept
{
    // On the AVX2 path, the chosen pointer is passed to avx2ToGain before it is returned.
    Conversion conversion = pickForPath<Conversion> (path, &libmToGain, &batchToGain);
    if (path == ProcessingPath::avx2)
        avx2ToGain (conversion);
    return conversion;
}

Decibels::Conversion Decibels::toDbOn (ProcessingPath path) noexcept
{
    return pickForPath<Conversion> (path, &libmToDb, &logToDb);
}

} // namespace velmor
