/*
 * Sets a Butterworth state-variable section's coefficients from a clamped cutoff, and clears its
 * two integrator states.
 */
#include "SvfSection.h"
#include "maths/DspMath.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void SvfSection::setCutoff (double cutoffHz, double fs) noexcept
{
    const double f = std::clamp (cutoffHz, 5.0, 0.49 * fs);
    c.g = std::tan (pi * f / fs);
    c.k = std::sqrt (2.0);
    c.h = 1.0 / ((c.g + c.k) * c.g + 1.0);
}

void SvfSection::reset() noexcept
{
    s1 = 0.0;
    s2 = 0.0;
}

} // namespace velmor
