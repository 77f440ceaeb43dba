// Built with AVX2 and FMA (dsp/CMakeLists.txt) and only reached on the avx2 path. Everything
// instantiated here is over the AVX2 batch type, so no function the linker could share with the
// baseline code is compiled for AVX2.

#include "BlockMathsKernels.h"

namespace velmor::blockmaths
{

bool avx2BlockMaths (BlockMaths& maths) noexcept
{
#if XSIMD_WITH_FMA3_AVX2
    maths = blockMathsFor<xsimd::batch<double, xsimd::fma3<xsimd::avx2>>>();
    return true;
#else
    (void) maths;
    return false;
#endif
}

} // namespace velmor::blockmaths
