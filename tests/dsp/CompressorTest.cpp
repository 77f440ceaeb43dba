/*
 * Checks the compressor stage in two ways: directly, through its derived curve
 * (deriveCompressorCurve, kneeGainDb, kneeGainSlope), its per-sample coefficients and
 * processSample on sine, silence or key signals; and inside ChannelStripEngine, through EngineRig
 * and the compGainDb meter. Standalone tests build a stage with prepared, which runs prepare,
 * configure and reset in that order, then feed it sample by sample and compare the gain it returns
 * with values worked from the curve. Engine tests change the parameters per block with runBlocks
 * and compare the delayed output or the published meter with a reference.
 */
#include "stages/Compressor.h"
#include "DspTestUtils.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmor;
using namespace velmor::test;

namespace
{
constexpr double fs = 48000.0;

// Only on, threshold and ratio are set; every other field keeps its default, which the tests rely
// on (feedback topology, link, mix, release).
CompressorSettings settings (double thresholdDb, double ratio)
{
    CompressorSettings s;
    s.on = true;
    s.thresholdDb = thresholdDb;
    s.ratio = ratio;
    return s;
}

Compressor prepared (const CompressorSettings& s)
{
    Compressor c;
    c.prepare (test::specAt (fs));
    c.configure (s);
    c.reset();
    return c;
}

// Runs a compressor on a 1 kHz sine of peak 1 in both channels, detector = signal; returns grDb per sample.
std::vector<double> sineGainTrack (Compressor& c, int numSamples)
{
    std::vector<double> gr ((size_t) numSamples);
    const auto x = sine (1000.0, 1.0, fs, numSamples);
    for (size_t i = 0; i < gr.size(); ++i)
    {
        double l = x[i], r = x[i];
        // The detector inputs are the same samples as the audio, so with scInt off or on the stage
        // hears its own signal.
        gr[i] = c.processSample (l, r, l, r);
    }
    return gr;
}

double meanOf (const std::vector<double>& v, size_t start, size_t count)
{
    double sum = 0.0;
    for (size_t i = start; i < start + count; ++i)
        sum += v[i];
    return sum / (double) count;
}
} // namespace

TEST (CompressorCurve, StaticCurvePointsForMinus20Ratio4)
{
    // With threshold -20 and a 20 dB knee, the knee runs from -30 to -10 and inside it the gain is
    // (1/4 − 1)·(level + 30)²/40: at -20 that is -0.75·100/40 = -1.875; above -10 it is
    // -0.75·(level + 20), so -15 at 0 dB and -24 at +12.
    const auto curve = deriveCompressorCurve (settings (-20.0, 4.0));
    EXPECT_EQ (curve.kneeDb, 20.0);
    const std::pair<double, double> points[] = { { -60.0, 0.0 },      { -30.0, 0.0 },  { -25.0, -0.46875 },
                                                 { -20.0, -1.875 },   { -15.0, -4.21875 },
                                                 { -10.0, -7.5 },     { 0.0, -15.0 },  { 12.0, -24.0 } };
    for (auto [level, gain] : points)
        EXPECT_NEAR (kneeGainDb (curve, level), gain, 1e-12) << level;
}

TEST (CompressorCurve, SlopeIsTheDerivativeOfTheCurveEverywhere)
{
    for (double ratio : { 1.5, 4.0, 100.0 })
    {
        const auto curve = deriveCompressorCurve (settings (-20.0, ratio));
        for (double level = -45.0; level <= 10.0; level += 0.7)
        {
            // A central difference with a 1e-6 dB step, which the knee's quadratic and the
            // straight lines beyond it both match to 1e-6.
            const double h = 1e-6;
            const double numeric = (kneeGainDb (curve, level + h) - kneeGainDb (curve, level - h)) / (2.0 * h);
            EXPECT_NEAR (kneeGainSlope (curve, level), numeric, 1e-6) << ratio << " at " << level;
        }
    }
}

TEST (CompressorCurve, AutoMakeupTable)
{
    struct Case
    {
        double threshold, ratio, makeupDb;
    };
    const Case cases[] = { { 0.0, 4.0, 0.045 }, { -20.0, 4.0, 5.4 }, { -20.0, 1.5, 2.4 },
                           { -10.0, 2.0, 1.08 }, { -20.0, 1.0, 0.0 }, { -40.0, 1.0, 0.0 } };
    for (const auto& c : cases)
    {
        auto s = settings (c.threshold, c.ratio);
        s.autoMakeup = true;
        // Ratio 1 gives no makeup whatever the threshold, and autoMakeup off gives exactly 0 in
        // every case.
        EXPECT_NEAR (deriveCompressorCurve (s).makeupDb, c.makeupDb, 1e-12) << c.threshold << " " << c.ratio;
        s.autoMakeup = false;
        EXPECT_EQ (deriveCompressorCurve (s).makeupDb, 0.0);
    }
}

TEST (CompressorCurve, DerivedTimesTopologyAndRatioCap)
{
    auto s = settings (-20.0, 250.0);
    s.releaseMs = 333.0;
    s.feedForward = true;
    auto curve = deriveCompressorCurve (s);
    // A ratio of 250 is held at 100, and the curve built from it equals the one built from 100
    // directly.
    EXPECT_EQ (curve.ratio, 100.0);
    EXPECT_EQ (kneeGainDb (curve, 0.0), kneeGainDb (deriveCompressorCurve (settings (-20.0, 100.0)), 0.0));
    EXPECT_EQ (curve.attackMs, 85.0);
    EXPECT_EQ (curve.releaseMs, 333.0);
    EXPECT_EQ (curve.autoReleaseMs, 0.0);
    EXPECT_FALSE (curve.feedback);
    EXPECT_EQ (curve.rmsMs, 5.0);

    // slowAttack, autoRelease and the feedback topology change the derived times together, and
    // autoRelease replaces the 333 ms release with its own pair.
    s.slowAttack = true;
    s.autoRelease = true;
    s.feedForward = false;
    curve = deriveCompressorCurve (s);
    EXPECT_EQ (curve.attackMs, 255.0);
    EXPECT_EQ (curve.releaseMs, 150.0);
    EXPECT_EQ (curve.autoReleaseMs, 1500.0);
    EXPECT_TRUE (curve.feedback);
}

TEST (Compressor, CoefficientsAt48k)
{
    auto s = settings (-20.0, 4.0);
    s.hpscHz = 100.0;
    auto c = prepared (s);
    const auto& k = c.getCoefficients();
    EXPECT_NEAR (k.attack, 2.45068e-4, 1e-9);
    EXPECT_NEAR (k.rms, 4.158e-3, 1e-6);
    EXPECT_NEAR (k.sidechainHp, 0.0130047, 1e-7);
    // Glide and release are one-pole coefficients 1 − e^(−1/N), with N the time in samples: 960
    // samples is 20 ms and 4800 is 100 ms at 48 kHz, since each millisecond is 48 samples.
    EXPECT_NEAR (k.glide, 1.0 - std::exp (-1.0 / 960.0), 1e-15);
    EXPECT_NEAR (k.release, 1.0 - std::exp (-1.0 / 4800.0), 1e-15);

    s.slowAttack = true;
    s.autoRelease = true;
    s.hpscHz = 20.0;  // lowest setting above OFF: no filtering
    // configure alone recomputes the coefficients on the prepared stage; k is a reference, so it
    // shows the new values.
    c.configure (s);
    EXPECT_NEAR (k.attack, 8.1696e-5, 1e-9);
    EXPECT_EQ (k.sidechainHp, 0.0);
    EXPECT_NEAR (k.slowAttack, 1.0 - std::exp (-1.0 / (5100.0 * 48.0)), 1e-15);
    EXPECT_NEAR (k.slowRelease, 1.0 - std::exp (-1.0 / (1500.0 * 48.0)), 1e-15);
    EXPECT_NEAR (k.release, 1.0 - std::exp (-1.0 / (150.0 * 48.0)), 1e-15);
}

TEST (Compressor, SineSettlesAtMinus15InBothTopologies)
{
    struct Case
    {
        bool feedForward;
        double crossMinMs, crossMaxMs;
    };
    // Feedback at first reads the uncompressed level as an output level and aims deeper.
    for (const Case& tc : { Case { false, 60.0, 68.0 }, Case { true, 134.0, 144.0 } })
    {
        auto s = settings (-20.0, 4.0);
        s.feedForward = tc.feedForward;
        auto c = prepared (s);
        const auto gr = sineGainTrack (c, 3 * (int) fs);

        size_t crossing = 0;
        // First sample where the gain goes below -12 dB, that is 80 % of the way to -15.
        while (crossing < gr.size() && gr[crossing] >= -12.0)
            ++crossing;
        const double crossingMs = 1000.0 * (double) crossing / fs;
        EXPECT_GT (crossingMs, tc.crossMinMs) << tc.feedForward;
        EXPECT_LT (crossingMs, tc.crossMaxMs) << tc.feedForward;

        // The RMS detector ripples at twice the tone frequency: average over whole periods.
        EXPECT_NEAR (meanOf (gr, gr.size() - 480, 480), -15.0, 0.01) << tc.feedForward;
        // The gain never passes -15.1 dB on the way down in either topology.
        EXPECT_GT (*std::min_element (gr.begin(), gr.end()), -15.1) << "overshoot " << tc.feedForward;
    }
}

TEST (Compressor, AppliesTheGainToTheAudio)
{
    auto c = prepared (settings (-20.0, 4.0));
    const int n = 2 * (int) fs;
    const auto x = sine (1000.0, 1.0, fs, n);
    std::vector<double> outL ((size_t) n), outR ((size_t) n);
    double gr = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        outL[i] = x[i];
        outR[i] = 0.5 * x[i];
        gr = c.processSample (outL[i], outR[i], outL[i], outR[i]);
    }
    const size_t tail = (size_t) n - 4800;
    EXPECT_NEAR (toDb (amplitudeAt (outL, 1000.0, fs, tail, 4800)), gr, 0.05);
    // The right channel carries half the level, so dividing by 0.5 shows it receives the same gain
    // in dB as the left.
    EXPECT_NEAR (toDb (amplitudeAt (outR, 1000.0, fs, tail, 4800) / 0.5), gr, 0.05);
}

TEST (Compressor, EqualisedKeyForcesFeedForward)
{
    auto ff = settings (-20.0, 4.0);
    ff.feedForward = true;
    auto keyed = settings (-20.0, 4.0);
    keyed.feedForward = false;
    keyed.scInt = true;
    auto feedback = settings (-20.0, 4.0);

    auto a = prepared (ff), b = prepared (keyed), c = prepared (feedback);
    const auto x = sine (1000.0, 1.0, fs, 9600);
    bool feedbackDiffers = false;
    for (double v : x)
    {
        double al = v, ar = v, bl = v, br = v, cl = v, cr = v;
        // Key inputs are zero for a and c: with scInt off the stage detects from its own audio, so
        // the key is ignored.
        const double ga = a.processSample (al, ar, 0.0, 0.0);
        const double gb = b.processSample (bl, br, v, v);
        const double gc = c.processSample (cl, cr, 0.0, 0.0);
        // b has feedForward off but scInt on with the key equal to the audio, and matches the
        // feed-forward stage sample for sample, so the key selects the feed-forward form.
        ASSERT_EQ (ga, gb);
        ASSERT_EQ (al, bl);
        feedbackDiffers = feedbackDiffers || ga != gc;
    }
    EXPECT_TRUE (feedbackDiffers);
}

TEST (Compressor, KeyInputDrivesTheDetectorOnlyWithScInt)
{
    auto s = settings (-20.0, 4.0);
    s.feedForward = true;
    s.scInt = true;
    auto c = prepared (s);
    // Quiet audio, loud key: compressed by the key.
    double gr = 0.0;
    for (double v : sine (1000.0, 1.0, fs, 48000))
    {
        double l = 0.01 * v, r = 0.01 * v;
        gr = c.processSample (l, r, v, v);
    }
    EXPECT_LT (gr, -14.0);

    s.scInt = false;
    c = prepared (s);
    for (double v : sine (1000.0, 1.0, fs, 48000))
    {
        double l = 0.01 * v, r = 0.01 * v;
        gr = c.processSample (l, r, v, v);
    }
    // Audio at -40 dB lies below the knee's foot at -30, so without the key the gain is exactly 0.
    EXPECT_EQ (gr, 0.0);
}

TEST (Compressor, SidechainHighPassIgnoresLowTones)
{
    // 50 Hz at 0 dB: unfiltered it is compressed to about -15 dB; a 500 Hz side-chain
    // high-pass drops its detector level by about 20 dB, into the bottom of the knee.
    for (double hz : { 0.0, 20.0, 500.0 })
    {
        auto s = settings (-20.0, 4.0);
        s.feedForward = true;
        s.hpscHz = hz;
        auto c = prepared (s);
        double gr = 0.0;
        for (double v : sine (50.0, 1.0, fs, 2 * (int) fs))
        {
            double l = v, r = v;
            gr = c.processSample (l, r, l, r);
        }
        // 0 and 20 Hz both leave the side chain unfiltered; only 500 Hz filters the 50 Hz tone.
        if (hz < 100.0)
            EXPECT_LT (gr, -13.5) << hz;
        else
            EXPECT_GT (gr, -3.0) << hz;
    }
}

TEST (Compressor, LinkSharesOrSeparatesTheChannelGains)
{
    // Left loud, right well below the knee.
    struct Case
    {
        double link;
        double rightGainMin, rightGainMax;
    };
    // Link 1 gives the right channel the left's gain exactly; link 0 leaves the right at exactly 0
    // dB, since -60 dB is far below the knee; 0.5 lands in between.
    for (const Case& tc : { Case { 1.0, -100.0, 0.0 }, Case { 0.0, 0.0, 0.0 }, Case { 0.5, -14.0, -1.0 } })
    {
        auto s = settings (-20.0, 4.0);
        s.feedForward = true;
        s.link = tc.link;
        auto c = prepared (s);
        const auto x = sine (1000.0, 1.0, fs, (int) fs);
        double lastL = 0.0, lastR = 0.0;
        for (double v : x)
        {
            double l = v, r = 0.001 * v;
            c.processSample (l, r, l, r);
            // Gains are read only near the sine's peaks, where dividing by the input stays well
            // conditioned.
            if (v > 0.5)
            {
                lastL = toDb (l / v);
                lastR = toDb (r / (0.001 * v));
                if (tc.link == 1.0)
                    ASSERT_NEAR (lastL, lastR, 1e-9);
            }
        }
        EXPECT_LT (lastL, -14.0) << tc.link;
        EXPECT_GE (lastR, tc.rightGainMin) << tc.link;
        EXPECT_LE (lastR, tc.rightGainMax) << tc.link;
    }
}

TEST (Compressor, MixZeroPassesTheInputButStillMeters)
{
    auto s = settings (-30.0, 10.0);
    s.mix = 0.0;
    s.autoMakeup = true;
    auto c = prepared (s);
    double gr = 0.0;
    for (double v : sine (1000.0, 1.0, fs, 24000))
    {
        double l = v, r = -v;
        gr = c.processSample (l, r, l, r);
        // With mix 0 the output is exactly the input, auto makeup included, while the returned
        // gain still follows the detector.
        ASSERT_EQ (l, v);
        ASSERT_EQ (r, -v);
    }
    EXPECT_LT (gr, -10.0);
}

TEST (Compressor, MixAndMakeupGlideOver20ms)
{
    auto s = settings (-40.0, 4.0);
    s.feedForward = true;
    s.mix = 0.0;
    auto c = prepared (s);
    s.autoMakeup = true;  // +14.4 dB
    s.mix = 1.0;
    c.configure (s);
    const double makeup = fromDb (14.4);
    // At -60 dB the curve leaves the signal alone, so only the two glides act: the output is
    // dry + mix·(dry·makeup − dry), both moving by the same 20 ms coefficient.
    const auto x = sine (1000.0, 0.001, fs, 4800);
    for (size_t i = 0; i < x.size(); ++i)
    {
        double l = x[i], r = x[i];
        ASSERT_EQ (c.processSample (l, r, l, r), 0.0);
        // Fraction of a glide from 0 to 1 covered after i+1 samples; mix and makeup both glide
        // with it, so their product gives covered². After 960 samples covered ≈ 0.632, so the
        // output is about 1 + 0.40·(makeup − 1) times the input.
        const double covered = 1.0 - std::pow (1.0 - c.getCoefficients().glide, (double) (i + 1));
        // Samples near the sine's zero crossings are skipped, as the ratio there would be
        // dominated by rounding.
        if (std::abs (x[i]) > 1e-4)
            ASSERT_NEAR (l / x[i], 1.0 + covered * covered * (makeup - 1.0), 1e-9) << i;
    }
}

TEST (Compressor, SilenceReleasesWithTheReleaseTime)
{
    auto s = settings (-20.0, 4.0);
    s.feedForward = true;
    s.releaseMs = 100.0;
    auto c = prepared (s);
    ASSERT_LT (sineGainTrack (c, (int) fs).back(), -14.5);
    auto silence = [&c] (int n) {
        double gr = 0.0;
        for (int i = 0; i < n; ++i)
        {
            double l = 0.0, r = 0.0;
            gr = c.processSample (l, r, 0.0, 0.0);
        }
        return gr;
    };
    // Once the RMS window has emptied below the knee (well within 100 ms) the target is 0 dB
    // and the gain falls back by exactly e^-1 per 100 ms.
    const double at100 = silence (4800);
    const double at200 = silence (4800);
    EXPECT_LT (at100, -3.0);
    // Each 4800-sample block multiplies the remaining gain by (1 − c)^4800 = e^(−4800/4800) = e^-1
    // once the target is 0 dB.
    EXPECT_NEAR (at200 / at100, std::exp (-1.0), 1e-9);
    const double gr = silence (96000);
    EXPECT_GT (gr, -0.01);
    EXPECT_LE (gr, 0.0);
}

TEST (Compressor, AutoReleaseAveragesFastAndSlowEnvelopes)
{
    auto s = settings (-20.0, 4.0);
    s.feedForward = true;
    s.autoRelease = true;
    s.releaseMs = 30.0;
    auto a = prepared (s);
    s.releaseMs = 3000.0;
    auto b = prepared (s);
    const auto ga = sineGainTrack (a, 48000);
    const auto gb = sineGainTrack (b, 48000);
    // With autoRelease the release setting is replaced, so 30 ms and 3000 ms give identical
    // tracks.
    EXPECT_EQ (ga, gb);  // comp_release has no effect

    // After 1 s the fast envelope sits at -15 dB, the slow one (1700 ms) has covered
    // about 1 - e^(-1/1.7) of the way: the applied gain is their mean.
    const double slow = -15.0 * (1.0 - std::exp (-1000.0 / 1700.0));
    // slow ≈ -15·(1 − 0.555) ≈ -6.67 dB, so the expected mean is about (-15 − 6.67)/2 ≈ -10.8 dB,
    // over the last millisecond.
    EXPECT_NEAR (meanOf (ga, ga.size() - 48, 48), (-15.0 + slow) / 2.0, 0.3);
}

TEST (Compressor, TogglingAutoReleaseKeepsTheGainInUse)
{
    auto s = settings (-20.0, 4.0);
    s.feedForward = true;
    auto c = prepared (s);
    const double before = sineGainTrack (c, 96000).back();
    ASSERT_LT (before, -14.5);
    s.autoRelease = true;
    c.configure (s);
    const auto after = sineGainTrack (c, 48);
    // configure with a new release mode keeps the running gain: the first and 48th samples still
    // read the gain reached before.
    EXPECT_NEAR (after.front(), before, 0.05);
    EXPECT_NEAR (after.back(), before, 0.05);
}

// ---- Through the engine ----

namespace
{
// Runs the rig block by block; `schedule` may change the parameters before each block.
// Returns the compGainDb published for every block.
std::vector<float> runBlocks (EngineRig& rig, std::vector<double>& l, std::vector<double>& r,
                              const std::function<void (int, ChannelStripParams&)>& schedule)
{
    std::vector<float> published;
    const int total = (int) l.size();
    for (int start = 0, block = 0; start < total; start += rig.blockSize, ++block)
    {
        schedule (block, rig.params);
        const int n = std::min (rig.blockSize, total - start);
        // Cleared before each block so the value read afterwards is that block's alone.
        rig.engine.meters.compGainDb.store (0.0f);
        rig.engine.setParameters (rig.params);
        rig.engine.process (l.data() + start, r.data() + start, n);
        published.push_back (rig.engine.meters.compGainDb.load());
    }
    return published;
}

void setCompressor (ChannelStripParams& p, double thresholdDb, double ratio)
{
    p.comp.on = true;
    p.comp.thresholdDb = thresholdDb;
    p.comp.ratio = ratio;
}
} // namespace

TEST (CompressorInEngine, PublishesTheStagesLowestGainPerBlock)
{
    EngineRig rig (fs, 64);
    const int n = 24000;
    auto l = sine (1000.0, 1.0, fs, n), r = sine (300.0, 0.5, fs, n);
    const auto inL = l, inR = r;
    const auto published = runBlocks (rig, l, r, [] (int, ChannelStripParams& p) { setCompressor (p, -20.0, 4.0); });

    // A standalone stage with the same settings, fed the same input, gives the per-sample gains
    // whose block minimum the engine should publish, compared after the same rounding to float.
    auto reference = prepared (rig.params.comp);
    for (size_t block = 0; block < published.size(); ++block)
    {
        double lowest = 0.0;
        for (size_t i = block * 64; i < (block + 1) * 64; ++i)
        {
            double a = inL[i], b = inR[i];
            lowest = std::min (lowest, reference.processSample (a, b, a, b));
        }
        ASSERT_EQ (published[block], (float) lowest) << block;
    }
    EXPECT_LT (published.back(), -10.0f);
}

TEST (CompressorInEngine, SwitchOnFadesInOver5msFromAResetCompressor)
{
    // Loud DC drives the compressor deep, then it is switched off long enough to stop and the
    // input drops far below the knee. Switched on again, a reset compressor applies no gain, so
    // its wet path is the input times the auto makeup (+14.4 dB) and the fade shows plainly.
    EngineRig rig (fs, 48);
    const int n = 48000;
    const int loudBlocks = 200, switchBlock = 500;
    const double quiet = 0.0005;  // -63 dB RMS reading
    std::vector<double> l ((size_t) n, quiet);
    std::fill (l.begin(), l.begin() + loudBlocks * 48, 0.1);
    auto r = l;
    const auto published = runBlocks (rig, l, r, [&] (int block, ChannelStripParams& p) {
        setCompressor (p, -40.0, 4.0);
        p.comp.feedForward = true;
        p.comp.autoMakeup = true;
        p.comp.on = block < loudBlocks || block >= switchBlock;
    });
    const int lat = rig.latency();
    const double makeup = fromDb (14.4);

    EXPECT_LT (published[loudBlocks - 1], -14.0f);
    // After 300 blocks switched off, the meter reads exactly 0 on the last off block and on the
    // first block back.
    EXPECT_EQ (published[switchBlock - 1], 0.0f);
    // A frozen state would still read about -17 dB here.
    EXPECT_EQ (published[switchBlock], 0.0f);

    // First output sample of the switch block: the output is delayed by the latency, so the switch
    // shows up that much later.
    const size_t s0 = (size_t) (switchBlock * 48 + lat);
    EXPECT_EQ (l[s0 - 1], quiet);
    for (int k : { 0, 59, 119, 179 })
        EXPECT_NEAR (l[s0 + (size_t) k] / quiet, 1.0 + (makeup - 1.0) * (k + 1) / 240.0, 1e-9) << k;
    EXPECT_NEAR (l[s0 + 300] / quiet, makeup, 1e-9);
}

TEST (CompressorInEngine, ToggledBackWithin5msKeepsItsState)
{
    EngineRig rig (fs, 48);
    auto l = sine (1000.0, 1.0, fs, 48000), r = l;
    const auto published = runBlocks (rig, l, r, [] (int block, ChannelStripParams& p) {
        setCompressor (p, -20.0, 4.0);
        // Off for blocks 800 and 801, two blocks of 48 samples, 2 ms, shorter than the 5 ms fade.
        p.comp.on = ! (block == 800 || block == 801);  // off for 2 ms at 0.8 s
    });
    ASSERT_LT (published[799], -14.0f);
    for (int block = 800; block < 810; ++block)
        EXPECT_LT (published[(size_t) block], -14.0f) << block;
}

TEST (CompressorInEngine, MixZeroOutputIsTheInputAndLinkedGainsMatch)
{
    EngineRig rig (fs, 64);
    const int n = 24000;
    auto inL = sine (1000.0, 0.9, fs, n), inR = sine (1000.0, 0.05, fs, n, 0.3);
    auto l = inL, r = inR;
    auto published = runBlocks (rig, l, r, [] (int, ChannelStripParams& p) {
        setCompressor (p, -30.0, 8.0);
        p.comp.autoMakeup = true;
        p.comp.mix = 0.0;
    });
    const int lat = rig.latency();
    for (int i = lat; i < n; ++i)
    {
        // From the latency on, mix 0 gives the delayed input exactly on both channels despite
        // makeup and compression.
        ASSERT_EQ (l[(size_t) i], inL[(size_t) (i - lat)]) << i;
        ASSERT_EQ (r[(size_t) i], inR[(size_t) (i - lat)]) << i;
    }
    EXPECT_LT (published.back(), -10.0f);

    // Full mix, 100 % link: the quiet channel gets exactly the loud channel's gain.
    EngineRig linked (fs, 64);
    l = inL, r = inR;
    runBlocks (linked, l, r, [] (int, ChannelStripParams& p) { setCompressor (p, -30.0, 8.0); });
    for (int i = n / 2; i < n; ++i)
    {
        const double a = inL[(size_t) (i - lat)], b = inR[(size_t) (i - lat)];
        // Only samples where both inputs are clear of zero are compared, so the ratio of output to
        // input is well defined.
        if (std::abs (a) > 0.1 && std::abs (b) > 0.01)
            ASSERT_NEAR (l[(size_t) i] / a, r[(size_t) i] / b, 1e-9) << i;
    }
}

TEST (CompressorInEngine, InternalSidechainHearsTheEqButTheAudioDoesNot)
{
    const int n = 24000;
    const auto in = sine (8000.0, 0.01, fs, n);  // -40 dB
    auto run = [&] (bool compOn, bool scInt) {
        EngineRig rig (fs, 64);
        rig.params.eq.hf_gain = 15.0;
        setCompressor (rig.params, -36.0, 10.0);
        rig.params.comp.feedForward = true;
        rig.params.comp.on = compOn;
        rig.params.comp.scInt = scInt;
        // Start in that routing rather than fading over to it.
        rig.engine.setParameters (rig.params);
        // reset after setParameters makes the rig start in the new routing instead of fading into
        // it from the default one.
        rig.engine.reset();
        auto l = in, r = in;
        runBlocks (rig, l, r, [] (int, ChannelStripParams&) {});
        return std::make_pair (l, rig.latency());
    };

    // Without the side-chain key the boost is heard.
    auto [eqd, lat] = run (false, false);
    // An EQ boost of 15 dB at 8 kHz lifts the 0.01 tone clearly above 0.02 when nothing keys the
    // compressor.
    ASSERT_GT (amplitudeAt (eqd, 8000.0, fs, (size_t) n - 4800, 4800), 0.02);

    // With scInt set and the compressor off the output equals the delayed input, so the EQ reaches
    // only the key, not the audio; unkeyed, -40 dB against threshold -36 with ratio 10 gives
    // -0.9·6²/40 ≈ -0.81 dB.
    auto [keyedOff, lat2] = run (false, true);
    for (int i = lat2; i < n; ++i)
        ASSERT_EQ (keyedOff[(size_t) i], in[(size_t) (i - lat2)]) << i;

    // With the compressor on, the boosted key pushes the -40 dB tone up the knee.
    auto [keyedOn, lat3] = run (true, true);
    // Unkeyed, -40 dB would only reach the foot of the knee (-0.8 dB).
    EXPECT_LT (toDb (amplitudeAt (keyedOn, 8000.0, fs, (size_t) n - 4800, 4800) / 0.01), -2.5);
}
