#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace velmor::render
{

// Loads a VST3 or LV2 bundle through JUCE's hosting. Returns nothing and sets error on failure.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate,
                                                       int blockSize, juce::String& error);

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id);

// Sets a parameter from text in its own unit. Booleans take on/off/true/false/1/0, choices a
// name or an index; everything else must be a plain number. Returns false with an error otherwise.
bool setParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& text, juce::String& error);

juce::String parameterId (juce::AudioProcessorParameter& parameter);

// Loading and unloading a plug-in's own copy of JUCE can leave Xlib's default error handler
// (which exits the process) in place; a host ignores X errors instead, as JUCE itself does.
void ignoreWindowSystemErrors();

// Lets queued messages run, e.g. the latency change a plug-in posts after prepareToPlay.
void pumpMessages (int milliseconds);

} // namespace velmor::render
