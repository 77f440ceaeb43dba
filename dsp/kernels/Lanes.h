#pragma once

#include <xsimd/xsimd.hpp>

#include <cmath>
#include <type_traits>

namespace velmor
{

// The sample types a kernel is written over: a plain double (one channel at a time, the
// reference) or an xsimd batch whose lanes are channels (the stereo pair in one register).
// A kernel walks the channels `laneCount<T>` at a time, so the same body serves both.
template <typename T>
constexpr int laneCount = 1;
template <typename A>
constexpr int laneCount<xsimd::batch<double, A>> = int (xsimd::batch<double, A>::size);

// Channel c onwards, one value each, from values[c], values[c + 1], …
inline double gatherLanes (double, const double* const* values, int c) noexcept { return *values[c]; }
template <typename A>
xsimd::batch<double, A> gatherLanes (xsimd::batch<double, A>, const double* const* values, int c) noexcept
{
    alignas (A::alignment()) double lanes[xsimd::batch<double, A>::size];
    for (std::size_t i = 0; i < xsimd::batch<double, A>::size; ++i)
        lanes[i] = *values[c + (int) i];
    return xsimd::batch<double, A>::load_aligned (lanes);
}

inline void scatterLanes (double v, double* const* values, int c) noexcept { *values[c] = v; }
template <typename A>
void scatterLanes (xsimd::batch<double, A> v, double* const* values, int c) noexcept
{
    alignas (A::alignment()) double lanes[xsimd::batch<double, A>::size];
    v.store_aligned (lanes);
    for (std::size_t i = 0; i < xsimd::batch<double, A>::size; ++i)
        *values[c + (int) i] = lanes[i];
}

template <typename T>
T gather (const double* const* values, int c) noexcept { return gatherLanes (T {}, values, c); }

// Sample i of channels c… from per-channel buffers.
template <typename T, typename Ptr, std::size_t channels>
T loadSample (Ptr const (&buffers)[channels], int c, int i) noexcept
{
    if constexpr (laneCount<T> == 1)
        return buffers[c][i];
    const double* at[channels];
    for (std::size_t k = 0; k < channels; ++k)
        at[k] = buffers[k] + i;
    return gather<T> (at, c);
}

template <typename T, std::size_t channels>
void storeSample (T v, double* const (&buffers)[channels], int c, int i) noexcept
{
    if constexpr (laneCount<T> == 1)
    {
        buffers[c][i] = v;
        return;
    }
    double* at[channels];
    for (std::size_t k = 0; k < channels; ++k)
        at[k] = buffers[k] + i;
    scatterLanes (v, at, c);
}

// Lanes from at[0], at[1], … (a plain double or float is one value): state kept with its lanes
// side by side loads straight into the sample type, and stores back with storeLanes.
template <typename T, typename E>
T loadLanes (const E* at) noexcept
{
    if constexpr (std::is_arithmetic_v<T>)
        return *at;
    else
        return T::load_unaligned (at);
}

// The lanes to at[0], at[1], … (a plain double or float is one value).
template <typename E, typename = std::enable_if_t<std::is_arithmetic_v<E>>>
void storeLanes (E v, E* at) noexcept
{
    *at = v;
}
template <typename E, typename A>
void storeLanes (xsimd::batch<E, A> v, E* at) noexcept
{
    v.store_unaligned (at);
}

inline double firstLane (double v) noexcept { return v; }
template <typename A>
double firstLane (xsimd::batch<double, A> v) noexcept { return v.get (0); }

// The lanes folded left to right with op (a plain double is its own fold).
template <typename Op>
double foldLanes (double v, Op) noexcept
{
    return v;
}
template <typename A, typename Op>
double foldLanes (xsimd::batch<double, A> v, Op op) noexcept
{
    alignas (A::alignment()) double lanes[xsimd::batch<double, A>::size];
    v.store_aligned (lanes);
    double folded = lanes[0];
    for (std::size_t i = 1; i < xsimd::batch<double, A>::size; ++i)
        folded = op (folded, lanes[i]);
    return folded;
}

template <typename T>
double largestLane (T v) noexcept
{
    return foldLanes (v, [] (double m, double lane) { return lane > m ? lane : m; });
}

template <typename T>
double sumLanes (T v) noexcept
{
    return foldLanes (v, [] (double sum, double lane) { return sum + lane; });
}

// Folds a block into acc: step (acc, values) over batches of T, then the rest one by one; the
// batch's lanes are folded last with op. A plain double folds every value in turn.
template <typename T, typename Step, typename Op>
double foldBlock (const double* x, int n, double acc, Step step, Op op) noexcept
{
    int i = 0;
    if constexpr (laneCount<T> > 1)
    {
        T lanes (acc);
        for (; i + laneCount<T> <= n; i += laneCount<T>)
            lanes = step (lanes, T::load_unaligned (x + i));
        acc = foldLanes (lanes, op);
    }
    for (; i < n; ++i)
        acc = step (acc, x[i]);
    return acc;
}

// Per lane: a where the mask is set, else b.
inline double selectLanes (bool mask, double a, double b) noexcept { return mask ? a : b; }
template <typename A>
xsimd::batch<double, A> selectLanes (xsimd::batch_bool<double, A> mask, xsimd::batch<double, A> a,
                                     xsimd::batch<double, A> b) noexcept
{
    return xsimd::select (mask, a, b);
}

// True when every value is finite, over the sample type: x − x is 0 for a finite x and NaN
// otherwise, and a NaN stays in the sum.
template <typename T>
bool allFinite (const double* x, int n) noexcept
{
    const auto add = [] (auto sum, auto v) { return sum + (v - v); };
    return foldBlock<T> (x, n, 0.0, add, [] (double a, double b) { return a + b; }) == 0.0;
}

// The largest magnitude in a block (a meter's peak), over the sample type.
template <typename T>
double largestMagnitude (const double* x, int n) noexcept
{
    using std::abs;
    using xsimd::abs;
    const auto larger = [] (auto m, auto v) { return xsimd::max (abs (v), m); };
    return foldBlock<T> (x, n, 0.0, larger, [] (double a, double b) { return b > a ? b : a; });
}

// Left and right in one register of the baseline instruction set, where it has one (else a plain
// double): each lane does exactly the plain double's operations and rounds the same.
using StereoLanes = std::conditional_t<std::is_void_v<xsimd::make_sized_batch_t<double, 2>>, double,
                                       xsimd::make_sized_batch_t<double, 2>>;

} // namespace velmor
