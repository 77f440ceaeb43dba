#pragma once

// The EQ's filter run (Kernels::eqFilters), written once over the sample type and included by
// each path's unit (KernelTable.h). Internal linkage: the AVX2 unit's copies stay its own.

#include "EqBandBank.h"
#include "Lanes.h"

#include <algorithm>

namespace velmor::eq
{
namespace
{

// The filters in turn on both channels, each section by section over the chunk. The stereo pair
// runs from one interleaved copy of (a piece of) the chunk, so its samples load and store whole.
template <typename T>
void runFilters (EqSlotFilter* const* filters, int count, double* left, double* right, int n) noexcept
{
    if constexpr (laneCount<T> == 1)
    {
        double* const channels[2] = { left, right };
        for (int f = 0; f < count; ++f)
        {
            const auto& cascade = filters[f]->cascade;
            for (std::size_t k = 0; k < (std::size_t) cascade.count; ++k)
                for (int c = 0; c < 2; ++c)
                {
                    auto& s = filters[f]->state[(std::size_t) c].sections[k];
                    const BiquadStep<double> step (cascade.sections[k]);
                    for (int i = 0; i < n; ++i)
                        channels[c][i] = step (channels[c][i], s.s1, s.s2);
                }
        }
    }
    else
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
                    auto& sl = state[0].sections[k];
                    auto& sr = state[1].sections[k];
                    double* const s1At[2] = { &sl.s1, &sr.s1 };
                    double* const s2At[2] = { &sl.s2, &sr.s2 };
                    T s1 = gather<T> (s1At, 0), s2 = gather<T> (s2At, 0);
                    for (int i = 0; i < m; ++i)
                        step (T::load_aligned (pair + 2 * i), s1, s2).store_aligned (pair + 2 * i);
                    scatterLanes (s1, s1At, 0);
                    scatterLanes (s2, s2At, 0);
                }
            }
            for (int i = 0; i < m; ++i)
            {
                left[start + i] = pair[2 * i];
                right[start + i] = pair[2 * i + 1];
            }
        }
    }
}
} // namespace
} // namespace velmor::eq
