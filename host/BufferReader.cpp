/*
 * Presents an in-memory float buffer as an audio format reader without an input stream, reporting
 * its rate, length and channel count as 32-bit float data.
 */
#include "BufferReader.h"

namespace velmor::render
{

BufferReader::BufferReader (juce::AudioBuffer<float> audio, double rate)
    : juce::AudioFormatReader (nullptr, "memory"), buffer (std::move (audio))
{
    sampleRate = rate;
    bitsPerSample = 32;
    usesFloatingPointData = true;
    lengthInSamples = buffer.getNumSamples();
    numChannels = (unsigned int) buffer.getNumChannels();
}

bool BufferReader::readSamples (int* const* dest, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    for (int ch = 0; ch < numDestChannels; ++ch)
    {
        if (dest[ch] == nullptr)
            continue;
        // The destination is treated as float because usesFloatingPointData is set.
        auto* out = reinterpret_cast<float*> (dest[ch]) + startOffsetInDestBuffer;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto pos = startSampleInFile + i;
            // Positions before 0 or past the end, and channels the buffer lacks, read as 0.
            out[i] = ch < buffer.getNumChannels() && pos >= 0 && pos < lengthInSamples
                         ? buffer.getSample (ch, (int) pos) : 0.0f;
        }
    }
    return true;
}

} // namespace velmor::render
