// Every allocation and every lock the audio thread makes inside processBlock is counted,
// whoever makes it: our code, JUCE, the standard library (operator new, std::mutex) or anything
// they call. Only the thread that is inside processBlock counts; the message thread keeps
// changing state meanwhile.

#include "../common/AudioThreadCounters.h"
#include "ProcessorFixture.h"
#include "state/StateTree.h"
#include "ui/VelmorAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
using namespace velmor::test;

namespace
{

// Runs the audio on a thread of its own, as a host does, counting only inside processBlock.
// The calling thread meanwhile plays the message thread: it moves parameters, saves and
// restores state and reads the meters, as an open editor and the host would.
template <typename Audio>
AudioThreadCounts countOnAudioThread (VelmorAudioProcessor& processor, Audio&& audio,
                                      const std::function<void()>& editorTick = {})
{
    resetAudioThreadCounts();
    std::atomic<bool> done { false };
    std::thread audioThread ([&]
    {
        audio ([] (VelmorAudioProcessor& p, juce::AudioBuffer<float>& block)
        {
            juce::MidiBuffer midi;
            const CountingOnThisThread counting;
            p.processBlock (block, midi);
        });
        done = true;
    });

    std::mt19937 rng (3);
    const auto savedA = [&] { juce::MemoryBlock b; processor.getStateInformation (b); return b; }();
    while (! done)
    {
        auto* parameter = processor.getParameters()[(int) (rng() % (unsigned) processor.getParameters().size())];
        parameter->setValueNotifyingHost ((float) (rng() % 1000) / 999.0f);
        velmor::ChannelStripParams snapshot;
        processor.makeParamSnapshot (snapshot);
        processor.getMeterFeed().inPeakL.exchange (0.0f);
        if (rng() % 8 == 0)
            processor.setStateInformation (savedA.getData(), (int) savedA.getSize());
        if (editorTick)
            editorTick();
        std::this_thread::yield();
    }
    audioThread.join();
    return readAudioThreadCounts();
}

using ProcessFn = void (*) (VelmorAudioProcessor&, juce::AudioBuffer<float>&);

// Feeds a whole buffer through process in host blocks of the given sizes, cycling through them.
void feed (VelmorAudioProcessor& p, juce::AudioBuffer<float>& audio, std::vector<int> sizes, ProcessFn process)
{
    size_t next = 0;
    for (int start = 0; start < audio.getNumSamples();)
    {
        const int n = std::min (sizes[next++ % sizes.size()], audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        process (p, view);
        start += std::max (n, 1);
    }
}

void engageEveryStage (VelmorAudioProcessor& p)
{
    const std::pair<const char*, float> settings[] = {
        { "console", 1 }, { "drive", 30 }, { "hpf", 80 }, { "lpf", 8000 }, { "lf_gain", 6 }, { "lmf_gain", -4 },
        { "hmf_gain", 5 }, { "hf_gain", 3 }, { "gate_on", 1 }, { "gate_thresh", -30 }, { "tr_attack", 60 },
        { "tr_sustain", -30 }, { "comp_on", 1 }, { "comp_thresh", -30 }, { "comp_auto", 1 }, { "comp_hpsc", 100 },
        { "level_match", 1 }, { "input", 18 }
    };
    for (auto [id, value] : settings)
        setReal (p, id, value);
}
} // namespace

void* volatile allocationEscape = nullptr;

TEST (AudioThreadRealtime, InterpositionSeesAllocationsAndLocks)
{
    // The counters must see what the real test looks for, or a zero there proves nothing.
    resetAudioThreadCounts();
    {
        const CountingOnThisThread counting;
        std::vector<int> v (100);
        std::mutex m;
        const std::lock_guard<std::mutex> lock (m);
        juce::CriticalSection cs;
        const juce::ScopedLock juceLock (cs);
        juce::HeapBlock<float> block (64);
        // Escaping, so the compiler cannot elide the allocations.
        allocationEscape = v.data();
        allocationEscape = block.get();
    }
    EXPECT_GE (readAudioThreadCounts().heap, 4);
    EXPECT_GE (readAudioThreadCounts().locks, 2);
}

struct RealtimeCase
{
    const char* name;
    double sampleRate;
    int preparedBlock;
    bool mono;
    std::vector<int> hostBlocks;
    // An editor open with the spectrum (input and output) shown, its timer draining the tap.
    bool spectrumShown = false;
};

class AudioThreadRealtime : public testing::TestWithParam<RealtimeCase>
{
};

TEST_P (AudioThreadRealtime, ProcessBlockNeitherAllocatesNorLocks)
{
    const auto& c = GetParam();
    VelmorAudioProcessor p;
    if (c.mono)
    {
        ASSERT_TRUE (setLayout (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono()));
    }
    engageEveryStage (p);
    p.prepareToPlay (c.sampleRate, c.preparedBlock);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<void()> editorTick;
    if (c.spectrumShown)
    {
        velmor::state::writeSpectrumMode (p.getSession().tree().state, velmor::state::spectrumPrePost);
        editor.reset (p.createEditorIfNeeded());
        auto* velmorEditor = dynamic_cast<VelmorAudioProcessorEditor*> (editor.get());
        ASSERT_NE (velmorEditor, nullptr);
        editorTick = [velmorEditor] { velmorEditor->getContent().timerCallback(); };
        editorTick();
        ASSERT_TRUE (p.getSpectrumTap().isActive());
    }

    const int channels = c.mono ? 1 : 2;
    const int second = (int) c.sampleRate;
    // Loud noise, then 1.5 s of exact silence (the engine falls asleep), then noise again
    // (it wakes with a full reset): every path of the chain, the sleep logic included.
    auto audio = noiseBuffer (channels, 4 * second, 2.0f, 11);
    for (int ch = 0; ch < channels; ++ch)
        audio.clear (ch, second, second * 3 / 2);

    const auto counts = countOnAudioThread (p, [&] (ProcessFn process)
    {
        feed (p, audio, c.hostBlocks, process);
        // Routing, delta, bypass and Safety switched between blocks, from the audio side too.
        for (const char* id : { "dyn_before_eq", "sc_int", "delta", "bypass", "guard" })
        {
            setReal (p, id, 1.0f - p.getSession().tree().getParameter (id)->getValue());
            juce::AudioBuffer<float> tail (audio.getArrayOfWritePointers(), channels, 0, second / 4);
            feed (p, tail, c.hostBlocks, process);
        }
        juce::AudioBuffer<float> empty (audio.getArrayOfWritePointers(), channels, 0, 0);
        process (p, empty);
    }, editorTick);

    if (editor != nullptr)
    {
        EXPECT_GT (dynamic_cast<VelmorAudioProcessorEditor&> (*editor).getContent().getSpectrumAnalyser().getAnalysisCount(), 0)
            << "the spectrum was analysed while the audio ran";
        p.editorBeingDeleted (editor.get());
        editor.reset();
    }

    EXPECT_EQ (counts.heap, 0) << "heap calls on the audio thread";
    EXPECT_EQ (counts.locks, 0) << "lock calls on the audio thread";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, AudioThreadRealtime,
    testing::Values (RealtimeCase { "Stereo48kPreparedSize", 48000.0, 512, false, { 512 } },
                     RealtimeCase { "Stereo44kVariableAndOversizedBlocks", 44100.0, 256, false, { 1, 256, 700, 31, 512 } },
                     RealtimeCase { "Mono96k", 96000.0, 128, true, { 128, 64, 3 } },
                     RealtimeCase { "Stereo192kSingleSamples", 192000.0, 1, false, { 1 } },
                     RealtimeCase { "Stereo384kLargeBlocks", 384000.0, 4096, false, { 4096, 8192 } },
                     RealtimeCase { "Stereo48kSpectrumShown", 48000.0, 512, false, { 512 }, true },
                     RealtimeCase { "Mono44kVariableBlocksSpectrumShown", 44100.0, 256, true, { 1, 256, 700, 31 }, true }),
    [] (const testing::TestParamInfo<RealtimeCase>& param) { return std::string (param.param.name); });
