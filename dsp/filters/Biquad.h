#pragma once

#include <array>
#include <cstddef>

namespace velmor
{

// Per-channel memory of one section; the caller owns it so one set of coefficients can serve
// both channels and a crossfade can keep an old filter running beside a new one.
struct BiquadState
{
    double s1 = 0.0;
    double s2 = 0.0;
};

struct BiquadSection;

// The one transposed direct form II step, for a plain double or a batch of channels (the
// coefficients broadcast once, outside the sample loop).
template <typename T>
struct BiquadStep
{
    T b0, b1, b2, a1, a2;

    explicit BiquadStep (const BiquadSection& c) noexcept;

    T operator() (T x, T& s1, T& s2) const noexcept
    {
        const T y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// Second-order section (a0 = 1). A first-order section has b2 = a2 = 0.
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    double processSample (double x, BiquadState& state) const noexcept
    {
        return BiquadStep<double> (*this) (x, state.s1, state.s2);
    }
};

template <typename T>
BiquadStep<T>::BiquadStep (const BiquadSection& c) noexcept
    : b0 (c.b0), b1 (c.b1), b2 (c.b2), a1 (c.a1), a2 (c.a2)
{
}

struct CascadeState
{
    std::array<BiquadState, 4> sections {};

    void clear() noexcept { sections = {}; }
};

// Up to four sections run in order; count 0 passes the signal untouched.
struct SectionCascade
{
    static constexpr int maxSections = 4;

    std::array<BiquadSection, maxSections> sections {};
    int count = 0;

    double processSample (double x, CascadeState& state) const noexcept
    {
        for (int i = 0; i < count; ++i)
            x = sections[(std::size_t) i].processSample (x, state.sections[(std::size_t) i]);
        return x;
    }
};

} // namespace velmor
