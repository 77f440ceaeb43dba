/*
 * Shared helpers for processor tests: seeded noise, setting parameters in real units, choosing a
 * bus layout, and running a buffer through in host-sized blocks. runInBlocks processes views into
 * the caller's buffer, so the output replaces the input in place.
 */
#pragma once

#include "plugin/VelmorAudioProcessor.h"

#include <random>

namespace velmor::test
{

inline juce::AudioBuffer<float> noiseBuffer (int channels, int samples, float amplitude, unsigned seed)
{
    // A fixed seed gives the same noise on every run. Samples are uniform within ±amplitude.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, dist (rng));
    return buffer;
}

inline void setReal (VelmorAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.getSession().tree().getParameter (id);
    // The real value is mapped through the parameter's range and then set the way host automation
    // would set it.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

inline bool setLayout (VelmorAudioProcessor& processor, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out,
                       const juce::AudioChannelSet& key = juce::AudioChannelSet::disabled())
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    // The second input bus is the key bus, disabled unless given. The function returns false if
    // the processor rejects the layout.
    layout.inputBuses.add (key);
    layout.outputBuses.add (out);
    return processor.setBusesLayout (layout);
}

// Runs a whole buffer through the processor in host blocks of blockSize.
inline void runInBlocks (VelmorAudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // The last block can be shorter than blockSize: 1000 samples in blocks of 256 run as 256,
        // 256, 256 and 232.
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        processor.processBlock (view, midi);
    }
}

} // namespace velmor::test
