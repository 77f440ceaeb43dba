#pragma once

#include "ProcessingPath.h"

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

    // Four followers fed the same values, as process() on each in turn would do: one follower
    // at a time on the scalar path, two per register on the vector paths (the same operations,
    // so the same bits). With `values`, the four values after each sample go to values[4i + k].
    using FourRunner = void (*) (EnvelopeFollower* const (&followers)[4], const double* x, int n,
                                 double* values) noexcept;
    static FourRunner fourRunner (ProcessingPath path) noexcept;
    // The runner over one sample type (EnvelopeFollowerKernels.h).
    template <typename T>
    static FourRunner fourRunnerFor() noexcept;

private:
    double attackCoeff = 0.0, releaseCoeff = 0.0;
    double holdSamples = 0.0;
    double value = 0.0;
    double holdCounter = 0.0;

    // The one step, for a follower per lane. Hold counts are doubles: small whole numbers, exact.
    template <typename T>
    static void step (T x, T& value, T& hold, T attack, T release, T holdSamples) noexcept;
    template <typename T>
    static void runFour (EnvelopeFollower* const (&followers)[4], const double* x, int n, double* values) noexcept;
};

} // namespace velmor
