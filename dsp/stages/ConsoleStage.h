#pragma once

#include "PrepareSpec.h"

#include <vector>

namespace velmor
{

// Level-compensated tanh soft clipper. Only the residual tanh(kx)/k − x is anti-aliased
// (first-order antiderivative), so the dry part keeps its timing; one instance serves both channels.
class ConsoleStage
{
public:
    static constexpr double driveBaseK = 0.05457;
    static constexpr double busBaseK = 0.087;

    explicit ConsoleStage (double curveFactor) noexcept : baseK (curveFactor) {}

    void prepare (const PrepareSpec& spec);
    // Clears the per-channel history; the curve for the last drive stays cached.
    void reset() noexcept;
    double processSample (double x, int channel, double driveDb, double mix) noexcept;
    // processSample over one channel's block in place, the drive held for the block.
    void processBlock (double* x, int n, int channel, double driveDb, double mix) noexcept;

    double curveSteepness() const noexcept { return k; }
    double levelCompensation() const noexcept { return norm; }

private:
    struct History
    {
        double xPrev = 0.0;
        double adPrev = 0.0;
        double kPrev = -1.0;
        bool hasPrev = false;
    };

    void updateCurve (double driveDb) noexcept;
    // The output for x given its antiderivative a; updates the channel's history.
    double shape (double x, double a, History& h, double mix) const noexcept;

    double baseK;
    double cachedDriveDb = 1.0e9;
    double k = 1.0;
    double norm = 1.0;
    History history[2];
    const Kernels* kernels = &kernelsFor (ProcessingPath::scalar);
    std::vector<double> blockIn, blockAd;
};

} // namespace velmor
