#include "UserPlatform.h"

#if JUCE_WINDOWS

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velmor::platform
{

juce::File userDocumentsFolder()
{
    // The shell's "personal" folder (CSIDL_PERSONAL); JUCE returns an invalid File when the
    // shell cannot provide it.
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File userApplicationDataFolder()
{
    // Roaming AppData (CSIDL_APPDATA), where PropertiesFile keeps per-user settings.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::String userLanguageCode()
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] {};
    if (GetLocaleInfoW (LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, name, LOCALE_NAME_MAX_LENGTH) <= 0)
        return "en";
    return juce::String (name).toLowerCase();
}

} // namespace velmor::platform

#endif
