#pragma once

// Gives every state test a throw-away HOME, so nothing reads or writes the real user's
// Documents or settings, and lets a test set the XDG and locale variables it needs.

#include "state/SettingsFile.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace velmor::test
{

// Sets or unsets environment variables and puts the previous values back on destruction.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved)
        {
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
    }

    void set (const std::string& name, const std::optional<std::string>& value)
    {
        if (saved.find (name) == saved.end())
        {
            const char* old = std::getenv (name.c_str());
            saved[name] = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
        }
        if (value)
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved;
};

// A fresh home folder with no XDG or locale variables set and an empty settings cache, as a
// new user in a new process would have.
class TemporaryUser
{
public:
    TemporaryUser()
        : root (juce::File::createTempFile ("velmor-user"))
    {
        home().createDirectory();
        env.set ("HOME", home().getFullPathName().toStdString());
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "LC_ALL", "LC_MESSAGES", "LANG" })
            env.set (name, std::nullopt);
        resetSettingsCache();
    }

    ~TemporaryUser()
    {
        resetSettingsCache();
        root.deleteRecursively();
    }

    juce::File home() const { return root.getChildFile ("home"); }
    juce::File outside() const { return root.getChildFile ("outside"); }

    ScopedEnvironment env;

private:
    juce::File root;
};

} // namespace velmor::test
