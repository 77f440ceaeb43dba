/*
 * Picks the block dB conversions for a processing path: plain doubles when scalar, vector lanes
 * otherwise.
 */
#include "Avx2Instances.h"
#include "BlockMathsKernels.h"
#include "Lanes.h"

namespace velmor
{

BlockMaths BlockMaths::forPath (ProcessingPath path) noexcept
{
    BlockMaths maths = blockmaths::blockMathsFor<StereoLanes>();
    if (path == ProcessingPath::scalar)
        return blockmaths::blockMathsFor<double>();
    // Returns false and leaves maths untouched when built without AVX2, so the StereoLanes kernels
    // stay.
    if (path == ProcessingPath::avx2)
        avx2BlockMaths (maths);
    return maths;
}

} // namespace velmor
