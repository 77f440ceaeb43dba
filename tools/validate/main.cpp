// velmor-validate: what strict plug-in validators check, run on the built Velmor binary
// through JUCE's hosting (it never links the plug-in's code).
//
//     velmor-validate [--plugin Velmor.vst3|Velmor.lv2] [--check NAME ...] [--list]

#include "Checks.h"

#include "host/PluginHost.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

using namespace velmor::validate;

// The GUI initialiser is held for the whole of main, so JUCE's message and GUI subsystems stay up
// while every check loads and runs the bundle.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    // The bundle defaults to the path in the VELMOR_BUILT_VST3 macro; --plugin replaces it with a
    // path resolved against the working directory.
    Target target { juce::File (VELMOR_BUILT_VST3) };
    juce::StringArray wanted;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // A --plugin or --check given as the last argument has no value, so it falls through to
        // the usage branch and exits with 2.
        if (arg == "--plugin" && i + 1 < argc)
            target.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--check" && i + 1 < argc)
            wanted.add (argv[++i]);
        else if (arg == "--list")
        {
            // --list prints and returns at once; arguments after it are never parsed, and any
            // before it are ignored.
            for (const auto& check : allChecks())
                std::cout << juce::String (check.name).paddedRight (' ', 24) << check.description << std::endl;
            return 0;
        }
        else
        {
            std::cerr << "usage: velmor-validate [--plugin BUNDLE] [--check NAME ...] [--list]" << std::endl;
            return 2;
        }
    }

    // Every requested name is matched against the registry before anything runs, so a misspelt
    // name exits with 2 instead of quietly running nothing.
    for (const auto& name : wanted)
    {
        bool known = false;
        for (const auto& check : allChecks())
            known = known || name == check.name;
        if (! known)
        {
            std::cerr << "velmor-validate: unknown check " << name << " (see --list)" << std::endl;
            return 2;
        }
    }

    std::cout << "validating " << target.bundle.getFullPathName() << std::endl;
    int passed = 0, failed = 0, skipped = 0;
    for (const auto& check : allChecks())
    {
        // An empty wanted list runs every check; a name given twice still runs once, because the
        // loop walks the registry, not the list.
        if (! wanted.isEmpty() && ! wanted.contains (check.name))
            continue;
        if (check.vst3Only && ! target.isVst3())
        {
            std::cout << "SKIP " << check.name << " (VST3 only)" << std::endl;
            ++skipped;
            continue;
        }

        velmor::render::ignoreWindowSystemErrors();
        CheckLog log;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        check.run (target, log);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        velmor::render::ignoreWindowSystemErrors();

        std::cout << (log.passed() ? "PASS " : "FAIL ") << check.name << " - " << check.description << " ("
                  << juce::String (seconds, 1) << " s)" << std::endl;
        for (const auto& note : log.getNotes())
            std::cout << "     " << note << std::endl;
        for (const auto& failure : log.getFailures())
            std::cout << "     ! " << failure << std::endl;
        (log.passed() ? passed : failed)++;
    }

    std::cout << passed << " passed, " << failed << " failed";
    if (skipped > 0)
        std::cout << ", " << skipped << " skipped";
    std::cout << std::endl;
    // Exit 0 needs no failure and at least one pass: a run where every selected check was skipped
    // (say, an LV2 bundle with only VST3 checks) returns 1.
    return failed == 0 && passed > 0 ? 0 : 1;
}
