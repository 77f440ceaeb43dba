#pragma once

#include "CommandLine.h"
#include "SoundFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmor::render
{

// An input opened for reading block by block: a file libsndfile reads, or the built-in demo.
struct InputAudio
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    InputFormat format;
    juce::String name;  // the file's full path, or "built-in demo (drums and bass)"
    juce::StringArray warnings;  // e.g. a header repaired
    std::vector<Chunk> metadata;  // bext, iXML, cue and marker labels, to carry into the output
};

// Opens a file and checks it: readable, with audio frames, mono or stereo. Only the header is
// read here. Returns nothing with a one-line error otherwise, in which role names the file
// ("input", "key").
std::optional<InputAudio> openInput (const juce::File& file, juce::String& error, const juce::String& role = "input");

// A few bars of synthesised drums and bass at 48 kHz, as an input.
InputAudio demoInput();

} // namespace velmor::render
