/*
 * Writes rendered audio to its target without ever leaving a half-written file under the real
 * name. SafeWriter::open checks the target and creates a hidden temporary file beside it. It then
 * picks either JUCE's WAV writer, for a WAV with no metadata, or libsndfile through
 * SoundFileOutput for every other case, and notes which metadata the format cannot carry. Each
 * write() quantises the block in place with a Quantiser and hands the samples to whichever writer
 * is open. commit() finishes the file and calls moveIntoPlace; without a successful commit, the
 * destructor deletes the temporary file.
 */
#include "SafeWriting.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

namespace velmor::render
{

// Dither is forced off at 32 bits, where isFloat() turns apply() into a no-op.
Quantiser::Quantiser (int bitsToUse, bool useDither, juce::int64 seed)
    : bits (bitsToUse), dither (useDither && bitsToUse < 32), random (seed)
{
}

void Quantiser::apply (juce::AudioBuffer<float>& block, int start, int numSamples, std::vector<int>& ints)
{
    if (isFloat())
        return;

    // At 16 bits steps is 32768 and shift is 16: a sample of 0.5 gives x = 16384, q = 16384, and
    // the integer 16384 · 65536 = 1073741824. At 24 bits steps is 8388608 and shift is 8.
    const double steps = std::ldexp (1.0, bits - 1);  // integer steps per unit of full scale
    const int shift = 32 - bits;
    const int channels = block.getNumChannels();
    ints.resize ((size_t) (numSamples * channels));
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* samples = block.getWritePointer (ch, start);
        for (int i = 0; i < numSamples; ++i)
        {
            double x = (double) samples[i] * steps;
            // nextFloat() is uniform in [0, 1), so the difference of two is triangular noise
            // between -1 and +1 step.
            if (dither)
                x += (double) random.nextFloat() - (double) random.nextFloat();
            // To the nearest step, ties to even: no bias where a 24-bit or float input lies
            // exactly between two 16-bit steps.
            const double q = juce::jlimit (-steps, steps - 1.0, std::nearbyint (x));
            // The clamp to [-steps, steps - 1] keeps full scale in range: at 16 bits a sample of
            // +1.0 is written as 32767, and the block gets that value back.
            samples[i] = (float) (q / steps);
            ints[(size_t) (i * channels + ch)] = (int) q * (1 << shift);
        }
    }
}

SafeWriter::SafeWriter (const OutputSpec& s, bool o) : spec (s), overwrite (o) {}

// Both writers are closed first, so no writer is still open on the temporary file when it is
// deleted. A committed file has already been moved and is left alone.
SafeWriter::~SafeWriter()
{
    plainWav.reset();
    writer.reset();
    if (! committed && temporary != juce::File())
        temporary.deleteFile();
}

std::unique_ptr<SafeWriter> SafeWriter::open (const OutputSpec& spec, double sampleRate, int numChannels,
                                              bool overwrite, juce::String& error, const std::vector<Chunk>& metadata)
{
    const auto& target = spec.target;
    // Checked before anything is created, so a refusal leaves nothing behind.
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

    // From here on, every early return destroys w, whose destructor removes the temporary file if
    // it was created.
    std::unique_ptr<SafeWriter> w (new SafeWriter (spec, overwrite));
    // A generator of this call's own: the shared system one is not safe across parallel jobs.
    juce::Random random;
    // A dot-prefixed sibling with a random hex suffix: render.wav becomes ".render.wav.partial-"
    // followed by up to eight hex digits. Two jobs aiming at one target therefore do not share a
    // temporary file.
    w->temporary = target.getSiblingFile ("." + target.getFileName() + ".partial-" + juce::String::toHexString (random.nextInt()));
    w->numChannels = numChannels;
    // Only a WAV without metadata takes this path. A WAV with chunks goes through libsndfile,
    // which can write them.
    if (spec.format == FileFormat::wav && metadata.empty())
    {
        // A plain WAV as JUCE's writer has always made it: the same bytes as before (libsndfile
        // would write WAVE_FORMAT_EXTENSIBLE headers, which some older readers refuse), and RF64
        // past 4 GB all the same.
        std::unique_ptr<juce::OutputStream> stream (w->temporary.createOutputStream());
        if (stream == nullptr)
        {
            error = "cannot write in " + target.getParentDirectory().getFullPathName();
            return nullptr;
        }
        // The writer takes ownership of the stream only when it is created. On failure the
        // unique_ptr still owns the stream and closes it.
        w->plainWav.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                                   spec.bits, {}, 0));
        if (w->plainWav == nullptr)
        {
            error = "cannot write " + w->description() + " at " + juce::String (sampleRate) + " Hz";
            return nullptr;
        }
        stream.release();  // the writer owns it now
    }
    else
    {
        std::string why;
        w->writer = SoundFileOutput::create (w->temporary.getFullPathName().toStdString(), spec.format, sampleRate,
                                             numChannels, spec.bits, spec.quality, metadata, why);
        if (w->writer == nullptr)
        {
            // libsndfile's reason is used only when the temporary file got created; otherwise the
            // folder is reported as not writable.
            error = w->temporary.existsAsFile() ? juce::String::fromUTF8 (why.c_str())
                                                : "cannot write in " + target.getParentDirectory().getFullPathName();
            return nullptr;
        }
    }

    // The output still opens: metadata that cannot be kept becomes a message for the caller, not
    // an error.
    if (! traitsOf (spec.format).carriesWavChunks && ! metadata.empty())
    {
        juce::StringArray names;
        for (const auto& chunk : metadata)
        {
            // Ids are trimmed, so "cue " is listed as "cue". A bext chunk shows its time
            // reference, and repeated names appear once.
            auto name = juce::String (chunk.id).trim();
            if (const auto reference = timeReferenceOf (chunk))
                name << " (time reference " << juce::String ((juce::int64) *reference) << ")";
            names.addIfNotAlreadyThere (name == "LIST" ? juce::String ("marker labels") : name);
        }
        w->lost = names.joinIntoString (", ") + " not carried into " + traitsOf (spec.format).label;
    }

    // The same seed for every file: a render is repeatable.
    w->quantiser = std::make_unique<Quantiser> (spec.bits, spec.dither, 0x5eed);
    return w;
}

bool SafeWriter::write (juce::AudioBuffer<float>& block, int start, int numSamples)
{
    if (plainWav != nullptr)
        return writePlainWav (block, start, numSamples);
    // Float through libsndfile: the block's channels are interleaved frame by frame, at i *
    // numChannels + ch, without quantising.
    if (quantiser->isFloat())
    {
        floats.resize ((size_t) (numSamples * numChannels));
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* from = block.getReadPointer (ch, start);
            for (int i = 0; i < numSamples; ++i)
                floats[(size_t) (i * numChannels + ch)] = from[i];
        }
        return writer->writeFloat (floats.data(), numSamples);
    }
    // apply() rounds the block in place and fills ints, interleaved, which is the layout writeInt
    // takes.
    quantiser->apply (block, start, numSamples, ints);
    return writer->writeInt (ints.data(), numSamples);
}

bool SafeWriter::writePlainWav (juce::AudioBuffer<float>& block, int start, int numSamples)
{
    if (quantiser->isFloat())
    {
        std::vector<const float*> from;
        for (int ch = 0; ch < numChannels; ++ch)
            from.push_back (block.getReadPointer (ch, start));
        // Float goes into JUCE's writer straight from the block's channel pointers.
        return plainWav->writeFromFloatArrays (from.data(), numChannels, numSamples);
    }
    quantiser->apply (block, start, numSamples, ints);
    // JUCE's writer takes one array per channel, so the interleaved ints are split back out.
    // planar keeps its buffers between calls.
    planar.resize ((size_t) numChannels);
    std::vector<const int*> channels;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& samples = planar[(size_t) ch];
        samples.resize ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            samples[(size_t) i] = ints[(size_t) (i * numChannels + ch)];
        channels.push_back (samples.data());
    }
    // JUCE's write() takes a null-terminated list of channel pointers.
    channels.push_back (nullptr);
    return plainWav->write (channels.data(), numSamples);
}

bool SafeWriter::commit (juce::String& error)
{
    std::string why;
    // Resetting the JUCE writer finishes the WAV and gives no failure to report, so that path
    // counts as finished; libsndfile's close() reports its own failures.
    const bool finished = plainWav != nullptr ? (plainWav.reset(), true) : writer->close (why);
    writer.reset();
    if (! finished)
    {
        error = juce::String::fromUTF8 (why.c_str()) + " (" + spec.target.getFullPathName() + ")";
        return false;
    }
    // If the move fails, committed stays false and the destructor removes the temporary file.
    if (! moveIntoPlace (temporary, spec.target, overwrite, error))
        return false;
    committed = true;
    return true;
}

juce::String SafeWriter::description() const
{
    const auto& traits = traitsOf (spec.format);
    // Lossy formats name a quality instead of bits, as in "Ogg Vorbis, quality 5". Lossless ones
    // read like "16-bit WAV, not dithered" or "32-bit float FLAC".
    if (traits.lossy)
        return juce::String (traits.label) + ", quality " + juce::String (spec.quality);
    return (spec.bits == 32 ? juce::String ("32-bit float") : juce::String (spec.bits) + "-bit") + " " + traits.label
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
    // On Windows the target is checked for before the move.
    if (! overwrite && to.exists())
        return refuse();
    if (from.moveFileTo (to))
        return true;
   #else
    if (overwrite)
    {
        // rename replaces an existing target in a single step.
        if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
            return true;
    }
    else
    {
        // A hard link fails when the name is taken, so a file that appeared meanwhile is kept.
        if (::link (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
        {
            // After the link the data has two names, and removing the temporary one leaves only
            // the target.
            from.deleteFile();
            return true;
        }
        if (errno == EEXIST)
            return refuse();
        // Any other failure of the link falls back to rename, and only while the target is still
        // absent.
        if (! to.exists() && std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
            return true;
    }
   #endif
    error = "cannot move the finished file to " + to.getFullPathName();
    return false;
}

} // namespace velmor::render
