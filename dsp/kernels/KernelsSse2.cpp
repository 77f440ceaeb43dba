// The SSE2 path, the x86-64 baseline: the stereo pair in one register, two doubles at a time for
// the block kernels and four floats for the true-peak ones. No fused multiply-adds, so every lane
// rounds as the plain double or float does.

#include "KernelTable.h"

namespace velmor
{

const Kernels* sse2Kernels() noexcept
{
#if XSIMD_WITH_SSE2
    static constexpr Kernels table = kernelTable<xsimd::batch<double, xsimd::sse2>, xsimd::batch<double, xsimd::sse2>,
                                                 xsimd::batch<float, xsimd::sse2>, xsimd::batch<float, xsimd::sse2>, false>();
    return &table;
#else
    return nullptr;
#endif
}

} // namespace velmor
