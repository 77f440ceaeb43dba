#include "SafeWriting.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

namespace velmor::render
{

Quantiser::Quantiser (int bitsToUse, bool useDither, juce::int64 seed)
    : bits (bitsToUse), dither (useDither && bitsToUse < 32), random (seed)
{
}

void Quantiser::apply (juce::AudioBuffer<float>& block, int start, int numSamples, std::vector<std::vector<int>>& ints)
{
    if (isFloat())
        return;

    const double steps = std::ldexp (1.0, bits - 1);  // integer steps per unit of full scale
    const int shift = 32 - bits;
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getWritePointer (ch, start);
        auto& out = ints[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
        {
            double x = (double) samples[i] * steps;
            if (dither)
                x += (double) random.nextFloat() - (double) random.nextFloat();
            // To the nearest step, ties to even: no bias where a 24-bit or float input lies
            // exactly between two 16-bit steps.
            const double q = juce::jlimit (-steps, steps - 1.0, std::nearbyint (x));
            samples[i] = (float) (q / steps);
            out[(size_t) i] = (int) q * (1 << shift);
        }
    }
}

SafeWriter::SafeWriter (const OutputSpec& s, bool o) : spec (s), overwrite (o) {}

SafeWriter::~SafeWriter()
{
    writer.reset();
    if (! committed && temporary != juce::File())
        temporary.deleteFile();
}

std::unique_ptr<SafeWriter> SafeWriter::open (const OutputSpec& spec, double sampleRate, int numChannels,
                                              bool overwrite, juce::String& error)
{
    const auto& target = spec.target;
    if (target.exists() && ! overwrite)
    {
        error = target.getFullPathName() + " exists (--overwrite replaces it)";
        return nullptr;
    }
    if (target.isDirectory())
    {
        error = target.getFullPathName() + " is a folder";
        return nullptr;
    }
    // Parallel jobs may create the same folder at once: it only has to exist afterwards.
    if (! target.getParentDirectory().createDirectory() && ! target.getParentDirectory().isDirectory())
    {
        error = "cannot create the folder " + target.getParentDirectory().getFullPathName();
        return nullptr;
    }

    std::unique_ptr<SafeWriter> w (new SafeWriter (spec, overwrite));
    // A generator of this call's own: the shared system one is not safe across parallel jobs.
    juce::Random random;
    w->temporary = target.getSiblingFile ("." + target.getFileName() + ".partial-" + juce::String::toHexString (random.nextInt()));
    std::unique_ptr<juce::OutputStream> stream (w->temporary.createOutputStream());
    if (stream == nullptr)
    {
        error = "cannot write in " + target.getParentDirectory().getFullPathName();
        return nullptr;
    }

    std::unique_ptr<juce::AudioFormat> format;
    if (spec.format == FileFormat::wav)
        format = std::make_unique<juce::WavAudioFormat>();
   #if JUCE_USE_FLAC
    else
        format = std::make_unique<juce::FlacAudioFormat>();
   #endif
    if (format == nullptr)
    {
        error = "this build cannot write FLAC";
        return nullptr;
    }

    w->writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, spec.bits, {}, 0));
    if (w->writer == nullptr)
    {
        error = "cannot write " + w->description() + " at " + juce::String (sampleRate) + " Hz";
        return nullptr;
    }
    stream.release();  // the writer owns it now

    // The same seed for every file: a render is repeatable.
    w->quantiser = std::make_unique<Quantiser> (spec.bits, spec.dither, 0x5eed);
    w->ints.resize ((size_t) numChannels);
    return w;
}

bool SafeWriter::write (juce::AudioBuffer<float>& block, int start, int numSamples)
{
    if (quantiser->isFloat())
    {
        const auto* const* channels = block.getArrayOfReadPointers();
        std::vector<const float*> from;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            from.push_back (channels[ch] + start);
        return writer->writeFromFloatArrays (from.data(), (int) from.size(), numSamples);
    }

    intPointers.clear();
    for (auto& channel : ints)
    {
        if ((int) channel.size() < numSamples)
            channel.resize ((size_t) numSamples);
        intPointers.push_back (channel.data());
    }
    intPointers.push_back (nullptr);
    quantiser->apply (block, start, numSamples, ints);
    return writer->write (intPointers.data(), numSamples);
}

bool SafeWriter::commit (juce::String& error)
{
    writer.reset();  // writes the header and closes the file
    if (! moveIntoPlace (temporary, spec.target, overwrite, error))
        return false;
    committed = true;
    return true;
}

juce::String SafeWriter::description() const
{
    return (spec.bits == 32 ? juce::String ("32-bit float") : juce::String (spec.bits) + "-bit")
           + (spec.format == FileFormat::flac ? " FLAC" : " WAV")
           + (spec.bits < 32 ? (spec.dither ? ", dithered" : ", not dithered") : "");
}

bool moveIntoPlace (const juce::File& from, const juce::File& to, bool overwrite, juce::String& error)
{
    const auto refuse = [&]
    {
        error = to.getFullPathName() + " exists (--overwrite replaces it)";
        return false;
    };

   #if JUCE_WINDOWS
    if (! overwrite && to.exists())
        return refuse();
    if (from.moveFileTo (to))
        return true;
   #else
    if (overwrite)
    {
        if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
            return true;
    }
    else
    {
        // A hard link fails when the name is taken, so a file that appeared meanwhile is kept.
        if (::link (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
        {
            from.deleteFile();
            return true;
        }
        if (errno == EEXIST)
            return refuse();
        if (! to.exists() && std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
            return true;
    }
   #endif
    error = "cannot move the finished file to " + to.getFullPathName();
    return false;
}

} // namespace velmor::render
