#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor
{

// All 53 host parameters, flat, in creation order; version hint 1, or 2 for the two key switches
// added later.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The table's monitoring parameters (bypass, delta and guard): presets and Init leave them alone.
bool isMonitoringParameter (const juce::String& parameterId);

// Logarithmic mapping from min to max.
juce::NormalisableRange<float> logRange (float min, float max);

// A range whose bottom 5 % is OFF (value 0); above it the frequency moves logarithmically
// from first to second, whichever direction that is.
juce::NormalisableRange<float> offLogRange (float first, float second);

} // namespace velmor
