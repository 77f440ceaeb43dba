#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace velmor::render
{

struct RenderSettings
{
    int blockSize = 512;
    bool keepLatency = false;
    juce::int64 tailSamples = 0;  // silence appended to the input
};

// Called with each block: the input as read (inputs), or the output as it leaves the plug-in,
// already cut by the latency unless it is kept. An output callback returning false stops the render.
struct RenderTaps
{
    std::function<void (const juce::AudioBuffer<float>&, int start, int numSamples)> input;
    std::function<bool (juce::AudioBuffer<float>&, int start, int numSamples)> output;
    std::function<void (double fraction)> progress;
    const std::atomic<bool>* cancelled = nullptr;
};

struct RenderResult
{
    bool completed = false;  // false: stopped by the output or by cancellation
    int latency = 0;
    juce::int64 outputSamples = 0;
    juce::int64 keyPaddedSamples = 0;  // silence fed after a shorter key ended, up to the input's end
    juce::int64 keyCutSamples = 0;     // what a longer key held past the input's end
};

// Streams the reader's audio through a prepared plug-in, block by block as a host does, followed
// by the tail and, fed with silence, the plug-in's latency. The output has the input's length plus
// the tail, aligned with the input: its first latency samples are cut off. Kept, they make the
// output that much longer, and late by them. The plug-in's latency is read after half a second
// of silence (an LV2 plug-in reports it only once it has run); latencyBefore is what it reported
// when prepared.
// A key, when given, goes to the plug-in's second input bus (setChannelLayout enabled it), sample
// for sample beside the input and as long as it: a shorter key is padded with silence, a longer
// one cut; the tail and the latency see silence on both. Input buses enabled but not fed (an
// LV2's key without one) get silence. The taps see the input's channels only.
RenderResult renderStream (juce::AudioPluginInstance& plugin, juce::AudioFormatReader& reader, int latencyBefore,
                           const RenderSettings& settings, const RenderTaps& taps,
                           juce::AudioFormatReader* key = nullptr);

} // namespace velmor::render
