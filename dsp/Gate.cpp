#include "Gate.h"

namespace velmor
{

void Gate::configure (const GateSettings& newSettings, double fs) noexcept
{
    settings = newSettings;
    sampleRate = fs;
}

void Gate::reset() noexcept {}

double Gate::processSample (double&, double&) noexcept { return 0.0; }

} // namespace velmor
