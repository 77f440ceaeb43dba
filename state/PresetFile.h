#pragma once

#include "PresetsFolder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// Preset files: "*.vpreset" directly in the presets folder, each the XML of the state tree.
namespace velmor
{

inline constexpr const char* presetExtension = ".vpreset";


// The text after the platform's last path separator, without what follows the path's last
// "." when that dot lies after the separator: C:\P\My.kick.vpreset gives My.kick.
juce::String presetNameFromPath (const juce::String& path);
juce::String presetNameFromPath (const juce::String& path, juce::juce_wchar separator);

// The file a preset name maps to, always directly inside folder: separators, "..", names the
// platform reserves and characters it forbids cannot lead anywhere else. Names come from
// state blocks and preset files as well as from the user, so they are never used as paths
// as they stand. An empty name (or one with nothing usable in it) gives "Preset".
juce::File presetFileForName (const juce::File& folder, const juce::String& name);

// A file chosen in the save dialog with its extension made ".vpreset" (Kick.txt -> Kick.vpreset).
juce::File withPresetExtension (const juce::File& chosen);

// The preset files directly in folder, sorted by full path ignoring case; empty when the
// folder does not exist.
juce::Array<juce::File> findPresetFiles (const juce::File& folder);

// The tree a preset file holds; an invalid tree when the file cannot be read or parsed, or
// its root is not "STATE".
juce::ValueTree readPresetTree (const juce::File& file);
juce::ValueTree presetTreeFromText (const juce::String& text);

// Writes the tree as the preset's XML (the framework's default text format, through a
// temporary file), creating the parent folder if needed. A failure carries the system's reason.
juce::Result writePresetTree (const juce::ValueTree& tree, const juce::File& file);

// Creates the folder if needed and, when it exists afterwards, hands it to opener (by default
// the system shell, which shows it in the file browser). Returns whether it was opened.
bool openPresetsFolder (const juce::File& folder,
                        const std::function<bool (const juce::File&)>& opener = {});

} // namespace velmor
