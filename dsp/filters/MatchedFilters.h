#pragma once

#include "Biquad.h"

namespace velmor
{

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
