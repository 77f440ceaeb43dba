#include "TransientShaper.h"

namespace velmor
{

void TransientShaper::configure (const TransientSettings& newSettings, double fs) noexcept
{
    settings = newSettings;
    sampleRate = fs;
}

void TransientShaper::reset() noexcept {}

void TransientShaper::processSample (double&, double&) noexcept {}

} // namespace velmor
