// The test runs pinned to one processing path name it in VELMOR_TEST_PINNED_PATH, a variable of
// the tests' own: the engine is then told through the user's VELMOR_PROCESSING_PATH before any
// test prepares it, and the suites that force every path themselves know to skip.

#include <cstdlib>

namespace
{
const bool pinned = []
{
    if (const char* path = std::getenv ("VELMOR_TEST_PINNED_PATH"))
        return setenv ("VELMOR_PROCESSING_PATH", path, 1) == 0;
    return false;
}();
} // namespace
