#pragma once

#include "CommandLine.h"
#include "SoundFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmor::render
{

// Rounds float audio to the output's integer steps, with TPDF dither (two uniform random values
// of one step each, summed) when asked. Float output passes unchanged.
class Quantiser
{
public:
    Quantiser (int bits, bool dither, juce::int64 seed);

    // Quantises in place (the block then holds exactly what is written) and fills ints with the
    // same values as left-aligned 32-bit integers, interleaved, as the file writer takes them.
    void apply (juce::AudioBuffer<float>& block, int start, int numSamples, std::vector<int>& ints);

    bool isFloat() const { return bits == 32; }

private:
    int bits;
    bool dither;
    juce::Random random;
};

// Writes an output file under a hidden temporary name beside the target and renames it into place
// only when complete, so an interrupted run never leaves a partial file under the real name. The
// temporary file is removed when the writer is destroyed without commit().
class SafeWriter
{
public:
    ~SafeWriter();

    // metadata goes in where the format carries it; what cannot is named by lostMetadata().
    static std::unique_ptr<SafeWriter> open (const OutputSpec& spec, double sampleRate, int numChannels,
                                             bool overwrite, juce::String& error,
                                             const std::vector<Chunk>& metadata = {});

    // Quantises the block in place and appends it.
    bool write (juce::AudioBuffer<float>& block, int start, int numSamples);

    // Finishes the file and moves it to the target; without overwrite an existing target is kept
    // and the commit fails.
    bool commit (juce::String& error);

    juce::String description() const;  // e.g. "24-bit FLAC, dithered"

    // Nothing, or e.g. "bext (time reference 158760000), iXML not carried into FLAC".
    juce::String lostMetadata() const { return lost; }

private:
    SafeWriter (const OutputSpec&, bool overwrite);

    OutputSpec spec;
    bool overwrite;
    juce::File temporary;
    bool writePlainWav (juce::AudioBuffer<float>& block, int start, int numSamples);

    std::unique_ptr<juce::AudioFormatWriter> plainWav;  // a WAV without metadata to carry
    std::unique_ptr<SoundFileOutput> writer;             // every other file
    std::vector<std::vector<int>> planar;
    std::unique_ptr<Quantiser> quantiser;
    std::vector<int> ints;
    std::vector<float> floats;
    int numChannels = 0;
    juce::String lost;
    bool committed = false;
};

// Moves a finished file into place: replacing the target only with overwrite; without it, a
// target that exists (even one that appeared meanwhile) is never replaced.
bool moveIntoPlace (const juce::File& from, const juce::File& to, bool overwrite, juce::String& error);

} // namespace velmor::render
