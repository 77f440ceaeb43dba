// velmor-render: renders audio through the built Velmor plug-in binary, as a host would.

#include "CommandLine.h"
#include "EditorSnapshot.h"
#include "JobQueue.h"
#include "OutputClashes.h"
#include "host/ParameterText.h"
#include "host/PluginHost.h"
#include "PluginSetup.h"
#include "PresetLookup.h"
#include "RenderJob.h"
#include "Reporting.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <iostream>

#if JUCE_WINDOWS
 #include <io.h>
 // True only when stderr is an interactive terminal. Progress is drawn only then, so a redirected
 // log never gets the carriage-return redraws.
 #define VELMOR_STDERR_IS_TERMINAL (_isatty (_fileno (stderr)) != 0)
#else
 #include <unistd.h>
 #define VELMOR_STDERR_IS_TERMINAL (isatty (STDERR_FILENO) != 0)
#endif

using namespace velmor::render;

namespace
{
// Set by the signal handler and handed by reference to every render job through renderFile. Once
// set it is never cleared, so each job still running sees the request to stop.
std::atomic<bool> cancelled { false };
// The number of the signal that stopped the run, or 0 if none came. A handler may write
// sig_atomic_t, and main turns the value into the exit status after the queue returns.
volatile std::sig_atomic_t stopSignal = 0;

// Installed for SIGINT and SIGTERM. It only records which signal came and raises the flag, doing
// no output; main writes the message once every job has returned.
void stopRendering (int signal)
{
    stopSignal = signal;
    cancelled.store (true);
}

// Writes the message to stderr with the tool's prefix and returns exit status 1, so callers can
// write return fail (...).
int fail (const juce::String& message)
{
    std::cerr << "velmor-render: error: " << message << std::endl;
    return 1;
}

// Prints one line per parameter: its id, its name, its default as a number and as text, the texts
// at both ends of the normalised range, then either its choices or the values it accepts, as
// describeRange gives them.
void listParameters (juce::AudioPluginInstance& plugin)
{
    const auto& parameters = plugin.getParameters();
    std::cout << parameters.size() << " parameters" << std::endl;
    for (auto* p : parameters)
    {
        const auto def = p->getDefaultValue();
        const auto range = describeRange (*p);
        std::cout << juce::String (parameterId (*p)).paddedRight (' ', 14) << " "
                  << ("\"" + p->getName (64) + "\"").paddedRight (' ', 22)
                  << " default " << juce::String (def, 4) << " = " << p->getText (def, 32).quoted()
                  << "  range " << p->getText (0.0f, 32).quoted() << " .. " << p->getText (1.0f, 32).quoted()
                  << (range.choices.isEmpty() ? "  accepts " : "  choices ") << rangeText (range) << std::endl;
    }
}

// On stderr, only for a terminal: a bar for one file, a count of finished files for several.
class Progress
{
public:
    Progress (bool enabled, int numFiles) : show (enabled), total (numFiles) {}

    void update (double fraction, int finished)
    {
        if (! show)
            return;
        juce::String text;
        if (total == 1)
        {
            // Forty cells scale the fraction: 0.375 fills 15 cells with '#', pads 25 with spaces
            // and prints 37%.
            const int filled = (int) (fraction * 40.0);
            text << "[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString (" ", 40 - filled)
                 << "] " << (int) (fraction * 100.0) << "%";
        }
        else
            text << finished << " of " << total << " files finished";
        // The idle callback calls update over and over, so only a changed text is written; the
        // carriage return draws it over the previous one on the same line.
        if (text != shown)
            std::cerr << "\r" << text << std::flush;
        shown = text;
    }

    // Overwrites the last text with as many spaces and returns the cursor, so the next report
    // starts on a clean line. It is called before each report and once after the run.
    void clear()
    {
        if (show && shown.isNotEmpty())
            std::cerr << "\r" << juce::String::repeatedString (" ", shown.length()) << "\r" << std::flush;
        shown = {};
    }

private:
    bool show;
    int total;
    juce::String shown;
};
} // namespace

int main (int argc, char* argv[])
{
    // Starts JUCE's message loop and GUI support for the whole of main; the hosted plug-in and its
    // editor run on it.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Help is checked before parsing, so it answers even when the rest of the command line would
    // be refused.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage();
        return 0;
    }

    juce::String error;
    const auto parsed = parseCommandLine (args, error);
    if (! parsed)
        return fail (error);
    const auto& options = *parsed;

    // Listing presets needs no plug-in, so it returns before anything is loaded.
    if (options.listPresets)
    {
        for (const auto& line : presetListing())
            std::cout << line << "\n";
        std::cout << std::flush;
        return 0;
    }

    // Before the plug-in loads: it reads its per-user settings once per process.
    struct PrivateFolder
    {
        juce::File folder;
        ~PrivateFolder() { folder.deleteRecursively(); }
    } privateSettings;
    if (options.language.isNotEmpty())
    {
        // Only the folder's path is chosen here. The destructor above removes it on every return
        // from main from here on.
        privateSettings.folder = juce::File::createTempFile ("velmor-settings");
        if (! usePrivateSettings (options.language, privateSettings.folder))
            return fail ("--lang is supported on Linux only");
    }

    // One instance set up here first: it checks the settings once, before any file is touched,
    // and serves the modes that need no audio.
    juce::String pluginLine;
    bool keyUnheard = false;
    {
        // The checking instance runs at 48 kHz in stereo. This rate is also the one the parameter
        // listing reports the latency at.
        constexpr double rate = 48000.0;
        auto plugin = loadConfiguredPlugin (options, rate, 2, error);
        if (plugin == nullptr)
            return fail (error);
        const auto& description = plugin->getPluginDescription();
        // JUCE's LV2 hosting reads no version from the bundle: the name stands alone then.
        const auto nameAndVersion = (plugin->getName() + " " + description.version).trim();
        pluginLine = nameAndVersion + " by " + description.manufacturerName + " ("
                     + description.pluginFormatName + ", " + options.plugin.getFullPathName() + ")";

        if (options.stateOut != juce::File())
        {
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            if (! options.stateOut.replaceWithData (state.getData(), state.getSize()))
                return fail ("cannot write state file " + options.stateOut.getFullPathName());
        }

        // Each of these modes ends the run. A snapshot therefore wins over showing the editor,
        // which wins over listing parameters, and none of them renders files.
        if (options.editorSnapshot != juce::File())
        {
            if (! applyEditorView (*plugin, { options.view, options.tab, options.scale, options.spectrum }, error)
                || ! saveEditorSnapshot (*plugin, options.editorSnapshot, error, options.demoSeconds))
                return fail (error);
            return 0;
        }

        if (options.showEditorSeconds > 0.0)
            return showEditor (*plugin, options.showEditorSeconds, error) ? 0 : fail (error);

        if (options.listParams)
        {
            if (! prepareKeepingSettings (*plugin, rate, options.blockSize, false, parameterSettings (options), error))
                return fail (error);
            // The silent buffer has as many channels as the wider of input and output, because
            // processBlock reads the inputs and writes the outputs in the same channels.
            juce::AudioBuffer<float> silence (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), options.blockSize);
            juce::MidiBuffer midi;
            const int latency = waitForLatency ([&] { return plugin->getLatencySamples(); }, [&]
            {
                pumpMessages (10);
                silence.clear();
                plugin->processBlock (silence, midi);  // an LV2 reports it once it has run
            });
            std::cout << nameAndVersion << "  latency " << latency
                      << " samples at " << rate << " Hz" << std::endl;
            listParameters (*plugin);
            plugin->releaseResources();
            return 0;
        }
        // Worked out while this instance still exists; the warning itself goes out once, after the
        // block has destroyed the instance.
        keyUnheard = options.key.isNotEmpty() && ! listensToKey (*plugin);
    }
    // Once for the run, not once per file: every file is rendered with the same settings.
    if (keyUnheard)
        std::cerr << "velmor-render: warning: " << keyUnheardWarning() << std::endl;

    // Handlers go in only now, so an interrupt during setup ends the process in the default way.
    // From here on it cancels the jobs and main reports the stop.
    std::signal (SIGINT, stopRendering);
    std::signal (SIGTERM, stopRendering);

    auto inputs = options.inputs;
    if (inputs.empty())
        inputs.emplace_back();  // the built-in demo
    const bool single = ! options.isBatch();

    // Holds one string per input, empty when that input's output is free. A clashing input gets a
    // job that only returns its refusal, so it is reported in the same order as the others.
    const auto clashes = findOutputClashes (options, inputs);
    std::atomic<double> fraction { 0.0 };
    std::vector<JobQueue::Job> jobs;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto& input = inputs[i];
        if (clashes[i].isNotEmpty())
        {
            FileReport refused;
            refused.input = input.getFullPathName();
            refused.error = clashes[i];
            jobs.push_back ([refused] { return refused; });
            continue;
        }
        // The options and the fraction are captured by reference; both outlive the queue's run.
        // Only a single-file run shares the fraction, because only the one-file bar shows it.
        jobs.push_back ([&options, input, single, &fraction]
        {
            return renderFile (options, input, cancelled, single ? &fraction : nullptr);
        });
    }

    Progress progress (! options.quiet && VELMOR_STDERR_IS_TERMINAL, (int) jobs.size());
    int finished = 0, failures = 0;
    // JUCE's LV2 hosting shares one worker among its instances, unguarded: two LV2 instances
    // made and run on different threads race inside it (ThreadSanitizer shows it). LV2 renders
    // therefore go one file at a time; the VST3 has no such sharing.
    const int parallelJobs = options.plugin.hasFileExtension ("lv2") ? 1 : options.jobs;
    // The second callback handles each finished report and the third redraws the progress. The
    // report handler first clears the progress line so its output does not land in the middle of
    // the bar.
    JobQueue (parallelJobs).run (jobs, [&] (const FileReport& report)
    {
        progress.clear();
        ++finished;
        failures += report.ok ? 0 : 1;
        for (const auto& warning : report.warnings)
            std::cerr << "velmor-render: warning: " << report.input << ": " << warning << std::endl;
        if (options.json)
            std::cout << jsonLine (report) << std::endl;
        // A single file gets either its error on stderr or the detailed report; several files get
        // one summary line each. With --json only the JSON line reaches stdout, though a single
        // file's error still goes to stderr.
        if (single && ! report.ok)
            std::cerr << "velmor-render: error: " << report.error << std::endl;
        else if (single && ! options.json)
            std::cout << detailedReport (report, pluginLine, options.blockSize) << std::endl;
        else if (! options.json)
            std::cout << summaryLine (report) << std::endl;
    },
    [&] { progress.update (fraction.load(), finished); });
    progress.clear();

    if (stopSignal != 0)
    {
        std::cerr << "velmor-render: interrupted; no partial output was left" << std::endl;
        // 128 plus the signal number, the shell's convention: SIGINT, signal 2, exits with 130.
        return 128 + stopSignal;
    }
    // The count of failures is printed only for a batch; a single file's error has already been
    // written.
    if (failures > 0 && ! single)
        std::cerr << "velmor-render: " << failures << " of " << jobs.size() << " files failed" << std::endl;
    return failures > 0 ? 1 : 0;
}
