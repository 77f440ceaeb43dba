#pragma once

#include "CommandLine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmor::render
{

// An input opened for reading block by block: a WAV, AIFF or FLAC file, or the built-in demo.
struct InputAudio
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    InputFormat format;
    juce::String name;  // the file's full path, or "built-in demo (drums and bass)"
};

// Opens a file and checks it: readable, mono or stereo, not empty of channels. Only the header is
// read here. Returns nothing with a one-line error otherwise.
std::optional<InputAudio> openInput (const juce::File& file, juce::String& error);

// A few bars of synthesised drums and bass at 48 kHz, as an input.
InputAudio demoInput();

} // namespace velmor::render
