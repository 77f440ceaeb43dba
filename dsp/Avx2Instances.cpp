// Built with AVX2 and FMA (dsp/CMakeLists.txt) and only reached on the avx2 path. Everything
// instantiated here is over the AVX2 batch type or has internal linkage, so no function the
// linker could share with the baseline code is compiled for AVX2.

#include "Avx2Instances.h"
#include "BlockMathsKernels.h"
#include "ConsoleKernels.h"
#include "EnvelopeFollowerKernels.h"
#include "LevelMatcherKernels.h"

namespace velmor
{

#if XSIMD_WITH_FMA3_AVX2
using Avx2Lanes = xsimd::batch<double, xsimd::fma3<xsimd::avx2>>;

bool avx2BlockMaths (BlockMaths& maths) noexcept
{
    maths = blockmaths::blockMathsFor<Avx2Lanes>();
    return true;
}

namespace
{
    double exp10ToGain (double db) noexcept
    {
        return xsimd::exp10 (Avx2Lanes (db / 20.0)).get (0);
    }
}

bool avx2ToGain (Decibels::Conversion& toGain) noexcept
{
    toGain = &exp10ToGain;
    return true;
}

bool avx2ConsoleKernels (console::Kernels& kernels) noexcept
{
    kernels = console::kernelsFor<Avx2Lanes>();
    return true;
}

bool avx2Scans (PeakScan& peak, FiniteScan& finite) noexcept
{
    peak = &largestMagnitude<Avx2Lanes>;
    finite = &allFinite<Avx2Lanes>;
    return true;
}

bool avx2LevelMeasure (LevelMatcher::Measure& measure) noexcept
{
    measure = LevelMatcher::measureFor<Avx2Lanes>();
    return true;
}

bool avx2FourFollowers (EnvelopeFollower::FourRunner& runner) noexcept
{
    runner = EnvelopeFollower::fourRunnerFor<Avx2Lanes>();
    return true;
}
#else
bool avx2BlockMaths (BlockMaths&) noexcept { return false; }
bool avx2ToGain (Decibels::Conversion&) noexcept { return false; }
bool avx2ConsoleKernels (console::Kernels&) noexcept { return false; }
bool avx2Scans (PeakScan&, FiniteScan&) noexcept { return false; }
bool avx2LevelMeasure (LevelMatcher::Measure&) noexcept { return false; }
bool avx2FourFollowers (EnvelopeFollower::FourRunner&) noexcept { return false; }
#endif

} // namespace velmor
