#pragma once

// The console's block kernels, written once over the sample type and included by each path's unit
// (KernelTable.h), and the one-value forms the stage runs itself. A batch type runs
// consecutive samples of one channel in its lanes: the antiderivatives have no history, and the
// anti-aliased difference only looks one sample back.

#include <xsimd/xsimd.hpp>

#include <cmath>
#include <type_traits>

namespace velmor::console
{

// Internal linkage: the AVX2 translation unit's copies stay its own.
namespace
{

// Antiderivative of the residual tanh(kx)/k − x, i.e. ln(cosh(kx))/k² − x²/2 without overflow.
// Near zero the closed form cancels badly; the series is exact to double precision there.
inline double residualAntiderivative (double x, double k) noexcept
{
    const double c = std::fabs (k * x);
    if (c < 0.1)
    {
        const double c2 = c * c;
        const double c4 = c2 * c2;
        return (c4 * c2 / 45.0 - c4 / 12.0) / (k * k);
    }
    return (std::log1p (std::exp (-2.0 * c)) + c - std::log (2.0)) / (k * k) - 0.5 * x * x;
}

inline double residual (double x, double k) noexcept { return std::tanh (k * x) / k - x; }

// The difference quotient of the antiderivative between neighbours, or the residual at their
// midpoint when they are too close to divide.
inline double adaaResidual (double x, double xPrev, double a, double aPrev, double k) noexcept
{
    const double dx = x - xPrev;
    return std::fabs (dx) > 1.0e-6 ? (a - aPrev) / dx : residual (0.5 * (x + xPrev), k);
}

// The output: x plus its residual r, level-compensated by norm, mixed with x by mix.
template <typename T>
T shapedMix (T x, T r, T norm, T mix) noexcept
{
    const T shaped = (x + r) * norm;
    return x + (shaped - x) * mix;
}

// The series for a batch at once; a batch with lanes beyond it takes the closed form for those
// one by one (libm's, as on the scalar path, so every lane keeps the scalar bits).
template <typename T>
void antiderivatives (const double* x, double* a, int n, double k) noexcept
{
    int i = 0;
    if constexpr (! std::is_same_v<T, double>)
    {
        constexpr int lanes = int (T::size);
        const T kk (k);
        for (; i + lanes <= n; i += lanes)
        {
            const T c = xsimd::abs (kk * T::load_unaligned (x + i));
            const T c2 = c * c;
            const T c4 = c2 * c2;
            ((c4 * c2 / T (45.0) - c4 / T (12.0)) / (kk * kk)).store_unaligned (a + i);
            if (xsimd::any (c >= T (0.1)))
                for (int l = i; l < i + lanes; ++l)
                    if (! (std::fabs (k * x[l]) < 0.1))
                        a[l] = residualAntiderivative (x[l], k);
        }
    }
    for (; i < n; ++i)
        a[i] = residualAntiderivative (x[i], k);
}

// Samples 1 … n−1 of a block whose antiderivatives are in a: each against its predecessor (in and
// a hold the block as it came in), shaped and mixed into out.
template <typename T>
void shapeAfterFirst (const double* in, const double* a, double* out, int n, double k, double norm,
                     double mix) noexcept
{
    int i = 1;
    if constexpr (! std::is_same_v<T, double>)
    {
        constexpr int lanes = int (T::size);
        for (; i + lanes <= n; i += lanes)
        {
            const T x = T::load_unaligned (in + i), xPrev = T::load_unaligned (in + i - 1);
            const T dx = x - xPrev;
            T r = (T::load_unaligned (a + i) - T::load_unaligned (a + i - 1)) / dx;
            if (xsimd::any (xsimd::abs (dx) <= T (1.0e-6)))
            {
                alignas (T::arch_type::alignment()) double lane[T::size];
                r.store_aligned (lane);
                for (int l = 0; l < lanes; ++l)
                    lane[l] = adaaResidual (in[i + l], in[i + l - 1], a[i + l], a[i + l - 1], k);
                r = T::load_aligned (lane);
            }
            shapedMix (x, r, T (norm), T (mix)).store_unaligned (out + i);
        }
    }
    // The rest one by one: the same operations per value.
    for (; i < n; ++i)
    {
        const double x = in[i];
        out[i] = shapedMix (x, adaaResidual (x, in[i - 1], a[i], a[i - 1], k), norm, mix);
    }
}
} // namespace

} // namespace velmor::console
