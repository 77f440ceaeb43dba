#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace velmor::render
{

// Loads a VST3 or LV2 bundle through JUCE's hosting. Returns nothing and sets error on failure.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate,
                                                       int blockSize, juce::String& error);

// Loads an installed LV2 plug-in by its URI (a bundle may hold several plug-ins; loadPlugin takes
// the first its manifest names). Returns nothing and sets error on failure.
std::unique_ptr<juce::AudioPluginInstance> loadPluginByUri (const juce::String& uri, double sampleRate,
                                                            int blockSize, juce::String& error);

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id);

juce::String parameterId (juce::AudioProcessorParameter& parameter);

// Loading and unloading a plug-in's own copy of JUCE can leave Xlib's default error handler
// (which exits the process) in place; a host ignores X errors instead, as JUCE itself does.
void ignoreWindowSystemErrors();

// Lets queued messages run, e.g. the latency change a plug-in posts after prepareToPlay.
void pumpMessages (int milliseconds);
// Runs the message loop until every message posted so far has run (at most timeoutMs). JUCE
// 7.0.5's X11 embedding, which hosts an LV2's editor, posts calls holding a raw pointer to
// itself: an editor deleted before they run leaves them to run on freed memory.
void runPostedMessages (int timeoutMs = 1000);

// The latency a prepared plug-in announced. A VST3 announces it through the message thread (the
// plug-in's own, then the host's), later still on a loaded machine; an LV2 through its output
// port once it has run. Velmor always has latency, so zero means not announced yet: read is
// called again after idle until it gives more than zero, for at most timeoutMs.
int waitForLatency (const std::function<int()>& read, const std::function<void()>& idle, int timeoutMs = 5000);

} // namespace velmor::render
