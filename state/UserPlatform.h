#pragma once

#include <juce_core/juce_core.h>

// The per-user places and the user's language, one implementation per platform
// (UserPlatformWindows.cpp, UserPlatformLinux.cpp).
namespace velmor::platform
{

// The user's Documents folder; an invalid File when it cannot be determined.
juce::File userDocumentsFolder();

// The per-user application-data folder: roaming AppData on Windows, the XDG config home on
// Linux; an invalid File when it cannot be determined.
juce::File userApplicationDataFolder();

// The ISO 639 name of the user's language ("en", "es", ...); "en" when it cannot be read.
juce::String userLanguageCode();

} // namespace velmor::platform
