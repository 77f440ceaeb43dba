/*
 * Tests of VelmorAudioProcessor as a host sees it: its fixed identity, the latency it announces
 * for each sample rate, which bus layouts it accepts, and that its output does not depend on how a
 * host slices blocks or on mono versus stereo. Other tests set parameters through setReal and read
 * them back in two ways: as sound, where outputGainOf measures the applied gain by correlation, or
 * through makeParamSnapshot, checking that each parameter lands in exactly one field of
 * ChannelStripParams with its units converted. Each test builds fresh processors, so no state
 * carries from one test to the next.
 */
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <atomic>
#include <cmath>
#include <iterator>

using namespace velmor::test;

namespace
{
// Counts latency changes announced to the host.
struct LatencyListener : juce::AudioProcessorListener
{
    // Incremented once per audioProcessorChanged call whose details flag a latency change; other
    // kinds of change leave it alone.
    int latencyChanges = 0;
    // Required by the listener interface; parameter notifications play no part in this count.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyChanges += details.latencyChanged ? 1 : 0;
    }
};
} // namespace

TEST (Processor, IdentityAndPrograms)
{
    // Default-constructed and never prepared, so every value checked here, including zero latency,
    // must hold before prepareToPlay.
    VelmorAudioProcessor p;
    EXPECT_EQ (p.getName(), "Velmor");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default"); // hosts list the one program by name
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (Processor, ReportsLatencyPerSampleRateOnlyWhenItChanges)
{
    // Expected latency in samples for each rate. Because each rate differs from the one before it,
    // each rate must raise exactly one notification.
    const std::pair<double, int> table[] = { { 44100.0, 101 }, { 48000.0, 107 }, { 88200.0, 167 },
                                             { 96000.0, 179 }, { 176400.0, 271 }, { 192000.0, 295 } };
    VelmorAudioProcessor p;
    LatencyListener listener;
    p.addListener (&listener);
    // One expected notification per distinct rate, so six once the loop ends.
    int expectedChanges = 0;
    for (auto [rate, latency] : table)
    {
        // This block size differs from the 256 used just below, so the second prepare checks that
        // a change of block size alone announces nothing.
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getLatencySamples(), latency) << rate;
        ++expectedChanges;
        p.prepareToPlay (rate, 256);  // same rate again: nothing new to report
    }
    // Six rates give six notifications; the repeated prepares at 256 add none.
    EXPECT_EQ (listener.latencyChanges, expectedChanges);

    // Monitoring switches never change it.
    for (const char* id : { "bypass", "delta", "guard" })
    {
        // Passes one minus the switch's current normalised value, which toggles it whatever its
        // default. Re-preparing at 192 kHz must then still report that rate's 295 samples.
        setReal (p, id, 1.0f - p.getSession().tree().getParameter (id)->getValue());
        p.prepareToPlay (192000.0, 512);
        EXPECT_EQ (p.getLatencySamples(), 295);
    }
    // The listener was declared after p, so it is destroyed first; it must be detached before p
    // could call a dangling pointer.
    p.removeListener (&listener);
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    VelmorAudioProcessor p;
    using S = juce::AudioChannelSet;
    // The main input and output must use the same set, and only mono or stereo. Mismatched,
    // surround or disabled mains are refused.
    EXPECT_TRUE (setLayout (p, S::mono(), S::mono()));
    EXPECT_TRUE (setLayout (p, S::stereo(), S::stereo()));
    EXPECT_FALSE (setLayout (p, S::mono(), S::stereo()));
    EXPECT_FALSE (setLayout (p, S::stereo(), S::mono()));
    EXPECT_FALSE (setLayout (p, S::create5point1(), S::create5point1()));
    EXPECT_FALSE (setLayout (p, S::disabled(), S::stereo()));

    // The key: off, mono or stereo, beside either main layout.
    for (const auto& main : { S::mono(), S::stereo() })
        for (const auto& key : { S::disabled(), S::mono(), S::stereo() })
            EXPECT_TRUE (setLayout (p, main, main, key)) << main.getDescription() << " " << key.getDescription();
    // A surround key is refused even beside a valid stereo main pair.
    EXPECT_FALSE (setLayout (p, S::stereo(), S::stereo(), S::create5point1()));
    // A valid key does not make a mismatched main pair acceptable.
    EXPECT_FALSE (setLayout (p, S::mono(), S::stereo(), S::mono()));
}

TEST (Processor, LongHostBlocksEqualPreparedSizeBlocks)
{
    auto input = noiseBuffer (2, 20000, 0.5f, 7);
    VelmorAudioProcessor a, b;
    for (auto* p : { &a, &b })
    {
        // Input gain and polarity are moved off their defaults so the signal is actually changed,
        // not just passed through.
        setReal (*p, "input", 6.0f);
        setReal (*p, "polarity", 1.0f);
        p->prepareToPlay (48000.0, 256);
    }
    auto viaLarge = input, viaPrepared = input;
    runInBlocks (a, viaLarge, 1000);   // longer than prepared: split into chunks
    runInBlocks (b, viaPrepared, 256);
    // Exact equality: splitting host blocks must not change any sample, even slightly.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (viaLarge.getSample (ch, i), viaPrepared.getSample (ch, i)) << ch << " " << i;
}

TEST (Processor, ZeroSampleBlockChangesNothing)
{
    VelmorAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // Read before and after, so a zero-length block must not be counted as a processed block.
    const auto before = p.getMeterFeed().blockCounter.load();
    p.processBlock (empty, midi);
    EXPECT_EQ (p.getMeterFeed().blockCounter.load(), before);

    // Processing before prepareToPlay must not crash or loop.
    VelmorAudioProcessor unprepared;
    auto audio = noiseBuffer (2, 128, 0.5f, 1);
    // There is no expectation; the test passes if processBlock returns without crashing on a
    // processor whose rate and block size were never set.
    unprepared.processBlock (audio, midi);
}

TEST (Processor, MonoEqualsLeftOfStereoWithBothChannelsTheMonoInput)
{
    // The stereo buffer carries the same mono noise on both channels, so after processing its left
    // channel must match the mono result sample for sample.
    auto mono = noiseBuffer (1, 9000, 0.5f, 11);
    juce::AudioBuffer<float> stereo (2, 9000);
    stereo.copyFrom (0, 0, mono, 0, 0, 9000);
    stereo.copyFrom (1, 0, mono, 0, 0, 9000);

    VelmorAudioProcessor m, s;
    // Only m is switched to mono. s keeps the processor's default layout and is fed two channels.
    ASSERT_TRUE (setLayout (m, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    for (auto* p : { &m, &s })
    {
        setReal (*p, "input", -3.0f);
        p->prepareToPlay (44100.0, 512);
    }
    // Both use 512-sample blocks, so block splitting cannot explain any difference.
    runInBlocks (m, mono, 512);
    runInBlocks (s, stereo, 512);
    for (int i = 0; i < 9000; ++i)
        ASSERT_EQ (mono.getSample (0, i), stereo.getSample (0, i)) << i;
}

TEST (Processor, BypassIsTheInputDelayedByExactlyTheLatency)
{
    VelmorAudioProcessor p;
    // A large input gain is set to show that bypass ignores it; the output must be the raw input,
    // only delayed.
    setReal (p, "input", 9.0f);
    setReal (p, "bypass", 1.0f);
    p.prepareToPlay (96000.0, 480);
    const int latency = p.getLatencySamples();
    // Matches the 96 kHz entry of the latency table in the test above; the 480-sample block size
    // does not affect it.
    ASSERT_EQ (latency, 179);

    auto input = noiseBuffer (2, 20000, 0.9f, 3);
    auto out = input;
    runInBlocks (p, out, 480);
    // The comparison starts at the latency because earlier outputs have no input that old to
    // match. For example, at latency 179, out[179] must equal input[0].
    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < 20000; ++i)
            ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i - latency)) << ch << " " << i;
}

TEST (Processor, DeltaAtDefaultsIsSilence)
{
    VelmorAudioProcessor p;
    setReal (p, "delta", 1.0f);
    p.prepareToPlay (48000.0, 512);
    auto audio = noiseBuffer (2, 12000, 0.25f, 5);  // true peak well under 0 dBFS
    runInBlocks (p, audio, 512);
    // getMagnitude returns the largest absolute sample, so zero means every sample of the channel
    // is exactly 0.
    EXPECT_EQ (audio.getMagnitude (0, 0, 12000), 0.0f);
    EXPECT_EQ (audio.getMagnitude (1, 0, 12000), 0.0f);
}

// The gain the output stage applies, read from the last second of a run at defaults (which are
// transparent apart from the output gain): out[i] = g * in[i - latency].
double outputGainOf (VelmorAudioProcessor& p)
{
    // One second at 48 kHz. The processor must already be prepared, because its latency is read
    // before the run.
    const int n = 48000, latency = p.getLatencySamples();
    const auto input = noiseBuffer (2, n, 0.05f, 9);
    auto out = input;
    // The whole second is processed, but only its second half is measured below. This leaves out
    // the start, where the output still lags the input by the latency.
    runInBlocks (p, out, 256);
    double cross = 0.0, energy = 0.0;
    // Starting at n / 2 also keeps i - latency non-negative for any latency below 24000.
    for (int i = n / 2; i < n; ++i)
    {
        const double x = input.getSample (0, i - latency);
        cross += out.getSample (0, i) * x;
        energy += x * x;
    }
    // Least-squares gain, using the left channel only. If out equals g times x, then cross equals
    // g times energy and the ratio returns g; for example, at -6 dB it returns about 0.501.
    return cross / energy;
}

TEST (Processor, EveryParameterChangeReachesTheAudioHowAndWheneverItArrives)
{
    // The snapshot is taken only after a change: between blocks, from a state restore, and
    // from another thread while blocks run, the last value set is the one that sounds.
    VelmorAudioProcessor p;
    // Prepared once. Each later outputGainOf call keeps running blocks on this same processor, so
    // every measurement follows the state left by the one before.
    p.prepareToPlay (48000.0, 256);
    // At defaults the output stage is unity gain.
    EXPECT_NEAR (outputGainOf (p), 1.0, 1.0e-6);

    setReal (p, "output", -6.0f);
    // -6 dB as a linear factor is 10^(-6/20), about 0.5012.
    EXPECT_NEAR (outputGainOf (p), std::pow (10.0, -6.0 / 20.0), 1.0e-5);

    juce::MemoryBlock atMinus6;
    // Captures the state with output at -6 dB, so restoring it later must bring that gain back
    // even though +4 dB is set in between.
    p.getStateInformation (atMinus6);
    setReal (p, "output", 4.0f);
    EXPECT_NEAR (outputGainOf (p), std::pow (10.0, 4.0 / 20.0), 1.0e-5);
    // A state restore counts as a change: the next blocks must play at -6 dB, not keep +4 dB.
    p.setStateInformation (atMinus6.getData(), (int) atMinus6.getSize());
    EXPECT_NEAR (outputGainOf (p), std::pow (10.0, -6.0 / 20.0), 1.0e-5);

    // Twenty rounds, because the writer and audio threads interleave differently each time.
    for (int round = 0; round < 20; ++round)
    {
        std::atomic<bool> writing { true };
        std::thread writer ([&]
        {
            // Sweeps output through -12 to +12 dB (i % 25 gives 0 to 24) while blocks run, then
            // sets -3 dB last.
            for (int i = 0; i < 2000; ++i)
                setReal (p, "output", (float) (i % 25) - 12.0f);
            setReal (p, "output", -3.0f);
            writing = false;
        });
        const auto source = noiseBuffer (2, 256, 0.05f, 1);
        juce::MidiBuffer midi;
        // Blocks run on this thread for as long as the writer is busy, so writes arrive both
        // between and during blocks.
        while (writing)
        {
            auto block = source;
            p.processBlock (block, midi);
        }
        writer.join();
        // After the join, -3 dB was the last value written, and it must be the one heard; a
        // snapshot left over from mid-sweep would fail here.
        ASSERT_NEAR (outputGainOf (p), std::pow (10.0, -3.0 / 20.0), 1.0e-5) << "round " << round;
    }
}

TEST (Processor, SnapshotTakesEachParameterIntoItsOwnField)
{
    using P = velmor::ChannelStripParams;
    // Each parameter moved off its default alone; only its field may follow (switches read 1).
    const struct
    {
        // Parameter id handed to setReal.
        const char* id;
        // Value in the parameter's own units, for example percent for tr_attack or Hz for hpf.
        float real;
        // Reads the matching snapshot field as a double, so bool, int and double fields can be
        // compared the same way.
        double (*field) (const P&);
        // The field's value after conversion. Percent parameters become fractions, so tr_attack
        // -50 expects -0.5 and comp_mix 60 expects 0.6.
        double expected;
    } rows[] {
        { "input", 3, [] (const P& s) { return s.input; }, 3 },
        { "output", -4, [] (const P& s) { return s.output; }, -4 },
        { "polarity", 1, [] (const P& s) { return (double) s.polarity; }, 1 },
        { "mono", 1, [] (const P& s) { return (double) s.mono; }, 1 },
        { "console", 1, [] (const P& s) { return (double) s.console; }, 1 },
        { "drive", 20, [] (const P& s) { return s.drive; }, 20 },
        { "hpf", 100, [] (const P& s) { return s.eq.hpf; }, 100 },
        { "lpf", 5000, [] (const P& s) { return s.eq.lpf; }, 5000 },
        { "lf_gain", 5, [] (const P& s) { return s.eq.lf_gain; }, 5 },
        { "lf_freq", 200, [] (const P& s) { return s.eq.lf_freq; }, 200 },
        { "lf_bell", 1, [] (const P& s) { return (double) s.eq.lf_bell; }, 1 },
        { "lmf_gain", -5, [] (const P& s) { return s.eq.lmf_gain; }, -5 },
        { "lmf_freq", 500, [] (const P& s) { return s.eq.lmf_freq; }, 500 },
        { "lmf_q", 2.5f, [] (const P& s) { return s.eq.lmf_q; }, 2.5 },
        { "lmf_div3", 1, [] (const P& s) { return (double) s.eq.lmf_div3; }, 1 },
        { "hmf_gain", 6, [] (const P& s) { return s.eq.hmf_gain; }, 6 },
        { "hmf_freq", 5000, [] (const P& s) { return s.eq.hmf_freq; }, 5000 },
        { "hmf_q", 0.7f, [] (const P& s) { return s.eq.hmf_q; }, 0.7 },
        { "hmf_mul3", 1, [] (const P& s) { return (double) s.eq.hmf_mul3; }, 1 },
        { "hf_gain", -7, [] (const P& s) { return s.eq.hf_gain; }, -7 },
        { "hf_freq", 12000, [] (const P& s) { return s.eq.hf_freq; }, 12000 },
        { "hf_bell", 1, [] (const P& s) { return (double) s.eq.hf_bell; }, 1 },
        { "eq_on", 0, [] (const P& s) { return (double) s.eq.eq_on; }, 0 },
        { "dyn_before_eq", 1, [] (const P& s) { return (double) s.dyn_before_eq; }, 1 },
        { "sc_int", 1, [] (const P& s) { return (double) s.comp.scInt; }, 1 },
        { "gate_on", 1, [] (const P& s) { return (double) s.gate.on; }, 1 },
        { "gate_thresh", -30, [] (const P& s) { return s.gate.thresholdDb; }, -30 },
        { "gate_range", 20, [] (const P& s) { return s.gate.rangeDb; }, 20 },
        { "gate_release", 800, [] (const P& s) { return s.gate.releaseMs; }, 800 },
        { "gate_hyst", 6, [] (const P& s) { return s.gate.hysteresisDb; }, 6 },
        { "gate_fast", 1, [] (const P& s) { return (double) s.gate.fast; }, 1 },
        { "tr_attack", -50, [] (const P& s) { return s.transient.attack; }, -0.5 },
        { "tr_sustain", 30, [] (const P& s) { return s.transient.sustain; }, 0.3 },
        { "tr_shape", 0, [] (const P& s) { return (double) s.transient.shape; }, 0 },
        { "tr_det_hp", 150, [] (const P& s) { return s.transient.detectHpHz; }, 150 },
        { "tr_det_lp", 3000, [] (const P& s) { return s.transient.detectLpHz; }, 3000 },
        { "comp_on", 1, [] (const P& s) { return (double) s.comp.on; }, 1 },
        { "comp_channel", 1, [] (const P& s) { return (double) s.comp.feedForward; }, 1 },
        { "comp_ratio", 8, [] (const P& s) { return s.comp.ratio; }, 8 },
        { "comp_thresh", -20, [] (const P& s) { return s.comp.thresholdDb; }, -20 },
        { "comp_release", 900, [] (const P& s) { return s.comp.releaseMs; }, 900 },
        { "comp_auto", 1, [] (const P& s) { return (double) s.comp.autoRelease; }, 1 },
        { "comp_slow", 1, [] (const P& s) { return (double) s.comp.slowAttack; }, 1 },
        { "comp_mix", 60, [] (const P& s) { return s.comp.mix; }, 0.6 },
        { "comp_link", 30, [] (const P& s) { return s.comp.link; }, 0.3 },
        { "comp_hpsc", 100, [] (const P& s) { return s.comp.hpscHz; }, 100 },
        { "comp_makeup", 1, [] (const P& s) { return (double) s.comp.autoMakeup; }, 1 },
        { "bypass", 1, [] (const P& s) { return (double) s.bypass; }, 1 },
        { "level_match", 1, [] (const P& s) { return (double) s.level_match; }, 1 },
        { "delta", 1, [] (const P& s) { return (double) s.delta; }, 1 },
        { "guard", 0, [] (const P& s) { return (double) s.guard; }, 0 },
        { "gate_key", 1, [] (const P& s) { return (double) s.gate.externalKey; }, 1 },
        { "comp_key", 1, [] (const P& s) { return (double) s.comp.externalKey; }, 1 },
    };
    // There must be one row per parameter id, so a parameter added without a row fails here.
    ASSERT_EQ (std::size (rows), velmor::parameterIds.size());

    P defaults;
    // A snapshot from a fresh processor, used as the baseline every row is compared against.
    VelmorAudioProcessor().makeParamSnapshot (defaults);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        // A row whose value equals the default would pass without proving anything, so such a row
        // is rejected.
        ASSERT_NE (row.field (defaults), row.expected) << "the value must differ from the default";
        // A new processor for each row, so earlier rows cannot leak settings into this one.
        VelmorAudioProcessor p;
        setReal (p, row.id, row.real);
        P moved;
        p.makeParamSnapshot (moved);
        // Near, not equal: the parameter snaps the value to its own float mapping.
        EXPECT_NEAR (row.field (moved), row.expected, 1e-3 * std::max (1.0, std::abs (row.expected)));
        for (const auto& other : rows)
        {
            if (&other != &row)
            {
                // Every other field must stay exactly at its default. This catches two parameters
                // wired to one field, or one parameter written into two.
                EXPECT_EQ (other.field (moved), other.field (defaults)) << other.id << " moved too";
            }
        }
    }
}

TEST (Processor, SnapshotConvertsUnitsAndChoiceIndex)
{
    VelmorAudioProcessor p;
    velmor::ChannelStripParams s;
    p.makeParamSnapshot (s);
    EXPECT_TRUE (s.eq.eq_on);
    EXPECT_TRUE (s.guard);
    // tr_shape is a choice, and the snapshot holds its index as an integer: 1 at default and 2
    // after it is set to 2 below.
    EXPECT_EQ (s.transient.shape, 1);
    // comp_mix defaults to 100 percent, which the snapshot stores as the fraction 1.0.
    EXPECT_DOUBLE_EQ (s.comp.mix, 1.0);
    EXPECT_DOUBLE_EQ (s.gate.thresholdDb, -40.0);

    setReal (p, "tr_attack", 25.0f);
    setReal (p, "comp_link", 40.0f);
    setReal (p, "sc_int", 1.0f);
    setReal (p, "tr_shape", 2.0f);
    p.makeParamSnapshot (s);
    // 25 percent becomes 0.25 and 40 percent becomes 0.4: percent parameters are divided by 100 on
    // their way into the snapshot.
    EXPECT_NEAR (s.transient.attack, 0.25, 1e-7);
    EXPECT_NEAR (s.comp.link, 0.4, 1e-7);
    EXPECT_TRUE (s.comp.scInt);
    EXPECT_EQ (s.transient.shape, 2);
}
