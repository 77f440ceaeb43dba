#include "AudioReading.h"

#include "DemoSignal.h"

namespace velmor::render
{

namespace
{
    // The demo, held in memory, read like a float file.
    class BufferReader final : public juce::AudioFormatReader
    {
    public:
        BufferReader (juce::AudioBuffer<float> audio, double rate)
            : juce::AudioFormatReader (nullptr, "demo"), buffer (std::move (audio))
        {
            sampleRate = rate;
            bitsPerSample = 32;
            usesFloatingPointData = true;
            lengthInSamples = buffer.getNumSamples();
            numChannels = (unsigned int) buffer.getNumChannels();
        }

        bool readSamples (int* const* dest, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            for (int ch = 0; ch < numDestChannels; ++ch)
            {
                if (dest[ch] == nullptr)
                    continue;
                auto* out = reinterpret_cast<float*> (dest[ch]) + startOffsetInDestBuffer;
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto pos = startSampleInFile + i;
                    out[i] = ch < buffer.getNumChannels() && pos >= 0 && pos < lengthInSamples
                                 ? buffer.getSample (ch, (int) pos) : 0.0f;
                }
            }
            return true;
        }

    private:
        juce::AudioBuffer<float> buffer;
    };

    struct KnownFormat
    {
        std::unique_ptr<juce::AudioFormat> format;
        const char* kind;
    };

    std::vector<KnownFormat> readableFormats()
    {
        std::vector<KnownFormat> formats;
        formats.push_back ({ std::make_unique<juce::WavAudioFormat>(), "wav" });
        formats.push_back ({ std::make_unique<juce::AiffAudioFormat>(), "aiff" });
       #if JUCE_USE_FLAC
        formats.push_back ({ std::make_unique<juce::FlacAudioFormat>(), "flac" });
       #endif
        return formats;
    }
} // namespace

std::optional<InputAudio> openInput (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "input file not found: " + file.getFullPathName();
        return std::nullopt;
    }

    InputAudio input;
    input.name = file.getFullPathName();
    // By content, not by name: each format tries the file's header in turn.
    for (auto& known : readableFormats())
    {
        if (auto stream = file.createInputStream())
            input.reader.reset (known.format->createReaderFor (stream.release(), true));
        if (input.reader != nullptr)
        {
            input.format.kind = known.kind;
            break;
        }
    }

    if (input.reader == nullptr)
    {
       #if JUCE_USE_FLAC
        error = "unsupported format: " + file.getFullPathName() + " is not a WAV, AIFF or FLAC file";
       #else
        error = "unsupported format: " + file.getFullPathName() + " is not a WAV or AIFF file (this build has no FLAC)";
       #endif
        return std::nullopt;
    }

    const auto& reader = *input.reader;
    if (reader.numChannels < 1 || reader.numChannels > 2)
    {
        error = "unsupported channel count " + juce::String (reader.numChannels) + " in " + file.getFullPathName()
                + " (mono or stereo only)";
        return std::nullopt;
    }
    if (reader.sampleRate < 8000.0 || reader.sampleRate > 384000.0)
    {
        error = "unsupported sample rate " + juce::String (reader.sampleRate) + " Hz in " + file.getFullPathName();
        return std::nullopt;
    }

    input.format.bits = (int) reader.bitsPerSample;
    input.format.isFloat = reader.usesFloatingPointData;
    return input;
}

InputAudio demoInput()
{
    constexpr double rate = 48000.0;
    InputAudio input;
    input.reader = std::make_unique<BufferReader> (makeDemoSignal (rate, 8.0), rate);
    input.format = { "demo", 32, true };
    input.name = "built-in demo (drums and bass)";
    return input;
}

} // namespace velmor::render
