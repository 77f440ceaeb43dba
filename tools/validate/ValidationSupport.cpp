/*
 * Provides the helpers shared by the validation checks: a log of failures and notes, instance
 * loading, seeded noise, an output scanner, a host-style audio thread, block-wise processing, the
 * expected latency, the bit-exact delay test, state saving and a wait on the message loop. Audio
 * flows from makeNoise into processInBlocks, which cuts it into host blocks for processRange; the
 * result goes to an OutputScan or to expectPureDelay. BackgroundAudio processes on a thread of its
 * own and fills its own OutputScan until stop() joins that thread.
 */
#include "ValidationSupport.h"

#include "host/PluginHost.h"

#include <cmath>
#include <random>

namespace velmor::validate
{

void CheckLog::fail (const juce::String& message)
{
    // Keep the log readable when one fault repeats over a whole sweep.
    if (failures.size() < 20)
        failures.add (message);
    else if (failures.size() == 20)
        failures.add ("(further failures not listed)");
}

bool CheckLog::expect (bool condition, const juce::String& message)
{
    if (! condition)
        fail (message);
    // Returns the condition, so a caller can stop as soon as it is false.
    return condition;
}

void CheckLog::note (const juce::String& message)
{
    notes.add (message);
}

std::unique_ptr<juce::AudioPluginInstance> loadInstance (const Target& target, CheckLog& log)
{
    juce::String error;
    // Every instance is loaded for 48 kHz and 512 samples; the loader's error text becomes the
    // failure message.
    auto instance = render::loadPlugin (target.bundle, 48000.0, 512, error);
    if (instance == nullptr)
        log.fail (error);
    return instance;
}

juce::AudioBuffer<float> makeNoise (int channels, int samples, float amplitude, unsigned seed)
{
    // Channels are filled one after another from one generator, so each channel holds different
    // noise, and the same seed always gives the same buffer.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, dist (rng));
    return buffer;
}

void OutputScan::add (const juce::AudioBuffer<float>& block)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const float* x = block.getReadPointer (ch);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // Zeros are neither non-finite nor subnormal, so they go to the peak branch; the peak
            // comes only from finite, non-subnormal samples.
            const int kind = std::fpclassify (x[i]);
            if (kind == FP_NAN || kind == FP_INFINITE)
                ++nonFinite;
            else if (kind == FP_SUBNORMAL)
                ++subnormal;
            else
                peak = std::max (peak, std::abs (x[i]));
        }
        // Counted per channel: a stereo block of 64 samples adds 128.
        samples += block.getNumSamples();
    }
}

BackgroundAudio::BackgroundAudio (juce::AudioPluginInstance& plugin, int blockSize, float amplitude, unsigned seed)
{
    // The thread starts in the constructor and holds plugin by reference, so the instance must
    // outlive this object.
    thread = std::thread ([this, &plugin, blockSize, amplitude, seed]
    {
        // The noise is 64 blocks long, so start always lands on a block boundary and the copy
        // never runs past the end.
        const auto noise = makeNoise (2, blockSize * 64, amplitude, seed);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> block (blockChannels (plugin, 2), blockSize);
        for (int start = 0; ! stopping; start = (start + blockSize) % noise.getNumSamples())
        {
            // Clearing keeps channels beyond the first two silent and drops the previous block's
            // output.
            block.clear();
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, noise, ch, start, blockSize);
            plugin.processBlock (block, midi);
            // The scan is written only on this thread and is read only after stop().
            outputScan.add (block);
            // Counted after the scan, so blocks() counts only finished blocks.
            ++processed;
        }
    });
}

void BackgroundAudio::stop()
{
    stopping = true;
    // The joinable check makes a second stop, as when the destructor follows an explicit stop, do
    // nothing.
    if (thread.joinable())
        thread.join();
}

juce::String OutputScan::describe() const
{
    return juce::String (nonFinite) + " non-finite, " + juce::String (subnormal) + " subnormal of "
           + juce::String (samples) + " samples, peak " + juce::String (peak, 6);
}

int blockChannels (const juce::AudioPluginInstance& plugin, int atLeast)
{
    return std::max ({ atLeast, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels() });
}

int expectedLatency (double sampleRate)
{
    // At 48 kHz the look-ahead is 36, giving 35 + 72 = 107; at 192 kHz it is 144, giving 7 + 288 =
    // 295. The floor of 4 applies only below about 4.7 kHz.
    const int lookAhead = std::max ((int) std::lround (0.00075 * sampleRate), 4);
    return (sampleRate <= 100000.0 ? 35 : 7) + 2 * lookAhead;
}

void processRange (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                   juce::AudioBuffer<float>& output, int start, int n)
{
    // A block of its own, sized exactly n, as a host hands it over.
    juce::AudioBuffer<float> block (blockChannels (plugin, input.getNumChannels()), n);
    // Cleared so that channels the input lacks reach the plug-in as silence.
    block.clear();
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        block.copyFrom (ch, 0, input, ch, start, n);
    juce::MidiBuffer midi;
    plugin.processBlock (block, midi);
    // Only the output's channels are copied back; any extra bus channels are discarded.
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        output.copyFrom (ch, start, block, ch, 0, n);
}

juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                          const std::function<int()>& nextSize,
                                          const std::function<void (int)>& beforeBlock)
{
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    output.clear();
    for (int start = 0; start < input.getNumSamples();)
    {
        // Clamped to what remains: 1000 samples in blocks of 512 give 512, then 488. A size of
        // zero processes an empty block and leaves start where it was.
        const int n = std::min (nextSize(), input.getNumSamples() - start);
        // Runs before processing, so parameter changes it makes apply to this block.
        if (beforeBlock)
            beforeBlock (start);
        processRange (plugin, input, output, start, n);
        start += n;
    }
    return output;
}

// At the defaults the strip is a pure delay: the input, bit for bit, exactly the reported
// latency later (the noise stays well below 0 dBFS true peak).
void expectPureDelay (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency,
                      const juce::String& context, CheckLog& log)
{
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // The first latency samples must be exactly zero.
            const float expected = i >= latency ? input.getSample (ch, i - latency) : 0.0f;
            if (output.getSample (ch, i) != expected)
            {
                log.fail (context + ": at the defaults the output is not the input delayed by " + juce::String (latency)
                          + " samples (first difference at sample " + juce::String (i) + ", channel " + juce::String (ch)
                          + ": " + juce::String (output.getSample (ch, i)) + " instead of " + juce::String (expected) + ")");
                // Stops at the first mismatch, so each call logs at most one failure.
                return;
            }
        }
}

juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // done is checked first, so a condition that already holds returns true without pumping.
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // Each pass dispatches messages for up to 5 ms before done is checked again.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

} // namespace velmor::validate
