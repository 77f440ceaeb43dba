/*
 * Runs seeded noise through loaded plug-in instances in four ways: a sweep of sample rates and
 * block sizes, random block sizes that include empty blocks, blocks larger than the prepared
 * maximum, and every parameter automated at random in each block. Each check loads its own
 * instances with loadInstance, prepares them, cuts the noise into host blocks with processInBlocks
 * and logs into the CheckLog it is given. The output is judged by an OutputScan, by the bit-exact
 * delay test expectPureDelay, or by comparison with a second instance. Fixed seeds feed the same
 * noise and parameter values on every run, so a failure reproduces.
 */
#include "Checks.h"

#include "params/ParameterTable.h"
#include "host/PluginHost.h"

#include <iterator>
#include <random>

namespace velmor::validate
{

namespace
{
    // Eight rates that span both latency branches of expectedLatency, up to 100 kHz and above it.
    const double sampleRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };
    // One sample, powers of two, one below a power of two, and a large block; with the eight rates
    // this makes 48 combinations.
    const int blockSizes[] = { 1, 16, 64, 511, 512, 4096 };

    // Runs the message loop for up to 2000 ms until the reported latency equals expected, and
    // returns false on time-out.
    bool waitForLatency (juce::AudioPluginInstance& plugin, int expected)
    {
        // The plug-in announces a new latency asynchronously.
        return pumpUntil ([&] { return plugin.getLatencySamples() == expected; }, 2000);
    }

    void setParameter (juce::AudioPluginInstance& plugin, velmor::ParamHandle parameter, float normalised)
    {
        // A parameter the instance does not expose is skipped without a failure, so it keeps its
        // current value.
        if (auto* p = render::findParameter (plugin, parameter.id))
            p->setValue (normalised);
    }

    // Every stage engaged, so every path of the chain runs.
    void engageEveryStage (juce::AudioPluginInstance& plugin)
    {
        namespace param = velmor::param;
        // Switch-like parameters are set to normalised 1.0.
        for (const auto& p : { param::console, param::gate_on, param::comp_on, param::comp_auto, param::level_match,
                               param::lf_bell, param::hmf_mul3 })
            setParameter (plugin, p, 1.0f);
        // Continuous parameters are set to 0.7 of their range, away from both ends.
        for (const auto& p : { param::drive, param::hpf, param::lpf, param::lf_gain, param::lmf_gain, param::tr_attack,
                               param::comp_thresh, param::comp_hpsc, param::input })
            setParameter (plugin, p, 0.7f);
    }
} // namespace

void checkRatesAndBlockSizes (const Target& target, CheckLog& log)
{
    // One instance for the whole sweep: every prepareToPlay follows the previous one without
    // releaseResources in between.
    auto plugin = loadInstance (target, log);
    if (plugin == nullptr)
        return;

    int sweeps = 0;
    for (double rate : sampleRates)
    {
        for (int blockSize : blockSizes)
        {
            // For example, rate 44100 and block 511 give "44.10 kHz, block 511".
            const auto context = juce::String (rate / 1000.0, 2) + " kHz, block " + juce::String (blockSize);
            plugin->prepareToPlay (rate, blockSize);
            const int latency = expectedLatency (rate);
            // At least eight blocks and 20 ms, plus the latency so that delayed input still
            // reaches the output: at 48 kHz with block 512 this is max(4096, 960) + 107 = 4203
            // samples.
            const int length = std::max (blockSize * 8, (int) (rate * 0.02)) + latency;
            // The seed differs for each combination, for example 48512 for 48 kHz and block 512.
            const auto input = makeNoise (2, length, 0.25f, (unsigned) (rate + blockSize));
            // Every block has the fixed size except the last one, which processInBlocks clamps to
            // what remains.
            const auto output = processInBlocks (*plugin, input, [blockSize] { return blockSize; });

            // Checked after running: an LV2 host learns the latency from an output port.
            if (! waitForLatency (*plugin, latency))
                log.fail (context + ": reported latency " + juce::String (plugin->getLatencySamples()) + ", expected "
                          + juce::String (latency));

            OutputScan scan;
            scan.add (output);
            log.expect (scan.clean(), context + ": " + scan.describe());
            // At the default settings the output must match the input bit for bit, shifted by the
            // expected latency.
            expectPureDelay (input, output, latency, context, log);
            ++sweeps;
        }
    }
    log.note (juce::String (sweeps) + " rate/block combinations");
}

void checkVariableBlockSizes (const Target& target, CheckLog& log)
{
    auto plugin = loadInstance (target, log);
    if (plugin == nullptr)
        return;
    // With a maximum of 512, every random size below stays within the prepared block size.
    plugin->prepareToPlay (48000.0, 512);
    // The result is not checked here; this call only gives an asynchronous latency report time to
    // arrive.
    waitForLatency (*plugin, expectedLatency (48000.0));

    std::mt19937 rng (7);
    // Any size up to the prepared one, empty blocks included.
    const auto randomSize = [&rng] { return rng() % 10 == 0 ? 0 : 1 + (int) (rng() % 512); };
    const auto input = makeNoise (2, 3 * 48000, 0.25f, 3);
    expectPureDelay (input, processInBlocks (*plugin, input, randomSize), expectedLatency (48000.0), "defaults", log);

    engageEveryStage (*plugin);
    OutputScan scan;
    // Full-scale noise through every stage changes the signal, so only non-finite and subnormal
    // samples are checked.
    scan.add (processInBlocks (*plugin, makeNoise (2, 3 * 48000, 1.0f, 4), randomSize));
    log.expect (scan.clean(), "every stage engaged: " + scan.describe());
}

void checkOversizedBlock (const Target& target, CheckLog& log)
{
    auto prepared = loadInstance (target, log);
    // Two instances of the same bundle, so the only difference between their runs is how the
    // blocks are cut.
    auto oversized = loadInstance (target, log);
    if (prepared == nullptr || oversized == nullptr)
        return;

    // Twice the maximum, and sizes that are no multiple of it, up to sixteen times it.
    const int oversizedBlocks[] = { 512, 700, 4096, 257, 512, 1000 };
    const auto input = makeNoise (2, 44100, 1.0f, 5);
    juce::AudioBuffer<float> outputs[2];
    int index = 0;
    // Index into oversizedBlocks, shared by the lambda across calls.
    size_t next = 0;
    for (auto* plugin : { prepared.get(), oversized.get() })
    {
        engageEveryStage (*plugin);
        // Both instances get the same parameters and are prepared for 256 after those parameters
        // are set.
        plugin->prepareToPlay (44100.0, 256);
        // The first instance gets steady blocks of 256. The second cycles through 512, 700, 4096,
        // 257, 512 and 1000, then starts over.
        outputs[index++] = plugin == prepared.get()
                               ? processInBlocks (*plugin, input, [] { return 256; })
                               : processInBlocks (*plugin, input, [&] { return oversizedBlocks[next++ % std::size (oversizedBlocks)]; });
    }

    OutputScan scan;
    scan.add (outputs[1]);
    log.expect (scan.clean(), "blocks of 257-4096 after preparing for 256: " + scan.describe());
    // The outputs must be equal exactly; the check stops at the first differing sample.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            if (outputs[0].getSample (ch, i) != outputs[1].getSample (ch, i))
            {
                log.fail ("blocks of 257-4096 after preparing for 256 differ from blocks of 256 at sample " + juce::String (i)
                          + ", channel " + juce::String (ch));
                return;
            }
}

void checkRandomAutomation (const Target& target, CheckLog& log)
{
    // First with Safety held on (and delta, whose output is a difference, held off): nothing
    // may pass the 0 dBFS ceiling. Then with every parameter random, monitoring ones included.
    for (const bool safety : { true, false })
    {
        // A new instance for each pass, so parameter values from the first pass do not carry over
        // into the second.
        auto plugin = loadInstance (target, log);
        if (plugin == nullptr)
            return;
        plugin->prepareToPlay (48000.0, 512);

        auto* guard = render::findParameter (*plugin, velmor::param::guard.id);
        auto* delta = render::findParameter (*plugin, velmor::param::delta.id);
        if (! log.expect (guard != nullptr && delta != nullptr, "guard or delta parameter not found"))
            return;

        std::mt19937 rng (safety ? 21u : 22u);
        std::uniform_real_distribution<float> normalised (0.0f, 1.0f);
        const auto input = makeNoise (2, 4 * 48000, 1.0f, 6);
        // Before each block of 32 samples, every parameter gets a fresh value: 4 s at 48 kHz makes
        // 6000 blocks.
        const auto output = processInBlocks (*plugin, input, [] { return 32; }, [&] (int)
        {
            for (auto* p : plugin->getParameters())
                p->setValue (normalised (rng));
            if (safety)
            {
                // These two are set after the loop because the loop randomises them too.
                guard->setValue (1.0f);
                delta->setValue (0.0f);
            }
        });

        OutputScan scan;
        scan.add (output);
        const juce::String context = safety ? "Safety on" : "all random";
        log.expect (scan.clean(), context + ": " + scan.describe());
        // Peak is measured only over finite samples; 1.0 is 0 dBFS.
        if (safety)
            log.expect (scan.peak <= 1.0f, context + ": output peak " + juce::String (scan.peak, 7) + " above the 0 dBFS ceiling");
        log.note (context + ": " + scan.describe());
    }
}

} // namespace velmor::validate
