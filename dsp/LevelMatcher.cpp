#include "LevelMatcher.h"

namespace velmor
{

void LevelMatcher::prepare (double) noexcept { reset(); }

void LevelMatcher::reset() noexcept {}

double LevelMatcher::processSample (double, double, double, double, bool) noexcept { return 1.0; }

} // namespace velmor
