// Prints where this build of the plug-in keeps per-user files and which language it starts in,
// and writes the settings file and one preset, so the platform layer can be checked on the
// platform itself (e.g. the Windows build under Wine).

#include "state/PresetFile.h"
#include "state/SettingsFile.h"
#include "state/UserPlatform.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    const bool english = velmor::isEnglish();
    velmor::setEnglish (english);  // writes the settings file where it belongs

    juce::ValueTree preset ("STATE");
    const auto presetFile = velmor::presetFileForName (velmor::getPresetsFolder(), "Probe");
    const bool saved = velmor::writePresetTree (preset, presetFile);

    std::cout << "documents=" << velmor::platform::userDocumentsFolder().getFullPathName() << "\n"
              << "appdata=" << velmor::platform::userApplicationDataFolder().getFullPathName() << "\n"
              << "presets=" << velmor::getPresetsFolder().getFullPathName() << "\n"
              << "preset=" << presetFile.getFullPathName() << " saved=" << (saved ? 1 : 0) << "\n"
              << "settings=" << velmor::settingsFileLocation().getFullPathName()
              << " exists=" << (velmor::settingsFileLocation().existsAsFile() ? 1 : 0) << "\n"
              << "language=" << velmor::platform::userLanguageCode() << "\n"
              << "english=" << (english ? 1 : 0) << std::endl;
    return 0;
}
