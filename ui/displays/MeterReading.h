#pragma once

#include "MeterFeed.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

// One look at the processor's MeterFeed: the extremes since the previous look. The editor's
// timer takes it once per tick and hands the same reading to every meter and display.
struct MeterReading
{
    float inPeakL = 0.0f, inPeakR = 0.0f;
    float outPeakL = 0.0f, outPeakR = 0.0f;
    float gateGainDb = 0.0f, compGainDb = 0.0f, limiterGainDb = 0.0f;
    float keyPeak = 0.0f;
    std::int32_t keyListeners = 0;   // MeterFeed::KeyListener bits of the latest block

    // Empty while the block counter stands still (host stopped): then nothing is cleared, so
    // the displays keep their last picture.
    static std::optional<MeterReading> take (velmor::MeterFeed& feed, std::int32_t& lastSeenCounter) noexcept
    {
        const auto counter = feed.blockCounter.load (std::memory_order_relaxed);

        if (counter == lastSeenCounter)
            return std::nullopt;

        lastSeenCounter = counter;
        MeterReading r;
        r.inPeakL = feed.inPeakL.exchange (0.0f, std::memory_order_relaxed);
        r.inPeakR = feed.inPeakR.exchange (0.0f, std::memory_order_relaxed);
        r.outPeakL = feed.outPeakL.exchange (0.0f, std::memory_order_relaxed);
        r.outPeakR = feed.outPeakR.exchange (0.0f, std::memory_order_relaxed);
        r.gateGainDb = feed.gateGainDb.exchange (0.0f, std::memory_order_relaxed);
        r.compGainDb = feed.compGainDb.exchange (0.0f, std::memory_order_relaxed);
        r.limiterGainDb = feed.limiterGainDb.exchange (0.0f, std::memory_order_relaxed);
        r.keyPeak = feed.keyPeak.exchange (0.0f, std::memory_order_relaxed);
        r.keyListeners = feed.keyListeners.load (std::memory_order_relaxed);
        return r;
    }

    // The level the gate and the compressor listen to: the larger input peak after the input
    // gain. The peak's own logarithm is floored at -100 dB, so silence stays finite.
    float inputLevelDb (double inputGainDb) const noexcept
    {
        return (float) (inputGainDb + peakDb (std::max (inPeakL, inPeakR)));
    }

    // The level a detector hears: the key's, which no gain touches, while it listens to the
    // key; its own input otherwise.
    float detectorLevelDb (velmor::MeterFeed::KeyListener detector, double inputGainDb) const noexcept
    {
        return (keyListeners & detector) != 0 ? (float) peakDb (keyPeak) : inputLevelDb (inputGainDb);
    }

private:
    static double peakDb (float peak) noexcept
    {
        return peak > 0.0f ? std::max (-100.0, 20.0 * std::log10 ((double) peak)) : -100.0;
    }
};
