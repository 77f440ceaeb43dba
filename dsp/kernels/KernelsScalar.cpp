// The scalar path: every kernel over plain doubles and floats, the reference the others are
// measured against.

#include "KernelTable.h"

namespace velmor
{

const Kernels& scalarKernels() noexcept
{
    static constexpr Kernels table = kernelTable<double, double, float, float, false>();
    return table;
}

} // namespace velmor
