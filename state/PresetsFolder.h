#pragma once

#include <juce_core/juce_core.h>

namespace velmor
{

// The user's Documents folder + "Sandovirelle/Velmor/Presets". Without a Documents folder the
// presets go under the per-user application-data folder (beside the settings file) instead,
// so saving still works and stays private to the user; an invalid File when neither exists.
// JUCE core only, so the renderer looks where the plug-in saves.
juce::File getPresetsFolder();
juce::File presetsFolderUnder (const juce::File& documents, const juce::File& applicationData);

} // namespace velmor
