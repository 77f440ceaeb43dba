#pragma once

// What every fuzz input must leave true, whatever its bytes. A broken rule aborts, which both
// libFuzzer and the replay main report as a crash with the message.

#include "params/ParameterTable.h"
#include "plugin/VelmorAudioProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velmor::fuzz
{

[[noreturn]] inline void broken (const char* rule, const char* detail = "")
{
    std::fprintf (stderr, "fuzz: %s %s\n", rule, detail);
    std::abort();
}

// The processor's parameter tree runs timers: the framework must be up, once per process.
inline void ensureFramework()
{
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    (void) framework;
}

inline juce::MemoryBlock saveState (VelmorAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Every parameter holds a finite value inside its range.
inline void expectLegalParameters (VelmorAudioProcessor& processor)
{
    for (const char* id : parameterIds)
    {
        auto* parameter = processor.getSession().tree().getParameter (id);
        const float value = processor.getSession().tree().getRawParameterValue (id)->load();
        const auto& range = parameter->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            broken ("parameter out of range:", id);
    }
}

// An accepted state saves as a block that restores to itself, byte for byte.
inline void expectStableState (VelmorAudioProcessor& processor)
{
    const auto saved = saveState (processor);
    VelmorAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    if (saveState (fresh) != saved)
        broken ("an accepted state does not restore to itself");
}

} // namespace velmor::fuzz
