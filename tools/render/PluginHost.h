#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace velmor::render
{

// Loads a VST3 or LV2 bundle through JUCE's hosting. Returns nothing and sets error on failure.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate,
                                                       int blockSize, juce::String& error);

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id);

juce::String parameterId (juce::AudioProcessorParameter& parameter);

// Loading and unloading a plug-in's own copy of JUCE can leave Xlib's default error handler
// (which exits the process) in place; a host ignores X errors instead, as JUCE itself does.
void ignoreWindowSystemErrors();

// Lets queued messages run, e.g. the latency change a plug-in posts after prepareToPlay.
void pumpMessages (int milliseconds);

} // namespace velmor::render
