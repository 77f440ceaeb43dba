// Every editor test runs with a temporary HOME and XDG folders: switching the language or
// the tooltips writes the settings file, and the about box and the preset menu look at the
// presets folder; none of that may touch the real user's files.
#include "state/SettingsFile.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class UiTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        root = juce::File::createTempFile ("velmor-ui-user");
        const auto home = root.getChildFile ("home");
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "LC_ALL", "LC_MESSAGES", "LANG" })
            ::unsetenv (name);
        velmor::resetSettingsCache();
    }

    void TearDown() override
    {
        velmor::resetSettingsCache();
        root.deleteRecursively();
    }

private:
    juce::File root;
};

[[maybe_unused]] auto* const environment = testing::AddGlobalTestEnvironment (new UiTestEnvironment);
} // namespace
