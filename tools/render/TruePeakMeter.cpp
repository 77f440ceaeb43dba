#include "TruePeakMeter.h"

#include <algorithm>
#include <cmath>

namespace velmor::render
{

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
}

TruePeakMeter::TruePeakMeter (int numChannels) : histories ((size_t) numChannels)
{
    // The kernel spans -zeroCrossings .. +zeroCrossings input samples at factor steps each; the
    // value at position n + p / factor takes inputs n - zeroCrossings + 1 .. n + zeroCrossings.
    const int half = zeroCrossings * factor;
    const auto kernel = [half] (int index)
    {
        const double t = (double) index / factor;
        const double sinc = index == 0 ? 1.0 : std::sin (pi * t) / (pi * t);
        const double r = (double) index / half;
        return sinc * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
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
    for (auto& history : histories)
        history.assign ((size_t) (taps - 1), 0.0f);
}

void TruePeakMeter::scan (const std::vector<float>& history, int from, int to, double& peak) const
{
    // Position n's window is history[n .. n + taps); its sample itself is history[n + zeroCrossings - 1].
    constexpr int stride = 64;
    for (int start = from; start < to; start += stride)
    {
        const int end = std::min (to, start + stride);
        float windowMax = 0.0f;
        for (int i = start; i < end + taps - 1; ++i)
            windowMax = std::max (windowMax, std::abs (history[(size_t) i]));
        if ((double) windowMax * gainBound <= peak)
            continue;  // nothing here can read above what has been read

        for (int n = start; n < end; ++n)
        {
            const float* window = history.data() + n;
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
            peak = std::max (peak, (double) top);
        }
    }
}

void TruePeakMeter::add (const float* const* channels, int numSamples)
{
    for (size_t ch = 0; ch < histories.size(); ++ch)
    {
        auto& history = histories[ch];
        history.insert (history.end(), channels[ch], channels[ch] + numSamples);
        // Every position whose window is complete.
        const int complete = (int) history.size() - (taps - 1);
        scan (history, 0, complete, largest);
        history.erase (history.begin(), history.begin() + complete);
    }
}

double TruePeakMeter::peak() const
{
    // The last positions, with silence after the end.
    double result = largest;
    for (auto history : histories)
    {
        const int pending = (int) history.size() - (zeroCrossings - 1);
        history.insert (history.end(), (size_t) zeroCrossings, 0.0f);
        scan (history, 0, pending, result);
    }
    return result;
}

} // namespace velmor::render
