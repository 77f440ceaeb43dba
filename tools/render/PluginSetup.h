#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace velmor::render
{

// Loads the plug-in for a mono or stereo layout at a sample rate and applies the options' state
// in order: --state-in, --preset, then each --set. Returns nothing with a one-line error.
std::unique_ptr<juce::AudioPluginInstance> loadConfiguredPlugin (const Options& options, double sampleRate,
                                                                 int numChannels, juce::String& error);

} // namespace velmor::render
