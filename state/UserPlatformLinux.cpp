#include "UserPlatform.h"

#if ! JUCE_WINDOWS

#include <cstdlib>

namespace velmor::platform
{

namespace
{
    juce::String environment (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    }

    juce::File homeFolder()
    {
        // JUCE's own lookup: $HOME, then the password database.
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    // The XDG base directory rule: a relative value is invalid and ignored.
    juce::File configHome()
    {
        const auto configured = environment ("XDG_CONFIG_HOME");
        if (juce::File::isAbsolutePath (configured))
            return juce::File (configured);

        const auto home = homeFolder();
        return home == juce::File() ? juce::File() : home.getChildFile (".config");
    }

    // XDG_DOCUMENTS_DIR from user-dirs.dirs, which holds either "$HOME/..." or an absolute
    // path. A value equal to the home folder means the user has no Documents folder.
    juce::File xdgDocumentsFolder (const juce::File& home, const juce::File& config)
    {
        if (config == juce::File())
            return {};

        juce::StringArray lines;
        config.getChildFile ("user-dirs.dirs").readLines (lines);
        for (const auto& rawLine : lines)
        {
            const auto line = rawLine.trim();
            if (! line.startsWith ("XDG_DOCUMENTS_DIR="))
                continue;

            auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();
            if (value.startsWith ("$HOME"))
            {
                if (home == juce::File())
                    return {};
                value = home.getFullPathName() + value.substring (5);
            }
            if (! juce::File::isAbsolutePath (value))
                return {};

            const juce::File folder (value);
            if (folder == home || ! folder.isDirectory())
                return {};
            return folder;
        }
        return {};
    }
} // namespace

juce::File userDocumentsFolder()
{
    const auto home = homeFolder();
    const auto configured = xdgDocumentsFolder (home, configHome());
    if (configured != juce::File())
        return configured;
    return home == juce::File() ? juce::File() : home.getChildFile ("Documents");
}

juce::File userApplicationDataFolder()
{
    return configHome();
}

juce::String userLanguageCode()
{
    // POSIX precedence for the messages category: the first variable that is set and not empty.
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const auto value = environment (name);
        if (value.isEmpty())
            continue;

        // "es_ES.UTF-8" -> "es"; "C" and "POSIX" carry no language.
        const auto language = value.upToFirstOccurrenceOf ("_", false, false)
                                   .upToFirstOccurrenceOf (".", false, false)
                                   .upToFirstOccurrenceOf ("@", false, false)
                                   .toLowerCase();
        if (language == "c" || language == "posix" || language.isEmpty())
            return "en";
        return language;
    }
    return "en";
}

} // namespace velmor::platform

#endif
