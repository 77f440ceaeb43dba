#pragma once

// The decibel conversions' one body, included by each path's unit (KernelTable.h). Internal
// linkage throughout: the AVX2 unit's copies, built for AVX2, stay its own.

#include "maths/Decibels.h"

#include <xsimd/xsimd.hpp>

#include <cmath>
#include <type_traits>

namespace velmor::decibels
{
namespace
{

inline double toGain (double db) noexcept { return dbToGain (db); }
inline double toDb (double x) noexcept { return 20.0 * std::log10 (x); }

template <typename A>
xsimd::batch<double, A> toGain (xsimd::batch<double, A> db) noexcept
{
    return xsimd::exp10 (db / xsimd::batch<double, A> (20.0));
}
template <typename A>
xsimd::batch<double, A> toDb (xsimd::batch<double, A> x) noexcept
{
    // Unity gains (a stage's "no contribution") skip the log.
    using B = xsimd::batch<double, A>;
    return xsimd::all (x == B (1.0)) ? B (0.0) : B (dbPerNeper) * xsimd::log (x);
}

// One value: libm on the scalar path; on a vector path the batch's exp10 with one lane used (a
// branch-free polynomial, cheaper than pow even so) and libm's log scaled to dB.
template <typename T>
double oneToGain (double db) noexcept
{
    if constexpr (std::is_same_v<T, double>)
        return toGain (db);
    else
        return xsimd::exp10 (T (db / 20.0)).get (0);
}
template <typename T>
double oneToDb (double gain) noexcept
{
    if constexpr (std::is_same_v<T, double>)
        return toDb (gain);
    else
        return dbPerNeper * std::log (gain);
}

// out[i] = f (in[i]). A batch type runs the tail through a padded register too, so every value of
// a block gets the same code whatever the block's length.
template <typename T, typename F>
void mapBlock (const double* in, double* out, int n, F f) noexcept
{
    if constexpr (std::is_same_v<T, double>)
    {
        for (int i = 0; i < n; ++i)
            out[i] = f (in[i]);
    }
    else
    {
        constexpr int lanes = int (T::size);
        int i = 0;
        for (; i + lanes <= n; i += lanes)
            f (T::load_unaligned (in + i)).store_unaligned (out + i);
        if (i == n)
            return;
        alignas (T::arch_type::alignment()) double tail[T::size];
        for (int k = 0; k < lanes; ++k)
            tail[k] = in[i + k < n ? i + k : i];
        f (T::load_aligned (tail)).store_aligned (tail);
        for (int k = 0; i + k < n; ++k)
            out[i + k] = tail[k];
    }
}

template <typename T>
void toGainBlock (const double* in, double* out, int n) noexcept
{
    mapBlock<T> (in, out, n, [] (T db) { return toGain (db); });
}

template <typename T>
void toDbBlock (const double* in, double* out, int n) noexcept
{
    mapBlock<T> (in, out, n, [] (T x) { return toDb (x); });
}

template <typename T>
constexpr Decibels decibelsFor() noexcept
{
    return { &oneToGain<T>, &oneToDb<T>, &toGainBlock<T>, &toDbBlock<T> };
}

} // namespace
} // namespace velmor::decibels
