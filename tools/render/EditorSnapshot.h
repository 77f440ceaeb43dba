#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor::render
{

// What the editor should show, written into the plug-in's state before it opens.
struct EditorView
{
    juce::String view;   // "compact", "expanded" or empty (as stored)
    juce::String tab;    // "gate", "comp", "eq" or empty
    double scale = 0.0;  // 0: as stored
    juce::String spectrum;  // "off", "post", "prepost" or empty (as stored)
};

// Points the plug-in's per-user settings at a private folder with the given language
// ("en"/"es"), so a snapshot never reads or changes the user's own settings. Call before the
// plug-in is loaded. Returns false when the platform cannot do it.
bool usePrivateSettings (const juce::String& language, const juce::File& folder);

// Sets the view properties in the plug-in's state block ("expanded", "scopeTab", "uiScale").
bool applyEditorView (juce::AudioPluginInstance& plugin, const EditorView& view, juce::String& error);

// Shows the editor in a desktop window for a while, as a host does, so it can be looked at.
bool showEditor (juce::AudioPluginInstance& plugin, double seconds, juce::String& error);

// Opens the editor in a window, lets it draw, and saves what the screen shows of it as PNG
// (the plug-in draws into its own native window, which only the window system can read back).
// With demoSeconds > 0 the plug-in first plays that much of the built-in demo at 48 kHz, block by
// block at about real time, to the open editor, whose live displays then show that moment.
bool saveEditorSnapshot (juce::AudioPluginInstance& plugin, const juce::File& png, juce::String& error,
                         double demoSeconds = 0.0);

} // namespace velmor::render
