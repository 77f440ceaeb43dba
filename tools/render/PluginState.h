#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace velmor::render
{

// Edits the Velmor state tree inside a hosted instance's state: reads it out, lets edit change
// the XML (returning false with error set to refuse), and restores the result. Works on the
// state of the VST3, which JUCE's host wraps in base64 inside its own XML.
bool editPluginState (juce::AudioPluginInstance& plugin, const std::function<bool (juce::XmlElement&)>& edit,
                      juce::String& error);

// Loads a preset file (the XML of the state tree) as the plug-in's own preset loading does:
// parameters missing from the file take their defaults; the monitoring parameters (bypass,
// delta, Safety) and the view stay as they are.
bool applyPresetFile (juce::AudioPluginInstance& plugin, const juce::File& preset, juce::String& error);

// The same for a preset's XML text and its name (a factory preset).
bool applyPresetXml (juce::AudioPluginInstance& plugin, const juce::String& xml, const juce::String& name,
                     juce::String& error);

} // namespace velmor::render
