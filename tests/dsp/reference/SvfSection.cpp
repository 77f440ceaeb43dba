// Straightforward form kept as a reference (see ChannelStripEngine.h here).

#include "SvfSection.h"

#include <algorithm>
#include <cmath>

namespace velmor::reference
{

void SvfSection::setCutoff (double cutoffHz, double fs) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    // The tan prewarp puts the cutoff exactly where asked. For f = fs/4, g = tan(π/4) = 1 and h =
    // 1/((1 + √2)·1 + 1) ≈ 0.293.
    const double f = std::clamp (cutoffHz, 5.0, 0.49 * fs);
    g = std::tan (pi * f / fs);
    // k = √2 is the damping for Q = 1/√2, the Butterworth response.
    k = std::sqrt (2.0);
    h = 1.0 / ((g + k) * g + 1.0);
}

void SvfSection::reset() noexcept
{
    s1 = 0.0;
    s2 = 0.0;
}

SvfSection::Outputs SvfSection::tick (double x) noexcept
{
    const double bp = h * (s1 + g * (x - s2));
    const double lp = s2 + g * bp;
    // Trapezoidal integrator updates; each state stores twice the new output minus the old state.
    s1 = 2.0 * bp - s1;
    s2 = 2.0 * lp - s2;
    return { bp, lp };
}

double SvfSection::processHighPass (double x) noexcept
{
    const auto out = tick (x);
    // High-pass is the input minus the damped band-pass and the low-pass.
    return x - k * out.bp - out.lp;
}

double SvfSection::processLowPass (double x) noexcept
{
    return tick (x).lp;
}

} // namespace velmor::reference
