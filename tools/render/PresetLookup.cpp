#include "PresetLookup.h"

namespace velmor::render
{

juce::File userPresetsFolder()
{
    // The renderer never links the plug-in, so it finds the folder by the same rule: the user's
    // Documents folder (JUCE's XDG lookup on Linux, the shell's on Windows).
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Sandovirelle").getChildFile ("Velmor").getChildFile ("Presets");
}

std::optional<juce::File> findPreset (const juce::String& fileOrName, juce::String& error)
{
    const auto asFile = juce::File::getCurrentWorkingDirectory().getChildFile (fileOrName);
    if (asFile.existsAsFile())
        return asFile;

    const auto folder = userPresetsFolder();
    const auto name = fileOrName.endsWithIgnoreCase (".vpreset") ? fileOrName.dropLastCharacters (8) : fileOrName;
    if (! name.containsAnyOf ("/\\") && name.isNotEmpty())
    {
        const auto inFolder = folder.getChildFile (name + ".vpreset");
        if (inFolder.existsAsFile())
            return inFolder;
    }

    error = "preset not found: '" + fileOrName + "' is neither a file nor a preset in " + folder.getFullPathName();
    return std::nullopt;
}

} // namespace velmor::render
