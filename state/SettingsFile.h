#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The per-user settings shared by every instance on the machine: the interface language and
// the tooltip switch. Each key is read from the file once per process and cached; writes go
// to the cache and straight to the file.
namespace velmor
{

// Where the settings live: the per-user application-data folder + "Sandovirelle/Velmor.settings"
// (roaming AppData on Windows; the XDG config home on Linux, not JUCE's default there, which
// is the home folder itself). An invalid File when no such folder can be determined.
juce::File settingsFileLocation();

// A new settings object over that file; the file is read when it is created.
std::unique_ptr<juce::PropertiesFile> openSettingsFile();

bool isEnglish();
void setEnglish (bool english);

bool tipsEnabled();
void setTipsSetting (bool enabled);

// Forgets the cached values, as a new process would. For tests.
void resetSettingsCache();

} // namespace velmor
