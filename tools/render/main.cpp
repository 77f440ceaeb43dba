// velmor-render: renders audio through the built Velmor plug-in binary, as a host would.

#include "CommandLine.h"
#include "DemoSignal.h"
#include "EditorSnapshot.h"
#include "PluginState.h"
#include "PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

using namespace velmor::render;

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "velmor-render: error: " << message << std::endl;
    return 1;
}

juce::String dbfs (float peak)
{
    return peak > 0.0f ? juce::String (juce::Decibels::gainToDecibels (peak, -300.0f), 2) + " dBFS" : "-inf dBFS";
}

float peakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return peak;
}

void listParameters (juce::AudioPluginInstance& plugin)
{
    const auto& parameters = plugin.getParameters();
    std::cout << parameters.size() << " parameters" << std::endl;
    for (auto* p : parameters)
    {
        const auto def = p->getDefaultValue();
        std::cout << juce::String (parameterId (*p)).paddedRight (' ', 14) << " "
                  << ("\"" + p->getName (64) + "\"").paddedRight (' ', 22)
                  << " default " << juce::String (def, 4) << " = " << p->getText (def, 32).quoted()
                  << "  range " << p->getText (0.0f, 32).quoted() << " .. " << p->getText (1.0f, 32).quoted()
                  << std::endl;
    }
}

class ProgressBar
{
public:
    ProgressBar (bool enabled) : show (enabled) {}

    void update (double fraction)
    {
        const int percent = (int) (fraction * 100.0);
        if (! show || percent == lastPercent)
            return;
        lastPercent = percent;
        const int filled = percent * 40 / 100;
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (40 - filled), ' ')
                  << "] " << percent << "%" << std::flush;
    }

    void finish()
    {
        if (show && lastPercent >= 0)
            std::cerr << std::endl;
    }

private:
    bool show;
    int lastPercent = -1;
};
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage();
        return 0;
    }

    juce::String error;
    const auto options = parseCommandLine (args, error);
    if (! options)
        return fail (error);

    // The audio to render: a file, or the built-in demo.
    juce::AudioBuffer<float> input;
    double sampleRate = 48000.0;
    juce::String source = "built-in demo (drums and bass)";

    if (options->input != juce::File() && ! options->listParams)
    {
        if (! options->input.existsAsFile())
            return fail ("input file not found: " + options->input.getFullPathName());

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options->input));
        if (reader == nullptr)
            return fail ("cannot read " + options->input.getFullPathName() + " (WAV or AIFF expected)");
        if (reader->numChannels < 1 || reader->numChannels > 2)
            return fail ("unsupported channel count " + juce::String (reader->numChannels) + " (mono or stereo only)");
        if (reader->lengthInSamples > std::numeric_limits<int>::max())
            return fail ("input file too long");

        sampleRate = reader->sampleRate;
        input.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&input, 0, (int) reader->lengthInSamples, 0, true, true);
        source = options->input.getFullPathName();
    }
    else
    {
        input = makeDemoSignal (sampleRate, 8.0);
    }

    const int numChannels = input.getNumChannels();
    const int blockSize = options->blockSize;

    // Before the plug-in loads: it reads its per-user settings once per process.
    struct PrivateFolder
    {
        juce::File folder;
        ~PrivateFolder() { folder.deleteRecursively(); }
    } privateSettings;
    if (options->language.isNotEmpty())
    {
        privateSettings.folder = juce::File::createTempFile ("velmor-settings");
        if (! usePrivateSettings (options->language, privateSettings.folder))
            return fail ("--lang is supported on Linux only");
    }

    auto plugin = loadPlugin (options->plugin, sampleRate, blockSize, error);
    if (plugin == nullptr)
        return fail (error);

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! plugin->setBusesLayout (layout))
        return fail ("the plug-in refused the " + set.getDescription() + " layout");

    if (options->stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (! options->stateIn.loadFileAsData (state))
            return fail ("cannot read state file " + options->stateIn.getFullPathName());
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }

    if (options->preset != juce::File() && ! applyPresetFile (*plugin, options->preset, error))
        return fail (error);

    for (const auto& [id, value] : options->settings)
    {
        auto* parameter = findParameter (*plugin, id);
        if (parameter == nullptr)
            return fail ("unknown parameter ID '" + id + "' (see --list-params)");
        if (! setParameterFromText (*parameter, value, error))
            return fail (error);
    }

    if (options->stateOut != juce::File())
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        if (! options->stateOut.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write state file " + options->stateOut.getFullPathName());
    }

    if (options->editorSnapshot != juce::File())
    {
        if (! applyEditorView (*plugin, { options->view, options->tab, options->scale }, error)
            || ! saveEditorSnapshot (*plugin, options->editorSnapshot, error))
            return fail (error);
        return 0;
    }

    if (options->showEditorSeconds > 0.0)
        return showEditor (*plugin, options->showEditorSeconds, error) ? 0 : fail (error);

    if (options->listParams)
    {
        plugin->prepareToPlay (sampleRate, blockSize);
        pumpMessages (200);
        std::cout << plugin->getName() << " " << plugin->getPluginDescription().version
                  << "  latency " << plugin->getLatencySamples() << " samples at " << sampleRate << " Hz" << std::endl;
        listParameters (*plugin);
        plugin->releaseResources();
        return 0;
    }

    plugin->setNonRealtime (true);
    plugin->prepareToPlay (sampleRate, blockSize);
    pumpMessages (200);  // a VST3 announces its latency asynchronously

    // The whole processed stream, then cut by the latency. An LV2 plug-in reports its latency
    // only once it has run, so it is read again after every block.
    const int inputLength = input.getNumSamples();
    int latency = plugin->getLatencySamples();
    juce::AudioBuffer<float> stream (numChannels, inputLength + blockSize);
    stream.clear();

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    // Half a second of silence first: an LV2 plug-in receives parameter values only with its
    // first run, and its gain glides need that long to land exactly on the values asked for.
    for (int done = 0; done < (int) (0.5 * sampleRate); done += blockSize)
    {
        block.clear();
        plugin->processBlock (block, midi);
    }
    latency = std::max (latency, plugin->getLatencySamples());

    ProgressBar progress (! options->quiet && inputLength > (int) (10.0 * sampleRate));
    const auto started = juce::Time::getMillisecondCounterHiRes();

    int pos = 0;
    while (pos < inputLength + (options->trimLatency ? latency : 0))
    {
        const int n = blockSize;
        block.clear();
        for (int ch = 0; ch < numChannels; ++ch)
            if (pos < inputLength)
                block.copyFrom (ch, 0, input, ch, pos, std::min (n, inputLength - pos));

        plugin->processBlock (block, midi);
        latency = std::max (latency, plugin->getLatencySamples());

        if (stream.getNumSamples() < pos + n)
            stream.setSize (numChannels, std::max (pos + n, stream.getNumSamples() * 2), true, true);
        for (int ch = 0; ch < numChannels; ++ch)
            stream.copyFrom (ch, pos, block, ch, 0, n);

        pos += n;
        progress.update (std::min (1.0, (double) pos / (inputLength + (options->trimLatency ? latency : 0))));
    }
    progress.finish();

    const int skip = options->trimLatency ? latency : 0;
    juce::AudioBuffer<float> output (numChannels, inputLength);
    for (int ch = 0; ch < numChannels; ++ch)
        output.copyFrom (ch, 0, stream, ch, skip, inputLength);

    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    plugin->releaseResources();

    // Write next to the target and rename at the end, so a failure never leaves a partial
    // file in place of an existing one.
    juce::TemporaryFile temp (options->output);
    {
        std::unique_ptr<juce::OutputStream> file (temp.getFile().createOutputStream());
        if (file == nullptr)
            return fail ("cannot write " + options->output.getFullPathName());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.get(), sampleRate, (unsigned) numChannels, 32, {}, 0));
        if (writer == nullptr)
            return fail ("cannot create a WAV writer for " + options->output.getFullPathName());
        file.release(); // the writer owns it now
        if (! writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples()))
            return fail ("write failed: " + options->output.getFullPathName());
    }
    if (! temp.overwriteTargetFileWithTemporary())
        return fail ("cannot replace " + options->output.getFullPathName());

    const double audioSeconds = inputLength / sampleRate;
    std::cout << "plug-in   " << plugin->getName() << " " << plugin->getPluginDescription().version << " by "
              << plugin->getPluginDescription().manufacturerName << " ("
              << plugin->getPluginDescription().pluginFormatName << ", " << options->plugin.getFullPathName() << ")\n"
              << "input     " << source << ", " << numChannels << " ch, " << sampleRate << " Hz, "
              << juce::String (audioSeconds, 2) << " s\n"
              << "latency   " << latency << " samples (" << juce::String (1000.0 * latency / sampleRate, 2) << " ms)"
              << (options->trimLatency ? ", removed from the output" : ", kept in the output") << "\n"
              << "peak      in " << dbfs (peakOf (input)) << ", out " << dbfs (peakOf (output)) << "\n"
              << "run time  " << juce::String (seconds, 3) << " s ("
              << juce::String (seconds > 0.0 ? audioSeconds / seconds : 0.0, 1) << "x real time, block " << blockSize << ")\n"
              << "output    " << options->output.getFullPathName() << " (32-bit float WAV)" << std::endl;
    return 0;
}
