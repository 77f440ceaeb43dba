// Counts heap allocations made while the processor renders, after prepareToPlay.

#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };
} // namespace

void* operator new (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace velmor::test;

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
    juce::MidiBuffer midi;
    counting = true;
    runInBlocks (p, audio, 512);
    runInBlocks (p, audio, 2000);  // longer than prepared: chunked

    // Parameter changes come from the message thread: not counted.
    counting = false;
    for (const char* id : { "dyn_before_eq", "sc_int", "delta", "bypass" })
        setReal (p, id, 1.0f);
    counting = true;
    runInBlocks (p, audio, 333);
    counting = false;

    EXPECT_EQ (allocations.load(), 0);
}
