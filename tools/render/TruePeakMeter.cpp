#include "TruePeakMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <xsimd/xsimd.hpp>

namespace velmor::render
{

// The bound. Between samples n and n + 1, at s = p / 16, the long filter reads
//
//     v(s) = sum over inputs i of h(s - i) x[n + i],   h(t) = sin(pi t) / (pi t) * w(t / 64),
//
// w the Kaiser window. As sin(pi (s - i)) = (-1)^i sin(pi s), each tap is
//
//     h(s - i) = sin(pi s) (-1)^i g(s - i),   g(u) = w(u / 64) / (pi u),
//
// and away from i = 0 and 1 the factor g(s - i) is smooth in s (its poles are at s = i): a
// straight line from s = 0 to s = 1 misses it by at most |g''| / 8, which falls as 1 / |i|^3. Its
// ends summed over the inputs are one filter f[k] = (-1)^k g(-k) read at n and at n + 1:
//
//     v(s) ~ sum over near i of h'(s, i) x[n + i] + sin(pi s) ((1 - s) T[n] - s T[n + 1]),
//     T[m] = sum over k of f[k] x[m + k],
//
// where the near taps h' (i = -3 .. 4) take whatever the line leaves of their own coefficient,
// so that they are exact. The difference from the long filter is, exactly,
// sum over i of rho(s, i) x[n + i], rho what the stored coefficients leave over; it is computed
// here from the very floats in use, and bounded by sum over i of max over s of |rho(s, i)|
// times |x[n + i]|: by their own magnitudes next to the near taps, by the window's largest
// magnitude beyond. Its weights sum to 0.5 %, so the bound is within 0.5 % of the window's peak
// (0.04 dB), and far less where the samples around are not all at that peak.
// With both computations' float rounding added (a multiple of the window's peak), the bound is
// never below what the long filter would compute, so an interval whose bound does not beat the
// largest value so far is skipped without changing the result. Before the 16 phases are summed,
// the sum of their terms' largest magnitudes is tried: on dense material it usually suffices.

namespace
{
    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 200 && term > 1.0e-17 * sum; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    constexpr double pi = 3.14159265358979323846;
    constexpr double beta = 12.0;

    // The window at r = position / half-length, r in -1 .. 1.
    double kaiser (double r) { return besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta); }

    float roundedUp (double value) { return std::nextafter ((float) value, std::numeric_limits<float>::infinity()); }

    // Subnormal products and sums lose up to 2^-150 each, outside any relative bound.
    constexpr double underflowFloor = 1.0e-38;
}

TruePeakMeter::TruePeakMeter (int numChannels, Search how) : search (how), histories ((size_t) numChannels)
{
    // The kernel spans -zeroCrossings .. +zeroCrossings input samples at factor steps each; the
    // value at position n + p / factor takes inputs n - zeroCrossings + 1 .. n + zeroCrossings.
    const int half = zeroCrossings * factor;
    const auto kernel = [half] (int index)
    {
        const double t = (double) index / factor;
        const double sinc = index == 0 ? 1.0 : std::sin (pi * t) / (pi * t);
        return sinc * kaiser ((double) index / half);
    };

    // Stored by input, the phases side by side (phase 0 is the sample itself and stays 0 here), so
    // that one input updates all the positions between two samples at once.
    phases.assign ((size_t) (taps * factor), 0.0f);
    for (int p = 1; p < factor; ++p)
    {
        float magnitude = 0.0f;
        for (int j = 0; j < taps; ++j)
        {
            const int input = j - zeroCrossings + 1;  // relative to n
            const auto h = (float) kernel (p - input * factor);
            phases[(size_t) (j * factor + p)] = h;
            magnitude += std::abs (h);
        }
        gainBound = std::max (gainBound, magnitude);
    }

    // The bound's filters, as floats; everything after is derived from the floats themselves.
    const auto coefficient = [this] (int input, int p)  // the long filter's, input relative to n
    {
        const int j = input + zeroCrossings - 1;
        return p == 0 || j < 0 || j >= taps ? 0.0 : (double) phases[(size_t) (j * factor + p)];
    };
    // f is odd (g is, and (-1)^k is even): one half is stored. Beyond 48 inputs the window has
    // made the long filter's taps so small that leaving them to the residual costs 0.1 %.
    for (int k = 1; k <= farReach; ++k)
        far[(size_t) k] = (float) ((k % 2 == 0 ? 1.0 : -1.0) * kaiser ((double) k / zeroCrossings) / (pi * -k));
    const auto farAt = [this] (int k)
    {
        return k == 0 || std::abs (k) > farReach ? 0.0 : (k > 0 ? 1.0 : -1.0) * (double) far[(size_t) std::abs (k)];
    };
    for (int p = 1; p < factor; ++p)
    {
        const double s = (double) p / factor;
        before[(size_t) p] = (float) (std::sin (pi * s) * (1.0 - s));
        after[(size_t) p] = (float) (-std::sin (pi * s) * s);
    }
    // What the line through T[n] and T[n + 1] puts on input i at phase p.
    const auto line = [&] (int i, int p) { return before[(size_t) p] * farAt (i) + after[(size_t) p] * farAt (i - 1); };
    for (int r = 0; r < nearTaps; ++r)
    {
        const int i = r - nearReach + 1;
        for (int p = 1; p < factor; ++p)
            near[(size_t) r][(size_t) p] = (float) (coefficient (i, p) - line (i, p));
    }
    near[(size_t) (nearReach - 1)][0] = 1.0f;  // phase 0: the sample itself
    for (int r = 0; r < nearTaps; ++r)
        for (float c : near[(size_t) r])
            nearPeak[(size_t) r] = std::max (nearPeak[(size_t) r], std::abs (c));
    for (int p = 0; p < factor; ++p)
    {
        beforePeak = std::max (beforePeak, std::abs (before[(size_t) p]));
        afterPeak = std::max (afterPeak, std::abs (after[(size_t) p]));
    }

    // The residual per input, over the inputs either filter reaches.
    double nearMagnitude = 0.0, farMagnitude = 0.0;
    for (float f : far)
        farMagnitude += 2.0 * std::abs (f);
    for (float largestCoefficient : nearPeak)
        nearMagnitude += largestCoefficient;  // over every phase at once, as the first check takes it
    double tail = 0.0;
    for (int i = -zeroCrossings; i <= zeroCrossings + 1; ++i)
    {
        double residual = 0.0;
        for (int p = 1; p < factor; ++p)
        {
            const bool isNear = i > -nearReach && i <= nearReach;
            const double bounded = (isNear ? (double) near[(size_t) (i + nearReach - 1)][(size_t) p] : 0.0) + line (i, p);
            residual = std::max (residual, std::abs (coefficient (i, p) - bounded));
        }
        const int r = i + nearReach + ringReach - 1;
        if (r >= 0 && r < ringTaps)
            ring[(size_t) r] = roundedUp (residual);
        else
            tail += residual;
    }
    tailResidual = roundedUp (tail);

    // Float rounding, per unit of the window's peak, at least twice over: the long filter's
    // 128-term sums, the far filter's sum of differences, the bound's sum of near taps and the line,
    // and the bound's own small additions. (n terms of magnitude A round by at most
    // n 2^-24 A / (1 - n 2^-24).)
    constexpr double unit = 1.0 / (1 << 24);
    rounding = roundedUp (2.0 * unit * (130.0 * gainBound + 131.0 * farMagnitude
                                        + (nearTaps + 3) * (farMagnitude + nearMagnitude) + 64.0));

    for (auto& history : histories)
        history.assign ((size_t) (kept - 1), 0.0f);
}

float TruePeakMeter::interpolatedPeak (const float* window) const
{
    float values[factor] = {};
    for (int j = 0; j < taps; ++j)
    {
        const float x = window[j];
        const float* column = phases.data() + j * factor;
        for (int p = 0; p < factor; ++p)
            values[p] += column[p] * x;
    }
    values[0] = window[zeroCrossings - 1];
    float top = 0.0f;
    for (float v : values)
        top = std::max (top, std::abs (v));
    return top;
}

void TruePeakMeter::scan (const std::vector<float>& history, int from, int to, double& peak, long long& count) const
{
    // Position q is the interval after the sample history[q + zeroCrossings]; the long filter
    // reads history[q + 1 .. q + 1 + taps), the far filter at n and n + 1 within history[q .. q + kept).
    using Batch = xsimd::batch<float>;
    constexpr int lanes = (int) Batch::size;
    constexpr int batches = factor / lanes;
    static_assert (factor % lanes == 0 && ringTaps % lanes == 0);
    const bool exhaustive = search == Search::exhaustive;
    const float* x = history.data();

    for (int start = from; start < to; start += stride)
    {
        const int end = std::min (to, start + stride);
        float windowMax = 0.0f, nonFinite = 0.0f;  // the latter NaN if any input is NaN or infinite
        for (int i = start; i < end + kept; ++i)
        {
            windowMax = std::max (windowMax, std::abs (x[i]));
            nonFinite += x[i] * 0.0f;
        }
        const double slack = (double) rounding * windowMax + underflowFloor;
        if (exhaustive || nonFinite != 0.0f)  // no bound holds there: read as the long filter reads it
        {
            for (int q = start; q < end; ++q)
                peak = std::max (peak, (double) interpolatedPeak (x + q + 1));
            count += end - start;
            continue;
        }
        if ((double) windowMax * gainBound + slack <= peak)
            continue;  // nothing here can read above what has been read

        // T for positions start .. end, a chunk of them at a time (the last chunk overlapping).
        alignas (64) float farSums[stride + 1];
        const int sums = end - start + 1;
        constexpr int chunk = 4 * lanes;
        const auto farChunk = [this, x] (int first, float* out)
        {
            Batch acc[4] = { Batch (0.0f), Batch (0.0f), Batch (0.0f), Batch (0.0f) };
            const float* centre = x + first + zeroCrossings;
            for (int k = 1; k <= farReach; ++k)
            {
                const Batch f (far[(size_t) k]);
                for (int b = 0; b < 4; ++b)
                    acc[b] += f * (Batch::load_unaligned (centre + k + b * lanes) - Batch::load_unaligned (centre - k + b * lanes));
            }
            for (int b = 0; b < 4; ++b)
                acc[b].store_unaligned (out + b * lanes);
        };
        int m = 0;
        for (; m + chunk <= sums; m += chunk)
            farChunk (start + m, farSums + m);
        if (m < sums && sums >= chunk)
            farChunk (start + sums - chunk, farSums + sums - chunk);
        else
            for (; m < sums; ++m)
            {
                const float* centre = x + start + m + zeroCrossings;
                float acc = 0.0f;
                for (int k = 1; k <= farReach; ++k)
                    acc += far[(size_t) k] * (centre[k] - centre[-k]);
                farSums[m] = acc;
            }

        for (int q = start; q < end; ++q)
        {
            const float* centre = x + q + zeroCrossings;
            Batch residual (0.0f);
            const float* ringInputs = centre - nearReach - ringReach + 1;
            for (int b = 0; b < ringTaps / lanes; ++b)
                residual += Batch::load_aligned (ring.data() + b * lanes) * xsimd::abs (Batch::load_unaligned (ringInputs + b * lanes));
            const double beyond = (double) xsimd::hadd (residual) + (double) (tailResidual * windowMax) + slack;
            // Each phase's sum is at most the sum of its terms' magnitudes: often enough already.
            float crude = beforePeak * std::abs (farSums[q - start]) + afterPeak * std::abs (farSums[q - start + 1]);
            for (int r = 0; r < nearTaps; ++r)
                crude += nearPeak[(size_t) r] * std::abs (centre[r - nearReach + 1]);
            if ((double) crude + beyond <= peak)
                continue;
            const Batch t0 (farSums[q - start]), t1 (farSums[q - start + 1]);
            Batch top (0.0f);
            for (int b = 0; b < batches; ++b)
            {
                auto v = Batch::load_aligned (before.data() + b * lanes) * t0 + Batch::load_aligned (after.data() + b * lanes) * t1;
                for (int r = 0; r < nearTaps; ++r)
                    v += Batch::load_aligned (near[(size_t) r].data() + b * lanes) * Batch (centre[r - nearReach + 1]);
                top = xsimd::max (top, xsimd::abs (v));
            }
            alignas (64) float tops[lanes];
            top.store_aligned (tops);
            const double bound = (double) *std::max_element (tops, tops + lanes) + beyond;
            if (bound <= peak)
                continue;
            ++count;
            peak = std::max (peak, (double) interpolatedPeak (x + q + 1));
        }
    }
}

void TruePeakMeter::add (const float* const* channels, int numSamples)
{
    for (size_t ch = 0; ch < histories.size(); ++ch)
    {
        auto& history = histories[ch];
        history.insert (history.end(), channels[ch], channels[ch] + numSamples);
        // Every position whose inputs, the far filter's included, are all here.
        const int complete = (int) history.size() - kept;
        if (complete <= 0)
            continue;
        scan (history, 0, complete, largest, interpolated);
        history.erase (history.begin(), history.begin() + complete);
    }
}

double TruePeakMeter::peak() const
{
    // The last positions, up to the last sample's, with silence after the end.
    double result = largest;
    long long count = 0;
    for (auto history : histories)
    {
        const int pending = (int) history.size() - zeroCrossings;
        history.insert (history.end(), (size_t) kept, 0.0f);
        scan (history, 0, pending, result, count);
    }
    return result;
}

} // namespace velmor::render
