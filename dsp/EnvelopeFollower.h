#pragma once

namespace velmor
{

// Peak follower with separate attack and release and a hold before the release starts.
class EnvelopeFollower
{
public:
    // Times in ms; attack is floored at 0.01 ms and release at 0.1 ms.
    void configure (double attackMs, double releaseMs, double holdMs, double fs) noexcept;
    void reset() noexcept;
    double process (double x) noexcept;

    double getValue() const noexcept { return value; }

    // Four followers fed the same values, as process() on each in turn would do (the same
    // operations, so the same bits), two at a time in SSE2 registers.
    static void processFour (EnvelopeFollower* const (&followers)[4], const double* x, int n) noexcept;

private:
    double attackCoeff = 0.0, releaseCoeff = 0.0;
    int holdSamples = 0;
    double value = 0.0;
    int holdCounter = 0;
};

} // namespace velmor
