/*
 * Renders one input through the plug-in into one output file and returns a FileReport. It opens
 * the input or the demo, opens and checks the key, works out the output and opens a temporary
 * writer. It then loads and prepares the plug-in on the message thread and waits for its latency.
 * Next it streams the audio through taps that meter it before and after and write it out. Finally
 * it unloads the plug-in and commits the file. A failure at any step returns the report with error
 * set, and the temporary file is committed only after a completed render.
 */
#include "RenderJob.h"

#include "AudioReading.h"
#include "JobQueue.h"
#include "host/PluginHost.h"
#include "PluginSetup.h"
#include "host/Rendering.h"
#include "SafeWriting.h"

namespace velmor::render
{

FileReport renderFile (const Options& options, const juce::File& input, const std::atomic<bool>& cancelled,
                       std::atomic<double>* progress)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    FileReport report;
    // The empty file selects the built-in demo, here and when opening.
    report.input = input == juce::File() ? juce::String ("built-in demo (drums and bass)") : input.getFullPathName();
    // Returns a copy of the report as filled so far, so the input, format and warnings still
    // appear next to the error.
    const auto failed = [&report] (const juce::String& error)
    {
        report.error = error;
        return report;
    };

    juce::String error;
    auto opened = input == juce::File() ? std::optional<InputAudio> (demoInput()) : openInput (input, error);
    if (! opened)
        return failed (error);
    auto& reader = *opened->reader;
    report.sampleRate = reader.sampleRate;
    report.numChannels = (int) reader.numChannels;
    // 441000 samples at 44100 Hz give 10 s.
    report.inputSeconds = (double) reader.lengthInSamples / reader.sampleRate;
    report.warnings = opened->warnings;

    // The key is checked before the output exists: a key that cannot serve leaves nothing behind.
    std::optional<InputAudio> key;
    if (const auto keyFile = keyFor (options, input))
    {
        key = openInput (*keyFile, error, "key");
        if (! key)
            return failed (error);
        const auto& keyReader = *key->reader;
        // The rates must match exactly: a 44100 Hz key on a 48000 Hz input fails, and the message
        // gives both rates rounded.
        if (keyReader.sampleRate != reader.sampleRate)
            return failed (keyFile->getFullPathName() + ": the key's sample rate is "
                           + juce::String (juce::roundToInt (keyReader.sampleRate)) + " Hz, the input's is "
                           + juce::String (juce::roundToInt (reader.sampleRate)) + " Hz (" + report.input + ")");
        for (const auto& warning : key->warnings)
            report.warnings.add ("key: " + warning);
        report.key = KeyReport { keyFile->getFullPathName(), (int) keyReader.numChannels, keyReader.sampleRate,
                                 keyReader.lengthInSamples };
    }
    // 0 means the plug-in gets no key bus.
    const int keyChannels = report.key ? report.key->numChannels : 0;

    const auto spec = outputFor (options, input, opened->format, error);
    if (! spec)
        return failed (error);
    report.output = spec->target.getFullPathName();

    // The temporary file exists from here on; it is removed unless the render completes.
    auto writer = SafeWriter::open (*spec, reader.sampleRate, report.numChannels, options.overwrite, error, opened->metadata);
    if (writer == nullptr)
        return failed (error);
    report.outputFormat = writer->description();
    if (writer->lostMetadata().isNotEmpty())
        report.warnings.add (writer->lostMetadata());
    else if (options.keepLatency && ! opened->metadata.empty())
        report.warnings.add ("the markers and time reference are the input's: the output is late by the latency");

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    // Loading, preparing and the key check run on the message thread, as in a host, and this
    // worker waits for them.
    JobQueue::onMessageThread ([&]
    {
        plugin = loadConfiguredPlugin (options, reader.sampleRate, report.numChannels, error, keyChannels);
        if (plugin != nullptr
            && ! prepareKeepingSettings (*plugin, reader.sampleRate, options.blockSize, false, parameterSettings (options), error))
            plugin.reset();
        if (plugin != nullptr)
            report.keyUnheard = report.key && ! listensToKey (*plugin);
    });
    if (plugin == nullptr)
        return failed (error);
    // Releases and destroys the plug-in on the message thread. It is called right after the
    // render, whatever the outcome.
    const auto unload = [&plugin]
    {
        JobQueue::onMessageThread ([&plugin]
        {
            plugin->releaseResources();
            plugin.reset();
        });
    };

    // An LV2 reports its latency only once it has run: renderStream reads it again then. Nothing
    // runs while waiting for a VST3's, so every render starts from the same state.
    // (Not from the instance's description: JUCE fills that in through the module's shared
    // factory, which another job may be using on the message thread.)
    const bool announcesByMessage = options.plugin.hasFileExtension ("vst3");
    // Polls the latency on the message thread every 10 ms. A VST3 is given up to 5000 ms; other
    // formats get no wait.
    const int latencyBefore = waitForLatency ([&]
    {
        int latency = 0;
        JobQueue::onMessageThread ([&] { latency = plugin->getLatencySamples(); });
        return latency;
    },
    [] { juce::Thread::sleep (10); }, announcesByMessage ? 5000 : 0);

    LevelMeter before (report.numChannels, reader.sampleRate), after (report.numChannels, reader.sampleRate);
    bool writeFailed = false;
    RenderTaps taps;
    // Meters the input before the plug-in processes it.
    taps.input = [&] (const juce::AudioBuffer<float>& block, int start, int n) { before.add (block, start, n); };
    taps.output = [&] (juce::AudioBuffer<float>& block, int start, int n)
    {
        writeFailed = ! writer->write (block, start, n);
        after.add (block, start, n);  // as written: quantised and dithered
        // A false return signals the failed write; writeFailed lets the message below tell it
        // apart from cancellation.
        return ! writeFailed;
    };
    if (progress != nullptr)
        taps.progress = [progress] (double fraction) { progress->store (fraction); };
    taps.cancelled = &cancelled;

    // The tail becomes samples: 2.5 s at 48000 Hz gives 120000.
    const RenderSettings settings { options.blockSize, options.keepLatency,
                                    (juce::int64) std::llround (options.tailSeconds * reader.sampleRate) };
    // The key's reader is passed only when a key was opened, otherwise null.
    const auto result = renderStream (*plugin, reader, latencyBefore, settings, taps, key ? key->reader.get() : nullptr);
    unload();

    // An incomplete render leaves no output; the message says whether writing failed or the render
    // was cancelled.
    if (! result.completed)
        return failed (writeFailed ? "write failed: " + report.output : juce::String ("interrupted"));
    // The output counts only once commit succeeds; its failure returns commit's own error.
    if (! writer->commit (error))
        return failed (error);

    report.ok = true;
    report.latency = result.latency;
    // Records whether the reported latency was cut from the output.
    report.latencyTrimmed = ! options.keepLatency;
    report.outputSeconds = (double) result.outputSamples / reader.sampleRate;
    report.before = before.result();
    report.after = after.result();
    report.runSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    if (report.key)
    {
        report.key->paddedFrames = result.keyPaddedSamples;
        report.key->cutFrames = result.keyCutSamples;
    }
    return report;
}

} // namespace velmor::render
