#pragma once

#include <juce_graphics/juce_graphics.h>

// Peak bars with decay and peak holds, as the strip meters and the Visor show them. Linear
// values: the bars fall by 20*log10(0.86) = -1.31 dB per update once the signal stops.
struct MeterLevels
{
    static constexpr float decay = 0.86f;

    float inL = 0.0f, inR = 0.0f, outL = 0.0f, outR = 0.0f;
    float inHold = 0.0f, outHold = 0.0f;

    void update (float newInL, float newInR, float newOutL, float newOutR) noexcept;
    void clearHolds() noexcept { inHold = outHold = 0.0f; }
};

// 20*log10(v) floored at -100 dB; -100 for v <= 0 (and for NaN).
float peakToDb (float linear) noexcept;

// Meter bar level: the dB value clamped to the -60 … +6 dB scale.
float meterLevelDb (float linear) noexcept;

// The scale both meter drawers use: a level's distance below the top of a bar of the given
// height, -60 dB at the bottom and +6 dB at the top.
float meterLevelY (float levelDb, float barHeight) noexcept;

// The zones of that scale: alarm above 0 dBFS, a warning band down to -6 dB, sage below.
inline constexpr float meterAlarmDb = 0.0f, meterWarningDb = -6.0f;
juce::Colour meterZoneColour (float levelDb) noexcept;

// Hold readout: "-inf" for 0 (or below), else the dB value with one decimal ("-3.2", "1.5").
juce::String holdReadoutText (float hold);

// Readouts turn alarm-coloured only above 0 dBFS: 1.0 exactly is still ink.
juce::Colour holdReadoutColour (float hold) noexcept;

// Threshold texts: whole dB, halves to the even neighbour (-20.5 → -20, -21.5 → -22).
juce::String roundedDbText (double db);
