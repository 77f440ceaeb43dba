// Side-by-side CPU time of the built Velmor VST3 and the LV2 plug-ins a Linux producer would
// chain for the same job, all hosted through JUCE, fed the same 60 s of 48 kHz stereo block by
// block. Only the process calls are timed; each contender runs several times and keeps its
// fastest pass, so a busy neighbour on a shared machine inflates nothing.
//
//     velmor-bench-host [--vst3 Velmor.vst3] [--seconds 60] [--repeats 3] [--block N ...]

#include "bench/BenchSignal.h"
#include "tools/render/ParameterText.h"
#include "tools/render/PluginHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
using velmor::render::findParameter;
using velmor::render::loadPlugin;
using velmor::render::setParameterFromText;

constexpr double sampleRate = 48000.0;

struct Setting
{
    const char* id;
    const char* value;
};

// A JUCE LV2 bundle holds many plug-ins; loadPlugin takes the first URI its manifest names,
// so the LSP and x42 plug-ins are picked by URI here instead.
std::unique_ptr<juce::AudioPluginInstance> loadLv2ByUri (const juce::String& uri, int blockSize, juce::String& error)
{
    juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, uri);
    if (types.isEmpty())
    {
        error = "LV2 plug-in not found: " + uri;
        return nullptr;
    }
    juce::String message;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, message);
    if (instance == nullptr)
        error = "could not load " + uri + ": " + message;
    return instance;
}

struct Contender
{
    juce::String label;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> chain;
    std::vector<double> seconds;  // per plug-in, fastest pass
};

bool configure (juce::AudioPluginInstance& plugin, const std::vector<Setting>& settings, int blockSize, juce::String& error)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // Some LV2 plug-ins come as two mono buses; any layout with two channels each way will do.
    if (! plugin.setBusesLayout (layout)
        && (plugin.getTotalNumInputChannels() != 2 || plugin.getTotalNumOutputChannels() != 2))
    {
        error = plugin.getName() + " has no stereo layout";
        return false;
    }

    for (const auto& s : settings)
    {
        auto* parameter = findParameter (plugin, s.id);
        if (parameter == nullptr)
        {
            error = plugin.getName() + ": no parameter " + s.id;
            return false;
        }
        if (! setParameterFromText (*parameter, s.value, error))
        {
            error = plugin.getName() + ": " + error;
            return false;
        }
    }

    plugin.setNonRealtime (false);
    plugin.prepareToPlay (sampleRate, blockSize);
    return true;
}

struct Job
{
    juce::String uri;  // LV2 URI, or empty for the Velmor VST3
    std::vector<Setting> settings;
};

std::unique_ptr<Contender> makeContender (const juce::String& label, const std::vector<Job>& jobs,
                                          const juce::File& vst3, int blockSize, juce::String& error)
{
    auto c = std::make_unique<Contender>();
    c->label = label;
    for (const auto& job : jobs)
    {
        auto plugin = job.uri.isEmpty() ? loadPlugin (vst3, sampleRate, blockSize, error)
                                        : loadLv2ByUri (job.uri, blockSize, error);
        if (plugin == nullptr || ! configure (*plugin, job.settings, blockSize, error))
            return nullptr;
        c->chain.push_back (std::move (plugin));
    }
    c->seconds.assign (c->chain.size(), 0.0);
    return c;
}

// One pass over the whole signal; returns the time spent inside each plug-in's processBlock.
std::vector<double> runPass (Contender& c, const juce::AudioBuffer<float>& input, int blockSize)
{
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> spent (c.chain.size(), Clock::duration::zero());
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int pos = 0; pos + blockSize <= input.getNumSamples(); pos += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, pos, blockSize);

        for (size_t i = 0; i < c.chain.size(); ++i)
        {
            const auto start = Clock::now();
            c.chain[i]->processBlock (block, midi);
            spent[i] += Clock::now() - start;
        }
    }

    std::vector<double> seconds;
    for (auto d : spent)
        seconds.push_back (std::chrono::duration<double> (d).count());
    return seconds;
}

double total (const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v)
        s += x;
    return s;
}

void measure (Contender& c, const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& warmUp, int blockSize, int repeats)
{
    // A second of the programme first: parameter glides land and an LV2 plug-in receives its
    // control values with its first run.
    runPass (c, warmUp, blockSize);

    std::vector<double> best;
    for (int r = 0; r < repeats; ++r)
    {
        auto s = runPass (c, input, blockSize);
        if (best.empty() || total (s) < total (best))
            best = s;
    }
    c.seconds = best;
}

void printLine (const Contender& c, double audioSeconds)
{
    const double t = total (c.seconds);
    std::printf ("  %-34s %8.3f s CPU  %7.1f ns/sample  %7.1fx real time\n", c.label.toRawUTF8(), t,
                 1.0e9 * t / (audioSeconds * sampleRate), audioSeconds / t);
    if (c.chain.size() > 1)
        for (size_t i = 0; i < c.chain.size(); ++i)
            std::printf ("      %-30s %8.3f s\n", c.chain[i]->getName().toRawUTF8(), c.seconds[i]);
}

juce::AudioBuffer<float> toFloat (const velmor::bench::StereoSignal& s)
{
    juce::AudioBuffer<float> b (2, s.size());
    for (int i = 0; i < s.size(); ++i)
    {
        b.setSample (0, i, (float) s.left[(size_t) i]);
        b.setSample (1, i, (float) s.right[(size_t) i]);
    }
    return b;
}

int run (const juce::StringArray& args)
{
    juce::File vst3 (VELMOR_BUILT_VST3);
    double seconds = 60.0;
    int repeats = 3;
    std::vector<int> blocks;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--vst3" && hasValue)
            vst3 = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (a == "--seconds" && hasValue)
            seconds = juce::jlimit (1.0, 600.0, args[++i].getDoubleValue());
        else if (a == "--repeats" && hasValue)
            repeats = juce::jlimit (1, 20, args[++i].getIntValue());
        else if (a == "--block" && hasValue)
            blocks.push_back (juce::jlimit (16, 8192, args[++i].getIntValue()));
        else
        {
            std::cerr << "usage: velmor-bench-host [--vst3 PATH] [--seconds S] [--repeats N] [--block N ...]" << std::endl;
            return 2;
        }
    }
    if (blocks.empty())
        blocks = { 64, 512 };

    const auto input = toFloat (velmor::bench::makeProgramme (sampleRate, seconds));
    const auto warmUp = toFloat (velmor::bench::makeProgramme (sampleRate, 1.0));

    const std::vector<Setting> velmorAllOn = {
        { "hpf", "80" }, { "lpf", "12000" }, { "lf_gain", "6" }, { "lmf_gain", "-6" }, { "hmf_gain", "6" },
        { "hf_gain", "-6" }, { "gate_on", "on" }, { "tr_attack", "50" }, { "comp_on", "on" },
        { "comp_channel", "off" }, { "comp_auto", "on" }, { "comp_thresh", "-20" }, { "console", "on" },
        { "drive", "24" }, { "level_match", "on" }, { "guard", "on" }, { "output", "6" }
    };

    // The peer chain set as close to "all on" as its controls go: HPF 80 Hz (x2, the nearest
    // slope to 18 dB/oct), LPF 12 kHz 12 dB/oct, shelves and bells at ±6 dB, gate at −20 dB
    // with 40 dB of range, feedback RMS compressor at −20 dB 4:1, true-peak limiter at 0 dB.
    // The EQ's spectrum analyser is off: it is display work, not processing.
    const std::vector<Job> peerChain = {
        { "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
          { { "mode", "IIR" }, { "fft", "Off" },
            { "ft_0", "Hi-pass" }, { "f_0", "80" }, { "s_0", "x2" },
            { "ft_1", "Lo-pass" }, { "f_1", "12000" }, { "s_1", "x1" },
            { "ft_2", "Lo-shelf" }, { "f_2", "100" }, { "g_2", "1.99526" },
            { "ft_3", "Bell" }, { "f_3", "1000" }, { "g_3", "0.501187" }, { "q_3", "1.5" },
            { "ft_4", "Bell" }, { "f_4", "3000" }, { "g_4", "1.99526" }, { "q_4", "1.5" },
            { "ft_5", "Hi-shelf" }, { "f_5", "8000" }, { "g_5", "0.501187" } } },
        { "http://lsp-plug.in/plugins/lv2/gate_stereo",
          { { "gt", "0.1" }, { "gr", "0.01" }, { "at", "0.75" }, { "rt", "100" } } },
        { "http://lsp-plug.in/plugins/lv2/compressor_stereo",
          { { "sct", "Feed-back" }, { "scm", "RMS" }, { "al", "0.1" }, { "cr", "4" }, { "at", "85" }, { "rt", "150" } } },
        { "http://gareus.org/oss/lv2/dpl#stereo", { { "truepeak", "1" }, { "threshold", "0" } } },
    };

    std::printf ("Velmor VST3 against LV2 peers, 48 kHz stereo, %.0f s per pass, fastest of %d passes\n", seconds, repeats);

    for (int blockSize : blocks)
    {
        juce::String error;
        auto allOn = makeContender ("Velmor all on", { { {}, velmorAllOn } }, vst3, blockSize, error);
        auto peers = allOn ? makeContender ("LSP EQ + gate + comp + x42-dpl TP", peerChain, vst3, blockSize, error) : nullptr;
        auto defaults = peers ? makeContender ("Velmor defaults", { { {}, {} } }, vst3, blockSize, error) : nullptr;
        auto dplDigital = defaults ? makeContender ("x42-dpl digital peak", { { "http://gareus.org/oss/lv2/dpl#stereo", { { "truepeak", "0" }, { "threshold", "0" } } } }, vst3, blockSize, error) : nullptr;
        if (dplDigital == nullptr)
        {
            std::cerr << "velmor-bench-host: " << error << std::endl;
            return 1;
        }
        velmor::render::pumpMessages (100);

        for (auto* c : { allOn.get(), peers.get(), defaults.get(), dplDigital.get() })
            measure (*c, input, warmUp, blockSize, repeats);

        std::printf ("\nblock %d\n", blockSize);
        for (auto* c : { allOn.get(), peers.get(), defaults.get(), dplDigital.get() })
            printLine (*c, seconds);
        const double ratioAllOn = total (allOn->seconds) / total (peers->seconds);
        const double ratioDefaults = total (defaults->seconds) / total (dplDigital->seconds);
        std::printf ("  ratio all on / peer chain        %6.3f  (target <= 0.40)\n", ratioAllOn);
        std::printf ("  ratio defaults / x42-dpl digital %6.3f  (target <= 1.00)\n", ratioDefaults);
        std::printf ("RESULT block=%d allon=%.6f peers=%.6f defaults=%.6f dpl=%.6f\n", blockSize,
                     total (allOn->seconds), total (peers->seconds), total (defaults->seconds), total (dplDigital->seconds));

        for (auto* c : { allOn.get(), peers.get(), defaults.get(), dplDigital.get() })
            for (auto& p : c->chain)
                p->releaseResources();
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return run (args);
}
