#pragma once

// The true-peak detector's block kernels (Kernels::TruePeak), written once over the sample type
// and included by each path's unit (KernelTable.h): a plain float, or an xsimd batch whose lanes
// are consecutive outputs. `fused` takes the multiply-adds as fused ones (the AVX2 path);
// otherwise each product and sum rounds on its own. A float runs the same operations as a lane,
// so the scalar path reads what the SSE2 one does. Internal linkage: the AVX2 unit's copies stay
// its own.

#include "Kernels.h"
#include "Lanes.h"

#include <xsimd/xsimd.hpp>

#include <cstdint>
#include <type_traits>

namespace velmor::truepeak
{
namespace
{

template <typename F>
constexpr int width = 1;
template <typename A>
constexpr int width<xsimd::batch<float, A>> = int (xsimd::batch<float, A>::size);

inline float magnitude (float v) noexcept { return v < 0.0f ? -v : v; }
// The sign bit masked off (an and with the mask, which two-operand code applies in place).
template <typename A>
xsimd::batch<float, A> magnitude (xsimd::batch<float, A> v) noexcept
{
    return v & xsimd::bitwise_cast<xsimd::batch<float, A>> (xsimd::batch<std::uint32_t, A> (0x7fffffffu));
}

// a where a > b, else b (so b where either is NaN), per lane: the vector max instructions' rule.
inline float larger (float a, float b) noexcept { return a > b ? a : b; }
template <typename A>
xsimd::batch<float, A> larger (xsimd::batch<float, A> a, xsimd::batch<float, A> b) noexcept
{
    return xsimd::max (a, b);
}

inline float pick (bool mask, float a, float b) noexcept { return mask ? a : b; }
template <typename A>
xsimd::batch<float, A> pick (xsimd::batch_bool<float, A> mask, xsimd::batch<float, A> a, xsimd::batch<float, A> b) noexcept
{
    return xsimd::select (mask, a, b);
}

// c + a·b and c − a·b.
template <bool fused, typename F>
F mulAdd (F a, F b, F c) noexcept
{
    if constexpr (fused)
        return xsimd::fma (a, b, c);
    else
        return c + a * b;
}
template <bool fused, typename F>
F mulSub (F a, F b, F c) noexcept
{
    if constexpr (fused)
        return xsimd::fnma (a, b, c);
    else
        return c - a * b;
}

// Four independent sums per step, so the adds do not wait on each other; every output's sum runs
// tap by tap.
template <typename F, bool fused>
void fir (const float* h, int taps, const float* x, float* y, int count) noexcept
{
    constexpr int w = width<F>;
    for (int i = 0; i < count; i += 4 * w)
    {
        F a0 (0.0f), a1 (0.0f), a2 (0.0f), a3 (0.0f);
        const float* xi = x + i;
        for (int k = 0; k < taps; ++k)
        {
            const F hk (h[k]);
            a0 = mulAdd<fused> (hk, loadLanes<F> (xi + k), a0);
            a1 = mulAdd<fused> (hk, loadLanes<F> (xi + k + w), a1);
            a2 = mulAdd<fused> (hk, loadLanes<F> (xi + k + 2 * w), a2);
            a3 = mulAdd<fused> (hk, loadLanes<F> (xi + k + 3 * w), a3);
        }
        storeLanes (a0, y + i);
        storeLanes (a1, y + i + w);
        storeLanes (a2, y + i + 2 * w);
        storeLanes (a3, y + i + 3 * w);
    }
}

template <typename F, bool fused>
void fir2 (const float* ha, const float* hb, int taps, const float* x, float* ya, float* yb, int count) noexcept
{
    constexpr int w = width<F>;
    for (int i = 0; i < count; i += 4 * w)
    {
        F a0 (0.0f), a1 (0.0f), a2 (0.0f), a3 (0.0f), b0 (0.0f), b1 (0.0f), b2 (0.0f), b3 (0.0f);
        const float* xi = x + i;
        for (int k = 0; k < taps; ++k)
        {
            const F ka (ha[k]), kb (hb[k]);
            const F x0 = loadLanes<F> (xi + k), x1 = loadLanes<F> (xi + k + w);
            const F x2 = loadLanes<F> (xi + k + 2 * w), x3 = loadLanes<F> (xi + k + 3 * w);
            a0 = mulAdd<fused> (ka, x0, a0);
            a1 = mulAdd<fused> (ka, x1, a1);
            a2 = mulAdd<fused> (ka, x2, a2);
            a3 = mulAdd<fused> (ka, x3, a3);
            b0 = mulAdd<fused> (kb, x0, b0);
            b1 = mulAdd<fused> (kb, x1, b1);
            b2 = mulAdd<fused> (kb, x2, b2);
            b3 = mulAdd<fused> (kb, x3, b3);
        }
        storeLanes (a0, ya + i);
        storeLanes (a1, ya + i + w);
        storeLanes (a2, ya + i + 2 * w);
        storeLanes (a3, ya + i + 3 * w);
        storeLanes (b0, yb + i);
        storeLanes (b1, yb + i + w);
        storeLanes (b2, yb + i + 2 * w);
        storeLanes (b3, yb + i + 3 * w);
    }
}

template <typename F, bool fused>
void vertexPeaks (const float* s, float* out, int count) noexcept
{
    const F two (2.0f), eight (8.0f), zero (0.0f);
    for (int k = 0; k < count; k += width<F>)
    {
        const F x2 = loadLanes<F> (s + k - 2), x1 = loadLanes<F> (s + k - 1), t = loadLanes<F> (s + k);
        const F a1 = magnitude (x1), at = magnitude (t);
        const F e = mulSub<fused> (two, x1, x2) + t;
        const F d = t - x2;
        const F vertex = magnitude (x1 - d * d / (eight * e));
        // A NaN curvature counts as one (its vertex is NaN and loses to |t| below).
        const auto isVertex = (a1 >= magnitude (x2)) && (a1 >= at) && (e != zero);
        // A NaN vertex loses to |t|.
        storeLanes (larger (pick (isVertex, vertex, zero), at), out + k);
    }
}

template <typename F>
void slidingMaxAbs (const float* in, int span, float* out, int count) noexcept
{
    for (int i = 0; i < count; i += width<F>)
    {
        F m = magnitude (loadLanes<F> (in + i));
        for (int k = 1; k < span; ++k)
            m = larger (m, magnitude (loadLanes<F> (in + i + k)));
        storeLanes (m, out + i);
    }
}

// The largest lane of a four-lane batch: lanes 0 and 2, 1 and 3, then the two.
template <typename Q>
float largestOfFour (Q r) noexcept
{
    using Index = xsimd::batch<std::uint32_t, typename Q::arch_type>;
    r = larger (r, xsimd::swizzle (r, xsimd::batch_constant<Index, 2, 3, 2, 3>()));
    r = larger (r, xsimd::swizzle (r, xsimd::batch_constant<Index, 1, 1, 1, 1>()));
    return r.get (0);
}

// The eight candidates of an input folded pairwise, k with k + 4, then k with k + 2, then the
// two, on every path. Q is a four-lane batch (a float where F is one).
template <typename F, typename Q, bool fused>
void marginPeaks (const float* steps, const float* vertex, const float* margins, const float* weights, float* out,
                  int count) noexcept
{
    constexpr int w = width<F>;
    constexpr int parts = 8 / w;
    F weight[parts];
    for (int j = 0; j < parts; ++j)
        weight[j] = loadLanes<F> (weights + j * w);
    for (int i = 0; i < count; ++i)
    {
        const F m (margins[i]);
        F c[parts];
        for (int j = 0; j < parts; ++j)
            c[j] = larger (mulAdd<fused> (m, weight[j], magnitude (loadLanes<F> (steps + 8 * i + j * w))),
                           loadLanes<F> (vertex + 8 * i + j * w));
        if constexpr (w == 1)
        {
            for (int half = 4; half > 0; half /= 2)
                for (int j = 0; j < half; ++j)
                    c[j] = larger (c[j], c[j + half]);
            out[i] = c[0];
        }
        else if constexpr (w == 4)
        {
            out[i] = largestOfFour (larger (c[0], c[1]));
        }
        else
        {
            alignas (F::arch_type::alignment()) float lanes[8];
            c[0].store_aligned (lanes);
            out[i] = largestOfFour (larger (Q::load_aligned (lanes), Q::load_aligned (lanes + 4)));
        }
    }
}

// Q is a four-lane batch or a float (value by value).
template <typename Q>
void interleave (const float* const* rows, int lanes, float* out, int count) noexcept
{
    int k = 0;
    if constexpr (width<Q> == 4)
    {
        if (lanes == 4)
        {
            for (; k + 4 <= count; k += 4)
            {
                const Q a = loadLanes<Q> (rows[0] + k), b = loadLanes<Q> (rows[1] + k);
                const Q c = loadLanes<Q> (rows[2] + k), d = loadLanes<Q> (rows[3] + k);
                const Q acLow = xsimd::zip_lo (a, c), bdLow = xsimd::zip_lo (b, d);
                const Q acHigh = xsimd::zip_hi (a, c), bdHigh = xsimd::zip_hi (b, d);
                storeLanes (xsimd::zip_lo (acLow, bdLow), out + 4 * k);
                storeLanes (xsimd::zip_hi (acLow, bdLow), out + 4 * k + 4);
                storeLanes (xsimd::zip_lo (acHigh, bdHigh), out + 4 * k + 8);
                storeLanes (xsimd::zip_hi (acHigh, bdHigh), out + 4 * k + 12);
            }
        }
        else
        {
            for (; k + 4 <= count; k += 4)
            {
                const Q a = loadLanes<Q> (rows[0] + k), b = loadLanes<Q> (rows[1] + k);
                storeLanes (xsimd::zip_lo (a, b), out + 2 * k);
                storeLanes (xsimd::zip_hi (a, b), out + 2 * k + 4);
            }
        }
    }
    for (; k < count; ++k)
        for (int j = 0; j < lanes; ++j)
            out[lanes * k + j] = rows[j][k];
}

template <typename F, typename Q, bool fused>
constexpr Kernels::TruePeak truePeakFor() noexcept
{
    return { &fir<F, fused>, &fir2<F, fused>, &vertexPeaks<F, fused>, &interleave<Q>, &slidingMaxAbs<F>,
             &marginPeaks<F, Q, fused> };
}

} // namespace
} // namespace velmor::truepeak
