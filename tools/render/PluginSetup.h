#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "host/PluginPreparation.h"

#include <memory>
#include <vector>

namespace velmor::render
{

// Loads the plug-in for a mono or stereo layout (with a key of keyChannels, or none) and applies
// the options' state in order: --state-in, --preset, then each --set. Returns nothing with a
// one-line error. The caller prepares it with prepareKeepingSettings and parameterSettings
// (PluginPreparation.h).
std::unique_ptr<juce::AudioPluginInstance> loadConfiguredPlugin (const Options& options, double sampleRate,
                                                                 int numChannels, juce::String& error,
                                                                 int keyChannels = 0);

// Whether the gate or the compressor listens to the key (Gate Key or Comp Key is External).
bool listensToKey (juce::AudioPluginInstance& plugin);

// The options' --set values, in order.
std::vector<ParameterSetting> parameterSettings (const Options& options);

} // namespace velmor::render
