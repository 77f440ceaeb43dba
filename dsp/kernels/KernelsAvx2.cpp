// The AVX2 path. Built with AVX2 and FMA (dsp/CMakeLists.txt) and only reached on CPUs that run
// them. Four doubles per register for the block kernels; the stereo pair's recursions take a
// 128-bit batch under its own instruction-set tag, so none of its functions is the SSE2 unit's
// and the linker cannot hand this unit's AVX-encoded copy to baseline code; the true-peak FIR
// sums are fused multiply-adds. Elsewhere no contraction (-ffp-contract=off), so a product and
// sum stay two roundings as on the other paths.

#include "KernelTable.h"

namespace velmor
{

const Kernels* avx2Kernels() noexcept
{
#if XSIMD_WITH_FMA3_AVX2
    static constexpr Kernels table = kernelTable<xsimd::batch<double, xsimd::fma3<xsimd::avx2>>, xsimd::batch<double, xsimd::sse4_2>,
                                                 xsimd::batch<float, xsimd::fma3<xsimd::avx2>>, xsimd::batch<float, xsimd::sse4_2>, true>();
    return &table;
#else
    return nullptr;
#endif
}

} // namespace velmor
