#pragma once

#include "Lanes.h"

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

    // Kernels::fourFollowers over one sample type (EnvelopeFollowerKernels.h): one follower at a
    // time on the scalar path, two or four per register on the vector paths (the same operations,
    // so the same bits).
    template <typename T>
    static void runFour (EnvelopeFollower* const (&followers)[4], const double* x, int n, double* values) noexcept;

private:
    double attackCoeff = 0.0, releaseCoeff = 0.0;
    double holdSamples = 0.0;
    double value = 0.0;
    double holdCounter = 0.0;

    // The one step, for a follower per lane. Hold counts are doubles: small whole numbers, exact.
    template <typename T>
    static void step (T x, T& value, T& hold, T attack, T release, T holdSamples) noexcept;
};

template <typename T>
void EnvelopeFollower::step (T x, T& value, T& hold, T attack, T release, T holdSamples) noexcept
{
    const auto rising = value < x;
    const auto holding = ! rising && T (1.0) <= hold;
    const T moved = x + (value - x) * selectLanes (rising, attack, release);
    value = selectLanes (holding, value, moved);
    // Releasing, the count stays (minus an exact 0).
    hold = selectLanes (rising, holdSamples, hold - selectLanes (holding, T (1.0), T (0.0)));
}

} // namespace velmor
