#pragma once

// The block conversions' one body, included by each translation unit that instantiates it for its
// sample type (the AVX2 one is built with that instruction set, so only its own batch type may
// appear there: no plain-double code from here is emitted in it).

#include "BlockMaths.h"

#include <xsimd/xsimd.hpp>

#include <cmath>

namespace velmor::blockmaths
{
// Internal linkage: the AVX2 translation unit's copies stay its own.
namespace
{

inline double toGain (double db) noexcept { return std::pow (10.0, db / 20.0); }
inline double toDb (double x) noexcept { return 20.0 * std::log10 (x); }

template <typename A>
xsimd::batch<double, A> toGain (xsimd::batch<double, A> db) noexcept
{
    return xsimd::exp10 (db / xsimd::batch<double, A> (20.0));
}
template <typename A>
xsimd::batch<double, A> toDb (xsimd::batch<double, A> x) noexcept
{
    // log scaled to dB: cheaper than xsimd's log10 and as close to libm's log10. Unity gains
    // (a stage's "no contribution") skip it.
    using B = xsimd::batch<double, A>;
    return xsimd::all (x == B (1.0)) ? B (0.0) : B (8.6858896380650365530) * xsimd::log (x);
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
void dbToGainRun (const double* in, double* out, int n) noexcept
{
    mapBlock<T> (in, out, n, [] (T db) { return toGain (db); });
}

template <typename T>
void gainToDbRun (const double* in, double* out, int n) noexcept
{
    mapBlock<T> (in, out, n, [] (T x) { return toDb (x); });
}

template <typename T>
constexpr BlockMaths blockMathsFor() noexcept
{
    return { &dbToGainRun<T>, &gainToDbRun<T> };
}

} // namespace

} // namespace velmor::blockmaths
