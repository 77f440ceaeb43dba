#include "DspTestUtils.h"
#include "stages/EqBandBank.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <random>

using namespace velmor;
using namespace velmor::test;

namespace
{
constexpr double fs48 = 48000.0;
constexpr int xfadeSamples = 480;  // 10 ms at 48 kHz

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

// The cascade the bank designs for an entry once its smoothed values have settled on the targets.
SectionCascade settledDesign (const EqBandSpec& e, double fs)
{
    auto spec = e;
    spec.frequency = std::exp (std::log (e.frequency));
    spec.q = std::exp (std::log (limitQ (e.type, e.q)));
    return designBand (spec, fs);
}

std::vector<double> runCascade (const SectionCascade& c, const std::vector<double>& x, size_t from = 0)
{
    CascadeState state;
    std::vector<double> y (x.size(), 0.0);
    for (size_t i = from; i < x.size(); ++i)
        y[i] = c.processSample (x[i], state);
    return y;
}

// A bank prepared at 48 kHz, updated once per block as the engine does.
struct BankRig
{
    EqBandBank bank;
    EqSettings settings;
    int blockSize = 64;

    explicit BankRig (const EqSettings& initial = {})
        : settings (initial)
    {
        bank.prepare (test::specAt (fs48));
        bank.configure (settings);
        bank.reset();
    }

    void run (std::vector<double>& l, std::vector<double>& r, size_t from = 0, size_t count = (size_t) -1)
    {
        const size_t end = std::min (l.size(), from + std::min (count, l.size()));
        for (size_t start = from; start < end; start += (size_t) blockSize)
        {
            const int n = (int) std::min ((size_t) blockSize, end - start);
            bank.configure (settings);
            bank.process (l.data() + start, r.data() + start, n);
        }
    }

    // Both channels carry the same signal; only the left is kept.
    void runMono (std::vector<double>& mono, size_t from = 0, size_t count = (size_t) -1)
    {
        auto copy = mono;
        run (mono, copy, from, count);
    }
};

// Steady-state gain in dB of the bank at freq, from a sine on both channels (right a quarter period later).
std::pair<double, double> measuredDb (const EqSettings& settings, double freq)
{
    BankRig rig (settings);
    const int settle = 24000, window = 12000;  // window: a whole number of periods for multiples of 4 Hz
    auto l = sine (freq, 0.5, fs48, settle + window);
    auto r = sine (freq, 0.5, fs48, settle + window, 0.5 * pi);
    rig.run (l, r);
    return { toDb (amplitudeAt (l, freq, fs48, (size_t) settle, (size_t) window) / 0.5),
             toDb (amplitudeAt (r, freq, fs48, (size_t) settle, (size_t) window) / 0.5) };
}

std::vector<double> logSpacedFrequencies (int count)
{
    std::vector<double> f;
    for (int i = 0; i < count; ++i)
        f.push_back (4.0 * std::round (20.0 * std::pow (1000.0, i / (count - 1.0)) / 4.0));
    return f;
}
} // namespace

TEST (EqBandBankResponse, EachBandAloneMatchesItsDesignThroughTheAudioPath)
{
    // One typical setting per slot; the bound is the largest distance from the analog reference
    // over 20 Hz…20 kHz (matched designs leave their error near Nyquist).
    struct Case { const char* name; int slot; EqSettings s; double bound; };
    std::vector<Case> cases;
    auto add = [&] (const char* name, int slot, double bound, auto set) { EqSettings s; set (s); cases.push_back ({ name, slot, s, bound }); };
    add ("hpf 100", 0, 0.01, [] (EqSettings& s) { s.hpf = 100.0; });
    add ("lpf 8k", 1, 1.1, [] (EqSettings& s) { s.lpf = 8000.0; });
    add ("lf shelf +6 @ 100", 2, 0.01, [] (EqSettings& s) { s.lf_gain = 6.0; });
    add ("lf bell -9 @ 60", 2, 0.01, [] (EqSettings& s) { s.lf_gain = -9.0; s.lf_freq = 60.0; s.lf_bell = true; });
    add ("lmf -5 @ 400", 3, 0.02, [] (EqSettings& s) { s.lmf_gain = -5.0; s.lmf_freq = 400.0; });
    add ("hmf +4 @ 2500", 4, 0.2, [] (EqSettings& s) { s.hmf_gain = 4.0; s.hmf_freq = 2500.0; s.hmf_q = 1.5; });
    add ("hf bell +5 @ 6k", 5, 0.3, [] (EqSettings& s) { s.hf_gain = 5.0; s.hf_freq = 6000.0; s.hf_bell = true; });

    const auto freqs = logSpacedFrequencies (32);
    for (const auto& c : cases)
    {
        const auto entry = mapEqBands (c.s, fs48)[(size_t) c.slot];
        const auto design = settledDesign (entry, fs48);
        double worstDesign = 0.0, worstReference = 0.0;
        for (double f : freqs)
        {
            const auto [left, right] = measuredDb (c.s, f);
            const double expected = digitalDb (design, f, fs48);
            worstDesign = std::max ({ worstDesign, std::abs (left - expected), std::abs (right - expected) });
            worstReference = std::max (worstReference, std::abs (left - bandResponseDb (entry, f)));
        }
        EXPECT_LT (worstDesign, 0.01) << c.name;
        EXPECT_LT (worstReference, c.bound) << c.name;
    }
}

TEST (EqBandBankResponse, HfShelfBringsItsCompanionDip)
{
    EqSettings s;
    s.hf_gain = 10.0;
    const auto list = mapEqBands (s, fs48);
    for (double f : { 1000.0, 3088.0, 8000.0, 16000.0 })
    {
        const double expected = digitalDb (settledDesign (list[5], fs48), f, fs48) + digitalDb (settledDesign (list[6], fs48), f, fs48);
        EXPECT_NEAR (measuredDb (s, f).first, expected, 0.01) << f;
    }
}

TEST (EqBandBank, FlatEqRunsNoFilterAndIsBitIdentical)
{
    BankRig rig;
    auto l = noise (4800, 0.9, 1), r = noise (4800, 0.9, 2);
    const auto inL = l, inR = r;
    rig.run (l, r);
    EXPECT_EQ (rig.bank.getActiveCount(), 0);
    EXPECT_EQ (l, inL);
    EXPECT_EQ (r, inR);

    // A band that returns to 0 dB leaves the list, and the signal is bit-identical again.
    rig.settings.hmf_gain = 3.0;
    rig.run (l, r);
    EXPECT_GT (rig.bank.getActiveCount(), 0);
    rig.settings.hmf_gain = 0.0;
    auto l2 = noise (48000, 0.9, 3), r2 = noise (48000, 0.9, 4);
    rig.run (l2, r2, 0, 24000);
    EXPECT_EQ (rig.bank.getActiveCount(), 0);
    const auto tailL = l2;
    rig.run (l2, r2, 24000);
    EXPECT_EQ (l2, tailL);
}

TEST (EqBandBank, GainStepGlidesInControlPeriodsAndSnapsExactly)
{
    BankRig rig;
    rig.blockSize = 16;
    rig.settings.lmf_gain = 6.0;
    const double k = std::exp (-16.0 / (0.02 * fs48));
    // Periods until 6·k^n falls below the 0.001 dB snap.
    const int snapPeriod = (int) std::ceil (std::log (6.0 / 0.001) / -std::log (k));

    std::vector<double> l (16, 0.1), r (16, 0.1);
    double previous = 0.0;
    for (int period = 1; period <= snapPeriod; ++period)
    {
        rig.run (l, r);
        const auto& slot = rig.bank.getSlot (3);
        ASSERT_TRUE (slot.newFilter.valid) << period;
        EXPECT_EQ (slot.designedGainDb, slot.gainDb);
        EXPECT_EQ (slot.xfade.getValue(), 0.0);
        if (period < snapPeriod)
        {
            EXPECT_NEAR (6.0 - slot.gainDb, 6.0 * std::pow (k, period), 1e-9) << period;
            EXPECT_LT (slot.gainDb, 6.0);
        }
        // Never a jump larger than the first smoothing step.
        EXPECT_LE (slot.gainDb - previous, 6.0 * (1.0 - k) + 1e-12) << period;
        previous = slot.gainDb;
    }
    EXPECT_EQ (rig.bank.getSlot (3).gainDb, 6.0);
    EXPECT_NEAR (6.0 * (1.0 - k), 0.0992, 1e-4);  // the first period's small gain
}

TEST (EqBandBank, ResetPlacesBandsAtTheirTargetsWithoutGlideOrCrossfade)
{
    EqSettings s;
    s.hpf = 100.0;
    s.lmf_gain = 6.0;
    BankRig rig (s);
    EXPECT_EQ (rig.bank.getSlot (0).xfade.getValue(), 0.0);
    EXPECT_EQ (rig.bank.getSlot (3).gainDb, 6.0);

    // From the first sample the output is the settled design, sample for sample.
    auto x = noise (2000, 0.5, 5);
    auto y = x;
    rig.runMono (y);
    const auto list = mapEqBands (s, fs48);
    const auto expected = runCascade (settledDesign (list[3], fs48), runCascade (settledDesign (list[0], fs48), x));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], expected[i], 1e-12) << i;
}

// Output of a crossfade from `from` to `to` started at sample `start`, with the bank's arithmetic.
std::vector<double> crossfaded (const std::vector<double>& from, const std::vector<double>& to, size_t start)
{
    std::vector<double> out = to;
    std::copy (from.begin(), from.begin() + (long) start, out.begin());
    double u = 1.0;
    for (size_t i = start; i < to.size() && u > 0.0; ++i)
    {
        out[i] = to[i] + u * (from[i] - to[i]);
        u = std::max (u - 1.0 / (0.01 * fs48), 0.0);
    }
    return out;
}

TEST (EqBandBank, HighPassFadesInAndOutOver10ms)
{
    BankRig rig;
    const size_t on = 1024, off = 4096;
    auto x = sine (50.0, 0.5, fs48, 8192);
    auto y = x;
    rig.runMono (y, 0, on);

    rig.settings.hpf = 100.0;
    rig.runMono (y, on, off - on);
    EXPECT_EQ (rig.bank.getSlot (0).xfade.getValue(), 0.0);
    rig.settings.hpf = 0.0;
    rig.runMono (y, off, y.size() - off);

    // In: dry to the high-pass started from rest; out: the running high-pass to dry.
    auto hpEntry = mapEqBands ([] { EqSettings s; s.hpf = 100.0; return s; }(), fs48)[0];
    const auto hpFromOn = runCascade (settledDesign (hpEntry, fs48), x, on);
    auto expected = crossfaded (x, hpFromOn, on);
    const auto fadeOut = crossfaded (hpFromOn, x, off);
    std::copy (fadeOut.begin() + (long) off, fadeOut.end(), expected.begin() + (long) off);

    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR (y[i], expected[i], 1e-12) << i;

    EXPECT_NEAR (y[on], x[on], 1e-15);                 // first sample still fully dry (up to rounding)
    EXPECT_NEAR (y[off], hpFromOn[off], 1e-15);        // first sample of the fade-out fully filtered
    EXPECT_NE (y[on + 240], x[on + 240]);
    // Repeated subtraction of 1/480 may leave a last residue: the fade ends at 480 or 481 samples.
    for (size_t i = on + xfadeSamples + 1; i < on + 2000; ++i)
        ASSERT_EQ (y[i], hpFromOn[i]) << i;
    for (size_t i = off + xfadeSamples + 1; i < y.size(); ++i)
        ASSERT_EQ (y[i], x[i]) << i;
    EXPECT_EQ (rig.bank.getActiveCount(), 0);
}

TEST (EqBandBank, LfBellSwitchCrossfadesWithValuesJumping)
{
    EqSettings s;
    s.lf_gain = 6.0;
    BankRig rig (s);
    const size_t at = 2048;
    auto x = noise (6000, 0.5, 7);
    auto y = x;
    rig.runMono (y, 0, at);

    rig.settings.lf_bell = true;
    rig.settings.lf_gain = 9.0;
    rig.runMono (y, at, 64);
    const auto& slot = rig.bank.getSlot (2);
    EXPECT_EQ (slot.type, EqBandType::Bell);
    EXPECT_EQ (slot.gainDb, 9.0);  // jumps: the crossfade hides the change
    EXPECT_GT (slot.xfade.getValue(), 0.0);
    rig.runMono (y, at + 64);
    EXPECT_EQ (slot.xfade.getValue(), 0.0);
    EXPECT_FALSE (slot.oldFilter.valid);

    const auto shelf = runCascade (settledDesign (mapEqBands (s, fs48)[2], fs48), x);
    const auto bell = runCascade (settledDesign (mapEqBands (rig.settings, fs48)[2], fs48), x, at);
    const auto expected = crossfaded (shelf, bell, at);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR (y[i], expected[i], 1e-12) << i;
}

TEST (EqBandBank, EqOffGlidesGainsDownThenDropsThemAndFadesFiltersOut)
{
    EqSettings s;
    s.hpf = 120.0;
    s.lmf_gain = 6.0;
    s.lmf_freq = 700.0;
    BankRig rig (s);
    auto x = noise (48000, 0.5, 9);
    rig.runMono (x, 0, 4800);

    rig.settings.eq_on = false;
    rig.settings.lmf_freq = 2000.0;  // moved while off: the fading band stays where it was
    rig.runMono (x, 4800, 16);
    const auto& hpf = rig.bank.getSlot (0);
    const auto& lmf = rig.bank.getSlot (3);
    EXPECT_FALSE (hpf.newFilter.valid);
    EXPECT_TRUE (hpf.oldFilter.valid);
    EXPECT_GT (hpf.xfade.getValue(), 0.0);
    EXPECT_EQ (lmf.targetGainDb, 0.0);
    EXPECT_EQ (lmf.targetLogFreq, std::log (700.0));
    EXPECT_GT (lmf.gainDb, 5.0);
    EXPECT_LT (lmf.gainDb, 6.0);
    EXPECT_TRUE (lmf.newFilter.valid);

    rig.runMono (x, 4816, 24000 - 4816);
    EXPECT_EQ (lmf.gainDb, 0.0);
    EXPECT_FALSE (lmf.newFilter.valid);
    EXPECT_EQ (rig.bank.getActiveCount(), 0);
    const auto before = x;
    rig.runMono (x, 24000, 4800);
    EXPECT_EQ (x, before);

    // On again: the filter fades in, the gain glides up from 0 dB at the band's current frequency.
    rig.settings.eq_on = true;
    rig.runMono (x, 28800, 16);
    EXPECT_TRUE (hpf.newFilter.valid);
    EXPECT_GT (hpf.xfade.getValue(), 0.0);
    EXPECT_GT (lmf.gainDb, 0.0);
    EXPECT_LT (lmf.gainDb, 0.2);
    EXPECT_EQ (lmf.targetLogFreq, std::log (2000.0));
}

TEST (EqBandBank, FrequencySweepNeverCrossfades)
{
    EqSettings s;
    s.lmf_gain = 8.0;
    BankRig rig (s);
    auto x = noise (48000, 0.5, 11);
    const auto& slot = rig.bank.getSlot (3);
    double lastDesigned = slot.designedLogFreq;
    int redesigns = 0;
    for (int block = 0; block < 48000 / 64; ++block)
    {
        rig.settings.lmf_freq = 200.0 * std::pow (2500.0 / 200.0, block / 400.0 > 1.0 ? 1.0 : block / 400.0);
        rig.runMono (x, (size_t) block * 64, 64);
        ASSERT_EQ (slot.xfade.getValue(), 0.0) << block;
        ASSERT_FALSE (slot.oldFilter.valid) << block;
        EXPECT_EQ (slot.designedLogFreq, slot.logFreq);
        if (slot.designedLogFreq != lastDesigned)
            ++redesigns;
        lastDesigned = slot.designedLogFreq;
    }
    EXPECT_GT (redesigns, 400);
    EXPECT_EQ (slot.logFreq, std::log (2500.0));
}

TEST (EqBandBank, SecondTopologyChangeWithin10msWaitsForTheCrossfade)
{
    EqSettings s;
    s.hf_gain = 6.0;
    BankRig rig (s);
    auto x = noise (8192, 0.5, 13);
    rig.runMono (x, 0, 1024);
    const auto& slot = rig.bank.getSlot (5);

    rig.settings.hf_bell = true;
    rig.runMono (x, 1024, 64);
    EXPECT_EQ (slot.type, EqBandType::Bell);

    rig.settings.hf_bell = false;  // 64 samples later: still crossfading
    for (size_t at = 1088; at < 1024 + xfadeSamples; at += 64)
    {
        rig.runMono (x, at, 64);
        ASSERT_EQ (slot.type, EqBandType::Bell) << at;
    }
    // The update of the first block that starts after the fade has ended applies the change.
    rig.runMono (x, 1536, 64);
    EXPECT_EQ (slot.type, EqBandType::HighShelf);
    EXPECT_GT (slot.xfade.getValue(), 0.0);
}

TEST (EqBandBank, NonFiniteSamplesComeOutAsZeroAndEveryFilterRestarts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Flat: only the offending samples change.
    {
        BankRig rig;
        auto l = noise (256, 0.5, 15), r = noise (256, 0.5, 16);
        auto inL = l, inR = r;
        l[100] = nan;
        r[37] = -inf;
        rig.run (l, r);
        inL[100] = 0.0;
        inR[37] = 0.0;
        EXPECT_EQ (l, inL);
        EXPECT_EQ (r, inR);
    }

    // Filtering: the poisoned chunk is cleaned, and from the next control period on both
    // channels sound exactly like filters started from rest.
    EqSettings s;
    s.lmf_gain = 10.0;
    s.hpf = 60.0;
    BankRig rig (s);
    auto l = noise (4096, 0.5, 17), r = noise (4096, 0.5, 18);
    const auto inL = l, inR = r;
    const size_t bad = 2000;  // a control period starts here; the NaN lands in its middle
    l[bad + 5] = nan;
    rig.run (l, r);

    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (l[i])) << i;
        ASSERT_TRUE (std::isfinite (r[i])) << i;
    }
    EXPECT_EQ (l[bad + 5], 0.0);

    const auto list = mapEqBands (s, fs48);
    auto restart = [&] (const std::vector<double>& x) {
        return runCascade (settledDesign (list[3], fs48), runCascade (settledDesign (list[0], fs48), x, bad + 16), bad + 16);
    };
    const auto expL = restart (inL), expR = restart (inR);
    for (size_t i = bad + 16; i < l.size(); ++i)
    {
        ASSERT_NEAR (l[i], expL[i], 1e-12) << i;
        ASSERT_NEAR (r[i], expR[i], 1e-12) << i;
    }
}

TEST (EqBandBankInEngine, HighPassHeardThroughTheEngine)
{
    EngineRig rig;
    rig.params.eq.hpf = 100.0;
    rig.engine.reset();
    const int n = 60000, lat = rig.latency();
    for (auto [freq, expectedDb] : { std::pair { 50.0, -18.13 }, std::pair { 100.0, -3.0103 }, std::pair { 1000.0, 0.0 } })
    {
        auto l = sine (freq, 0.25, fs48, n), r = l;
        rig.engine.reset();
        rig.run (l, r);
        const double measured = toDb (amplitudeAt (l, freq, fs48, (size_t) (24000 + lat), 24000) / 0.25);
        const auto entry = mapEqBands (rig.params.eq, fs48)[0];
        EXPECT_NEAR (measured, digitalDb (settledDesign (entry, fs48), freq, fs48), 0.01) << freq;
        EXPECT_NEAR (measured, expectedDb, 0.005) << freq;
    }
}

TEST (EqBandBankInEngine, SideChainEqLeavesTheAudioPathUnequalised)
{
    EngineRig rig;
    rig.params.comp.scInt = true;
    rig.params.comp.on = false;
    rig.params.eq.hpf = 300.0;
    rig.params.eq.lmf_gain = 17.0;
    rig.params.eq.hf_gain = -12.0;
    rig.engine.reset();

    auto l = noise (24000, 0.5, 19), r = noise (24000, 0.5, 20);
    const auto inL = l, inR = r;
    rig.run (l, r);
    const int lat = rig.latency();
    for (int i = lat; i < 24000; ++i)
    {
        ASSERT_EQ (l[(size_t) i], inL[(size_t) (i - lat)]) << i;
        ASSERT_EQ (r[(size_t) i], inR[(size_t) (i - lat)]) << i;
    }

    // The same EQ in the audio path does change the sound.
    rig.params.comp.scInt = false;
    rig.engine.reset();
    auto l2 = inL, r2 = inR;
    rig.run (l2, r2);
    EXPECT_NE (l2[(size_t) (lat + 1000)], inL[1000]);
}
