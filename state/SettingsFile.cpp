/*
 * Keeps the per-user settings in one XML properties file, opened afresh for each uncached read and
 * for each write. Each key has a process-wide atomic cache, where -1 means it has not been read
 * yet. A read fills its cache once, and a write updates the cache and then saves the file at once.
 * resetSettingsCache puts every key back to unread.
 */
#include "SettingsFile.h"

#include "StateTree.h"
#include "UserPlatform.h"

#include <atomic>

namespace velmor
{

namespace
{
    constexpr const char* langKey = "lang";
    constexpr const char* tipsKey = "tips";
    constexpr const char* spectrumKey = "spectrum";
    constexpr const char* spectrumTiltKey = "spectrumTilt";

    // -1 until the key has been read in this process, then 0 or 1.
    std::atomic<int> cachedLang { -1 };
    std::atomic<int> cachedTips { -1 };
    // -1 until read, then the mode; the tilt as tenths of a dB per octave.
    std::atomic<int> cachedSpectrum { -1 };
    std::atomic<int> cachedSpectrumTilt { -1 };

    // Any non-negative cache counts as a value. The file's value is clamped before caching, so a
    // stored spectrum of 7 reads as 2, and with lowest at 0 or above the -1 marker can never be
    // cached.
    int readNumber (std::atomic<int>& cache, const char* key, int fallback, int lowest, int highest)
    {
        if (const int cached = cache.load(); cached >= 0)
            return cached;
        const int value = juce::jlimit (lowest, highest, openSettingsFile()->getIntValue (key, fallback));
        cache.store (value);
        return value;
    }

    // Stores the value as given, so callers clamp it first. The save runs while holding the
    // settings object's lock.
    void writeNumber (std::atomic<int>& cache, const char* key, int value)
    {
        cache.store (value);
        const auto file = openSettingsFile();
        file->setValue (key, value);
        const juce::ScopedLock lock (file->getLock());
        file->saveIfNeeded();
    }

    juce::PropertiesFile::Options settingsOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Velmor";
        options.filenameSuffix = ".settings";
        options.folderName = "Sandovirelle";
        options.osxLibrarySubFolder = "Application Support";
        options.commonToAllUsers = false;
        options.ignoreCaseOfKeyNames = false;
        // A negative delay turns off timed saving, which is why each write calls saveIfNeeded
        // itself.
        options.millisecondsBeforeSaving = -1;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return options;
    }

    // Only 0 or 1 count as cached; -1 makes it read the file and cache the result.
    bool readKey (std::atomic<int>& cache, const char* key, bool fallback)
    {
        const int cached = cache.load();
        if (cached == 0 || cached == 1)
            return cached == 1;

        const bool value = openSettingsFile()->getBoolValue (key, fallback);
        cache.store (value ? 1 : 0);
        return value;
    }

    void writeKey (std::atomic<int>& cache, const char* key, bool value)
    {
        cache.store (value ? 1 : 0);

        const auto file = openSettingsFile();
        file->setValue (key, value ? 1 : 0);
        const juce::ScopedLock lock (file->getLock());
        file->saveIfNeeded();
    }

    bool localeDefaultsToEnglish()
    {
        // Any language code not starting with "es" makes English the default.
        return ! platform::userLanguageCode().startsWithIgnoreCase ("es");
    }
} // namespace

// The path is built here from the user's application-data folder and the options' folder and name,
// giving <appdata>/Sandovirelle/Velmor.settings.
juce::File settingsFileLocation()
{
    const auto options = settingsOptions();
    const auto folder = platform::userApplicationDataFolder();
    if (folder == juce::File())
        return {};
    return folder.getChildFile (options.folderName)
                 .getChildFile (options.applicationName + options.filenameSuffix);
}

std::unique_ptr<juce::PropertiesFile> openSettingsFile()
{
    return std::make_unique<juce::PropertiesFile> (settingsFileLocation(), settingsOptions());
}

bool isEnglish()
{
    // Checked here too so that the locale is looked up only on the first read.
    const int cached = cachedLang.load();
    if (cached == 0 || cached == 1)
        return cached == 1;
    return readKey (cachedLang, langKey, localeDefaultsToEnglish());
}

void setEnglish (bool english)
{
    writeKey (cachedLang, langKey, english);
}

bool tipsEnabled()
{
    return readKey (cachedTips, tipsKey, true);
}

void setTipsSetting (bool enabled)
{
    writeKey (cachedTips, tipsKey, enabled);
}

int lastSpectrumMode()
{
    return readNumber (cachedSpectrum, spectrumKey, state::spectrumOff, state::spectrumOff, state::spectrumPrePost);
}

void setLastSpectrumMode (int mode)
{
    writeNumber (cachedSpectrum, spectrumKey, juce::jlimit (state::spectrumOff, state::spectrumPrePost, mode));
}

double lastSpectrumTilt()
{
    // The tilt is stored as tenths of a dB, read within 0..1000 with a default of 30, and then
    // snapped: a stored 40 gives 4.0, which snaps to 4.5 (0.5 away, against 1.0 from 3.0).
    const int tenths = readNumber (cachedSpectrumTilt, spectrumTiltKey, juce::roundToInt (state::defaultSpectrumTilt * 10.0), 0, 1000);
    return state::nearestSpectrumTilt (tenths / 10.0);
}

void setLastSpectrumTilt (double dbPerOctave)
{
    // Snaps before storing, so 4.4 is stored as 45.
    writeNumber (cachedSpectrumTilt, spectrumTiltKey, juce::roundToInt (state::nearestSpectrumTilt (dbPerOctave) * 10.0));
}

void resetSettingsCache()
{
    cachedLang.store (-1);
    cachedTips.store (-1);
    cachedSpectrum.store (-1);
    cachedSpectrumTilt.store (-1);
}

} // namespace velmor
