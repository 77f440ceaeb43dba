/*
 * Checks the EQ band design and mapping. designBand turns an EqBandSpec into a cascade of biquad
 * sections, digitalDb measures that cascade's magnitude at a frequency, and bandResponseDb gives
 * the reference curve the design is compared with. Worked coefficient values at 48 kHz pin the
 * bell and shelf designs. Response checks cover cut/boost symmetry, zero gain, per-type q limits,
 * the Butterworth filter bands and frequency clamping. The mapping tests drive mapEqBands from
 * EqSettings and check the order of entries: high-pass, low-pass, low shelf, two mid bells, high
 * shelf, the high shelf's companion bell, then inactive spare entries.
 */
#include "maths/DspMath.h"
#include "stages/EqBands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace velmor;

namespace
{
// Evaluates the cascade's transfer function on the unit circle, where z1 is e^(-jω) with ω =
// 2π·f/fs and each section is treated as normalised so that a0 is 1. The sections' complex
// responses are multiplied, so the dB of the product is the sum of their dB. At f = 0, z1 and z2
// are 1 and each section reduces to (b0+b1+b2)/(1+a1+a2).
double digitalDb (const SectionCascade& c, double f, double fs)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * f / fs), z2 = z1 * z1;
    std::complex<double> h = 1.0;
    for (int i = 0; i < c.count; ++i)
    {
        const auto& s = c.sections[(size_t) i];
        h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    }
    return 20.0 * std::log10 (std::abs (h));
}

// Builds an active band with the given type, frequency, gain and q; every other field, such as
// slope, keeps its EqBandSpec default.
EqBandSpec band (EqBandType type, double frequency, double gainDb, double q)
{
    EqBandSpec e;
    e.active = true;
    e.type = type;
    e.frequency = frequency;
    e.gainDb = gainDb;
    e.q = q;
    return e;
}

// Designs the band at 48 kHz, requires exactly one section, and compares b0, b1, b2, a1 and a2 in
// that order to within 1e-9. A failed ASSERT_EQ only returns from this helper, so the calling test
// keeps running.
void expectCoefficients (const EqBandSpec& spec, const std::array<double, 5>& expected)
{
    const auto c = designBand (spec, 48000.0);
    ASSERT_EQ (c.count, 1);
    const auto& s = c.sections[0];
    const double got[] = { s.b0, s.b1, s.b2, s.a1, s.a2 };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (got[i], expected[i], 1e-9) << "coefficient " << i;
}

constexpr double fs48 = 48000.0;
} // namespace

// The boost is exact at its centre. Because boost and cut dB add to zero from 20 Hz up to 23 kHz,
// the cut's response is the reciprocal of the boost's, not just a mirrored approximation.
TEST (EqBandDesign, BellWorkedValuesAndExactReciprocalCut)
{
    const auto boost = band (EqBandType::Bell, 1000.0, 12.0, 0.5);
    const auto cut = band (EqBandType::Bell, 1000.0, -12.0, 0.5);
    expectCoefficients (boost, { 1.195331273, -1.885089977, 0.705793990, -1.860997844, 0.877033130 });
    expectCoefficients (cut, { 0.836588168, -1.556888777, 0.733715539, -1.577043971, 0.590458901 });

    EXPECT_NEAR (digitalDb (designBand (boost, fs48), 1000.0, fs48), 12.0, 1e-9);
    for (double f : { 20.0, 300.0, 1000.0, 5000.0, 23000.0 })
        EXPECT_NEAR (digitalDb (designBand (boost, fs48), f, fs48) + digitalDb (designBand (cut, fs48), f, fs48), 0.0, 1e-9) << f;
}

TEST (EqBandDesign, LowShelfWorkedValues)
{
    const auto shelf = band (EqBandType::LowShelf, 100.0, 10.0, 0.528);
    expectCoefficients (shelf, { 1.007236181, -1.981415182, 0.974480887, -1.981485200, 0.981580664 });
    const auto c = designBand (shelf, fs48);
    // A 10 dB shelf at 100 Hz reaches half its gain, 5 dB, at the corner, then 9.67 dB at 20 Hz
    // and the full 10 dB at DC.
    EXPECT_NEAR (digitalDb (c, 100.0, fs48), 5.000, 5e-4);
    EXPECT_NEAR (digitalDb (c, 20.0, fs48), 9.67, 5e-3);
    EXPECT_NEAR (digitalDb (c, 0.0, fs48), 10.0, 1e-9);
}

TEST (EqBandDesign, HighShelfWorkedValues)
{
    const auto shelf = band (EqBandType::HighShelf, 8000.0, 10.0, 0.513);
    expectCoefficients (shelf, { 1.971466334, -1.805844209, 0.426562227, -0.446844652, 0.039029004 });
    const auto c = designBand (shelf, fs48);
    // Unlike the low shelf, the digital high shelf misses the reference at its corner (4.903 dB
    // against 5.000 dB). It agrees with the reference just below Nyquist, at 0.4999·fs, where both
    // read 9.033 dB, and DC stays at 0 dB.
    EXPECT_NEAR (digitalDb (c, 8000.0, fs48), 4.903, 5e-4);
    EXPECT_NEAR (bandResponseDb (shelf, 8000.0), 5.000, 1e-9);

    const double nearNyquist = 0.4999 * fs48;
    EXPECT_NEAR (digitalDb (c, nearNyquist, fs48), 9.033, 5e-4);
    EXPECT_NEAR (bandResponseDb (shelf, nearNyquist), 9.033, 5e-4);
    EXPECT_NEAR (digitalDb (c, 0.0, fs48), 0.0, 1e-9);
}

TEST (EqBandDesign, HighShelfMatchesAtItsCornerWhenTheMatchWouldPassFsOver4)
{
    // s·f = 10^(15/80)·16000 ≥ 12000: the match moves to the corner itself.
    const auto shelf = band (EqBandType::HighShelf, 16000.0, 15.0, 0.513);
    // Here the design is matched at 16 kHz, so the digital filter and the reference both give half
    // of the 15 dB gain there.
    EXPECT_NEAR (digitalDb (designBand (shelf, fs48), 16000.0, fs48), 7.5, 1e-6);
    EXPECT_NEAR (bandResponseDb (shelf, 16000.0), 7.5, 1e-9);
}

TEST (EqBandDesign, CutsMirrorBoostsForEveryGainType)
{
    // For every gain type, three gain magnitudes and six frequencies, a cut's dB is the negative
    // of the matching boost's: to 1e-9 in the designed filter and to 1e-12 in the reference.
    for (auto type : { EqBandType::Bell, EqBandType::LowShelf, EqBandType::HighShelf })
        for (double gain : { 0.5, 6.0, 17.0 })
        {
            const auto up = band (type, 700.0, gain, 0.6);
            const auto down = band (type, 700.0, -gain, 0.6);
            for (double f : { 25.0, 350.0, 700.0, 1400.0, 9000.0, 22000.0 })
            {
                EXPECT_NEAR (digitalDb (designBand (up, fs48), f, fs48), -digitalDb (designBand (down, fs48), f, fs48), 1e-9);
                EXPECT_NEAR (bandResponseDb (up, f), -bandResponseDb (down, f), 1e-12);
            }
        }
}

TEST (EqBandDesign, ZeroGainIsAnEmptyCascadeAndAFlatReference)
{
    for (auto type : { EqBandType::Bell, EqBandType::LowShelf, EqBandType::HighShelf })
    {
        const auto flat = band (type, 1000.0, 0.0, 0.7);
        // Zero gain produces a cascade with no sections, and the reference is exactly 0.0 dB
        // rather than merely close to it.
        EXPECT_EQ (designBand (flat, fs48).count, 0);
        for (double f : { 20.0, 1000.0, 20000.0 })
            EXPECT_EQ (bandResponseDb (flat, f), 0.0);
    }
}

TEST (EqBandDesign, ReferenceAtTheBandFrequencyIsGainForBellsAndHalfGainForShelves)
{
    // Gains of both signs are used, so halving at the shelf corner holds for cuts as well as
    // boosts.
    for (double gain : { -17.0, -3.5, 2.0, 12.0 })
    {
        EXPECT_NEAR (bandResponseDb (band (EqBandType::Bell, 440.0, gain, 1.3), 440.0), gain, 1e-12);
        EXPECT_NEAR (bandResponseDb (band (EqBandType::LowShelf, 440.0, gain, 0.528), 440.0), gain / 2.0, 1e-12);
        EXPECT_NEAR (bandResponseDb (band (EqBandType::HighShelf, 440.0, gain, 0.513), 440.0), gain / 2.0, 1e-12);
    }
}

TEST (EqBandDesign, QualityIsLimitedPerTypeInDesignAndReference)
{
    struct Case { EqBandType type; double asked; double limit; };
    // Each case pairs an out-of-range q with the limit it should become: low shelves at most 2,
    // high shelves at least 0.1, bells between 0.1 and 40. The 8 dB gain keeps the cascade
    // non-empty, so sections[0] is a real section. Exact equality of the coefficients and of the
    // reference at 1500 Hz shows that the same limited q reaches both designBand and
    // bandResponseDb.
    const Case cases[] = { { EqBandType::LowShelf, 5.0, 2.0 }, { EqBandType::HighShelf, 0.01, 0.1 },
                           { EqBandType::Bell, 100.0, 40.0 }, { EqBandType::Bell, 0.02, 0.1 } };
    for (const auto& c : cases)
    {
        const auto asked = band (c.type, 2000.0, 8.0, c.asked);
        const auto limited = band (c.type, 2000.0, 8.0, c.limit);
        const auto a = designBand (asked, fs48).sections[0], b = designBand (limited, fs48).sections[0];
        EXPECT_EQ (a.b0, b.b0);
        EXPECT_EQ (a.b1, b.b1);
        EXPECT_EQ (a.a1, b.a1);
        EXPECT_EQ (a.a2, b.a2);
        EXPECT_EQ (bandResponseDb (asked, 1500.0), bandResponseDb (limited, 1500.0));
    }
}

TEST (EqBandDesign, FilterBandsUseTheButterworthDesign)
{
    // For the filter types, the band's slope is passed on as the Butterworth slope. Gain 5 and q 3
    // are set, so matching designButterworth section by section shows that neither plays a part.
    auto hp = band (EqBandType::HighPass, 100.0, 5.0, 3.0);  // gain and q are ignored
    hp.slope = 18;
    const auto c = designBand (hp, fs48);
    const auto ref = designButterworth (FilterKind::HighPass, 100.0, 18, fs48);
    ASSERT_EQ (c.count, ref.count);
    for (int i = 0; i < c.count; ++i)
        EXPECT_EQ (c.sections[(size_t) i].b0, ref.sections[(size_t) i].b0);
    // At the cutoff the Butterworth power is halved, which is -10·log10(2) ≈ -3.0103 dB.
    EXPECT_NEAR (bandResponseDb (hp, 100.0), -3.0103, 1e-4);

    auto lp = band (EqBandType::LowPass, 3000.0, 0.0, 1.0);
    lp.slope = 12;
    EXPECT_EQ (designBand (lp, fs48).sections[0].a1, designButterworth (FilterKind::LowPass, 3000.0, 12, fs48).sections[0].a1);
    // A 12 dB-per-octave Butterworth low-pass is second order, so one octave above the cutoff its
    // power is 1/(1 + 2^4) = 1/17.
    EXPECT_NEAR (bandResponseDb (lp, 6000.0), -10.0 * std::log10 (17.0), 1e-12);
}

TEST (EqBandDesign, DesignClampsFrequencyTo049Fs)
{
    // 30 kHz lies above Nyquist at 48 kHz. designBand clamps it to 0.49·48000 = 23520 Hz, giving
    // bit-identical coefficients.
    const auto over = designBand (band (EqBandType::Bell, 30000.0, 6.0, 1.0), fs48).sections[0];
    const auto atLimit = designBand (band (EqBandType::Bell, 0.49 * fs48, 6.0, 1.0), fs48).sections[0];
    EXPECT_EQ (over.b0, atLimit.b0);
    EXPECT_EQ (over.a1, atLimit.a1);
}

TEST (EqBandMapping, ProportionalQWorkedValues)
{
    struct Case { double gain, width, q; bool mid; };
    // When mid is true the case sets the low-mid width and reads entry 3; otherwise it sets the
    // high-mid width and reads entry 4. The resulting q grows with the gain's magnitude and is the
    // same for +17 and -17 dB. For example, width 1.5 gives q 0.283445 at 0 dB and 0.404733 at ±17
    // dB.
    const Case cases[] = { { 0.0, 1.5, 0.283445, true }, { 17.0, 1.5, 0.404733, true }, { -17.0, 1.5, 0.404733, true },
                           { 0.0, 0.5, 0.110191, true }, { 17.0, 3.0, 0.734606, false }, { -17.0, 3.0, 0.734606, false } };
    for (const auto& c : cases)
    {
        EqSettings s;
        (c.mid ? s.lmf_gain : s.hmf_gain) = c.gain;
        (c.mid ? s.lmf_q : s.hmf_q) = c.width;
        const auto list = mapEqBands (s, fs48);
        EXPECT_NEAR (list[c.mid ? 3 : 4].q, c.q, 1e-6) << c.gain << " " << c.width;
    }
}

TEST (EqBandMapping, DefaultsFillSevenEntries)
{
    // Default settings give seven fixed entries in the order checked below, all at 0 dB. The two
    // filters stay inactive until a cutoff is set.
    const auto list = mapEqBands (EqSettings {}, fs48);

    struct Row { bool active; EqBandType type; double frequency; double q; int slope; };
    // The companion bell sits at 0.386 times the high shelf's frequency: 0.386·8000 = 3088 Hz.
    const Row rows[] = { { false, EqBandType::HighPass, 1000.0, 1.0, 18 },
                         { false, EqBandType::LowPass, 1000.0, 1.0, 12 },
                         { true, EqBandType::LowShelf, 100.0, 0.528, 24 },
                         { true, EqBandType::Bell, 1000.0, 0.283445, 24 },
                         { true, EqBandType::Bell, 3000.0, 0.283445, 24 },
                         { true, EqBandType::HighShelf, 8000.0, 0.513, 24 },
                         { true, EqBandType::Bell, 3088.0, 0.65, 24 } };
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ (list[i].active, rows[i].active) << i;
        EXPECT_EQ (list[i].type, rows[i].type) << i;
        EXPECT_NEAR (list[i].frequency, rows[i].frequency, 1e-9) << i;
        EXPECT_NEAR (list[i].q, rows[i].q, 1e-6) << i;
        EXPECT_EQ (list[i].slope, rows[i].slope) << i;
        EXPECT_EQ (list[i].gainDb, 0.0) << i;
    }
    // Every entry past the seventh is an inactive spare bell at 1 kHz, q 1 and slope 24.
    for (size_t i = 7; i < list.size(); ++i)
    {
        EXPECT_FALSE (list[i].active) << i;
        EXPECT_EQ (list[i].type, EqBandType::Bell) << i;
        EXPECT_EQ (list[i].frequency, 1000.0) << i;
        EXPECT_EQ (list[i].q, 1.0) << i;
        EXPECT_EQ (list[i].slope, 24) << i;
    }
}

TEST (EqBandMapping, FiltersBellsAndHfCompanion)
{
    EqSettings s;
    // Setting a cutoff activates the matching filter entry, and lf_bell turns the low shelf into a
    // bell with a fixed q of 0.75.
    s.hpf = 80.0;
    s.lpf = 9000.0;
    s.lf_gain = -4.0;
    s.lf_bell = true;
    s.hf_gain = 10.0;
    s.hf_freq = 8000.0;
    auto list = mapEqBands (s, fs48);

    EXPECT_TRUE (list[0].active);
    EXPECT_EQ (list[0].frequency, 80.0);
    EXPECT_TRUE (list[1].active);
    EXPECT_EQ (list[1].frequency, 9000.0);
    EXPECT_EQ (list[2].type, EqBandType::Bell);
    EXPECT_EQ (list[2].q, 0.75);
    EXPECT_EQ (list[2].gainDb, -4.0);

    // The shelf's companion: 3088 Hz, -2.31 dB, q 0.65.
    EXPECT_NEAR (list[6].frequency, 3088.0, 1e-9);
    EXPECT_NEAR (list[6].gainDb, -2.31, 1e-12);
    EXPECT_EQ (list[6].q, 0.65);
    // The companion is a bell, so its reference at its own frequency equals its gain.
    EXPECT_NEAR (bandResponseDb (list[6], 3088.0), -2.31, 1e-12);

    // With the high band switched to a bell (fixed q 0.82), the companion gets 0 dB and its design
    // is an empty cascade.
    s.hf_bell = true;
    list = mapEqBands (s, fs48);
    EXPECT_EQ (list[5].type, EqBandType::Bell);
    EXPECT_EQ (list[5].q, 0.82);
    EXPECT_EQ (list[6].gainDb, 0.0);
    EXPECT_EQ (designBand (list[6], fs48).count, 0);
}

TEST (EqBandMapping, RangeSwitchesAndTopLimit)
{
    EqSettings s;
    // hmf_mul3 triples 7000 Hz to 21000 Hz. That fits under 0.45·48000 = 21600 Hz, but at 44.1 kHz
    // it is limited to 0.45·44100 = 19845 Hz. lmf_div3 divides 200 Hz by three.
    s.hmf_freq = 7000.0;
    s.hmf_mul3 = true;
    s.lmf_freq = 200.0;
    s.lmf_div3 = true;
    EXPECT_NEAR (mapEqBands (s, 48000.0)[4].frequency, 21000.0, 1e-9);
    EXPECT_NEAR (mapEqBands (s, 44100.0)[4].frequency, 19845.0, 1e-9);
    EXPECT_NEAR (mapEqBands (s, 48000.0)[3].frequency, 66.6667, 1e-4);

    // HF and its companion are limited to 0.45·fs as well.
    s.hf_freq = 16000.0;
    const auto low = mapEqBands (s, 32000.0);
    // At 32 kHz the 16 kHz shelf is limited to 0.45·32000 = 14400 Hz, and the companion follows
    // the limited frequency rather than the one asked for.
    EXPECT_NEAR (low[5].frequency, 14400.0, 1e-9);
    EXPECT_NEAR (low[6].frequency, 0.386 * 14400.0, 1e-9);
}

TEST (EqBandMapping, EqOffClearsEveryActiveFlagFiltersIncluded)
{
    EqSettings s;
    s.hpf = 100.0;
    s.lpf = 5000.0;
    s.lmf_gain = 6.0;
    // eq_on false deactivates every entry, the filters as well as the gain bands.
    s.eq_on = false;
    for (const auto& e : mapEqBands (s, fs48))
        EXPECT_FALSE (e.active);
    // The entries keep their values: the bank fades the bands out where they are.
    EXPECT_EQ (mapEqBands (s, fs48)[3].gainDb, 6.0);
}
