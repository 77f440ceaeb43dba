/*
 * Maps the strip's EQ settings to a fixed list of band specs, designs each band as filter
 * sections, and gives the analog magnitude of the same bands for the EQ curve. mapEqBands fills
 * entries 0 to 6; designBand and bandResponseDb each read one entry. Both clamp q with limitQ and
 * use a = 10^(|gain|/40), so the curve and the audio path describe the same prototype. Cuts are
 * never designed directly: each one is derived from the boost of the same magnitude.
 */
#include "EqBands.h"
#include "maths/DspMath.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
// The section's exact reciprocal response: numerator and denominator swap, normalised by b0.
BiquadSection invert (const BiquadSection& s) noexcept
{
    // With a0 taken as 1, the new numerator is {1, a1, a2} and the new denominator is {b0, b1,
    // b2}; dividing everything by b0 puts a leading 1 back in the denominator.
    return { 1.0 / s.b0, s.a1 / s.b0, s.a2 / s.b0, s.b1 / s.b0, s.b2 / s.b0 };
}

// nu is Nyquist over the centre frequency. The squared magnitudes handed to matchedNumerator are 1
// at DC, nyquistSq at Nyquist and u² at w0, where u is the bell's peak. For example, +6 dB gives a
// ≈ 1.413 and u ≈ 1.995. The poles use the boost's own pole q, a·q.
BiquadSection designBell (double w0, double nu, double q, double a, double u) noexcept
{
    const double d = (1.0 - nu * nu) * (1.0 - nu * nu);
    const auto poles = matchedPoles (w0, a * q);
    const double up = a * nu / q;
    const double down = nu / (a * q);
    const double nyquistSq = (d + up * up) / (d + down * down);
    return matchedNumerator (poles.a1, poles.a2, 1.0, nyquistSq, u * u, w0);
}

// Low-shelf prototype for a boost of 20·log10(u) dB; the high shelf and cuts are derived from it.
BiquadSection designLowShelfBoost (double w0, double f, double fs, double nu, double q, double a, double u) noexcept
{
    // The poles sit at w0/s and the match point is s·w0, with s = sqrt(a). For example, +12 dB at
    // 1 kHz gives a ≈ 1.995 and s ≈ 1.413, so the match is at about 1413 Hz.
    double s = std::sqrt (a);
    const auto poles = matchedPoles (w0 / s, q);

    // Matching above fs/4 would land too close to Nyquist to be a useful constraint.
    if (s * f >= 0.25 * fs)
        s = 1.0;

    // Terms of the analog low-shelf squared magnitude: b, c, dPrime and h are taken at nu = s, and
    // e, fq, g and i at Nyquist. The formula is the same one bandResponseDb uses.
    const double b = a - s * s;
    const double c = s / q;
    const double dPrime = 1.0 - a * s * s;
    const double e = a - nu * nu;
    const double fq = nu / q;
    const double g = 1.0 - a * nu * nu;
    const double h = a * c * c;
    const double i = a * fq * fq;

    // The DC target is u², the full boost. The factor u equals a², which is the a² term of the
    // shelf formula.
    return matchedNumerator (poles.a1, poles.a2,
                             u * u,
                             u * (i + e * e) / (i + g * g),
                             u * (h + b * b) / (h + dPrime * dPrime),
                             s * w0);
}
} // namespace

double proportionalQ (double gainDb, double width) noexcept
{
    // At 0 dB the q is 0.2·width^0.86, and it grows by 10^(0.364·|gain|/40). For example, 12 dB
    // multiplies it by about 1.286, so a width of 1 goes from 0.2 to about 0.257. Boost and cut of
    // the same size share the same q.
    return std::pow (10.0, std::abs (gainDb) * 0.364 / 40.0) * 0.2 * std::pow (width, 0.86);
}

double limitQ (EqBandType type, double q) noexcept
{
    const bool shelf = type == EqBandType::LowShelf || type == EqBandType::HighShelf;
    // Shelves are held to 0.1…2 and every other type to 0.1…40.
    return std::clamp (q, 0.1, shelf ? 2.0 : 40.0);
}

EqBandList mapEqBands (const EqSettings& p, double fs) noexcept
{
    EqBandList list {};
    // For example, at 48 kHz the cap is 21.6 kHz, so an 8 kHz HMF with ×3 is capped to 21.6 kHz
    // instead of 24 kHz.
    const double topLimit = 0.45 * fs;

    auto& hpf = list[0];
    hpf.active = p.hpf > 0.0;
    hpf.type = EqBandType::HighPass;
    // A switched-off filter (value ≤ 0) still gets a finite frequency.
    hpf.frequency = p.hpf > 0.0 ? p.hpf : 1000.0;
    hpf.gainDb = 0.0;
    hpf.q = 1.0;
    hpf.slope = 18;

    auto& lpf = list[1];
    lpf.active = p.lpf > 0.0;
    lpf.type = EqBandType::LowPass;
    lpf.frequency = p.lpf > 0.0 ? p.lpf : 1000.0;
    lpf.gainDb = 0.0;
    lpf.q = 1.0;
    lpf.slope = 12;

    auto& lf = list[2];
    lf.active = true;
    lf.type = p.lf_bell ? EqBandType::Bell : EqBandType::LowShelf;
    lf.frequency = p.lf_freq;
    lf.gainDb = p.lf_gain;
    lf.q = p.lf_bell ? 0.75 : 0.528;

    auto& lmf = list[3];
    lmf.active = true;
    lmf.type = EqBandType::Bell;
    lmf.frequency = p.lmf_div3 ? p.lmf_freq / 3.0 : p.lmf_freq;
    lmf.gainDb = p.lmf_gain;
    lmf.q = proportionalQ (p.lmf_gain, p.lmf_q);

    auto& hmf = list[4];
    hmf.active = true;
    hmf.type = EqBandType::Bell;
    hmf.frequency = std::min (topLimit, p.hmf_mul3 ? p.hmf_freq * 3.0 : p.hmf_freq);
    hmf.gainDb = p.hmf_gain;
    hmf.q = proportionalQ (p.hmf_gain, p.hmf_q);

    // The cap is applied before the companion reads it, so the companion follows the capped
    // corner.
    const double hfFreq = std::min (topLimit, p.hf_freq);

    auto& hf = list[5];
    hf.active = true;
    hf.type = p.hf_bell ? EqBandType::Bell : EqBandType::HighShelf;
    hf.frequency = hfFreq;
    hf.gainDb = p.hf_gain;
    hf.q = p.hf_bell ? 0.82 : 0.513;

    // The shelf's companion dip below its corner; it has no control of its own.
    auto& companion = list[6];
    companion.active = true;
    companion.type = EqBandType::Bell;
    // For example, an HF shelf at +10 dB and 10 kHz gives a −2.31 dB dip at 3.86 kHz. In bell mode
    // the gain is 0, so designBand returns without a section.
    companion.frequency = 0.386 * hfFreq;
    companion.gainDb = p.hf_bell ? 0.0 : -0.231 * p.hf_gain;
    companion.q = 0.65;

    // Turning the EQ off deactivates every entry, the HPF and LPF included, but their values stay
    // filled in.
    if (! p.eq_on)
        for (auto& entry : list)
            entry.active = false;

    return list;
}

SectionCascade designBand (const EqBandSpec& spec, double fs) noexcept
{
    if (spec.type == EqBandType::HighPass)
        return designButterworth (FilterKind::HighPass, spec.frequency, spec.slope, fs);

    if (spec.type == EqBandType::LowPass)
        return designButterworth (FilterKind::LowPass, spec.frequency, spec.slope, fs);

    SectionCascade cascade;

    // At exactly 0 dB the default-constructed cascade is returned and no section is designed.
    if (spec.gainDb == 0.0)
        return cascade;

    // Capping f at 0.49·fs keeps nu ≥ 0.5/0.49 ≈ 1.02, so (1 − nu²)² stays above 0.
    const double f = std::clamp (spec.frequency, 1.0, 0.49 * fs);
    const double q = limitQ (spec.type, spec.q);
    const double magnitudeDb = std::abs (spec.gainDb);
    const double a = std::pow (10.0, magnitudeDb / 40.0);
    const double u = std::pow (10.0, magnitudeDb / 20.0);
    const double w0 = 2.0 * pi * f / fs;
    const double nu = 0.5 * fs / f;
    const bool cut = spec.gainDb < 0.0;

    BiquadSection section;

    if (spec.type == EqBandType::Bell)
    {
        // Always designed as a boost: a cut is its reciprocal, so boost and cut mirror exactly.
        section = designBell (w0, nu, q, a, u);
        if (cut)
            section = invert (section);
    }
    else
    {
        const auto proto = designLowShelfBoost (w0, f, fs, nu, q, a, u);

        // The high shelf is u divided by the low shelf: the boost is u times the inverted
        // prototype, and the cut is the prototype over u, which is the boost's reciprocal.
        if (spec.type == EqBandType::LowShelf)
            section = cut ? invert (proto) : proto;
        else if (cut)
            section = { proto.b0 / u, proto.b1 / u, proto.b2 / u, proto.a1, proto.a2 };
        else
            section = { u / proto.b0, u * proto.a1 / proto.b0, u * proto.a2 / proto.b0,
                        proto.b1 / proto.b0, proto.b2 / proto.b0 };
    }

    cascade.sections[0] = section;
    cascade.count = 1;
    return cascade;
}

// This evaluates the analog prototypes with nu = fq / frequency, with the frequency floored at 1
// Hz. There is no 0 dB shortcut: with a = 1 every formula gives exactly 0 dB.
double bandResponseDb (const EqBandSpec& spec, double fq) noexcept
{
    if (spec.type == EqBandType::HighPass)
        return butterworthResponseDb (FilterKind::HighPass, spec.frequency, spec.slope, fq);

    if (spec.type == EqBandType::LowPass)
        return butterworthResponseDb (FilterKind::LowPass, spec.frequency, spec.slope, fq);

    const double nu = fq / std::max (1.0, spec.frequency);
    const double nuSq = nu * nu;
    const double q = limitQ (spec.type, spec.q);
    const double magnitudeDb = std::abs (spec.gainDb);
    const double a = std::pow (10.0, magnitudeDb / 40.0);
    const double sign = spec.gainDb < 0.0 ? -1.0 : 1.0;

    if (spec.type == EqBandType::Bell)
    {
        const double d = (1.0 - nuSq) * (1.0 - nuSq);
        const double up = a * nu / q;
        const double down = nu / (a * q);
        return sign * 10.0 * std::log10 ((up * up + d) / (down * down + d));
    }

    const double t = a * nuSq / (q * q);
    // This is the squared low-shelf magnitude. At nu = 0 it equals a⁴ = u², the full gain, and it
    // tends to 1 (0 dB) as nu grows.
    const double lowShelf = a * a * ((a - nuSq) * (a - nuSq) + t) / ((1.0 - a * nuSq) * (1.0 - a * nuSq) + t);
    const double lowShelfDb = 10.0 * std::log10 (lowShelf);

    if (spec.type == EqBandType::LowShelf)
        return sign * lowShelfDb;

    // Subtracting from the full gain gives 0 dB at DC and the full magnitude at high frequencies.
    return sign * (magnitudeDb - lowShelfDb);
}

} // namespace velmor
