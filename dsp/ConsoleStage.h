#pragma once

namespace velmor
{

// Memoryless tanh saturation with level compensation; one instance serves both channels.
class ConsoleStage
{
public:
    static constexpr double driveBaseK = 0.05457;
    static constexpr double busBaseK = 0.087;

    explicit ConsoleStage (double curveFactor) noexcept : baseK (curveFactor) {}

    void reset() noexcept;
    double processSample (double x, int channel, double driveDb, double mix) noexcept;

private:
    double baseK;
};

} // namespace velmor
