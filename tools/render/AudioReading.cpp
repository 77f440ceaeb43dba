/*
 * Opens an input file for rendering and wraps it in a JUCE reader that hands out float samples.
 * openInput opens the file's bytes and lets SoundFileInput parse the header. It then copies the
 * file's kind, depth, warnings and metadata chunks, moves the input into a SoundFileReader, and
 * finally rejects channel counts other than one or two and rates outside 8 kHz to 384 kHz.
 * demoInput instead wraps an eight-second synthesised signal in a BufferReader at 48 kHz.
 */
#include "AudioReading.h"

#include "host/BufferReader.h"
#include "DemoSignal.h"

namespace velmor::render
{

namespace
{
    // A libsndfile input, read as float. The renderer reads it front to back; a jump seeks.
    class SoundFileReader final : public juce::AudioFormatReader
    {
    public:
        explicit SoundFileReader (std::unique_ptr<SoundFileInput> in)
            : juce::AudioFormatReader (nullptr, "libsndfile"), input (std::move (in))
        {
            const auto& info = input->info();
            sampleRate = info.sampleRate;
            // Declaring 32-bit float data makes JUCE treat the int* destinations of readSamples as
            // float buffers, which is why readSamples writes through a reinterpret_cast.
            bitsPerSample = 32;
            usesFloatingPointData = true;
            lengthInSamples = info.frames;
            numChannels = (unsigned int) info.channels;
        }

        bool readSamples (int* const* dest, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            const int channels = (int) numChannels;
            // Holds numSamples interleaved frames, e.g. 512 stereo frames take 1024 floats.
            // Zero-filling it first means a short read leaves silence after the last frame read.
            frames.assign ((size_t) (numSamples * channels), 0.0f);
            // Seeks only when the request does not follow on from the previous read, so reading
            // front to back never seeks.
            if (startSampleInFile != position && ! input->seek (startSampleInFile))
                return false;
            const auto got = input->read (frames.data(), numSamples);
            // A negative count from read advances nothing, so position stays at the start of this
            // request.
            position = startSampleInFile + std::max<juce::int64> (got, 0);
            for (int ch = 0; ch < numDestChannels; ++ch)
            {
                if (dest[ch] == nullptr)
                    continue;
                auto* out = reinterpret_cast<float*> (dest[ch]) + startOffsetInDestBuffer;
                // Destination channels beyond the file's get silence, e.g. a mono file read into
                // two channels leaves channel 1 all zeros.
                for (int i = 0; i < numSamples; ++i)
                    out[i] = ch < channels ? frames[(size_t) (i * channels + ch)] : 0.0f;
            }
            // A short read still fills dest, padding with zeros, but reports failure.
            return got == numSamples;
        }

    private:
        std::unique_ptr<SoundFileInput> input;
        std::vector<float> frames;
        // The frame the next read starts at without a seek.
        juce::int64 position = 0;
    };
} // namespace

std::optional<InputAudio> openInput (const juce::File& file, juce::String& error, const juce::String& role)
{
    if (! file.existsAsFile())
    {
        error = role + " file not found: " + file.getFullPathName();
        return std::nullopt;
    }

    auto bytes = ByteSource::openFile (file.getFullPathName().toStdString());
    if (bytes == nullptr)
    {
        error = "cannot open " + file.getFullPathName();
        return std::nullopt;
    }
    std::string why;
    auto opened = SoundFileInput::open (std::move (bytes), file.getFullPathName().toStdString(), why);
    if (opened == nullptr)
    {
        error = juce::String::fromUTF8 (why.c_str());
        return std::nullopt;
    }

    InputAudio input;
    input.name = file.getFullPathName();
    input.format.kind = opened->info().kind;
    input.format.bits = opened->info().bits;
    input.format.isFloat = opened->info().isFloat;
    for (const auto& warning : opened->warnings())
        input.warnings.add (juce::String::fromUTF8 (warning.c_str()));
    input.metadata = opened->metadata();
    // Kind, depth, warnings and metadata are copied out before this move, because opened is empty
    // once the reader owns it.
    input.reader = std::make_unique<SoundFileReader> (std::move (opened));

    const auto& reader = *input.reader;
    // These checks use the values the reader took from the header.
    if (reader.numChannels < 1 || reader.numChannels > 2)
    {
        error = "unsupported channel count " + juce::String (reader.numChannels) + " in the " + role + " "
                + file.getFullPathName() + " (mono or stereo only)";
        return std::nullopt;
    }
    if (reader.sampleRate < 8000.0 || reader.sampleRate > 384000.0)
    {
        error = "unsupported sample rate " + juce::String (reader.sampleRate) + " Hz in the " + role + " " + file.getFullPathName();
        return std::nullopt;
    }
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
