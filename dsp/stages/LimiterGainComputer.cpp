#include "LimiterGainComputer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmor
{

void LimiterGainComputer::prepare (int lookaheadSamples)
{
    lookahead = std::max (lookaheadSamples, 2);
    minValues.assign ((size_t) lookahead + 1, 1.0);
    minTimes.assign ((size_t) lookahead + 1, 0);
    avg1.assign ((size_t) (lookahead / 2), 1.0);
    avg2.assign ((size_t) (lookahead / 2), 1.0);
    reset();
}

void LimiterGainComputer::reset() noexcept
{
    head = count = 0;
    time = 0;
    std::fill (avg1.begin(), avg1.end(), 1.0);
    std::fill (avg2.begin(), avg2.end(), 1.0);
    avgPos = 0;
    smoothed = 1.0;
    sum1 = sum2 = double (avg1.size());
}

double LimiterGainComputer::process (double a) noexcept
{
    const int slots = lookahead + 1;
    // Indices here stay below 2·slots: one subtraction wraps them (no division per sample).
    const auto wrap = [slots] (int i) { return i >= slots ? i - slots : i; };

    while (count > 0 && minValues[(size_t) wrap (head + count - 1)] >= a)
        --count;

    const auto back = (size_t) wrap (head + count);
    minValues[back] = a;
    minTimes[back] = time;
    ++count;

    if (minTimes[(size_t) head] <= time - lookahead)
    {
        head = wrap (head + 1);
        --count;
    }

    const double h = minValues[(size_t) head];
    ++time;

    if (smoothed > h)
        smoothed = h;
    else if (h - smoothed < 1.0e-9)
        smoothed = h; // the release would otherwise stall one rounding step short of unity
    else
        smoothed += (h - smoothed) * releaseCoeff;

    const int n = static_cast<int> (avg1.size());
    const auto pos = (size_t) avgPos;
    sum1 += smoothed - avg1[pos];
    avg1[pos] = smoothed;
    const double m1 = sum1 / n;
    sum2 += m1 - avg2[pos];
    avg2[pos] = m1;
    if (++avgPos == n)
        avgPos = 0;

    if (avgPos == 0)
    {
        // Re-sum once per lap so rounding in the running sums cannot accumulate: a window of
        // exact ones then averages to exactly one, which lets the limiter go idle again.
        sum1 = std::accumulate (avg1.begin(), avg1.end(), 0.0);
        sum2 = std::accumulate (avg2.begin(), avg2.end(), 0.0);
    }

    return std::min (sum2 / n, 1.0);
}

} // namespace velmor
