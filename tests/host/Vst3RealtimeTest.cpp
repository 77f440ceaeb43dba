// The built VST3, loaded and driven through the bare VST3 interfaces as a host does, with every
// allocation and lock counted while the audio thread is inside IAudioProcessor::process. This
// covers what a processor-level test cannot: the framework's VST3 client around our processor
// (bus mapping, parameter changes, bypass, slicing of oversized blocks).

#include "../common/AudioThreadCounters.h"
#include "BareVst3Host.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace velmor::test;
using namespace velmor::test::vst3;

namespace
{
constexpr int maxBlock = 512;

void startProcessing (LoadedVst3& vst)
{
    ASSERT_TRUE (activate (vst, maxBlock, 48000.0));
}

void stopProcessing (LoadedVst3& vst)
{
    deactivate (vst);
}

// One stereo block through process, counted while inside it; the counters before and after.
std::pair<AudioThreadCounts, AudioThreadCounts> processCounted (LoadedVst3& vst, std::vector<float>& inL, std::vector<float>& inR,
                                                               std::vector<float>& outL, std::vector<float>& outR, int numSamples,
                                                               ParameterChanges& changes)
{
    Vst::AudioBusBuffers input {}, output {};
    float* inputs[] = { inL.data(), inR.data() };
    float* outputs[] = { outL.data(), outR.data() };
    input.numChannels = output.numChannels = 2;
    input.channelBuffers32 = inputs;
    output.channelBuffers32 = outputs;
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = &changes;

    const auto before = readAudioThreadCounts();
    {
        const CountingOnThisThread counting;
        vst.processor->process (data);
    }
    return { before, readAudioThreadCounts() };
}
} // namespace

TEST (Vst3Realtime, CountersSeeThePluginsOwnAllocations)
{
    // A zero in the test below proves something only if calls made inside the loaded binary
    // reach the counters: saving its state allocates there.
    LoadedVst3 vst (bundlePath());
    ASSERT_TRUE (vst.error.empty()) << vst.error;
    MemoryStream stream;
    resetAudioThreadCounts();
    {
        const CountingOnThisThread counting;
        ASSERT_EQ (vst.component->getState (&stream), kResultOk);
    }
    EXPECT_GT (stream.bytes.size(), 100u);
    EXPECT_GT (readAudioThreadCounts().heap, 0);
}

namespace
{
struct ProcessRun
{
    AudioThreadCounts counts;          // from the second block on
    long quietLocks = 0, quietSlices = 0;  // blocks that bring no parameter change
    long quietHeap = 0;
    double lastBlockEnergy = 0.0;
    bool outputFinite = true;
};

// 900 blocks on an audio thread of their own, counted inside process, while this thread plays
// the host's other side; with automate, the blocks bring parameter changes as a host's
// automation does.
ProcessRun processAndCount (LoadedVst3& vst, bool automate = true)
{
    const auto drive = vst.id ("Drive"), compThreshold = vst.id ("Comp Threshold"), bypass = vst.id ("Bypass");
    ProcessRun run;
    auto& counts = run.counts;
    auto& quietLocks = run.quietLocks;
    auto& quietSlices = run.quietSlices;
    auto& lastBlockEnergy = run.lastBlockEnergy;
    auto& outputFinite = run.outputFinite;
    auto& quietHeap = run.quietHeap;

    startProcessing (vst);

    // Blocks of every kind a host sends, one longer than the maximum it set up included.
    const int sizes[] = { 512, 32, 1, 37, 64, 511, 1024, 256, 2, 512 };
    std::vector<float> inL (2048), inR (2048), outL (2048), outR (2048);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-0.9f, 0.9f);

    std::atomic<long> calls { 0 };
    resetAudioThreadCounts();
    std::thread audio ([&]
    {
        for (int block = 0; block < 900; ++block)
        {
            const int n = sizes[block % std::size (sizes)];
            // Noise, then a second and a half of silence (the engine sleeps and wakes), then noise.
            const bool silent = block >= 300 && block < 500;
            for (int i = 0; i < n; ++i)
            {
                inL[(size_t) i] = silent ? 0.0f : noise (rng);
                inR[(size_t) i] = silent ? 0.0f : noise (rng);
            }

            ParameterChanges changes;
            if (automate && block == 0)
                for (const auto* title : { "Console", "Gate On", "Comp On", "Level Match" })
                    changes.add (vst.id (title), { { 0, 1.0 } });
            if (automate && block == 1)
                changes.add (vst.id ("Attack"), { { 0, 0.75 } });
            // Automation inside every third block, as a host's ramps arrive.
            if (automate && block % 3 == 0)
            {
                changes.add (drive, { { 0, (block % 7) / 7.0 }, { n / 2, (block % 5) / 5.0 } });
                changes.add (compThreshold, { { 0, (block % 11) / 11.0 } });
            }
            if (automate && block % 50 == 1)
                changes.add (bypass, { { 0, (block / 50) % 2 == 1 ? 1.0 : 0.0 } });

            const auto [before, after] = processCounted (vst, inL, inR, outL, outR, n, changes);
            ++calls;

            // The first time a thread runs the module's code, the dynamic loader allocates the
            // storage of the framework's thread-local flag: once per audio thread, not ours.
            if (block > 0)
            {
                counts.heap += after.heap - before.heap;
                counts.locks += after.locks - before.locks;
            }
            if (changes.count == 0)
            {
                quietLocks += after.locks - before.locks;
                quietHeap += after.heap - before.heap;
                quietSlices += (n + maxBlock - 1) / maxBlock;
            }

            double energy = 0.0;
            for (int i = 0; i < n; ++i)
            {
                outputFinite = outputFinite && std::isfinite (outL[(size_t) i]) && std::isfinite (outR[(size_t) i]);
                energy += (double) outL[(size_t) i] * outL[(size_t) i];
            }
            lastBlockEnergy = energy;
        }
    });

    // Meanwhile the host's own thread reads and moves the controller's values, as its
    // automation lanes and generic editors do.
    for (int i = 0; i < 2000 && calls < 900; ++i)
    {
        vst.controller->getParamNormalized (drive);
        vst.controller->setParamNormalized (compThreshold, (i % 10) / 10.0);
        std::this_thread::yield();
    }
    audio.join();
    stopProcessing (vst);

    return run;
}

void expectRealtime (const ProcessRun& run)
{
    const auto& [counts, quietLocks, quietSlices, quietHeap, lastBlockEnergy, outputFinite] = run;
    std::cout << "heap calls " << counts.heap << " (in blocks without parameter changes " << quietHeap << "), locks "
              << counts.locks << " (quiet " << quietLocks << " in " << quietSlices << " slices)" << std::endl;
    EXPECT_TRUE (outputFinite);
    EXPECT_GT (lastBlockEnergy, 0.0) << "the last block, noise through every stage, came out silent";
    EXPECT_EQ (counts.heap, 0) << "heap calls inside process";
    // The client holds the processor's callback lock around each slice it processes, so that
    // set-up calls from a host's other threads wait for it, and the framework's parameters lock
    // their listener lists while announcing a change. Beyond those, nothing may lock: a block
    // without parameter changes takes the callback lock only.
    EXPECT_GT (quietSlices, 500);
    EXPECT_LE (quietLocks, quietSlices) << "lock calls inside process, in blocks without parameter changes";
    EXPECT_GT (counts.locks, 0) << "the counters did not see the callback lock";
}
} // namespace

TEST (Vst3Realtime, ProcessNeitherAllocatesNorLocksBeyondTheClientsCallbackLock)
{
    LoadedVst3 vst (bundlePath());
    ASSERT_TRUE (vst.error.empty()) << vst.error;
    std::string titles;
    for (const auto& [title, id] : vst.parameterIds)
        titles += title + "; ";
    for (const auto* title : { "Drive", "Comp Threshold", "Bypass", "Console", "Gate On", "Comp On", "Attack", "Level Match" })
        ASSERT_NE (vst.id (title), Vst::kNoParamId) << title << " is not among: " << titles;

    expectRealtime (processAndCount (vst));
}

TEST (Vst3Realtime, WithTheEditorOpenAndTheSpectrumShownProcessStaysTheSame)
{
    LoadedVst3 vst (bundlePath());
    ASSERT_TRUE (vst.error.empty()) << vst.error;

    // The spectrum of input and output, stored in the state as a host restores it: the fresh
    // state's expanded="0" gives way to an attribute of the same length, so no length changes.
    MemoryStream stream;
    ASSERT_EQ (vst.component->getState (&stream), kResultOk);
    const std::string from = " expanded=\"0\"", to = " spectrum=\"2\"";
    const auto at = std::search (stream.bytes.begin(), stream.bytes.end(), from.begin(), from.end());
    ASSERT_NE (at, stream.bytes.end()) << "the state holds no expanded=\"0\"";
    std::copy (to.begin(), to.end(), at);
    stream.position = 0;
    ASSERT_EQ (vst.component->setState (&stream), kResultOk);

    // The editor is made with the view, as a host opens it; its timer drains the tap.
    IPlugView* view = vst.controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);

    // No automation here (the paced session below automates with the editor open): the tap's
    // copying is the same in every block.
    const auto run = processAndCount (vst, false);
    view->release();
    expectRealtime (run);

    MemoryStream after;
    ASSERT_EQ (vst.component->getState (&after), kResultOk);
    EXPECT_NE (std::search (after.bytes.begin(), after.bytes.end(), to.begin(), to.end()), after.bytes.end())
        << "the spectrum setting did not hold";
}

namespace
{
// The state the host restores, with view properties set in its XML (the framework's binary
// wrapping: a magic, the text's length, the text; the client's private data follows and is
// found from the end, so the text may change length).
bool restoreWithViewProperties (LoadedVst3& vst, const std::vector<std::pair<std::string, std::string>>& properties)
{
    MemoryStream stream;
    if (vst.component->getState (&stream) != kResultOk)
        return false;
    auto& bytes = stream.bytes;
    const std::string magic = "VC2!", root = "<STATE";
    const auto head = std::search (bytes.begin(), bytes.end(), magic.begin(), magic.end());
    if (head == bytes.end())
        return false;
    const auto headAt = head - bytes.begin();
    std::uint32_t length = 0;
    std::memcpy (&length, &bytes[(size_t) headAt + 4], 4);
    std::string text (bytes.begin() + headAt + 8, bytes.begin() + headAt + 8 + length);
    const auto oldLength = text.size();
    for (const auto& [name, value] : properties)
    {
        const auto at = text.find (" " + name + "=\"");
        if (at != std::string::npos)
            text.erase (at, text.find ('"', at + name.size() + 3) + 1 - at);
        const auto rootAt = text.find (root);
        if (rootAt == std::string::npos)
            return false;
        text.insert (rootAt + root.size(), " " + name + "=\"" + value + "\"");
    }
    length += (std::uint32_t) (text.size() - oldLength);
    bytes.erase (bytes.begin() + headAt + 8, bytes.begin() + headAt + 8 + (std::ptrdiff_t) oldLength);
    bytes.insert (bytes.begin() + headAt + 8, text.begin(), text.end());
    std::memcpy (&bytes[(size_t) headAt + 4], &length, 4);
    stream.position = 0;
    return vst.component->setState (&stream) == kResultOk;
}

struct SessionFigures
{
    long heap = 0, locks = 0, blocks = 0;
    double locksPerBlock() const { return blocks > 0 ? (double) locks / (double) blocks : 0.0; }
};

// A song playing in a DAW: blocks paced in real time on an audio thread of their own, and with
// each block new values for four parameters, as a host delivers automation; the plug-in's own
// message thread meanwhile runs whatever editor is open. Counted after a warm-up.
SessionFigures playSession (LoadedVst3& vst, int blockSize, bool automate, double seconds = 1.5)
{
    constexpr int warmUpBlocks = 16;
    constexpr double rate = 48000.0;
    const Vst::ParamID automated[] = { vst.id ("Output"), vst.id ("Drive"), vst.id ("LMF Freq"), vst.id ("Comp Threshold") };
    const long blocks = warmUpBlocks + (long) (seconds * rate / blockSize);

    startProcessing (vst);
    std::vector<float> inL ((size_t) blockSize), inR ((size_t) blockSize), outL ((size_t) blockSize), outR ((size_t) blockSize);
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    SessionFigures figures;

    std::thread audio ([&]
    {
        const auto start = std::chrono::steady_clock::now();
        const auto period = std::chrono::duration<double> (blockSize / rate);
        for (long block = 0; block < blocks; ++block)
        {
            std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (period * (double) block));
            for (int i = 0; i < blockSize; ++i)
            {
                inL[(size_t) i] = noise (rng);
                inR[(size_t) i] = noise (rng);
            }
            ParameterChanges changes;
            if (automate)
                for (size_t p = 0; p < std::size (automated); ++p)
                    changes.add (automated[p], { { 0, 0.5 + 0.4 * std::sin (0.05 * (double) block + (double) p) } });

            const auto [before, after] = processCounted (vst, inL, inR, outL, outR, blockSize, changes);
            if (block >= warmUpBlocks)
            {
                figures.heap += after.heap - before.heap;
                figures.locks += after.locks - before.locks;
                ++figures.blocks;
            }
        }
    });
    audio.join();
    stopProcessing (vst);
    return figures;
}
} // namespace

TEST (Vst3Realtime, ADawSessionWithTheEditorOpenAndAutomationPlayingNeitherAllocatesNorLocksForTheEditor)
{
    LoadedVst3 vst (bundlePath());
    ASSERT_TRUE (vst.error.empty()) << vst.error;
    for (const auto* title : { "Output", "Drive", "LMF Freq", "Comp Threshold" })
        ASSERT_NE (vst.id (title), Vst::kNoParamId) << title;
    // The expanded view, the EQ scope and the spectrum of input and output, as a saved song
    // reopens them.
    ASSERT_TRUE (restoreWithViewProperties (vst, { { "expanded", "1" }, { "scopeTab", "2" }, { "spectrum", "2" } }));

    for (const int blockSize : { 64, 512 })
    {
        SCOPED_TRACE ("block " + std::to_string (blockSize));
        const auto withoutEditor = playSession (vst, blockSize, true);
        const auto quietWithoutEditor = playSession (vst, blockSize, false, 0.5);

        IPlugView* view = vst.controller->createView (Vst::ViewType::kEditor);
        ASSERT_NE (view, nullptr);
        const auto withEditor = playSession (vst, blockSize, true);
        const auto quietWithEditor = playSession (vst, blockSize, false, 0.5);
        view->release();

        std::cout << "block " << blockSize << ": automated, editor open: " << withEditor.heap << " heap calls, "
                  << withEditor.locksPerBlock() << " locks per block; no editor: " << withoutEditor.heap << ", "
                  << withoutEditor.locksPerBlock() << "; no automation, editor open: " << quietWithEditor.heap << ", "
                  << quietWithEditor.locksPerBlock() << "; neither: " << quietWithoutEditor.locksPerBlock() << std::endl;

        EXPECT_GT (withEditor.blocks, 100);
        EXPECT_EQ (withEditor.heap, 0) << "heap calls on the audio thread with the editor open and automation playing";
        EXPECT_EQ (withoutEditor.heap, 0);
        EXPECT_EQ (quietWithEditor.heap, 0);
        // The framework's parameters lock their listener lists to announce a change, with or
        // without an editor; an open editor adds nothing to that.
        EXPECT_GT (withoutEditor.locksPerBlock(), quietWithoutEditor.locksPerBlock()) << "the automation reached no parameter";
        EXPECT_LE (withEditor.locksPerBlock(), withoutEditor.locksPerBlock() + 0.25);
        EXPECT_LE (quietWithEditor.locksPerBlock(), quietWithoutEditor.locksPerBlock() + 1.0);
    }
}
