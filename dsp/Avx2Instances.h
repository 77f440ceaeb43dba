#pragma once

#include "BlockMaths.h"
#include "Decibels.h"
#include "ConsoleStage.h"
#include "EnvelopeFollower.h"
#include "LevelMatcher.h"

namespace velmor
{

// The block kernels instantiated for four doubles per AVX2 register, from the one translation
// unit built for AVX2. Each returns false, leaving its argument, where that unit was built
// without it; the caller then keeps its SSE2 instantiation.
bool avx2BlockMaths (BlockMaths& maths) noexcept;
// One value's dB to gain: xsimd's exp10 with AVX2's rounding and fused multiply-adds, one lane used.
bool avx2ToGain (Decibels::Conversion& toGain) noexcept;
bool avx2ConsoleKernels (console::Kernels& kernels) noexcept;
// The engine's block scans: the largest magnitude and whether all values are finite.
using PeakScan = double (*) (const double*, int) noexcept;
using FiniteScan = bool (*) (const double*, int) noexcept;
bool avx2Scans (PeakScan& peak, FiniteScan& finite) noexcept;
// The level matcher's four K-weighting filters in one register (the scalar bits).
bool avx2LevelMeasure (LevelMatcher::Measure& measure) noexcept;
// The four followers in one register (the same operations per lane: the scalar bits).
bool avx2FourFollowers (EnvelopeFollower::FourRunner& runner) noexcept;

} // namespace velmor
