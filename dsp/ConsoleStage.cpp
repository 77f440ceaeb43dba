#include "ConsoleStage.h"

namespace velmor
{

void ConsoleStage::reset() noexcept {}

double ConsoleStage::processSample (double x, int, double, double) noexcept { return x; }

} // namespace velmor
