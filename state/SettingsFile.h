#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The per-user settings shared by every instance on the machine: the interface language, the
// tooltip switch and the last spectrum choice. Each key is read from the file once per process and cached; writes go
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

// The user's last choice of spectrum behind the EQ curve (0 off, the default; 1 the output;
// 2 the input and the output) and of its tilt in dB per octave (3 by default), which an
// instance whose state holds none starts with.
int lastSpectrumMode();
void setLastSpectrumMode (int mode);
double lastSpectrumTilt();
void setLastSpectrumTilt (double dbPerOctave);

// Forgets the cached values, as a new process would. For tests.
void resetSettingsCache();

} // namespace velmor
