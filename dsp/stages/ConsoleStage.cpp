#include "ConsoleStage.h"
#include "kernels/ConsoleKernels.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void ConsoleStage::reset() noexcept
{
    for (auto& h : history)
        h = History {};
}

void ConsoleStage::prepare (const PrepareSpec& spec)
{
    kernels = spec.kernels;
    blockIn.assign ((size_t) spec.maxBlock, 0.0);
    blockAd.assign ((size_t) spec.maxBlock, 0.0);
}

void ConsoleStage::updateCurve (double driveDb) noexcept
{
    if (driveDb != cachedDriveDb)
    {
        cachedDriveDb = driveDb;
        k = baseK * dbToGain (driveDb);
        // Unity gain at ±0.125 (about −18 dBFS): drive changes the colour, not the level.
        norm = (0.125 * k) / std::tanh (0.125 * k);
    }
}

double ConsoleStage::shape (double x, double a, History& h, double mix) const noexcept
{
    double r;
    if (h.hasPrev)
    {
        // While the drive glides the stored antiderivative belongs to another curve.
        const double p = h.kPrev == k ? h.adPrev : console::residualAntiderivative (h.xPrev, k);
        r = console::adaaResidual (x, h.xPrev, a, p, k);
    }
    else
    {
        r = console::residual (x, k);
    }

    h.xPrev = x;
    h.adPrev = a;
    h.kPrev = k;
    h.hasPrev = true;

    return console::shapedMix (x, r, norm, mix);
}

double ConsoleStage::processSample (double x, int channel, double driveDb, double mix) noexcept
{
    updateCurve (driveDb);
    return shape (x, console::residualAntiderivative (x, k), history[channel], mix);
}

void ConsoleStage::processBlock (double* x, int n, int channel, double driveDb, double mix) noexcept
{
    if (n <= 0)
        return;
    updateCurve (driveDb);
    // The block as it came in and its antiderivatives: with the curve held, each sample after the
    // first needs only its predecessor's, so the kernels run over the whole block.
    std::copy_n (x, n, blockIn.data());
    kernels->consoleAntiderivatives (blockIn.data(), blockAd.data(), n, k);
    auto& h = history[channel];
    x[0] = shape (blockIn[0], blockAd[0], h, mix);
    kernels->consoleShapeAfterFirst (blockIn.data(), blockAd.data(), x, n, k, norm, mix);
    h.xPrev = blockIn[(size_t) n - 1];
    h.adPrev = blockAd[(size_t) n - 1];
}

} // namespace velmor
