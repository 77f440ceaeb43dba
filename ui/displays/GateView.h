#pragma once

#include "ChannelStripParams.h"
#include "MeterReading.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The last four seconds of the gate: the level it hears (grey area: the input, or the key),
// the level of the track it let through (lilac line) and its threshold (dashed). The history
// is built here, one point per timer tick, from successive meter readings; the processor
// keeps none.
class GateView : public juce::Component
{
public:
    static constexpr int historySize = 120;   // 120 ticks of 33 ms ≈ 4 s
    static constexpr float floorDb = -60.0f;

    GateView();

    // A point where the gate hears the track itself.
    void push (float levelDb, float gainDb, float thresholdDb) { push (levelDb, gainDb, thresholdDb, levelDb); }
    // A point where the gate hears levelDb (a key) and lets gainDb of the track's trackDb through.
    void push (float levelDb, float gainDb, float thresholdDb, float trackDb);

    // The threshold alone, on every tick whether audio runs or not; only a change repaints.
    void setThreshold (float thresholdDb);

    // One tick's point: the level the gate hears (the input after the input gain, or the key
    // while the gate listens to it), the gate's gain while it is on
    // (else 0 dB) and its threshold, all from the same tick's reading and snapshot.
    void pushReading (const MeterReading& reading, const velmor::ChannelStripParams& params);

    int getWriteIndex() const noexcept { return writeIndex; }
    float getThresholdDb() const noexcept { return threshold; }
    // Point i of the history, oldest first (i = 0 … 119).
    float levelAt (int i) const noexcept { return levels[slot (i)]; }
    float gainAt (int i) const noexcept { return gains[slot (i)]; }
    // The level let through: the track's level with the gate's gain.
    float passedAt (int i) const noexcept { return passed[slot (i)]; }

    float yForLevel (float db) const noexcept;
    float xForPoint (int i) const noexcept;
    // Top of the threshold label's box.
    float labelTop() const noexcept;

    void paint (juce::Graphics&) override;

private:
    size_t slot (int i) const noexcept { return (size_t) ((writeIndex + i) % historySize); }

    std::array<float, historySize> levels {};
    std::array<float, historySize> gains {};
    std::array<float, historySize> passed {};
    int writeIndex = 0;
    float threshold = -40.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateView)
};
