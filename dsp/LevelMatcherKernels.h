#pragma once

// The level matcher's measurement, written once over the sample type and included by the
// matcher's own unit (its idle glide) and each path's unit (KernelTable.h).

#include "Lanes.h"
#include "LevelMatcher.h"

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
    const auto gatherState = [] (BiquadState* states, double BiquadState::*field, int first) {
        const double* at[4];
        for (int k = 0; k < 4; ++k)
            at[k] = &(states[k].*field);
        return gather<T> (at, first);
    };
    for (int g = 0; g < groups; ++g)
    {
        shelf1[g] = gatherState (shelfState, &BiquadState::s1, g * laneCount<T>);
        shelf2[g] = gatherState (shelfState, &BiquadState::s2, g * laneCount<T>);
        highPass1[g] = gatherState (highPassState, &BiquadState::s1, g * laneCount<T>);
        highPass2[g] = gatherState (highPassState, &BiquadState::s2, g * laneCount<T>);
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

    const auto scatterState = [] (T v, BiquadState* states, double BiquadState::*field, int first) {
        double* at[4];
        for (int k = 0; k < 4; ++k)
            at[k] = &(states[k].*field);
        scatterLanes (v, at, first);
    };
    for (int g = 0; g < groups; ++g)
    {
        scatterState (shelf1[g], shelfState, &BiquadState::s1, g * laneCount<T>);
        scatterState (shelf2[g], shelfState, &BiquadState::s2, g * laneCount<T>);
        scatterState (highPass1[g], highPassState, &BiquadState::s1, g * laneCount<T>);
        scatterState (highPass2[g], highPassState, &BiquadState::s2, g * laneCount<T>);
    }
}

template <typename T>
void LevelMatcher::measureBlock (LevelMatcher& matcher, const double* dryL, const double* dryR, const double* wetL,
                                 const double* wetR, int n, double* gains) noexcept
{
    matcher.measure<T> (dryL, dryR, wetL, wetR, n, gains);
}

} // namespace velmor
