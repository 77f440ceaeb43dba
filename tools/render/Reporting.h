#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <optional>

namespace velmor::render
{

// Levels of a whole file: sample peak, true peak (16x, TruePeakMeter.h) and integrated loudness
// (libebur128: BS.1770-4, gated). Silence has no loudness and a peak of -inf.
struct Levels
{
    double samplePeakDb = -HUGE_VAL;
    std::optional<double> truePeakDb;
    std::optional<double> loudnessLufs;
};

// Measures audio fed to it block by block.
class LevelMeter
{
public:
    LevelMeter (int numChannels, double sampleRate);
    ~LevelMeter();

    void add (const juce::AudioBuffer<float>& block, int start, int numSamples);
    Levels result() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

// The key a file was rendered with, and how it was fitted to the input's length.
struct KeyReport
{
    juce::String path;
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 frames = 0, paddedFrames = 0, cutFrames = 0;
};

// One file's outcome: what was read and written, and how it measured before and after.
struct FileReport
{
    juce::String input, output;
    bool ok = false;
    juce::String error;
    double sampleRate = 0.0;
    int numChannels = 0;
    double inputSeconds = 0.0, outputSeconds = 0.0;
    int latency = 0;
    bool latencyTrimmed = false;
    juce::String outputFormat;  // e.g. "24-bit FLAC, dithered"
    juce::StringArray warnings;  // a repaired header, metadata the output cannot carry
    Levels before, after;
    double runSeconds = 0.0;
    std::optional<KeyReport> key;
    bool keyUnheard = false;  // a key with both Gate Key and Comp Key on Internal
};

// The warning for a key no stage listens to: printed once per run, and in each file's JSON.
juce::String keyUnheardWarning();

// One line per file, for a batch.
juce::String summaryLine (const FileReport& report);

// The fuller report of a single render.
juce::String detailedReport (const FileReport& report, const juce::String& pluginLine, int blockSize);

// One JSON object on one line, for scripts.
juce::String jsonLine (const FileReport& report);

} // namespace velmor::render
