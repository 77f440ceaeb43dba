/*
 * Advances four envelope followers fed the same input, one follower per lane: their state loads
 * into registers, steps sample by sample, and value and hold store back so the next call carries
 * on.
 */
#pragma once

// The followers' run (Kernels::fourFollowers), written once over the sample type and included by
// each path's unit (KernelTable.h).

#include "stages/EnvelopeFollowers.h"
#include "Lanes.h"

#include <type_traits>

namespace velmor
{

template <typename T>
void EnvelopeFollowers::run (EnvelopeFollowers& f, const double* x, int n, double* values) noexcept
{
    // A plain double gives four groups, SSE2's two lanes give two, and AVX2's four lanes give one.
    constexpr int groups = 4 / laneCount<T>;
    T value[groups], hold[groups], attack[groups], release[groups], holdSamples[groups];
    for (int g = 0; g < groups; ++g)
    {
        const int first = g * laneCount<T>;
        value[g] = loadLanes<T> (f.value + first);
        hold[g] = loadLanes<T> (f.hold + first);
        attack[g] = loadLanes<T> (f.attack + first);
        release[g] = loadLanes<T> (f.release + first);
        holdSamples[g] = loadLanes<T> (f.holdSamples + first);
    }

    // Recording or not is decided once, outside the sample loop.
    const auto runAll = [&] (auto recording) {
        for (int i = 0; i < n; ++i)
        {
            const T in (x[i]);
            for (int g = 0; g < groups; ++g)
            {
                const auto rising = value[g] < in;
                // Not rising with hold 2: the value holds and hold drops to 1, then to 0, and then
                // the follower releases.
                const auto holding = ! rising && T (1.0) <= hold[g];
                // The input plus the gap scaled by the coefficient: 0 jumps to the input, 1 keeps
                // the old value.
                const T moved = in + (value[g] - in) * selectLanes (rising, attack[g], release[g]);
                value[g] = selectLanes (holding, value[g], moved);
                // Releasing, the count stays (minus an exact 0).
                hold[g] = selectLanes (rising, holdSamples[g], hold[g] - selectLanes (holding, T (1.0), T (0.0)));
            }
            if constexpr (decltype (recording)::value)
                for (int g = 0; g < groups; ++g)
                    storeLanes (value[g], values + 4 * i + g * laneCount<T>);
        }
    };
    if (values != nullptr)
        runAll (std::true_type {});
    else
        runAll (std::false_type {});

    // Attack, release and holdSamples are only read, so only value and hold go back.
    for (int g = 0; g < groups; ++g)
    {
        storeLanes (value[g], f.value + g * laneCount<T>);
        storeLanes (hold[g], f.hold + g * laneCount<T>);
    }
}

} // namespace velmor
