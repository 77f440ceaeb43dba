#pragma once

#include "ValidationSupport.h"

#include <vector>

namespace velmor::validate
{

using CheckFunction = void (*) (const Target&, CheckLog&);

struct Check
{
    const char* name;
    const char* description;
    bool vst3Only; // the LV2 host cannot do what the check needs
    CheckFunction run;
};

// Every check, in the order they run.
const std::vector<Check>& allChecks();

// Audio (ProcessingChecks.cpp)
void checkRatesAndBlockSizes (const Target&, CheckLog&);
void checkVariableBlockSizes (const Target&, CheckLog&);
void checkOversizedBlock (const Target&, CheckLog&);
void checkRandomAutomation (const Target&, CheckLog&);

// State (StateChecks.cpp)
void checkStateRoundTrip (const Target&, CheckLog&);
void checkRandomStates (const Target&, CheckLog&);
void checkParameterTexts (const Target&, CheckLog&);
void checkStateFromOtherThread (const Target&, CheckLog&);
void checkPrograms (const Target&, CheckLog&);

// Buses (LayoutChecks.cpp)
void checkBusLayouts (const Target&, CheckLog&);
void checkEveryBusThenMainOnly (const Target&, CheckLog&);

// Editor (EditorChecks.cpp)
void checkEditorBeforePrepare (const Target&, CheckLog&);
void checkEditorWhileProcessing (const Target&, CheckLog&);

} // namespace velmor::validate
