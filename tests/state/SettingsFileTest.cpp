/*
 * Checks the per-user settings file: where it lives, how the language default comes from the
 * locale variables, that stored values beat that default, and that writes reach the file at once.
 * Each test runs inside the fixture's TemporaryUser, so HOME is a throw-away folder and the XDG
 * and locale variables start unset. Reads are served from an in-process cache, and
 * resetSettingsCache stands in for a new process that has to read the file again.
 */
#include "TemporaryUser.h"
#include "state/SettingsFile.h"
#include "state/UserPlatform.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{
class SettingsFileTest : public testing::Test
{
protected:
    // Built before each test body and destroyed after it, so every test gets a fresh HOME, and the
    // variables it sets are put back afterwards.
    TemporaryUser user;

    // The path expected when XDG_CONFIG_HOME is unset or unusable. It is built from the temporary
    // home, so it follows that folder.
    juce::File defaultLocation() const { return user.home().getChildFile (".config/Sandovirelle/Velmor.settings"); }

    void writeSettings (const juce::String& values)
    {
        // A fresh home has no .config folder yet. ASSERT in this void helper returns only from the
        // helper, not from the calling test.
        ASSERT_TRUE (defaultLocation().getParentDirectory().createDirectory());
        ASSERT_TRUE (defaultLocation().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>"
                                                        + values + "</PROPERTIES>"));
    }

    // What the file says about a key, without the cache.
    juce::String stored (const char* key) const
    {
        // A null result covers both a missing file and one that does not parse. The two sentinel
        // strings let a test tell a missing file apart from a missing key.
        const auto xml = juce::parseXML (defaultLocation());
        if (xml == nullptr)
            return "<no file>";
        auto* value = xml->getChildByAttribute ("name", key);
        return value != nullptr ? value->getStringAttribute ("val") : juce::String ("<absent>");
    }
};
} // namespace

TEST_F (SettingsFileTest, LivesInTheXdgConfigHomeNotInTheHomeFolder)
{
    EXPECT_EQ (velmor::settingsFileLocation(), defaultLocation());
    EXPECT_EQ (velmor::openSettingsFile()->getFile(), defaultLocation());

    // outside() is a sibling of the home folder, so this proves that an absolute XDG_CONFIG_HOME
    // is used as given, even away from HOME.
    const auto config = user.outside().getChildFile ("xdg config");
    user.env.set ("XDG_CONFIG_HOME", config.getFullPathName().toStdString());
    EXPECT_EQ (velmor::settingsFileLocation(), config.getChildFile ("Sandovirelle/Velmor.settings"));

    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and ignored.
    user.env.set ("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ (velmor::settingsFileLocation(), defaultLocation());
}

// The first of LC_ALL, LC_MESSAGES and LANG that is set and non-empty decides. Only a Spanish
// code, in any letter case, gives non-English. For example, the row with LC_MESSAGES es_AR and
// LANG en_GB is not English, because LC_MESSAGES is checked before LANG.
TEST_F (SettingsFileTest, LanguageDefaultFollowsTheLocaleVariablesInOrder)
{
    using Env = std::optional<std::string>;
    // An empty optional means the variable is unset, which differs from the empty strings in the
    // last row.
    struct Case { Env lcAll, lcMessages, lang; bool english; };
    const Case cases[] = {
        { {}, {}, {}, true },
        { {}, {}, "es_ES.UTF-8", false },
        { {}, {}, "ES_mx", false },
        { {}, {}, "es", false },
        { {}, {}, "de_DE.UTF-8", true },
        { {}, {}, "C", true },
        { {}, {}, "C.UTF-8", true },
        { {}, "es_AR.UTF-8", "en_GB.UTF-8", false },
        { {}, "en_GB.UTF-8", "es_ES.UTF-8", true },
        { "es_ES@euro", "en_US.UTF-8", "en_US.UTF-8", false },
        { "POSIX", "es_ES.UTF-8", "es_ES.UTF-8", true },
        { "", "", "es_CL.UTF-8", false }, // empty values do not count
    };

    for (const auto& c : cases)
    {
        user.env.set ("LC_ALL", c.lcAll);
        user.env.set ("LC_MESSAGES", c.lcMessages);
        user.env.set ("LANG", c.lang);
        // Without this, isEnglish would answer from the cache filled by the previous row.
        velmor::resetSettingsCache();
        EXPECT_EQ (velmor::isEnglish(), c.english)
            << c.lcAll.value_or ("-") << " " << c.lcMessages.value_or ("-") << " " << c.lang.value_or ("-");
    }

    // Reading the defaults never creates the file.
    EXPECT_TRUE (velmor::tipsEnabled());
    EXPECT_FALSE (defaultLocation().exists());
}

TEST_F (SettingsFileTest, StoredValuesWinOverTheLocale)
{
    user.env.set ("LANG", "en_US.UTF-8");
    // Here lang 0 means not English, and any non-zero tips value, 7 here, counts as enabled.
    writeSettings ("<VALUE name=\"lang\" val=\"0\"/><VALUE name=\"tips\" val=\"7\"/>");
    EXPECT_FALSE (velmor::isEnglish());
    EXPECT_TRUE (velmor::tipsEnabled());

    // The cache must be cleared before the file is rewritten, or the old answers would come back.
    velmor::resetSettingsCache();
    user.env.set ("LANG", "es_ES.UTF-8");
    writeSettings ("<VALUE name=\"lang\" val=\"1\"/><VALUE name=\"tips\" val=\"0\"/>");
    EXPECT_TRUE (velmor::isEnglish());
    EXPECT_FALSE (velmor::tipsEnabled());

    // Key names are case-sensitive; unreadable files give the defaults.
    velmor::resetSettingsCache();
    // Wrong-case keys are ignored, so LANG, still es_ES from above, decides: not English.
    writeSettings ("<VALUE name=\"LANG\" val=\"1\"/><VALUE name=\"Tips\" val=\"0\"/>");
    EXPECT_FALSE (velmor::isEnglish());
    EXPECT_TRUE (velmor::tipsEnabled());

    velmor::resetSettingsCache();
    // The file exists but does not parse; the locale default and tips on come back.
    ASSERT_TRUE (defaultLocation().replaceWithText ("garbage"));
    EXPECT_FALSE (velmor::isEnglish());
    EXPECT_TRUE (velmor::tipsEnabled());
}

TEST_F (SettingsFileTest, ChangesPersistAcrossProcessesAndTheCacheServesThisOne)
{
    user.env.set ("LANG", "es_ES.UTF-8");
    ASSERT_FALSE (velmor::isEnglish());

    velmor::setEnglish (true);
    EXPECT_EQ (stored ("lang"), "1");
    // Only the changed key is written. A key never set stays missing from the file rather than
    // being written with its default.
    EXPECT_EQ (stored ("tips"), "<absent>"); // the other key is written only when it changes
    velmor::setTipsSetting (false);
    EXPECT_EQ (stored ("tips"), "0");
    EXPECT_EQ (stored ("lang"), "1");

    // Within the process the cache answers; the file is not read again.
    writeSettings ("<VALUE name=\"lang\" val=\"0\"/><VALUE name=\"tips\" val=\"1\"/>");
    EXPECT_TRUE (velmor::isEnglish());
    EXPECT_FALSE (velmor::tipsEnabled());

    // A new process reads the file.
    velmor::resetSettingsCache();
    EXPECT_FALSE (velmor::isEnglish());
    EXPECT_TRUE (velmor::tipsEnabled());

    velmor::setEnglish (true);
    velmor::setTipsSetting (false);
    velmor::resetSettingsCache();
    EXPECT_TRUE (velmor::isEnglish());
    EXPECT_FALSE (velmor::tipsEnabled());
}

TEST_F (SettingsFileTest, FailedSaveKeepsTheChoiceForThisProcess)
{
    // The settings folder cannot be created: a file is in its way.
    ASSERT_TRUE (user.home().getChildFile (".config").replaceWithText ("in the way"));
    velmor::setEnglish (false);
    velmor::setTipsSetting (false);
    EXPECT_FALSE (velmor::isEnglish());
    EXPECT_FALSE (velmor::tipsEnabled());
    EXPECT_FALSE (defaultLocation().exists());

    // The new process finds no file and no locale variables, so it is back to English with tips
    // on.
    velmor::resetSettingsCache();
    EXPECT_TRUE (velmor::isEnglish());
    EXPECT_TRUE (velmor::tipsEnabled());
}
