/*
 * Lists the validator's checks in the order they run. Each entry gives the check's name, a line on
 * what it exercises, whether only a VST3 build can run it, and the function that runs it against a
 * target, writing to the log. The table is built on the first call and returned by reference from
 * then on.
 */
#include "Checks.h"

namespace velmor::validate
{

const std::vector<Check>& allChecks()
{
    // A function-local static, initialised once and safely even if called from several threads. Of
    // all the entries, only the layouts check is marked VST3-only.
    static const std::vector<Check> checks {
        { "rates", "every rate 22.05-384 kHz x blocks 1-4096, re-prepared without release", false, checkRatesAndBlockSizes },
        { "variable-blocks", "block sizes changing within one run, 0 included", false, checkVariableBlockSizes },
        { "oversized-block", "blocks of up to 16x the prepared size equal prepared-size blocks", false, checkOversizedBlock },
        { "automation", "every parameter random every 32 samples", false, checkRandomAutomation },
        { "state-roundtrip", "get, set, get is byte-identical", false, checkStateRoundTrip },
        { "state-random", "random states round-trip every parameter", false, checkRandomStates },
        { "parameter-text", "text to value to text for every parameter", false, checkParameterTexts },
        { "state-thread", "state set from another thread while processing", false, checkStateFromOtherThread },
        { "programs", "one program (LV2: preset), named \"Default\"", false, checkPrograms },
        { "layouts", "mono and stereo main with the key off, mono or stereo accepted, others refused, usable after a refusal", true, checkBusLayouts },
        { "key-bus", "every bus on, processed with a keyed compressor, the key off again, processed", false, checkEveryBusThenMainOnly },
        { "editor-before-prepare", "editor opened before prepareToPlay", false, checkEditorBeforePrepare },
        { "editor-while-processing", "editor opened and closed while processing", false, checkEditorWhileProcessing },
    };
    return checks;
}

} // namespace velmor::validate
