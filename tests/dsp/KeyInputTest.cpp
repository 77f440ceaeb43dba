// The key input: the gate and the compressor hearing another signal than the one they work on.

#include "DspTestUtils.h"
#include "BenchScenarios.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace velmor;
using namespace velmor::test;

namespace
{
constexpr double fs = 48000.0;
constexpr int block = 64;

// A kick: a falling sine sweep under a fast decay, every 375 ms (160 bpm eighths).
std::vector<double> kicks (int n, double amplitude)
{
    std::vector<double> out ((size_t) n, 0.0);
    const int period = (int) (0.375 * fs);
    for (int start = 0; start < n; start += period)
        for (int i = 0; i < (int) (0.12 * fs) && start + i < n; ++i)
        {
            const double t = i / fs;
            out[(size_t) (start + i)] = amplitude * std::sin (2.0 * pi * (50.0 * t + 2.0 * (1.0 - std::exp (-t * 40.0))))
                                        * std::exp (-t * 25.0);
        }
    return out;
}

struct KeyedRun
{
    std::vector<double> left, right;
    std::vector<float> compGainDb, gateGainDb;  // per block, as the editor would read them
    std::vector<float> keyPeak;
    std::vector<std::int32_t> keyListeners;
};

// Runs the engine over the input in blocks, with the key beside it when given (keyRight may be
// null: a mono key), reading the meter feed after every block.
KeyedRun render (const ChannelStripParams& params, std::vector<double> left, std::vector<double> right,
            const std::vector<double>* keyLeft = nullptr, const std::vector<double>* keyRight = nullptr)
{
    ChannelStripEngine engine;
    engine.prepare (fs, block);
    engine.reset();
    KeyedRun run;
    for (int start = 0; start < (int) left.size(); start += block)
    {
        const int n = std::min (block, (int) left.size() - start);
        engine.setParameters (params);
        if (keyLeft != nullptr)
            engine.process (left.data() + start, right.data() + start, keyLeft->data() + start,
                            keyRight != nullptr ? keyRight->data() + start : nullptr, n);
        else
            engine.process (left.data() + start, right.data() + start, n);
        run.compGainDb.push_back (engine.meters.compGainDb.exchange (0.0f));
        run.gateGainDb.push_back (engine.meters.gateGainDb.exchange (0.0f));
        run.keyPeak.push_back (engine.meters.keyPeak.exchange (0.0f));
        run.keyListeners.push_back (engine.meters.keyListeners.load());
    }
    run.left = std::move (left);
    run.right = std::move (right);
    return run;
}

bool sameBits (const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0;
}

ChannelStripParams ducking()
{
    ChannelStripParams p;
    p.guard = false;  // the limiter stays out of the measured gain
    p.comp.on = true;
    p.comp.feedForward = true;
    p.comp.ratio = 8.0;
    p.comp.thresholdDb = -30.0;
    p.comp.releaseMs = 150.0;
    p.comp.externalKey = true;
    return p;
}

ChannelStripParams keyedGate()
{
    ChannelStripParams p;
    p.guard = false;
    p.gate.on = true;
    p.gate.thresholdDb = -30.0;
    p.gate.rangeDb = 40.0;
    p.gate.releaseMs = 100.0;
    p.gate.externalKey = true;
    return p;
}

// The level of a steady tone of amplitude a, per sample, from the output over the input.
double gainDbAt (const std::vector<double>& out, const std::vector<double>& in, size_t i)
{
    return toDb (std::abs (out[i]) / std::abs (in[i]));
}
} // namespace

TEST (KeyInput, AKickOnTheKeyDucksTheBassAsTheSameKickOnTheInputWouldBeCompressed)
{
    const int n = (int) (1.5 * fs);
    const auto kick = kicks (n, 0.9);
    const auto bass = sine (55.0, 0.25, fs, n);

    // Keyed: the bass compressed by what the kick on the key makes the detector hear.
    const auto keyed = render (ducking(), bass, bass, &kick, &kick);
    // The reference: the same kick on the input, the compressor hearing itself.
    auto internal = ducking();
    internal.comp.externalKey = false;
    const auto reference = render (internal, kick, kick);

    // Block by block the keyed compressor reduces exactly as the internal one does on the kick.
    ASSERT_EQ (keyed.compGainDb.size(), reference.compGainDb.size());
    float deepest = 0.0f;
    for (size_t b = 0; b < keyed.compGainDb.size(); ++b)
    {
        ASSERT_EQ (keyed.compGainDb[b], reference.compGainDb[b]) << "block " << b;
        deepest = std::min (deepest, keyed.compGainDb[b]);
    }

    // And the bass carries that gain: down under each kick, back up between them.
    const int latency = SafetyLimiter::latencySamples (fs);
    auto gainAt = [&] (double seconds)
    {
        // The largest sample of the bass's last half period before that moment.
        const auto end = (size_t) (seconds * fs) + (size_t) latency;
        const size_t span = (size_t) (fs / 55.0 / 2.0) + 1;
        return toDb (peakAbs (keyed.left, end - span, span) / 0.25);
    };
    const double underKick = gainAt (0.375 + 0.03), betweenKicks = gainAt (0.375 + 0.36);
    std::printf ("bass under a kick key: deepest %.2f dB (meter), %.2f dB 30 ms into a kick, %.2f dB 15 ms before the next\n",
                 deepest, underKick, betweenKicks);
    EXPECT_LT (deepest, -10.0f);
    EXPECT_LT (underKick, -5.0);
    EXPECT_GT (betweenKicks, underKick + 3.0);

    // Without a key the bass alone (−12 dBFS against a −30 dB threshold) is compressed by
    // itself, not ducked: once settled, its level does not move with the kicks.
    const auto unkeyed = render (ducking(), bass, bass);
    const auto settledAt = [&] (double seconds) { return toDb (peakAbs (unkeyed.left, (size_t) (seconds * fs), 1000) / 0.25); };
    EXPECT_NEAR (settledAt (1.125 + 0.03), settledAt (1.125 + 0.36), 0.05);
}

TEST (KeyInput, TheGateOpensOnAKeyBurstAndStaysClosedWithoutOne)
{
    // A tone well above the threshold, which would hold an internal gate open throughout.
    const int n = (int) (1.5 * fs);
    const auto tone = sine (220.0, 0.3, fs, n);
    std::vector<double> key ((size_t) n, 0.0);
    const auto burst = sine (1000.0, 0.5, fs, (int) (0.1 * fs));
    std::copy (burst.begin(), burst.end(), key.begin() + (std::ptrdiff_t) (0.4 * fs));

    const auto keyed = render (keyedGate(), tone, tone, &key, &key);
    const int latency = SafetyLimiter::latencySamples (fs);
    const auto levelAt = [&] (const KeyedRun& run, double seconds)
    {
        return toDb (peakAbs (run.left, (size_t) (seconds * fs) + (size_t) latency, 480) / 0.3);
    };
    const double before = levelAt (keyed, 0.3), during = levelAt (keyed, 0.45), after = levelAt (keyed, 1.4);
    std::printf ("tone through a keyed gate: %.2f dB before the burst, %.2f dB during it, %.2f dB 0.9 s after\n",
                 before, during, after);
    EXPECT_NEAR (before, -40.0, 0.01);
    EXPECT_NEAR (during, 0.0, 0.01);
    EXPECT_NEAR (after, -40.0, 0.01);

    // A silent key keeps the gate closed all along; the same gate on Internal stays open.
    const std::vector<double> silence ((size_t) n, 0.0);
    const auto closed = render (keyedGate(), tone, tone, &silence, &silence);
    EXPECT_NEAR (toDb (peakAbs (closed.left, (size_t) latency + 4800) / 0.3), -40.0, 0.01);
    auto internal = keyedGate();
    internal.gate.externalKey = false;
    EXPECT_NEAR (levelAt (render (internal, tone, tone, &silence, &silence), 0.45), 0.0, 0.01);
}

TEST (KeyInput, ExternalWithoutAKeyAndAKeyNobodyHearsChangeNoBit)
{
    // Every routing the detectors have: EQ before or after the dynamics, side-chain EQ, feedback.
    const int n = 9000;
    const auto l = noise (n, 0.6, 21), r = noise (n, 0.6, 22);
    const auto key = kicks (n, 0.9);
    for (const bool scInt : { false, true })
        for (const bool dynBeforeEq : { false, true })
            for (const bool feedForward : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "sc_int " << scInt << " dyn_before_eq " << dynBeforeEq
                                                 << " feed-forward " << feedForward);
                auto internal = bench::allOnSettings();
                internal.comp.scInt = scInt;
                internal.dyn_before_eq = dynBeforeEq;
                internal.comp.feedForward = feedForward;
                auto external = internal;
                external.gate.externalKey = external.comp.externalKey = true;

                const auto reference = render (internal, l, r);
                EXPECT_TRUE (sameBits (render (external, l, r).left, reference.left)) << "External without a key";
                EXPECT_TRUE (sameBits (render (external, l, r).right, reference.right));
                EXPECT_TRUE (sameBits (render (internal, l, r, &key, &key).left, reference.left)) << "a key on Internal";
                EXPECT_TRUE (sameBits (render (internal, l, r, &key, &key).right, reference.right));
            }
}

TEST (KeyInput, AKeyedCompressorRunsFeedForwardAndItsSideChainFilterAndEqActOnTheKey)
{
    const int n = (int) (0.8 * fs);
    const auto bass = sine (55.0, 0.25, fs, n);
    const auto keyTone = sine (40.0, 0.5, fs, n);

    // Feedback asked for, feed-forward used: a feedback detector could only hear the output.
    auto feedback = ducking();
    feedback.comp.feedForward = false;
    EXPECT_TRUE (sameBits (render (feedback, bass, bass, &keyTone, &keyTone).left,
                           render (ducking(), bass, bass, &keyTone, &keyTone).left));

    // The side-chain high-pass at 250 Hz takes most of a 40 Hz key away.
    auto filtered = ducking();
    filtered.comp.hpscHz = 250.0;
    const auto unfiltered = render (ducking(), bass, bass, &keyTone, &keyTone);
    const float open = *std::min_element (unfiltered.compGainDb.begin(), unfiltered.compGainDb.end());
    const auto hp = render (filtered, bass, bass, &keyTone, &keyTone);
    const float highPassed = *std::min_element (hp.compGainDb.begin(), hp.compGainDb.end());
    EXPECT_LT (open, -10.0f);
    EXPECT_GT (highPassed, open + 6.0f);

    // Side-chain EQ equalises the key: the compressor reduces exactly as it does for a key
    // equalised beforehand, and the bass itself (55 Hz, under the same shelf) passes unequalised.
    auto equalised = ducking();
    equalised.comp.scInt = true;
    equalised.eq.lf_gain = -17.0;
    equalised.eq.lf_freq = 450.0;
    const auto eq = render (equalised, bass, bass, &keyTone, &keyTone);
    EXPECT_GT (*std::min_element (eq.compGainDb.begin(), eq.compGainDb.end()), open + 6.0f);

    auto eqOnly = equalised;
    eqOnly.comp.on = false;
    eqOnly.comp.scInt = false;
    const int latency = SafetyLimiter::latencySamples (fs);
    auto keyEqualised = render (eqOnly, keyTone, keyTone).left;  // late by the latency
    keyEqualised.erase (keyEqualised.begin(), keyEqualised.begin() + latency);
    keyEqualised.resize ((size_t) n, 0.0);
    auto preEqualised = ducking();
    preEqualised.eq = equalised.eq;
    const auto reference = render (preEqualised, bass, bass, &keyEqualised, &keyEqualised);
    for (size_t b = 0; b + 2 < eq.compGainDb.size(); ++b)  // the last blocks miss the cut-off tail
        ASSERT_NEAR (eq.compGainDb[b], reference.compGainDb[b], 1e-4f) << "block " << b;

    auto compOff = equalised;
    compOff.comp.on = false;
    const auto untouched = render (compOff, bass, bass, &keyTone, &keyTone);
    EXPECT_NEAR (toDb (peakAbs (untouched.left, (size_t) (0.5 * fs) + (size_t) latency, 2000) / 0.25), 0.0, 0.01);
}

TEST (KeyInput, AMonoKeyIsTheStereoKeyWithBothChannelsTheSame)
{
    const int n = 12000;
    const auto l = noise (n, 0.3, 5), r = noise (n, 0.3, 6);
    const auto key = kicks (n, 0.9);
    auto p = ducking();
    p.gate = keyedGate().gate;
    p.comp.link = 0.4;  // unlinked enough that each channel's detector counts
    const auto mono = render (p, l, r, &key, nullptr);
    const auto stereo = render (p, l, r, &key, &key);
    EXPECT_TRUE (sameBits (mono.left, stereo.left));
    EXPECT_TRUE (sameBits (mono.right, stereo.right));
}

TEST (KeyInput, AnUnusableKeyIsHeardAsSilenceAndASoundingKeyKeepsTheEngineAwake)
{
    const int n = (int) (2.5 * fs);
    auto key = kicks (n, 0.9);
    auto poisoned = key;
    for (size_t i = 1000; i < poisoned.size(); i += 777)
        poisoned[i] = i % 2 == 0 ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    auto cleaned = poisoned;
    for (auto& v : cleaned)
        v = std::isfinite (v) ? v : 0.0;

    const auto bass = sine (55.0, 0.25, fs, n);
    const auto withPoison = render (ducking(), bass, bass, &poisoned, &poisoned);
    EXPECT_TRUE (sameBits (withPoison.left, render (ducking(), bass, bass, &cleaned, &cleaned).left));

    // Silence on the input for two seconds under a sounding key: the engine stays awake, so the
    // compressor has followed the key when the input comes back.
    ChannelStripEngine engine;
    engine.prepare (fs, block);
    engine.reset();
    const auto playSilenceOverTheKey = [&] (const ChannelStripParams& params)
    {
        for (int start = 0; start + block <= n; start += block)
        {
            double l[block] {}, r[block] {};
            engine.setParameters (params);
            engine.process (l, r, key.data() + start, key.data() + start, block);
        }
    };
    playSilenceOverTheKey (ducking());
    EXPECT_FALSE (engine.isAsleep());

    // A key nobody hears lets it sleep as before.
    auto internal = ducking();
    internal.comp.externalKey = false;
    playSilenceOverTheKey (internal);
    EXPECT_TRUE (engine.isAsleep());
}

TEST (KeyInput, TheMeterFeedSaysWhichDetectorsHearTheKeyAndHowLoudItIs)
{
    const int n = 4096;
    const auto bass = sine (55.0, 0.25, fs, n);
    const auto key = sine (1000.0, 0.5, fs, n);
    auto both = ducking();
    both.gate = keyedGate().gate;
    struct Case { ChannelStripParams params; bool withKey; std::int32_t listeners; };
    auto gateOnly = both, compOnly = both;
    gateOnly.comp.externalKey = false;
    compOnly.gate.externalKey = false;
    const Case cases[] = {
        { both, true, MeterFeed::gateHearsKey | MeterFeed::compHearsKey },
        { gateOnly, true, MeterFeed::gateHearsKey },
        { compOnly, true, MeterFeed::compHearsKey },
        { both, false, 0 },
    };
    for (const auto& c : cases)
    {
        const auto run = c.withKey ? render (c.params, bass, bass, &key, &key) : render (c.params, bass, bass);
        EXPECT_EQ (run.keyListeners.back(), c.listeners);
        EXPECT_NEAR (*std::max_element (run.keyPeak.begin(), run.keyPeak.end()), c.withKey ? 0.5f : 0.0f, 1e-3f);
    }
}
