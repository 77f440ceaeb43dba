#pragma once

#include "SoundFile.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace velmor::render
{

// What a rendered file is written as, and where.
struct OutputSpec
{
    juce::File target;
    FileFormat format = FileFormat::wav;
    int bits = 32;        // 16, 24, or 32 (float); 32 for the lossy formats, which take float
    bool dither = true;   // TPDF dither when reducing to 16 or 24 bits
    int quality = 6;      // 0 to 10, for the lossy formats
};

// What an input file holds, as far as choosing its output goes.
struct InputFormat
{
    juce::String kind;    // as SoundFileInfo names it, or "demo"
    int bits = 32;
    bool isFloat = true;
};

struct Options
{
    juce::File plugin;               // .vst3 or .lv2 bundle
    std::vector<juce::File> inputs;  // empty: the built-in demo signal
    juce::File output;               // the output file, or the output folder
    bool outputIsFolder = false;     // outputs go to output/<name>-velmor.<ext>
    int jobs = 1;                    // files rendered at once
    int blockSize = 512;
    double tailSeconds = 0.0;        // silence appended so release tails are rendered
    std::optional<FileFormat> format;
    int bits = 0;                    // 0: the input's depth
    std::optional<int> quality;      // lossy formats only
    bool dither = true;
    bool overwrite = false;
    bool json = false;
    bool keepLatency = false;        // the raw stream, delayed by the latency and that much longer
    bool listParams = false;
    bool listPresets = false;
    bool quiet = false;
    juce::File stateIn;              // host state block applied before --set
    juce::String preset;             // preset file or name, loaded after --state-in, before --set
    juce::File stateOut;             // host state block written after the settings
    double showEditorSeconds = 0.0;  // show the editor in a window for this long, then exit
    juce::File editorSnapshot;       // PNG of the editor as shown on screen
    juce::String view, tab, language;  // editor view, scope tab and language for the snapshot
    double scale = 0.0;
    juce::String spectrum;           // "off", "post" or "prepost" for the snapshot; empty: as stored
    double demoSeconds = 0.0;        // the snapshot is taken this far into the demo played to the editor
    std::vector<std::pair<juce::String, juce::String>> settings;  // id, value text
    juce::String key;                // the key's full path, {name} standing for each input's name; empty: none

    bool isBatch() const { return outputIsFolder || inputs.size() > 1; }
};

// Parses argv. On error returns nothing and fills error with a one-line message.
std::optional<Options> parseCommandLine (const juce::StringArray& args, juce::String& error);

// Where and how one input is written: the format and depth asked for, else FLAC for FLAC and WAV
// for the rest, at the input's depth where the format holds it (float becomes 24-bit in FLAC).
std::optional<OutputSpec> outputFor (const Options& options, const juce::File& input, const InputFormat& format,
                                     juce::String& error);

// The key for one input: --key with {name} replaced by the input's name without its extension.
// Nothing without --key.
std::optional<juce::File> keyFor (const Options& options, const juce::File& input);

juce::String usage();

} // namespace velmor::render
