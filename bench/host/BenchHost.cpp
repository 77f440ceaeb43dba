// Side-by-side CPU time of the built Velmor VST3 (and its LV2) and the LV2 plug-ins a Linux
// producer would chain for the same job, all hosted through JUCE, fed the same 48 kHz stereo
// block by block. Only the process calls are timed; each contender runs several times and keeps
// its fastest pass, so a busy neighbour on a shared machine inflates nothing.
//
//     velmor-bench-host [--vst3 Velmor.vst3] [--seconds 20] [--repeats 3] [--block N ...]
//                       [--overs DIR]
//
// At each block size, Velmor all on is also timed with one parameter moved before every block
// (Output, Drive, LMF Freq, Comp Threshold in turn), as a host plays automation, against the
// same render unautomated.
//
// --overs writes Velmor at its defaults and x42-dpl in true-peak mode, each fed +6 dBFS pink
// noise, to DIR/velmor-overs.wav and DIR/dpl-overs.wav, for an independent true-peak reading.
//
// Memory, before the timings: the heap and resident memory that one more prepared instance
// takes, for Velmor and for each peer (--instances N more instances of each, default 8).
//
// For the renderer's benchmark (scripts/bench.sh render), two modes that do only that:
//     --file-cost FILE      on a WAV at its own rate, block 512, as velmor-render reads it: the
//                           time in Velmor's processBlock at its defaults, and in the report's
//                           meters on the input and on the output, in CPU time (fastest of
//                           --repeats passes)
//     --write-demo FILE RATE SECONDS   velmor-render's built-in demo as a 24-bit WAV

#include "bench/BenchSignal.h"
#include "params/ParameterTable.h"
#include "host/BufferReader.h"
#include "host/PluginHost.h"
#include "host/PluginPreparation.h"
#include "host/Rendering.h"
#include "tools/render/DemoSignal.h"
#include "tools/render/Reporting.h"
#include "tools/render/TruePeakMeter.h"
#include "tools/render/SafeWriting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using velmor::render::findParameter;
using velmor::render::ParameterSetting;
using Setting = ParameterSetting;

// One of Velmor's own parameters, named by handle so that a misspelt one fails to compile.
Setting velmorSetting (velmor::ParamHandle handle, const char* text)
{
    return { handle.id, text };
}

constexpr double sampleRate = 48000.0;

struct Contender
{
    juce::String label;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> chain;
    std::vector<double> seconds;  // per plug-in, fastest pass
    std::function<void (int blockIndex)> beforeBlock;  // host work between blocks, not timed
};

bool configure (juce::AudioPluginInstance& plugin, const std::vector<Setting>& settings, int blockSize, juce::String& error)
{
    namespace host = velmor::render;
    if (! host::setChannelLayout (plugin, 2, error))
    {
        error = plugin.getName() + ": " + error;
        return false;
    }
    if (! host::applySettings (plugin, settings, error)
        || ! host::prepareKeepingSettings (plugin, sampleRate, blockSize, true, settings, error))
    {
        error = plugin.getName() + ": " + error;
        return false;
    }
    return true;
}

struct Job
{
    juce::String uri;  // LV2 URI, a bundle's path, or empty for the Velmor VST3
    std::vector<Setting> settings;
};

std::unique_ptr<Contender> makeContender (const juce::String& label, const std::vector<Job>& jobs,
                                          const juce::File& vst3, int blockSize, juce::String& error,
                                          bool showReadBack = true)
{
    auto c = std::make_unique<Contender>();
    c->label = label;
    for (const auto& job : jobs)
    {
        namespace host = velmor::render;
        auto plugin = job.uri.isEmpty()            ? host::loadPlugin (vst3, sampleRate, blockSize, error)
                      : job.uri.startsWith ("/") ? host::loadPlugin (juce::File (job.uri), sampleRate, blockSize, error)
                                                 : host::loadPluginByUri (job.uri, sampleRate, blockSize, error);
        if (plugin == nullptr || ! configure (*plugin, job.settings, blockSize, error))
            return nullptr;
        // What each plug-in reports for the values it was given: proof that it is set as intended.
        if (showReadBack && ! job.settings.empty())
            std::printf ("  %s (%s):%s\n", label.toRawUTF8(), plugin->getName().toRawUTF8(),
                         host::readBack (*plugin, job.settings).toRawUTF8());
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
    // Velmor's LV2 has its key ports whether used or not: they get silence.
    int channels = 2;
    for (const auto& plugin : c.chain)
        channels = std::max (channels, velmor::render::bufferChannels (*plugin));
    juce::AudioBuffer<float> block (channels, blockSize);
    block.clear();
    juce::MidiBuffer midi;

    for (int pos = 0; pos + blockSize <= input.getNumSamples(); pos += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, pos, blockSize);
        if (c.beforeBlock)
            c.beforeBlock (pos / blockSize);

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

// One plug-in's output for the whole signal, as velmor-render writes it (aligned by the
// plug-in's latency), to a 32-bit float WAV.
bool renderToWav (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize,
                  const juce::File& file, juce::String& error)
{
    namespace host = velmor::render;
    host::BufferReader reader (input, sampleRate);
    auto writer = host::SafeWriter::open ({ file }, sampleRate, 2, true, error);
    if (writer == nullptr)
        return false;
    host::RenderTaps taps;
    taps.output = [&writer] (juce::AudioBuffer<float>& block, int start, int n) { return writer->write (block, start, n); };
    const auto result = host::renderStream (plugin, reader, plugin.getLatencySamples(), { blockSize, false, 0 }, taps);
    if (! result.completed)
    {
        error = "could not write " + file.getFullPathName();
        return false;
    }
    return writer->commit (error);
}

// Heap in use (small blocks and mmapped ones; plug-ins loaded into this process share the
// allocator) and resident memory, in bytes.
struct MemoryUse
{
    double heap = 0.0, resident = 0.0;
};

MemoryUse memoryInUse()
{
    const auto info = mallinfo2();
    MemoryUse m;
    m.heap = (double) info.uordblks + (double) info.hblkhd;
    std::ifstream statm ("/proc/self/statm");
    long size = 0, residentPages = 0;
    statm >> size >> residentPages;
    m.resident = (double) residentPages * (double) sysconf (_SC_PAGESIZE);
    return m;
}

struct MemoryRow
{
    juce::String label;
    MemoryUse first, each;  // the first instance (module and shared state included), one more
};

// Loads, prepares and runs a block of one instance (the module's own first costs), then
// `instances` more, and reports what each of those took on average.
// Everything measured stays loaded until the caller lets go of `kept`: memory freed by one
// contender and reused by the next would hide what the next one takes.
std::optional<MemoryRow> measureMemory (const juce::String& label, const std::vector<Job>& jobs, const juce::File& vst3,
                                        int instances, const juce::AudioBuffer<float>& warmUp,
                                        std::vector<std::unique_ptr<Contender>>& kept, juce::String& error)
{
    constexpr int blockSize = 512;
    const auto addOne = [&]
    {
        auto c = makeContender (label, jobs, vst3, blockSize, error, false);
        if (c == nullptr)
            return false;
        runPass (*c, warmUp, blockSize);  // buffers a plug-in allocates on its first run
        kept.push_back (std::move (c));
        return true;
    };

    MemoryRow row;
    row.label = label;
    const auto before = memoryInUse();
    if (! addOne())
        return std::nullopt;
    const auto afterFirst = memoryInUse();
    for (int i = 0; i < instances; ++i)
        if (! addOne())
            return std::nullopt;
    const auto afterAll = memoryInUse();

    row.first = { afterFirst.heap - before.heap, afterFirst.resident - before.resident };
    row.each = { (afterAll.heap - afterFirst.heap) / instances, (afterAll.resident - afterFirst.resident) / instances };
    return row;
}

int writeDemo (const juce::File& file, double rate, double seconds)
{
    auto demo = velmor::render::makeDemoSignal (rate, seconds);
    juce::String error;
    auto writer = velmor::render::SafeWriter::open ({ file, velmor::render::FileFormat::wav, 24 }, rate, 2, true, error);
    if (writer == nullptr || ! writer->write (demo, 0, demo.getNumSamples()) || ! writer->commit (error))
    {
        std::cerr << "velmor-bench-host: " << (error.isEmpty() ? "cannot write " + file.getFullPathName() : error) << std::endl;
        return 1;
    }
    return 0;
}

int fileCost (const juce::File& vst3, const juce::File& file, int repeats)
{
    namespace host = velmor::render;
    constexpr int blockSize = 512;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::String error;
    if (reader == nullptr || reader->numChannels != 2)
    {
        std::cerr << "velmor-bench-host: not a stereo WAV: " << file.getFullPathName() << std::endl;
        return 1;
    }
    const double rate = reader->sampleRate;
    auto plugin = host::loadPlugin (vst3, rate, blockSize, error);
    if (plugin == nullptr || ! host::setChannelLayout (*plugin, 2, error)
        || ! host::prepareKeepingSettings (*plugin, rate, blockSize, false, {}, error))
    {
        std::cerr << "velmor-bench-host: " << error << std::endl;
        return 1;
    }

    // Fastest pass of each part on its own: the plug-in, both meters, and true peak alone. This
    // thread's CPU time, as the renderer's and ffmpeg's are read: on a shared machine a clock
    // would count the time other processes ran.
    double best[4] = { HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL };
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto now = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    };
    for (int r = 0; r < repeats; ++r)
    {
        double spent[4] {};
        host::LevelMeter before (2, rate), after (2, rate);
        host::TruePeakMeter truePeak (2);
        for (juce::int64 pos = 0; pos < reader->lengthInSamples; pos += blockSize)
        {
            const int n = (int) std::min<juce::int64> (blockSize, reader->lengthInSamples - pos);
            block.clear();
            reader->read (&block, 0, n, pos, true, true);
            const float* channels[2] = { block.getReadPointer (0), block.getReadPointer (1) };
            const auto t0 = now();
            truePeak.add (channels, n);
            const auto t1 = now();
            before.add (block, 0, n);
            const auto t2 = now();
            plugin->processBlock (block, midi);
            const auto t3 = now();
            after.add (block, 0, n);
            const auto t4 = now();
            spent[0] += t3 - t2;
            spent[1] += t2 - t1;
            spent[2] += t4 - t3;
            spent[3] += t1 - t0;
        }
        const auto t0 = now();
        const double peak = truePeak.peak();
        const auto t1 = now();
        const auto levels = before.result();
        const auto t2 = now();
        after.result();
        const auto t3 = now();
        spent[1] += t2 - t1;
        spent[2] += t3 - t2;
        spent[3] += t1 - t0;
        juce::ignoreUnused (peak, levels);
        for (int i = 0; i < 4; ++i)
            best[i] = std::min (best[i], spent[i]);
    }
    std::printf ("RESULT filecost process=%.6f meters_in=%.6f meters_out=%.6f true_peak_in=%.6f\n", best[0], best[1], best[2],
                 best[3]);
    return 0;
}

int run (const juce::StringArray& args)
{
    juce::File vst3 (VELMOR_BUILT_VST3);
    juce::File oversDir, costFile, demoFile;
    double demoRate = 48000.0, demoSeconds = 8.0;
    double seconds = 20.0;
    int repeats = 3;
    int instances = 8;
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
        else if (a == "--overs" && hasValue)
            oversDir = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (a == "--file-cost" && hasValue)
            costFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (a == "--write-demo" && i + 3 < args.size())
        {
            demoFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
            demoRate = juce::jlimit (8000.0, 384000.0, args[++i].getDoubleValue());
            demoSeconds = juce::jlimit (1.0, 3600.0, args[++i].getDoubleValue());
        }
        else if (a == "--instances" && hasValue)
            instances = juce::jlimit (1, 64, args[++i].getIntValue());
        else
        {
            std::cerr << "usage: velmor-bench-host [--vst3 PATH] [--seconds S] [--repeats N] [--block N ...] [--overs DIR]"
                         " [--instances N]\n       velmor-bench-host [--vst3 PATH] [--repeats N] --file-cost FILE\n"
                         "       velmor-bench-host --write-demo FILE RATE SECONDS" << std::endl;
            return 2;
        }
    }
    if (demoFile != juce::File())
        return writeDemo (demoFile, demoRate, demoSeconds);
    if (costFile != juce::File())
        return fileCost (vst3, costFile, repeats);
    if (blocks.empty())
        blocks = { 32, 64, 512 };

    using velmor::bench::makePinkNoise;
    using velmor::bench::makeProgramme;
    const auto warmUp = toFloat (makeProgramme (sampleRate, 1.0));

    namespace P = velmor::param;
    const std::vector<Setting> velmorAllOn = {
        velmorSetting (P::hpf, "80"), velmorSetting (P::lpf, "12000"), velmorSetting (P::lf_gain, "6"),
        velmorSetting (P::lmf_gain, "-6"), velmorSetting (P::hmf_gain, "6"), velmorSetting (P::hf_gain, "-6"),
        velmorSetting (P::gate_on, "on"), velmorSetting (P::tr_attack, "50"), velmorSetting (P::comp_on, "on"),
        velmorSetting (P::comp_channel, "off"), velmorSetting (P::comp_auto, "on"), velmorSetting (P::comp_thresh, "-20"),
        velmorSetting (P::console, "on"), velmorSetting (P::drive, "24"), velmorSetting (P::level_match, "on"),
        velmorSetting (P::guard, "on"), velmorSetting (P::output, "6")
    };
    // The LV2 bundle built beside the VST3, by path: an installed copy with the same URI cannot
    // stand in for it.
    const auto velmorLv2 = vst3.getParentDirectory().getSiblingFile ("LV2").getChildFile ("Velmor.lv2").getFullPathName();

    // The peer chain set as close to "all on" as its controls go: HPF 80 Hz (x2, the nearest
    // slope to 18 dB/oct), LPF 12 kHz 12 dB/oct, shelves and bells at ±6 dB, gate at −20 dB
    // with 40 dB of range, feedback RMS compressor at −20 dB 4:1, true-peak limiter at 0 dB.
    // The EQ's spectrum analyser is off: it is display work, not processing.
    const Job dplTruePeak { "http://gareus.org/oss/lv2/dpl#stereo", { { "truepeak", "1" }, { "threshold", "0" } } };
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
        dplTruePeak,
    };

    // Memory first, before the long signals are made, in a process that has freed little yet:
    // pages given back earlier would absorb new allocations without showing as resident.
    // Memory: the peers one by one, then their chain as a producer would load it.
    std::printf ("\nmemory per prepared instance at block 512 (mean of %d more after the first), MiB:\n", instances);
    std::vector<std::unique_ptr<Contender>> loaded;
    std::printf ("  %-34s %10s %10s %12s %12s\n", "", "heap", "resident", "first heap", "first res.");
    std::vector<MemoryRow> memory;
    const std::vector<std::pair<juce::String, std::vector<Job>>> memoryJobs = {
        { "Velmor all on (VST3)", { { {}, velmorAllOn } } },
        { "Velmor all on (LV2)", { { velmorLv2, velmorAllOn } } },
        { peerChain[0].uri.fromLastOccurrenceOf ("/", false, false), { peerChain[0] } },
        { peerChain[1].uri.fromLastOccurrenceOf ("/", false, false), { peerChain[1] } },
        { peerChain[2].uri.fromLastOccurrenceOf ("/", false, false), { peerChain[2] } },
        { "x42-dpl (true peak)", { peerChain[3] } },
        { "LSP EQ+gate+comp + x42-dpl TP", peerChain },
    };
    for (const auto& [label, jobs] : memoryJobs)
    {
        juce::String error;
        auto row = measureMemory (label, jobs, vst3, instances, warmUp, loaded, error);
        if (! row)
        {
            std::cerr << "velmor-bench-host: " << error << std::endl;
            return 1;
        }
        constexpr double mib = 1024.0 * 1024.0;
        std::printf ("  %-34s %10.2f %10.2f %12.2f %12.2f\n", label.toRawUTF8(), row->each.heap / mib,
                     row->each.resident / mib, row->first.heap / mib, row->first.resident / mib);
        memory.push_back (*row);
    }
    // The peers are hosted as LV2 plug-ins: Velmor's LV2 is the like-for-like comparison.
    for (int v : { 0, 1 })
        std::printf ("  ratio Velmor %s / peer chain: heap %6.3f, resident %6.3f\n", v == 0 ? "VST3" : "LV2 ",
                     memory[(size_t) v].each.heap / memory.back().each.heap,
                     memory[(size_t) v].each.resident / memory.back().each.resident);
    std::printf ("RESULT memory velmor_heap=%.0f velmor_resident=%.0f velmor_lv2_heap=%.0f velmor_lv2_resident=%.0f "
                 "peers_heap=%.0f peers_resident=%.0f\n",
                 memory[0].each.heap, memory[0].each.resident, memory[1].each.heap, memory[1].each.resident,
                 memory.back().each.heap, memory.back().each.resident);
    for (auto& c : loaded)
        for (auto& p : c->chain)
            p->releaseResources();
    loaded.clear();


    const auto programme = toFloat (makeProgramme (sampleRate, seconds));
    const auto hot = toFloat (makePinkNoise (sampleRate, seconds, velmor::bench::hotPeak));
    const auto overs = toFloat (makePinkNoise (sampleRate, seconds, 2.0));
    const juce::AudioBuffer<float> silence (2, (int) (seconds * sampleRate));
    juce::AudioBuffer<float> quiet (silence);
    quiet.clear();

    std::printf ("\nVelmor against LV2 peers, 48 kHz stereo, %.0f s per pass, fastest of %d passes\n", seconds, repeats);
    std::map<int, double> velmorHotPerSample;

    for (int blockSize : blocks)
    {
        juce::String error;
        std::printf ("\nblock %d, read back:\n", blockSize);
        struct Row
        {
            std::unique_ptr<Contender> c;
            const juce::AudioBuffer<float>* input;
        };
        std::vector<Row> rows;
        const auto add = [&] (const juce::String& label, const std::vector<Job>& jobs, const juce::AudioBuffer<float>& in) {
            if (! error.isEmpty())
                return;
            auto c = makeContender (label, jobs, vst3, blockSize, error);
            if (c != nullptr)
                rows.push_back ({ std::move (c), &in });
        };
        add ("Velmor all on (programme)", { { {}, velmorAllOn } }, programme);
        add ("LSP EQ+gate+comp + x42-dpl TP (programme)", peerChain, programme);
        add ("Velmor defaults (hot pink noise)", { { {}, {} } }, hot);
        add ("x42-dpl true peak (hot pink noise)", { dplTruePeak }, hot);
        add ("Velmor all on, LV2 (programme)", { { velmorLv2, velmorAllOn } }, programme);
        add ("Velmor defaults (silence, asleep)", { { {}, {} } }, quiet);
        // Automation: one parameter swept around its all-on value, a new value before every block.
        for (const auto& handle : { P::output, P::drive, P::lmf_freq, P::comp_thresh })
        {
            const char* id = handle.id;
            add (juce::String ("Velmor all on, ") + id + " automated", { { {}, velmorAllOn } }, programme);
            if (! error.isEmpty())
                break;
            auto* parameter = findParameter (*rows.back().c->chain[0], id);
            if (parameter == nullptr)
            {
                error = juce::String ("no parameter ") + id;
                break;
            }
            const float centre = juce::jlimit (0.1f, 0.9f, parameter->getValue());
            rows.back().c->beforeBlock = [parameter, centre] (int blockIndex)
            {
                constexpr double twoPi = 6.283185307179586;
                parameter->setValue (centre + 0.1f * (float) std::sin (twoPi * blockIndex / 100.0));
            };
        }
        if (! error.isEmpty())
        {
            std::cerr << "velmor-bench-host: " << error << std::endl;
            return 1;
        }
        velmor::render::pumpMessages (100);

        for (auto& r : rows)
            measure (*r.c, *r.input, warmUp, blockSize, repeats);

        std::printf ("block %d:\n", blockSize);
        for (auto& r : rows)
            printLine (*r.c, seconds);
        const auto cost = [&] (int row) { return total (rows[(size_t) row].c->seconds); };
        std::printf ("  ratio all on / peer chain          %6.3f  (target <= 1.00)\n", cost (0) / cost (1));
        std::printf ("  ratio defaults / x42-dpl TP (hot)  %6.3f  (target <= 2.00)\n", cost (2) / cost (3));
        std::printf ("  ratio all on LV2 / VST3            %6.3f  (target <= 1.00)\n", cost (4) / cost (0));
        std::printf ("  silence / defaults on hot noise    %6.3f  (target ~ 0)\n", cost (5) / cost (2));
        for (int row = 6; row < 10; ++row)
            std::printf ("  %-34s %6.3f  (target <= 1.15)\n",
                         (rows[(size_t) row].c->label.fromLastOccurrenceOf (", ", false, false)
                          + " / unautomated").toRawUTF8(), cost (row) / cost (0));
        velmorHotPerSample[blockSize] = cost (2);
        std::printf ("RESULT block=%d allon=%.6f peers=%.6f defaults_hot=%.6f dpl_tp=%.6f allon_lv2=%.6f silence=%.6f "
                     "auto_output=%.6f auto_drive=%.6f auto_lmf_freq=%.6f auto_comp_thresh=%.6f\n",
                     blockSize, cost (0), cost (1), cost (2), cost (3), cost (4), cost (5), cost (6), cost (7), cost (8),
                     cost (9));

        if (oversDir != juce::File() && blockSize == blocks.back())
        {
            oversDir.createDirectory();
            if (! renderToWav (*rows[2].c->chain[0], overs, blockSize, oversDir.getChildFile ("velmor-overs.wav"), error)
                || ! renderToWav (*rows[3].c->chain[0], overs, blockSize, oversDir.getChildFile ("dpl-overs.wav"), error))
            {
                std::cerr << "velmor-bench-host: " << error << std::endl;
                return 1;
            }
        }

        for (auto& r : rows)
            for (auto& p : r.c->chain)
                p->releaseResources();
    }

    if (velmorHotPerSample.count (32) != 0 && velmorHotPerSample.count (512) != 0)
        std::printf ("\nper-block overhead: Velmor defaults at block 32 / block 512  %6.3f  (target <= 1.25)\n",
                     velmorHotPerSample[32] / velmorHotPerSample[512]);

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
