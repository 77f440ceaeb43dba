/*
 * Builds digital Butterworth high- and low-pass cascades. Each analog pole pair is mapped by
 * impulse invariance, and the numerator is solved so the squared magnitude equals the analog one
 * at DC, at Nyquist and at the cutoff. designButterworth splits the order into second-order pairs,
 * each with its own Q, plus one first-order section when the order is odd. butterworthResponseDb
 * returns the analog curve itself.
 */
#include "MatchedFilters.h"
#include "maths/DspMath.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

PoleCoefficients matchedPoles (double w0, double q) noexcept
{
    // q = 0.5 gives zeta = 1, the critical case, where both branches below reduce to a1 = −2r.
    const double zeta = 1.0 / (2.0 * q);
    const double r = std::exp (-zeta * w0);
    PoleCoefficients p;
    p.a2 = r * r;

    // Overdamped prototypes have two real poles: cos of an imaginary angle becomes cosh.
    if (zeta <= 1.0)
        p.a1 = -2.0 * r * std::cos (w0 * std::sqrt (1.0 - zeta * zeta));
    else
        p.a1 = -2.0 * r * std::cosh (w0 * std::sqrt (zeta * zeta - 1.0));

    return p;
}

BiquadSection matchedNumerator (double a1, double a2, double g0Sq, double g1Sq, double gwSq, double w) noexcept
{
    const double sinHalf = std::sin (0.5 * w);
    const double phi1 = sinHalf * sinHalf;
    const double phi0 = 1.0 - phi1;
    // phi0 = cos²(w/2), phi1 = sin²(w/2) and phi2 = sin²w; phi2 divides below, so w must lie
    // strictly between 0 and pi, which the cutoff clamp in designButterworth ensures.
    const double phi2 = 4.0 * phi0 * phi1;

    const double sumA = 1.0 + a1 + a2;
    const double diffA = 1.0 - a1 + a2;
    const double bigA0 = sumA * sumA;
    const double bigA1 = diffA * diffA;
    const double bigA2 = -4.0 * a2;

    const double bigB0 = bigA0 * g0Sq;
    const double bigB1 = bigA1 * g1Sq;
    const double bigB2 = ((bigA0 * phi0 + bigA1 * phi1 + bigA2 * phi2) * gwSq - bigB0 * phi0 - bigB1 * phi1) / phi2;

    const double rootB0 = std::sqrt (bigB0);
    const double rootB1 = std::sqrt (bigB1);
    const double w2 = 0.5 * (rootB0 + rootB1);

    BiquadSection s;
    // Clamped at 0 so a target slightly outside what the poles can reach still yields a real section.
    s.b0 = 0.5 * (w2 + std::sqrt (std::max (w2 * w2 + bigB2, 0.0)));
    s.b1 = 0.5 * (rootB0 - rootB1);
    s.b2 = -bigB2 / (4.0 * s.b0);
    s.a1 = a1;
    s.a2 = a2;
    return s;
}

BiquadSection matchedFirstOrder (double g0Sq, double g1Sq, double gwSq, double w) noexcept
{
    const double e = std::sin (0.5 * w);
    const double eSq = e * e;
    // The floor keeps p positive, so a1 = (p − 1)/(p + 1) stays finite and inside (−1, 1).
    const double c = std::max ((g1Sq - gwSq) * eSq / ((gwSq - g0Sq) * (1.0 - eSq)), 1.0e-30);
    const double p = std::sqrt (c);

    BiquadSection s;
    s.a1 = (p - 1.0) / (p + 1.0);
    s.a2 = 0.0;
    const double h = std::sqrt (g0Sq) * (1.0 + s.a1);
    const double l = std::sqrt (g1Sq) * (1.0 - s.a1);
    s.b0 = 0.5 * (l + h);
    s.b1 = 0.5 * (h - l);
    s.b2 = 0.0;
    return s;
}

int butterworthOrder (int slope) noexcept
{
    // 6 dB per octave per order: slope 24 gives 4, and slope 3 rounds down to 0 and is raised to
    // 1.
    return std::clamp (slope / 6, 1, 8);
}

SectionCascade designButterworth (FilterKind kind, double frequency, int slope, double fs) noexcept
{
    // E.g. 30 kHz at fs 48 kHz becomes 23.52 kHz.
    const double fc = std::clamp (frequency, 1.0, 0.49 * fs);
    const double w0 = 2.0 * pi * fc / fs;
    const double nu = 0.5 * fs / fc;   // Nyquist in units of the cutoff
    const double nuSq = nu * nu;
    const double d = (1.0 - nuSq) * (1.0 - nuSq);

    const int order = butterworthOrder (slope);
    const int pairs = order / 2;

    SectionCascade cascade;

    for (int i = 0; i < pairs; ++i)
    {
        // Order 4 gives qi ≈ 1.307 and 0.541; in the low-pass numerator gwSq = qi² is the analog
        // section's squared magnitude at its resonance, and 1/(d + gi²) its squared magnitude at
        // Nyquist.
        const double qi = 1.0 / (2.0 * std::sin (pi * (2.0 * i + 1.0) / (2.0 * order)));
        const auto poles = matchedPoles (w0, qi);
        const double gi = nu / qi;
        auto& section = cascade.sections[(std::size_t) i];

        if (kind == FilterKind::LowPass)
        {
            section = matchedNumerator (poles.a1, poles.a2, 1.0, 1.0 / (d + gi * gi), qi * qi, w0);
        }
        else
        {
            // Double zero at DC; the scale puts the Nyquist magnitude on the analog high-pass's value.
            const double diffA = 1.0 - poles.a1 + poles.a2;
            const double k = nuSq * nuSq * diffA * diffA / (d + gi * gi);
            const double m = 0.25 * std::sqrt (k);
            section = { m, -2.0 * m, m, poles.a1, poles.a2 };
        }
    }

    if (order % 2 != 0)
    {
        cascade.sections[(std::size_t) pairs] = kind == FilterKind::LowPass
                                             ? matchedFirstOrder (1.0, 1.0 / (1.0 + nuSq), 0.5, w0)
                                             : matchedFirstOrder (0.0, nuSq / (1.0 + nuSq), 0.5, w0);
    }

    // Order 3: one pair in section 0, the first-order section in section 1, count 2.
    cascade.count = pairs + order % 2;
    return cascade;
}

double butterworthResponseDb (FilterKind kind, double frequency, int slope, double fq) noexcept
{
    // At fq = frequency, p = 1 and either kind returns about −3.01 dB.
    const double nu = fq / std::max (1.0, frequency);
    const double p = std::pow (nu, 2.0 * butterworthOrder (slope));

    if (kind == FilterKind::HighPass)
        return 10.0 * std::log10 (p / (p + 1.0));

    return -10.0 * std::log10 (p + 1.0);
}

} // namespace velmor
