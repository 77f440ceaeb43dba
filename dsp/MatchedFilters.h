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

// Second-order section (a0 = 1) in transposed direct form II. A first-order section has b2 = a2 = 0.
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    double processSample (double x, BiquadState& state) const noexcept
    {
        const double y = b0 * x + state.s1;
        state.s1 = b1 * x - a1 * y + state.s2;
        state.s2 = b2 * x - a2 * y;
        return y;
    }
};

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

enum class FilterKind
{
    HighPass,
    LowPass
};

struct PoleCoefficients
{
    double a1 = 0.0;
    double a2 = 0.0;
};

// Denominator from an analog resonance (w0 in radians per sample) by impulse invariance.
PoleCoefficients matchedPoles (double w0, double q) noexcept;

// The numerator whose squared magnitude with the given denominator equals g0Sq at DC,
// g1Sq at Nyquist and gwSq at w.
BiquadSection matchedNumerator (double a1, double a2, double g0Sq, double g1Sq, double gwSq, double w) noexcept;

// First-order section matching the same three squared magnitudes.
BiquadSection matchedFirstOrder (double g0Sq, double g1Sq, double gwSq, double w) noexcept;

// Butterworth cascade of order slope / 6 (clamped to 1…8), designed at the cutoff clamped to 1 Hz…0.49·fs.
SectionCascade designButterworth (FilterKind kind, double frequency, int slope, double fs) noexcept;

// Analog Butterworth magnitude in dB at fq; no Nyquist clamp, so the display shows the intended curve.
double butterworthResponseDb (FilterKind kind, double frequency, int slope, double fq) noexcept;

int butterworthOrder (int slope) noexcept;

} // namespace velmor
