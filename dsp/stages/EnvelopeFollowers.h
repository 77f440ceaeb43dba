#pragma once

namespace velmor
{

// Four peak followers fed the same values, each with its own attack, release and hold before the
// release starts. Follower k is lane k of each field, so a kernel loads the state straight into
// its sample type (Kernels::fourFollowers): one follower at a time on the scalar path, two or four
// per register on the vector paths, the same operations per lane (the same bits).
class EnvelopeFollowers
{
public:
    // Times in ms; attack is floored at 0.01 ms and release at 0.1 ms.
    void configure (int k, double attackMs, double releaseMs, double holdMs, double fs) noexcept;
    void reset() noexcept;

    double getValue (int k) const noexcept { return value[k]; }

    // Kernels::fourFollowers over one sample type (EnvelopeFollowersKernels.h): runs n values
    // through all four; with `values`, the four values after each sample go to values[4i + k].
    template <typename T>
    static void run (EnvelopeFollowers& followers, const double* x, int n, double* values) noexcept;

private:
    // Hold counts are doubles: small whole numbers, exact.
    alignas (32) double value[4] {};
    alignas (32) double hold[4] {};
    alignas (32) double attack[4] {};
    alignas (32) double release[4] {};
    alignas (32) double holdSamples[4] {};
};

} // namespace velmor
