#include "ConsoleStage.h"
#include "DspMath.h"

#include <cmath>

namespace velmor
{

namespace
{
// Antiderivative of the residual tanh(kx)/k − x, i.e. ln(cosh(kx))/k² − x²/2 without overflow.
double residualAntiderivative (double x, double k) noexcept
{
    const double c = std::abs (k * x);

    if (c < 0.1)
    {
        // The closed form cancels badly near zero; the series is exact to double precision here.
        const double c2 = c * c;
        const double c4 = c2 * c2;
        return (c4 * c2 / 45.0 - c4 / 12.0) / (k * k);
    }

    return (std::log1p (std::exp (-2.0 * c)) + c - std::log (2.0)) / (k * k) - 0.5 * x * x;
}

double residual (double x, double k) noexcept
{
    return std::tanh (k * x) / k - x;
}
} // namespace

void ConsoleStage::reset() noexcept
{
    for (auto& h : history)
        h = History {};
}

void ConsoleStage::prepare (const PrepareSpec& spec)
{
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
        const double p = h.kPrev == k ? h.adPrev : residualAntiderivative (h.xPrev, k);
        const double dx = x - h.xPrev;

        if (std::abs (dx) > 1.0e-6)
            r = (a - p) / dx;
        else
            r = residual (0.5 * (x + h.xPrev), k);
    }
    else
    {
        r = residual (x, k);
    }

    h.xPrev = x;
    h.adPrev = a;
    h.kPrev = k;
    h.hasPrev = true;

    const double shaped = (x + r) * norm;
    return x + (shaped - x) * mix;
}

double ConsoleStage::processSample (double x, int channel, double driveDb, double mix) noexcept
{
    updateCurve (driveDb);
    return shape (x, residualAntiderivative (x, k), history[channel], mix);
}

void ConsoleStage::processBlock (double* x, int n, int channel, double driveDb, double mix) noexcept
{
    updateCurve (driveDb);
    // The antiderivatives first, in a loop of their own: no history in it.
    for (int i = 0; i < n; ++i)
        blockAd[(size_t) i] = residualAntiderivative (x[i], k);
    auto& h = history[channel];
    for (int i = 0; i < n; ++i)
        x[i] = shape (x[i], blockAd[(size_t) i], h, mix);
}

} // namespace velmor
