// The built VST3 with its key bus enabled, through the bare VST3 interfaces as a DAW drives it:
// keyed renders equal the engine's for the same audio and key, the bus switched on and off
// between renders changes nothing but the key, and a mono key is a stereo key with both sides
// the same.

#include "../common/AudioThreadCounters.h"
#include "BareVst3Host.h"

#include "ChannelStripEngine.h"
#include "params/ParamSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace velmor::test;
using namespace velmor::test::vst3;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 96 * blockSize;  // just over a second
constexpr double pi = 3.14159265358979323846;
constexpr int expectedLatency = 107;  // at 48 kHz, as without the key

// The main input and the key, each channel a signal; a key of no channels is no key bus.
struct Signals
{
    std::vector<float> mainL, mainR;
    std::vector<std::vector<float>> key;
};

std::vector<float> steadyBass()
{
    std::vector<float> x (length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (0.3 * std::sin (2.0 * pi * 55.0 * i / rate));
    return x;
}

constexpr int firstKick = 6000, kickSpacing = 12000;

// A kick every quarter second: a decaying 50 Hz thump, far above the compressor's threshold.
std::vector<float> kicks (double gain = 1.0)
{
    std::vector<float> x (length, 0.0f);
    for (int i = firstKick; i < length; ++i)
    {
        const double t = ((i - firstKick) % kickSpacing) / rate;
        x[(size_t) i] = (float) (gain * 0.9 * std::exp (-t / 0.08) * std::sin (2.0 * pi * 50.0 * t));
    }
    return x;
}

constexpr int burstStart = 24000, burstEnd = 28800;

// A tenth of a second of 1 kHz at -6 dBFS, silence around it.
std::vector<float> keyBurst()
{
    std::vector<float> x (length, 0.0f);
    for (int i = burstStart; i < burstEnd; ++i)
        x[(size_t) i] = (float) (0.5 * std::sin (2.0 * pi * 1000.0 * i / rate));
    return x;
}

Signals bassWithKey (std::vector<std::vector<float>> key)
{
    const auto bass = steadyBass();
    return { bass, bass, std::move (key) };
}

void activate (LoadedVst3& vst, int keyChannels)
{
    ASSERT_TRUE (vst3::activate (vst, blockSize, rate, keyChannels)) << "the plug-in refused " << keyChannels << " key channels";
}

// Parameter values (normalised) delivered without audio, as a host flushes them.
void flushParameters (LoadedVst3& vst, const std::vector<std::pair<std::string, double>>& values)
{
    ParameterChanges changes;
    for (const auto& [title, value] : values)
    {
        ASSERT_NE (vst.id (title), Vst::kNoParamId) << title;
        changes.add (vst.id (title), { { 0, value } });
    }
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = 0;
    data.inputParameterChanges = &changes;
    ASSERT_EQ (vst.processor->process (data), kResultOk);
}

struct Render
{
    std::vector<float> left, right;
    AudioThreadCounts counts;
    long slices = 0;
    uint32 latency = 0;
};

// The plug-in prepared afresh with the key bus as given, and the signals through it in host
// blocks, every process call counted. An inactive key bus still gets its (silent) buffers, as
// DAWs hand them over.
Render render (LoadedVst3& vst, const Signals& in, int keyChannels)
{
    Render out;
    activate (vst, keyChannels);
    out.latency = vst.processor->getLatencySamples();
    out.left.assign (length, 0.0f);
    out.right.assign (length, 0.0f);

    std::vector<float> inL (blockSize), inR (blockSize), keyL (blockSize), keyR (blockSize);
    float* mainBuffers[] = { inL.data(), inR.data() };
    float* keyBuffers[] = { keyL.data(), keyR.data() };
    std::vector<float> outL (blockSize), outR (blockSize);
    float* outBuffers[] = { outL.data(), outR.data() };
    Vst::AudioBusBuffers inputs[2] {}, output {};
    inputs[0].numChannels = 2;
    inputs[0].channelBuffers32 = mainBuffers;
    inputs[1].numChannels = keyChannels > 0 ? keyChannels : 2;
    inputs[1].channelBuffers32 = keyBuffers;
    output.numChannels = 2;
    output.channelBuffers32 = outBuffers;
    ParameterChanges none;

    for (int start = 0; start < length; start += blockSize)
    {
        const auto from = (std::ptrdiff_t) start;
        std::copy_n (in.mainL.begin() + from, blockSize, inL.begin());
        std::copy_n (in.mainR.begin() + from, blockSize, inR.begin());
        std::fill (keyL.begin(), keyL.end(), 0.0f);
        std::fill (keyR.begin(), keyR.end(), 0.0f);
        for (size_t ch = 0; ch < in.key.size() && keyChannels > 0; ++ch)
            std::copy_n (in.key[ch].begin() + from, blockSize, ch == 0 ? keyL.begin() : keyR.begin());

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 2;
        data.numOutputs = 1;
        data.inputs = inputs;
        data.outputs = &output;
        data.inputParameterChanges = &none;

        const auto before = readAudioThreadCounts();
        {
            const CountingOnThisThread counting;
            vst.processor->process (data);
        }
        const auto after = readAudioThreadCounts();
        out.counts.heap += after.heap - before.heap;
        out.counts.locks += after.locks - before.locks;
        ++out.slices;
        std::copy (outL.begin(), outL.end(), out.left.begin() + from);
        std::copy (outR.begin(), outR.end(), out.right.begin() + from);
    }
    deactivate (vst);
    return out;
}

// The parameters the plug-in holds, read from its saved state as plain values: what the engine
// below is given, whatever ranges and snapping lie between the host's values and them.
bool readParameters (LoadedVst3& vst, velmor::ChannelStripParams& params)
{
    MemoryStream stream;
    if (vst.component->getState (&stream) != kResultOk)
        return false;
    const std::string text (stream.bytes.begin(), stream.bytes.end());
    std::map<std::string, float> values;
    const std::regex param (R"re(<PARAM id="(\w+)" value="([^"]+)"/>)re");
    for (auto it = std::sregex_iterator (text.begin(), text.end(), param); it != std::sregex_iterator(); ++it)
        values[(*it)[1].str()] = std::strtof ((*it)[2].str().c_str(), nullptr);
    for (const auto* id : velmor::parameterIds)
        if (values.count (id) == 0)
            return false;
    velmor::fillParamSnapshot (params, [&] (velmor::ParamIndex index)
                               { return values.at (velmor::parameterIds[(size_t) index]); });
    return true;
}

// The same audio and key through the engine in the same blocks: a null key without a key bus, a
// mono key as one channel.
Render renderEngine (const velmor::ChannelStripParams& params, const Signals& in)
{
    velmor::ChannelStripEngine engine;
    engine.prepare (rate, blockSize);
    engine.reset();
    engine.setParameters (params);
    Render out;
    out.latency = (uint32) engine.getLatencySamples();
    std::vector<double> left (blockSize), right (blockSize), keyL (blockSize), keyR (blockSize);
    for (int start = 0; start < length; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            left[(size_t) i] = in.mainL[(size_t) (start + i)];
            right[(size_t) i] = in.mainR[(size_t) (start + i)];
            keyL[(size_t) i] = in.key.empty() ? 0.0 : in.key.front()[(size_t) (start + i)];
            keyR[(size_t) i] = in.key.empty() ? 0.0 : in.key.back()[(size_t) (start + i)];
        }
        const double* kl = in.key.empty() ? nullptr : keyL.data();
        const double* kr = in.key.size() == 2 ? keyR.data() : kl;
        engine.process (left.data(), right.data(), kl, kr, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            out.left.push_back ((float) left[(size_t) i]);
            out.right.push_back ((float) right[(size_t) i]);
        }
    }
    return out;
}

struct Difference
{
    long matched = 0, samples = 0;
    double largest = 0.0;
};

Difference compare (const Render& a, const Render& b)
{
    Difference d;
    for (const auto& [x, y] : { std::pair { &a.left, &b.left }, std::pair { &a.right, &b.right } })
        for (size_t i = 0; i < x->size() && i < y->size(); ++i)
        {
            d.matched += (*x)[i] == (*y)[i] ? 1 : 0;
            d.largest = std::max (d.largest, (double) std::abs ((*x)[i] - (*y)[i]));
            ++d.samples;
        }
    return d;
}

bool finite (const Render& r)
{
    return std::all_of (r.left.begin(), r.left.end(), [] (float x) { return std::isfinite (x); })
           && std::all_of (r.right.begin(), r.right.end(), [] (float x) { return std::isfinite (x); });
}

// The output over the input of the bass, in dB, for each of its half-cycles (zero crossing to
// zero crossing), at the half-cycle's start: the gain the strip applied there.
std::vector<std::pair<int, double>> gainPerHalfCycle (const std::vector<float>& input, const std::vector<float>& output, int latency)
{
    std::vector<std::pair<int, double>> gains;
    int start = -1;
    for (int i = 1; i + latency < (int) output.size(); ++i)
    {
        if ((input[(size_t) i - 1] < 0.0f) == (input[(size_t) i] < 0.0f))
            continue;
        if (start >= 0)
        {
            double in = 0.0, out = 0.0;
            for (int j = start; j < i; ++j)
            {
                in = std::max (in, (double) std::abs (input[(size_t) j]));
                out = std::max (out, (double) std::abs (output[(size_t) (j + latency)]));
            }
            gains.emplace_back (start, 20.0 * std::log10 (std::max (out, 1.0e-9) / in));
        }
        start = i;
    }
    return gains;
}

// The extremes of the gain over half-cycles that start in [from, to).
std::pair<double, double> gainRange (const std::vector<std::pair<int, double>>& gains, int from, int to)
{
    double low = 1.0e9, high = -1.0e9;
    for (const auto& [at, db] : gains)
        if (at >= from && at < to)
        {
            low = std::min (low, db);
            high = std::max (high, db);
        }
    return { low, high };
}

struct KeyedCase
{
    const char* name;
    std::vector<std::pair<std::string, double>> settings;
    Signals signals;
    int keyChannels;
};
} // namespace

TEST (Vst3KeyBus, KeyedRendersEqualTheEngineAndDuckOrOpenWithTheKey)
{
    const std::vector<std::pair<std::string, double>> keyedComp { { "Comp On", 1.0 }, { "Comp Key", 1.0 }, { "Comp Threshold", 0.4 } };
    const std::vector<std::pair<std::string, double>> keyedGate { { "Gate On", 1.0 }, { "Gate Key", 1.0 }, { "Gate Threshold", 0.5 } };
    auto stereoKick = kicks();
    auto otherSide = kicks (0.5);
    const std::vector<float> silence (length, 0.0f);

    const KeyedCase cases[] = {
        { "compressor, stereo key", keyedComp, bassWithKey ({ stereoKick, otherSide }), 2 },
        { "compressor, mono key", keyedComp, bassWithKey ({ stereoKick }), 1 },
        { "compressor, silent key", keyedComp, bassWithKey ({ silence, silence }), 2 },
        { "gate, key burst", keyedGate, bassWithKey ({ keyBurst() }), 1 },
        { "gate, silent key", keyedGate, bassWithKey ({ silence }), 1 },
    };

    std::map<std::string, std::vector<std::pair<int, double>>> gains;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoadedVst3 vst (bundlePath());
        ASSERT_TRUE (vst.error.empty()) << vst.error;
        activate (vst, c.keyChannels);
        flushParameters (vst, c.settings);
        deactivate (vst);
        velmor::ChannelStripParams params;
        ASSERT_TRUE (readParameters (vst, params));
        ASSERT_TRUE (params.comp.externalKey || params.gate.externalKey) << "the settings did not reach the plug-in";

        const auto plugin = render (vst, c.signals, c.keyChannels);
        const auto engine = renderEngine (params, c.signals);
        const auto d = compare (plugin, engine);
        std::cout << c.name << ": " << d.matched << " of " << d.samples << " samples equal the engine's, largest difference "
                  << d.largest << ", latency " << plugin.latency << std::endl;
        EXPECT_EQ (plugin.latency, (uint32) expectedLatency);
        EXPECT_TRUE (finite (plugin));
        EXPECT_LE (d.largest, 1.0e-6);
        gains[c.name] = gainPerHalfCycle (c.signals.mainL, plugin.left, expectedLatency);
    }

    // The compressor hears the kicks only: each pulls the bass down at once, and it recovers
    // before the next; a silent key leaves the bass untouched, loud as it is.
    for (const char* name : { "compressor, stereo key", "compressor, mono key" })
        for (int onset = firstKick; onset + kickSpacing <= length; onset += kickSpacing)
        {
            SCOPED_TRACE (std::string (name) + ", kick at " + std::to_string (onset));
            const auto [deepest, unused] = gainRange (gains[name], onset, onset + 4800);
            const auto [before, ignored] = gainRange (gains[name], onset - 1800, onset);
            std::cout << name << ", kick at " << onset << ": " << deepest << " dB after it, " << before << " dB just before" << std::endl;
            EXPECT_LT (deepest, -6.0);
            EXPECT_GT (before, deepest + 4.0);
        }
    const auto [quietLow, quietHigh] = gainRange (gains["compressor, silent key"], 0, length);
    EXPECT_GT (quietLow, -0.01);
    EXPECT_LT (quietHigh, 0.01);

    // The gate, its threshold below the bass, stays shut until the key's burst opens it, and
    // shuts again after; without a burst it never opens.
    const auto& burst = gains["gate, key burst"];
    EXPECT_LT (gainRange (burst, 9600, burstStart).second, -30.0) << "open before the burst";
    EXPECT_GT (gainRange (burst, burstStart + 480, burstEnd).first, -1.0) << "closed during the burst";
    EXPECT_LT (gainRange (burst, burstEnd + 14400, length - 2400).second, -30.0) << "open long after the burst";
    EXPECT_LT (gainRange (gains["gate, silent key"], 9600, length - 2400).second, -30.0) << "opened without a key";
}

TEST (Vst3KeyBus, SwitchingTheKeyBusBetweenRendersChangesOnlyTheKey)
{
    // Both sides of the stereo key the same: the mono key's renders must equal its renders.
    const auto kick = kicks();
    const auto signals = bassWithKey ({ kick, kick });
    const std::vector<std::pair<std::string, double>> settings { { "Comp On", 1.0 }, { "Comp Key", 1.0 }, { "Comp Threshold", 0.4 },
                                                                 { "Gate On", 1.0 }, { "Gate Key", 1.0 }, { "Gate Threshold", 0.2 } };
    const int sequence[] = { 2, 0, 1, 0, 2, 1 };

    std::vector<Render> renders;
    {
        LoadedVst3 vst (bundlePath());
        ASSERT_TRUE (vst.error.empty()) << vst.error;
        activate (vst, 2);
        flushParameters (vst, settings);
        // The first call on a thread makes the loader allocate the framework's thread-local
        // flag: once per thread, in a render without the key before the counted ones.
        deactivate (vst);
        render (vst, signals, 0);
        for (const int keyChannels : sequence)
            renders.push_back (render (vst, signals, keyChannels));
    }

    std::map<int, Render> fresh;
    for (const int keyChannels : { 0, 1, 2 })
    {
        LoadedVst3 vst (bundlePath());
        ASSERT_TRUE (vst.error.empty()) << vst.error;
        activate (vst, keyChannels);
        flushParameters (vst, settings);
        deactivate (vst);
        fresh[keyChannels] = render (vst, signals, keyChannels);
    }

    for (size_t i = 0; i < std::size (sequence); ++i)
    {
        const int keyChannels = sequence[i];
        const auto& r = renders[i];
        SCOPED_TRACE ("render " + std::to_string (i) + ", key channels " + std::to_string (keyChannels));
        const auto d = compare (r, fresh[keyChannels]);
        std::cout << "render " << i << " with " << keyChannels << " key channels: latency " << r.latency << ", " << r.counts.heap
                  << " heap calls, " << r.counts.locks << " locks in " << r.slices << " blocks; " << d.matched << " of " << d.samples
                  << " samples equal a fresh instance's" << std::endl;
        EXPECT_EQ (r.latency, (uint32) expectedLatency);
        EXPECT_TRUE (finite (r));
        EXPECT_EQ (d.matched, d.samples) << "largest difference " << d.largest;
        EXPECT_EQ (r.counts.heap, 0) << "heap calls inside process";
        // The framework's client takes the processor's callback lock once per block; nothing more.
        EXPECT_LE (r.counts.locks, r.slices);
    }

    // The key is heard: with it the bass is ducked, without it the gate and the compressor hear
    // the bass itself.
    EXPECT_NE (compare (fresh[2], fresh[0]).matched, compare (fresh[2], fresh[0]).samples);
    const auto monoAgainstStereo = compare (fresh[1], fresh[2]);
    EXPECT_EQ (monoAgainstStereo.matched, monoAgainstStereo.samples) << "a mono key differs from the same key on both sides by up to "
                                                                       << monoAgainstStereo.largest;
}
