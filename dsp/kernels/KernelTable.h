#pragma once

// One path's kernel table from the templates every path shares. Included only by the per-path
// units (Kernels*.cpp), each instantiating it with its own sample types:
//   Block  a plain double or the widest batch of doubles: block maths, scans, the console, the
//          level matcher's four signals and the four followers;
//   Pair   a plain double or a two-lane batch: the per-sample recursions over a stereo pair;
//   Peak   a plain float or a batch of floats: the true-peak kernels, `fused` with fused
//          multiply-adds;
//   Quad   a plain float or a four-lane batch of floats: the true-peak stream's interleaving.

#include "ConsoleKernels.h"
#include "DecibelKernels.h"
#include "EnvelopeFollowersKernels.h"
#include "EqKernels.h"
#include "Kernels.h"
#include "Lanes.h"
#include "LevelMatcherKernels.h"
#include "TransientKernels.h"
#include "TruePeakKernels.h"

namespace velmor
{
namespace
{

template <typename Block, typename Pair, typename Peak, typename Quad, bool fused>
constexpr Kernels kernelTable() noexcept
{
    return {
        decibels::decibelsFor<Block>(),
        &largestMagnitude<Block>,
        &allFinite<Block>,
        &console::antiderivatives<Block>,
        &console::shapeAfterFirst<Block>,
        &EnvelopeFollowers::run<Block>,
        &LevelMatcher::measureBlock<Block>,
        &eq::runFilters<Pair>,
        &transient::detectRun<Pair>,
        truepeak::truePeakFor<Peak, Quad, fused>(),
    };
}

} // namespace
} // namespace velmor
