#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmor::render
{

// A few bars of synthesised drums and bass, stereo, deterministic.
juce::AudioBuffer<float> makeDemoSignal (double sampleRate, double seconds);

} // namespace velmor::render
