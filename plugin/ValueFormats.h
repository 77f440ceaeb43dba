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
} // namespace velmor::formats
