// Fuzz entry point: the host's state block, as setStateInformation receives it.
#include "FuzzChecks.h"

#include <climits>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace velmor::fuzz;
    ensureFramework();
    if (size > (size_t) INT_MAX)
        return 0;

    VelmorAudioProcessor processor;
    const auto before = saveState (processor);
    processor.setStateInformation (data, (int) size);

    if (saveState (processor) != before)
    {
        expectLegalParameters (processor);
        expectStableState (processor);
    }
    return 0;
}
