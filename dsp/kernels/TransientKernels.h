#pragma once

// The transient shaper's detector (Kernels::transientDetect), written once over the sample type
// and included by each path's unit (KernelTable.h). Internal linkage: the AVX2 unit's copies
// stay its own.

#include "Lanes.h"
#include "filters/SvfSection.h"

#include <algorithm>
#include <cmath>

namespace velmor::transient
{
namespace
{

// The detector over n samples: per sample the larger magnitude of the two channels.
template <typename T>
void detectRun (const SvfSection::Coefficients (&c)[4], double (&state)[4][2][2], const double* left,
                const double* right, int n, double* detected) noexcept
{
    using std::abs;
    constexpr int groups = 2 / laneCount<T>;
    const SvfStep<T> steps[4] { SvfStep<T> (c[0]), SvfStep<T> (c[1]), SvfStep<T> (c[2]), SvfStep<T> (c[3]) };
    T s1[4][groups], s2[4][groups];
    for (int i = 0; i < 4; ++i)
        for (int g = 0; g < groups; ++g)
        {
            s1[i][g] = loadLanes<T> (state[i][0] + g * laneCount<T>);
            s2[i][g] = loadLanes<T> (state[i][1] + g * laneCount<T>);
        }

    const double* const in[2] = { left, right };
    for (int j = 0; j < n; ++j)
    {
        double peak = 0.0;
        for (int g = 0; g < groups; ++g)
        {
            T x = loadSample<T> (in, g * laneCount<T>, j);
            x = steps[0].highPass (x, s1[0][g], s2[0][g]);
            x = steps[1].highPass (x, s1[1][g], s2[1][g]);
            x = steps[2].lowPass (x, s1[2][g], s2[2][g]);
            x = steps[3].lowPass (x, s1[3][g], s2[3][g]);
            const double m = largestLane (abs (x));
            peak = g == 0 ? m : std::max (peak, m);
        }
        detected[j] = peak;
    }

    for (int i = 0; i < 4; ++i)
        for (int g = 0; g < groups; ++g)
        {
            storeLanes (s1[i][g], state[i][0] + g * laneCount<T>);
            storeLanes (s2[i][g], state[i][1] + g * laneCount<T>);
        }
}

} // namespace
} // namespace velmor::transient
