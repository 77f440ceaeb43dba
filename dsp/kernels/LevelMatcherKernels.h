#pragma once

// The level matcher's measurement (Kernels::levelMeasure), written once over the sample type and
// included by each path's unit (KernelTable.h).

#include "Lanes.h"
#include "stages/LevelMatcher.h"

namespace velmor
{

// The four K-weighted signals (dry left, dry right, processed left, processed right) run
// laneCount<T> at a time: one after another on the scalar path, in pairs on SSE2, all four in one
// register on AVX2. Each power is its left square plus its right one on every path.
template <typename T>
void LevelMatcher::measure (const double* dryL, const double* dryR, const double* wetL, const double* wetR, int n,
                            double* gains) noexcept
{
    constexpr int groups = 4 / laneCount<T>;
    const BiquadStep<T> shelf (weighting.shelf), highPass (weighting.highPass);
    // The states stay in registers for the block.
    T shelf1[groups], shelf2[groups], highPass1[groups], highPass2[groups];
    for (int g = 0; g < groups; ++g)
    {
        const int first = g * laneCount<T>;
        shelf1[g] = loadLanes<T> (shelfState.s1 + first);
        shelf2[g] = loadLanes<T> (shelfState.s2 + first);
        highPass1[g] = loadLanes<T> (highPassState.s1 + first);
        highPass2[g] = loadLanes<T> (highPassState.s2 + first);
    }

    const double* const in[4] = { dryL, dryR, wetL, wetR };
    alignas (32) double squares[4];
    for (int i = 0; i < n; ++i)
    {
        for (int g = 0; g < groups; ++g)
        {
            const T x = loadSample<T> (in, g * laneCount<T>, i);
            const T y = highPass (shelf (x, shelf1[g], shelf2[g]), highPass1[g], highPass2[g]);
            storeLanes (y * y, squares + g * laneCount<T>);
        }
        accumulate<T> (squares[0] + squares[1], squares[2] + squares[3]);
        gains[i] = nextGain<T> (true);
    }

    for (int g = 0; g < groups; ++g)
    {
        const int first = g * laneCount<T>;
        storeLanes (shelf1[g], shelfState.s1 + first);
        storeLanes (shelf2[g], shelfState.s2 + first);
        storeLanes (highPass1[g], highPassState.s1 + first);
        storeLanes (highPass2[g], highPassState.s2 + first);
    }
}

template <typename T>
void LevelMatcher::measureBlock (LevelMatcher& matcher, const double* dryL, const double* dryR, const double* wetL,
                                 const double* wetR, int n, double* gains) noexcept
{
    matcher.measure<T> (dryL, dryR, wetL, wetR, n, gains);
}

} // namespace velmor
