// Fuzz entry point: a preset file's bytes, loaded from disk as the preset menu loads them.
#include "FuzzChecks.h"
#include "state/PresetRecall.h"

#include <cstdint>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace velmor::fuzz;
    ensureFramework();

    // Built once per process, with the pid in the name so that parallel fuzzing processes do not
    // overwrite each other's input file.
    static const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("velmor-fuzz-" + juce::String ((int) getpid()) + ".vpreset");
    if (! file.replaceWithData (data, size))
        broken ("cannot write the preset file", file.getFullPathName().toRawUTF8());

    VelmorAudioProcessor processor;
    const auto before = saveState (processor);
    // A refused preset must leave the state byte-identical to a fresh processor's, and an accepted
    // one must leave legal parameters and a state that restores to itself.
    if (! velmor::loadPresetFile (processor.getSession().tree(), file))
    {
        if (saveState (processor) != before)
            broken ("a refused preset changed the state");
    }
    else
    {
        expectLegalParameters (processor);
        expectStableState (processor);
    }
    return 0;
}
