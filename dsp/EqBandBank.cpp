/*
 * Stores the sample rate and the last EQ settings. reset re-applies those stored settings through
 * update.
 */
#include "EqBandBank.h"

namespace velmor
{

void EqBandBank::prepare (double sampleRate) noexcept
{
    fs = sampleRate;
    reset();
}

void EqBandBank::reset() noexcept { update (lastParams); }

void EqBandBank::update (const EqSettings& settings) noexcept { lastParams = settings; }

void EqBandBank::process (double*, double*, int) noexcept {}

} // namespace velmor
