#pragma once

#include <atomic>
#include <cstdint>

namespace velmor
{

// Live values for the editor. The audio thread raises peaks / lowers gains once per block;
// the editor exchanges each field with 0 when blockCounter has moved, so between two looks
// the fields accumulate the extremes of the interval.
struct MeterFeed
{
    std::atomic<float> inPeakL { 0.0f };
    std::atomic<float> inPeakR { 0.0f };
    std::atomic<float> outPeakL { 0.0f };
    std::atomic<float> outPeakR { 0.0f };
    std::atomic<float> gateGainDb { 0.0f };
    std::atomic<float> compGainDb { 0.0f };
    std::atomic<float> limiterGainDb { 0.0f };
    std::atomic<std::int32_t> blockCounter { 0 };
    // The key input's peak, raised like the others while a detector hears it, and which
    // detectors heard it in the latest block (KeyListener bits); the editor shows a detector
    // the level it hears.
    std::atomic<float> keyPeak { 0.0f };
    std::atomic<std::int32_t> keyListeners { 0 };
    enum KeyListener : std::int32_t { gateHearsKey = 1, compHearsKey = 2 };

    // Load-compare-exchange rather than one read-modify-write: an editor reset that lands in
    // between may lose one block's value, which only affects one meter interval.
    static void raise (std::atomic<float>& field, float value) noexcept
    {
        if (value > field.load (std::memory_order_relaxed))
            field.exchange (value, std::memory_order_relaxed);
    }

    static void lower (std::atomic<float>& field, float value) noexcept
    {
        if (value < field.load (std::memory_order_relaxed))
            field.exchange (value, std::memory_order_relaxed);
    }
};

static_assert (std::atomic<float>::is_always_lock_free, "meter fields must be lock-free");
static_assert (std::atomic<std::int32_t>::is_always_lock_free, "block counter must be lock-free");

} // namespace velmor
