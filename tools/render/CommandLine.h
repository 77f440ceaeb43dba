#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace velmor::render
{

struct Options
{
    juce::File plugin;               // .vst3 or .lv2 bundle
    juce::File input;                // empty: the built-in demo signal
    juce::File output;
    int blockSize = 512;
    bool trimLatency = false;
    bool listParams = false;
    bool quiet = false;
    juce::File stateIn;              // host state block applied before --set
    juce::File preset;               // preset file (.vpreset) loaded after --state-in, before --set
    juce::File stateOut;             // host state block written after the settings
    double showEditorSeconds = 0.0;  // show the editor in a window for this long, then exit
    juce::File editorSnapshot;       // PNG of the editor as shown on screen
    juce::String view, tab, language;  // editor view, scope tab and language for the snapshot
    double scale = 0.0;
    std::vector<std::pair<juce::String, juce::String>> settings;  // id, value text
};

// Parses argv. On error returns nothing and fills error with a one-line message.
std::optional<Options> parseCommandLine (const juce::StringArray& args, juce::String& error);

juce::String usage();

} // namespace velmor::render
