// The dispatch: which paths this CPU runs, which one to take, and each path's kernel table.

#include "Kernels.h"
#include "ProcessingPath.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace velmor
{

bool cpuRuns (ProcessingPath path) noexcept
{
    switch (path)
    {
        case ProcessingPath::scalar: return true;
// The one place that asks the CPU.
#if defined(__x86_64__) || defined(_M_X64)
        case ProcessingPath::sse2: return true;
        case ProcessingPath::avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
        case ProcessingPath::sse2:
        case ProcessingPath::avx2: return false;
#endif
    }
    return false;
}

ProcessingPath bestProcessingPath() noexcept
{
    for (auto p : { ProcessingPath::avx2, ProcessingPath::sse2 })
        if (cpuRuns (p))
            return p;
    return ProcessingPath::scalar;
}

const char* processingPathName (ProcessingPath path) noexcept
{
    switch (path)
    {
        case ProcessingPath::scalar: return "scalar";
        case ProcessingPath::sse2: return "sse2";
        case ProcessingPath::avx2: return "avx2";
    }
    return "scalar";
}

ProcessingPath processingPathFromEnvironment() noexcept
{
    if (const char* wanted = std::getenv ("VELMOR_PROCESSING_PATH"))
        for (auto p : { ProcessingPath::scalar, ProcessingPath::sse2, ProcessingPath::avx2 })
            if (std::strcmp (wanted, processingPathName (p)) == 0 && cpuRuns (p))
                return p;
    return bestProcessingPath();
}

// Each path's table, from its own unit (Kernels*.cpp); null where the unit was built without it.
const Kernels& scalarKernels() noexcept;
const Kernels* sse2Kernels() noexcept;
const Kernels* avx2Kernels() noexcept;

const Kernels& kernelsFor (ProcessingPath path) noexcept
{
    const Kernels* table = nullptr;
    if (cpuRuns (path))
        table = path == ProcessingPath::avx2 ? avx2Kernels() : path == ProcessingPath::sse2 ? sse2Kernels() : nullptr;
    return table != nullptr ? *table : scalarKernels();
}

} // namespace velmor
