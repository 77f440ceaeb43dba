#include "EnvelopeFollower.h"
#include "Avx2Instances.h"
#include "EnvelopeFollowerKernels.h"
#include "Smoothing.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void EnvelopeFollower::configure (double attackMs, double releaseMs, double holdMs, double fs) noexcept
{
    attackCoeff = std::exp (-1.0 / (std::max (attackMs, 0.01) * 0.001 * fs));
    releaseCoeff = std::exp (-1.0 / (std::max (releaseMs, 0.1) * 0.001 * fs));
    holdSamples = nearestInt (holdMs * 0.001 * fs);
}

void EnvelopeFollower::reset() noexcept
{
    value = 0.0;
    holdCounter = 0.0;
}

double EnvelopeFollower::process (double x) noexcept
{
    step (x, value, holdCounter, attackCoeff, releaseCoeff, holdSamples);
    return value;
}

EnvelopeFollower::FourRunner EnvelopeFollower::fourRunner (ProcessingPath path) noexcept
{
    FourRunner runner = pickForPath<FourRunner> (path, &runFour<double>, &runFour<StereoLanes>);
    if (path == ProcessingPath::avx2)
        avx2FourFollowers (runner);
    return runner;
}

} // namespace velmor
