#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace velmor::render
{

// Audio held in memory, read like a float file (the built-in demo, a bench's signals).
class BufferReader final : public juce::AudioFormatReader
{
public:
    BufferReader (juce::AudioBuffer<float> audio, double rate);

    bool readSamples (int* const* dest, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    juce::AudioBuffer<float> buffer;
};

} // namespace velmor::render
