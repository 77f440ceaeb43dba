#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

#include <functional>
#include <memory>

namespace velmor::validate
{

// What one check found. A check fails as soon as it has logged one failure.
class CheckLog
{
public:
    void fail (const juce::String& message);
    bool expect (bool condition, const juce::String& message);
    void note (const juce::String& message);

    bool passed() const noexcept { return failures.isEmpty(); }
    const juce::StringArray& getFailures() const noexcept { return failures; }
    const juce::StringArray& getNotes() const noexcept { return notes; }

private:
    juce::StringArray failures, notes;
};

struct Target
{
    juce::File bundle;
    bool isVst3() const { return bundle.hasFileExtension ("vst3"); }
};

// A fresh instance, stereo, not yet prepared; logs a failure when the bundle will not load.
std::unique_ptr<juce::AudioPluginInstance> loadInstance (const Target& target, CheckLog& log);

juce::AudioBuffer<float> makeNoise (int channels, int samples, float amplitude, unsigned seed);

// Non-finite and subnormal output samples and the largest magnitude, over everything added.
struct OutputScan
{
    long nonFinite = 0, subnormal = 0, samples = 0;
    float peak = 0.0f;

    void add (const juce::AudioBuffer<float>& block);
    bool clean() const noexcept { return nonFinite == 0 && subnormal == 0; }
    juce::String describe() const;
};

// An audio thread, as a host runs one: looped noise through a prepared plug-in, block after block,
// from construction until stop(), each output block scanned.
class BackgroundAudio
{
public:
    BackgroundAudio (juce::AudioPluginInstance& plugin, int blockSize, float amplitude, unsigned seed);
    ~BackgroundAudio() { stop(); }

    void stop();
    long blocks() const noexcept { return processed.load(); }
    const OutputScan& scan() const noexcept { return outputScan; }  // once stopped

private:
    std::atomic<bool> stopping { false };
    std::atomic<long> processed { 0 };
    OutputScan outputScan;
    std::thread thread;
};

// How many channels a block handed to the plug-in needs: at least the given number, and every
// channel of every enabled bus (an LV2's key ports are always there, and the framework's LV2
// client reads each of them).
int blockChannels (const juce::AudioPluginInstance& plugin, int atLeast);

// The latency the plug-in must report at a sample rate.
int expectedLatency (double sampleRate);

// Processes input[start, start + n) into output at the same place, as one host block; channels
// of enabled buses the input lacks are silent.
void processRange (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                   juce::AudioBuffer<float>& output, int start, int n);

// Processes a whole buffer in consecutive host blocks whose sizes come from nextSize; the
// callback runs before each block with the block's start.
juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                          const std::function<int()>& nextSize,
                                          const std::function<void (int)>& beforeBlock = {});

// At the defaults the strip is a pure delay: the output is the input, bit for bit, exactly
// the reported latency later, as long as the input stays below 0 dBFS true peak.
void expectPureDelay (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency,
                      const juce::String& context, CheckLog& log);

juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin);

// Runs message-thread work until done() holds (checked every few milliseconds) or the time
// runs out; false on time-out.
bool pumpUntil (const std::function<bool()>& done, int timeoutMs);

} // namespace velmor::validate
