/*
 * Measures the levels of audio and turns a FileReport into text. LevelMeter keeps its state behind
 * a pointer to a private struct. Each add() folds one block into per-channel sample peaks, a
 * TruePeakMeter and a libebur128 integrated-loudness meter, and result() converts the totals to
 * decibels. The formatting functions read a FileReport and produce a one-line summary, a
 * multi-line detailed report, or one JSON object on one line. Non-finite values print as "-inf" in
 * text and become null in JSON.
 */
#include "Reporting.h"

#include "TruePeakMeter.h"

#include <cmath>

#include <ebur128.h>

namespace velmor::render
{

// Per-channel linear peaks, the loudness meter (null when libebur128 could not be initialised), a
// buffer for interleaving that is reused between calls, and the true-peak meter.
struct LevelMeter::State
{
    int numChannels;
    std::vector<float> peaks;
    ebur128_state* meter = nullptr;
    std::vector<float> interleaved;
    std::unique_ptr<TruePeakMeter> truePeak;
};

LevelMeter::LevelMeter (int numChannels, double sampleRate) : state (std::make_unique<State>())
{
    state->numChannels = numChannels;
    state->peaks.assign ((size_t) numChannels, 0.0f);
    state->meter = ebur128_init ((unsigned int) numChannels, (unsigned long) sampleRate, EBUR128_MODE_I);
    state->truePeak = std::make_unique<TruePeakMeter> (numChannels);
}

LevelMeter::~LevelMeter()
{
    // ebur128_destroy takes the pointer's address and clears it.
    if (state->meter != nullptr)
        ebur128_destroy (&state->meter);
}

void LevelMeter::add (const juce::AudioBuffer<float>& block, int start, int numSamples)
{
    // An empty or negative range changes nothing.
    if (numSamples <= 0)
        return;
    // getMagnitude gives the largest absolute sample in the range, so each channel's peak can only
    // grow from block to block.
    for (int ch = 0; ch < state->numChannels; ++ch)
        state->peaks[(size_t) ch] = std::max (state->peaks[(size_t) ch], block.getMagnitude (ch, start, numSamples));
    // The true-peak meter always takes two channel pointers: channels 0 and 1, or channel 0 twice
    // for a mono block.
    const float* channels[2] = { block.getReadPointer (0, start),
                                 block.getReadPointer (std::min (1, block.getNumChannels() - 1), start) };
    state->truePeak->add (channels, numSamples);

    if (state->meter == nullptr)
        return;
    auto& frames = state->interleaved;
    // libebur128 takes interleaved frames, so sample i of channel ch goes to i * numChannels + ch.
    // With two channels, sample 3 of channel 1 lands at index 7. The buffer is kept between calls
    // and only grows when a block is longer than any before it.
    frames.resize ((size_t) (numSamples * state->numChannels));
    for (int ch = 0; ch < state->numChannels; ++ch)
    {
        const auto* from = block.getReadPointer (ch, start);
        for (int i = 0; i < numSamples; ++i)
            frames[(size_t) (i * state->numChannels + ch)] = from[i];
    }
    ebur128_add_frames_float (state->meter, frames.data(), (size_t) numSamples);
}

Levels LevelMeter::result() const
{
    Levels levels;
    const auto peak = *std::max_element (state->peaks.begin(), state->peaks.end());
    // The value is 20·log10 of the linear peak: 0.5 gives about -6.02 dBFS and 1.0 gives 0. A peak
    // of exactly zero gives -inf instead of a log error.
    levels.samplePeakDb = peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -HUGE_VAL;

    const double truePeak = state->truePeak->peak();
    levels.truePeakDb = truePeak > 0.0 ? 20.0 * std::log10 (truePeak) : -HUGE_VAL;
    if (state->meter == nullptr)
        return levels;
    double loudness = 0.0;
    // loudnessLufs stays empty unless libebur128 reports success, so a failed query shows up as
    // absent, not as zero.
    if (ebur128_loudness_global (state->meter, &loudness) == EBUR128_SUCCESS)
        levels.loudnessLufs = loudness;
    return levels;
}

namespace
{
    juce::String decibels (double value, const char* unit)
    {
        // One decimal place: -6.0206 becomes "-6.0 dBFS", and a non-finite value becomes "-inf
        // dBFS".
        return (std::isfinite (value) ? juce::String (value, 1) : juce::String ("-inf")) + " " + unit;
    }

    juce::String change (double before, double after, const char* unit)
    {
        // The unit is written once, after the second value, as in "-3.2 -> -1.0 dBFS".
        return (std::isfinite (before) ? juce::String (before, 1) : juce::String ("-inf")) + " -> " + decibels (after, unit);
    }

    juce::String levelChanges (const FileReport& r)
    {
        auto text = "peak " + change (r.before.samplePeakDb, r.after.samplePeakDb, "dBFS");
        // True peak and loudness appear only when both the before and the after levels have them,
        // so a pair is never shown half.
        if (r.before.truePeakDb && r.after.truePeakDb)
            text << ", true peak " << change (*r.before.truePeakDb, *r.after.truePeakDb, "dBTP");
        if (r.before.loudnessLufs && r.after.loudnessLufs)
            text << ", " << change (*r.before.loudnessLufs, *r.after.loudnessLufs, "LUFS");
        return text;
    }

    juce::var number (double value, int decimals)
    {
        if (! std::isfinite (value))
            return {};  // JSON has no infinity: silence reads as null
        // Rounds to the given number of decimals: -12.3456 with 2 becomes round(-1234.56) / 100 =
        // -12.35.
        const double scale = std::pow (10.0, decimals);
        return std::round (value * scale) / scale;
    }

    juce::var levelsObject (const Levels& levels)
    {
        // The DynamicObject is reference-counted and owned by the returned var.
        auto* object = new juce::DynamicObject();
        object->setProperty ("sample_peak_dbfs", number (levels.samplePeakDb, 2));
        // An absent optional becomes a void var, which is null in JSON, the same as a non-finite
        // value.
        object->setProperty ("true_peak_dbtp", levels.truePeakDb ? number (*levels.truePeakDb, 2) : juce::var());
        object->setProperty ("integrated_lufs", levels.loudnessLufs ? number (*levels.loudnessLufs, 2) : juce::var());
        return juce::var (object);
    }
} // namespace

juce::String keyUnheardWarning()
{
    return "the key is not heard: Gate Key and Comp Key are both Internal (--set comp_key=External or gate_key=External)";
}

namespace
{
    juce::String keyFitting (const KeyReport& key)
    {
        // Padding is checked first, so a report with both counts set mentions only the padding.
        if (key.paddedFrames > 0)
            return "padded with " + juce::String (key.paddedFrames) + " frames of silence";
        if (key.cutFrames > 0)
            return "cut by " + juce::String (key.cutFrames) + " frames";
        return "as long as the input";
    }
} // namespace

juce::String summaryLine (const FileReport& r)
{
    // A failed file shows only its input and the error.
    if (! r.ok)
        return "failed " + r.input + ": " + r.error;
    // A success reads like "ok     in.wav -> out.flac  (24-bit FLAC, dithered, 2 ch, 48000 Hz,
    // 12.50 s)  peak -3.0 -> -1.0 dBFS  in 0.40 s". The key part appears only when a key was used.
    return "ok     " + r.input + " -> " + r.output + "  (" + r.outputFormat + ", " + juce::String (r.numChannels) + " ch, "
           + juce::String (r.sampleRate, 0) + " Hz, " + juce::String (r.outputSeconds, 2) + " s"
           + (r.key ? ", key " + r.key->path + ", " + keyFitting (*r.key) : juce::String()) + ")  " + levelChanges (r)
           + "  in " + juce::String (r.runSeconds, 2) + " s";
}

juce::String detailedReport (const FileReport& r, const juce::String& pluginLine, int blockSize)
{
    juce::String text;
    text << "plug-in   " << pluginLine << "\n"
         << "input     " << r.input << ", " << r.numChannels << " ch, " << r.sampleRate << " Hz, "
         << juce::String (r.inputSeconds, 2) << " s\n";
    if (r.key)
        text << "key       " << r.key->path << ", " << r.key->numChannels << " ch, "
             << juce::String ((double) r.key->frames / r.key->sampleRate, 2) << " s, " << keyFitting (*r.key) << "\n";
    // Latency is given in samples and in milliseconds: 512 samples at 48000 Hz gives 10.67 ms.
    text << "latency   " << r.latency << " samples (" << juce::String (1000.0 * r.latency / r.sampleRate, 2) << " ms)"
         << (r.latencyTrimmed ? ", compensated: the output is aligned with the input"
                              : ", kept: the output is late by it, and that much longer") << "\n"
         << "peak      in " << decibels (r.before.samplePeakDb, "dBFS") << ", out " << decibels (r.after.samplePeakDb, "dBFS") << "\n";
    if (r.before.truePeakDb && r.after.truePeakDb)
        text << "true peak in " << decibels (*r.before.truePeakDb, "dBTP") << ", out " << decibels (*r.after.truePeakDb, "dBTP") << "\n";
    if (r.before.loudnessLufs && r.after.loudnessLufs)
        text << "loudness  in " << decibels (*r.before.loudnessLufs, "LUFS") << ", out "
             << decibels (*r.after.loudnessLufs, "LUFS") << " (integrated)\n";
    // Speed is input seconds over run seconds, so 60 s rendered in 2 s prints 30.0x. A zero run
    // time prints 0.0 instead of dividing by zero.
    text << "run time  " << juce::String (r.runSeconds, 3) << " s ("
         << juce::String (r.runSeconds > 0.0 ? r.inputSeconds / r.runSeconds : 0.0, 1) << "x real time, block " << blockSize << ")\n"
         << "output    " << r.output << " (" << r.outputFormat << ", " << juce::String (r.outputSeconds, 2) << " s)";
    return text;
}

juce::String jsonLine (const FileReport& r)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("input", r.input);
    object->setProperty ("ok", r.ok);
    // keyUnheardWarning is appended after the file's own warnings, so every affected file's JSON
    // carries it.
    juce::Array<juce::var> warnings;
    for (const auto& warning : r.warnings)
        warnings.add (warning);
    if (r.keyUnheard)
        warnings.add (keyUnheardWarning());
    object->setProperty ("warnings", warnings);
    // A failed file's object holds only input, ok, warnings and error.
    if (! r.ok)
    {
        object->setProperty ("error", r.error);
        return juce::JSON::toString (juce::var (object), true);
    }
    object->setProperty ("output", r.output);
    object->setProperty ("format", r.outputFormat);
    object->setProperty ("sample_rate", r.sampleRate);
    object->setProperty ("channels", r.numChannels);
    object->setProperty ("input_seconds", number (r.inputSeconds, 4));
    object->setProperty ("output_seconds", number (r.outputSeconds, 4));
    object->setProperty ("latency_samples", r.latency);
    object->setProperty ("latency_trimmed", r.latencyTrimmed);
    object->setProperty ("before", levelsObject (r.before));
    object->setProperty ("after", levelsObject (r.after));
    object->setProperty ("run_seconds", number (r.runSeconds, 3));
    // key stays a void var (null in JSON) when no key was used, so a successful object always has
    // the property.
    juce::var key;
    if (r.key)
    {
        auto* k = new juce::DynamicObject();
        k->setProperty ("path", r.key->path);
        k->setProperty ("channels", r.key->numChannels);
        k->setProperty ("sample_rate", r.key->sampleRate);
        k->setProperty ("frames", r.key->frames);
        k->setProperty ("padded_frames", r.key->paddedFrames);
        k->setProperty ("cut_frames", r.key->cutFrames);
        key = juce::var (k);
    }
    object->setProperty ("key", key);
    // The second argument asks JUCE for the whole object on a single line, one object per line of
    // output.
    return juce::JSON::toString (juce::var (object), true);
}

} // namespace velmor::render
