/*
 * Loads four followers' states into registers, runs every input sample through all of them, then
 * writes back only what the step changes. The coefficients are only read.
 */
#pragma once

// The four-follower runner (Kernels::fourFollowers), written once over the sample type and
// included by each path's unit (KernelTable.h).

#include "EnvelopeFollower.h"
#include "Lanes.h"

#include <type_traits>

namespace velmor
{

template <typename T>
void EnvelopeFollower::runFour (EnvelopeFollower* const (&f)[4], const double* x, int n, double* values) noexcept
{
    // groups is how many registers hold the four followers: 4 with one lane, 2 with two lanes, 1
    // with four lanes.
    constexpr int groups = 4 / laneCount<T>;
    // Collects one field of all four followers, taking the lanes that start at follower first.
    const auto fieldOf = [&f] (double EnvelopeFollower::*field, int first) {
        const double* at[4];
        for (int k = 0; k < 4; ++k)
            at[k] = &(f[k]->*field);
        return gather<T> (at, first);
    };
    T value[groups], hold[groups], attack[groups], release[groups], holdSamples[groups];
    for (int g = 0; g < groups; ++g)
    {
        const int first = g * laneCount<T>;
        value[g] = fieldOf (&EnvelopeFollower::value, first);
        hold[g] = fieldOf (&EnvelopeFollower::holdCounter, first);
        attack[g] = fieldOf (&EnvelopeFollower::attackCoeff, first);
        release[g] = fieldOf (&EnvelopeFollower::releaseCoeff, first);
        holdSamples[g] = fieldOf (&EnvelopeFollower::holdSamples, first);
    }

    // Recording or not is decided once, outside the sample loop.
    const auto run = [&] (auto recording) {
        for (int i = 0; i < n; ++i)
        {
            // Every follower sees the same input sample, copied into every lane.
            const T in (x[i]);
            for (int g = 0; g < groups; ++g)
                step (in, value[g], hold[g], attack[g], release[g], holdSamples[g]);
            // Four results are stored per sample, so values[4·i + k] is follower k after sample i.
            if constexpr (decltype (recording)::value)
                for (int g = 0; g < groups; ++g)
                    storeLanes (value[g], values + 4 * i + g * laneCount<T>);
        }
    };
    // A null values array skips the stores, but the followers still advance.
    if (values != nullptr)
        run (std::true_type {});
    else
        run (std::false_type {});

    // Only value and holdCounter change during the run, so only they are scattered back.
    double* valueAt[4];
    double* holdAt[4];
    for (int k = 0; k < 4; ++k)
    {
        valueAt[k] = &f[k]->value;
        holdAt[k] = &f[k]->holdCounter;
    }
    for (int g = 0; g < groups; ++g)
    {
        scatterLanes (value[g], valueAt, g * laneCount<T>);
        scatterLanes (hold[g], holdAt, g * laneCount<T>);
    }
}

} // namespace velmor
