#pragma once

// The EQ's filter run (Kernels::eqFilters), written once over the sample type and included by
// each path's unit (KernelTable.h). Internal linkage: the AVX2 unit's copies stay its own.

#include "stages/EqBandBank.h"
#include "Lanes.h"

#include <algorithm>

namespace velmor::eq
{
namespace
{

// The filters in turn on both channels, each section by section over the chunk, from one
// interleaved copy of (a piece of) the chunk: a stereo pair loads and stores its samples and its
// state whole; a plain double runs each channel in turn, the same operations per channel.
template <typename T>
void runFilters (EqSlotFilter* const* filters, int count, double* left, double* right, int n) noexcept
{
    constexpr int piece = 16;
    alignas (16) double pair[2 * piece];
    for (int start = 0; start < n; start += piece)
    {
        const int m = std::min (piece, n - start);
        for (int i = 0; i < m; ++i)
        {
            pair[2 * i] = left[start + i];
            pair[2 * i + 1] = right[start + i];
        }
        for (int f = 0; f < count; ++f)
        {
            const auto& cascade = filters[f]->cascade;
            auto& state = filters[f]->state;
            for (std::size_t k = 0; k < (std::size_t) cascade.count; ++k)
            {
                const BiquadStep<T> step (cascade.sections[k]);
                for (int c = 0; c < 2; c += laneCount<T>)
                {
                    T s1 = loadLanes<T> (state.s1[k] + c), s2 = loadLanes<T> (state.s2[k] + c);
                    for (int i = 0; i < m; ++i)
                        storeLanes (step (loadLanes<T> (pair + 2 * i + c), s1, s2), pair + 2 * i + c);
                    storeLanes (s1, state.s1[k] + c);
                    storeLanes (s2, state.s2[k] + c);
                }
            }
        }
        for (int i = 0; i < m; ++i)
        {
            left[start + i] = pair[2 * i];
            right[start + i] = pair[2 * i + 1];
        }
    }
}

} // namespace
} // namespace velmor::eq
