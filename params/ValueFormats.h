#pragma once

#include <juce_core/juce_core.h>

// Value-to-text functions of the host parameters. Rounding to an integer is to the nearest,
// halves to the even neighbour.
namespace velmor::formats
{
juce::String formatDecibels (float x);
juce::String formatFrequency (float x);
juce::String formatFrequencyOrOff (float x);
juce::String formatQ (float x);
juce::String formatTime (float x);
juce::String formatPercent (float x);
juce::String formatSignedPercent (float x);
juce::String formatRatio (float x);

// Text to value for every float parameter: the leading number in the parameter's own unit,
// scaled when the text carries the larger unit the formats above switch to ("12.0 kHz",
// "1.20 s"), "OFF" as 0 and "â:1" as the top of the range, so every text the
// parameter shows reads back as the same value.
float parseValue (const juce::String& text);
} // namespace velmor::formats
