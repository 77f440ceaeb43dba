// Counts heap calls made while the processor renders, after prepareToPlay, on the thread that
// renders: the C allocator itself is counted (AudioThreadCounters), so allocations through
// malloc (JUCE's HeapBlock and AudioBuffer) count as well as operator new.

#include "../common/AudioThreadCounters.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace velmor::test;

namespace
{
void* volatile escape = nullptr;
volatile double number = 0.0;

long heapCallsWhile (const std::function<void()>& work)
{
    resetAudioThreadCounts();
    {
        const CountingOnThisThread counting;
        work();
    }
    return readAudioThreadCounts().heap;
}
} // namespace

TEST (AudioThread, CountingSeesEveryWayToAllocate)
{
    // A zero below proves nothing unless each of these is seen.
    EXPECT_GE (heapCallsWhile ([] { escape = std::malloc (64); std::free (escape); }), 2) << "malloc and free";
    EXPECT_GE (heapCallsWhile ([] { auto* p = new int[16]; escape = p; delete[] p; }), 2) << "operator new";
    EXPECT_GE (heapCallsWhile ([] { juce::HeapBlock<float> b (256); escape = b.get(); }), 2) << "HeapBlock";
    EXPECT_GE (heapCallsWhile ([] { juce::AudioBuffer<float> b (2, 128); escape = b.getWritePointer (0); }), 2)
        << "AudioBuffer";
    EXPECT_GE (heapCallsWhile ([] { std::vector<double> v (32); escape = v.data(); }), 2) << "std::vector";
    EXPECT_EQ (heapCallsWhile ([] { number = std::sqrt (number + 2.0); }), 0) << "plain arithmetic is no heap call";
}

TEST (AudioThread, ProcessBlockDoesNotAllocate)
{
    VelmorAudioProcessor p;
    // Every stage engaged, so every code path of the chain runs.
    const std::pair<const char*, float> settings[] = {
        { "console", 1 }, { "drive", 30 }, { "hpf", 80 }, { "lpf", 8000 }, { "lf_gain", 6 }, { "lmf_gain", -4 },
        { "hmf_gain", 5 }, { "hf_gain", 3 }, { "gate_on", 1 }, { "gate_thresh", -30 }, { "tr_attack", 60 },
        { "tr_sustain", -30 }, { "comp_on", 1 }, { "comp_thresh", -30 }, { "comp_auto", 1 }, { "comp_hpsc", 100 },
        { "level_match", 1 }, { "input", 12 }, { "mono", 1 }, { "polarity", 1 }
    };
    for (auto [id, value] : settings)
        setReal (p, id, value);
    p.prepareToPlay (48000.0, 512);

    auto audio = noiseBuffer (2, 48000, 1.0f, 9);
    long calls = heapCallsWhile ([&] {
        runInBlocks (p, audio, 512);
        runInBlocks (p, audio, 2000);  // longer than prepared: chunked
    });

    // Parameter changes come from the message thread: not counted.
    for (const char* id : { "dyn_before_eq", "sc_int", "delta", "bypass" })
        setReal (p, id, 1.0f);
    calls += heapCallsWhile ([&] { runInBlocks (p, audio, 333); });

    EXPECT_EQ (calls, 0);
}
