#pragma once

// The programme material every bench feeds: a deterministic stereo loop of kick, bass, hats and
// a pad, normalised to a sample peak of 0.7 (about −3 dBFS): at the defaults the limiter has
// nothing to do, while "all on" (+6 dB output after the console) drives every stage, the gate
// opening and closing, the compressor working and the limiter catching peaks.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmor::bench
{

// Sample peak of the "hot" scenario's pink noise (−1 dBFS).
constexpr double hotPeak = 0.891;

struct StereoSignal
{
    std::vector<double> left, right;
    int size() const noexcept { return static_cast<int> (left.size()); }
};

inline StereoSignal makeProgramme (double sampleRate, double seconds)
{
    constexpr double pi = 3.14159265358979323846;
    const int n = static_cast<int> (seconds * sampleRate);
    StereoSignal s;
    s.left.resize ((size_t) n);
    s.right.resize ((size_t) n);

    const double beat = 0.5 * sampleRate;  // 120 BPM
    std::uint32_t noiseState = 0x12345678u;
    double hatL = 0.0, hatR = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        const double inBeat = std::fmod (double (i), beat) / sampleRate;
        const int beatIndex = static_cast<int> (double (i) / beat);

        // Kick: falling pitch, fast decay; every fourth beat skipped so the gate closes.
        double kick = 0.0;
        if (beatIndex % 4 != 3)
            kick = 0.8 * std::exp (-inBeat * 18.0) * std::sin (2.0 * pi * (50.0 * inBeat + 60.0 * (1.0 - std::exp (-inBeat * 30.0)) / 30.0));

        // Bass on the off-beats.
        const double bassEnv = inBeat > 0.25 ? std::exp (-(inBeat - 0.25) * 6.0) : 0.0;
        const double bass = 0.3 * bassEnv * std::sin (2.0 * pi * 55.0 * t);

        // Hats: high-passed noise, eighth notes.
        noiseState = noiseState * 1664525u + 1013904223u;
        const double white = (double (noiseState >> 8) / double (1u << 24)) * 2.0 - 1.0;
        const double hatEnv = std::exp (-std::fmod (inBeat, 0.25) * 60.0);
        const double prevL = hatL, prevR = hatR;
        hatL = 0.6 * white;
        hatR = 0.6 * white * 0.8;
        const double hat = 0.25 * hatEnv;

        // Pad: two detuned partials, slightly different per side.
        const double pad = 0.08 * (std::sin (2.0 * pi * 220.0 * t) + std::sin (2.0 * pi * 331.0 * t + 0.3));

        s.left[(size_t) i] = kick + bass + hat * (hatL - prevL) + pad;
        s.right[(size_t) i] = kick + bass + hat * (hatR - prevR) + 0.9 * pad;
    }

    double peak = 0.0;
    for (int i = 0; i < n; ++i)
        peak = std::max ({ peak, std::abs (s.left[(size_t) i]), std::abs (s.right[(size_t) i]) });
    const double scale = peak > 0.0 ? 0.7 / peak : 1.0;
    for (int i = 0; i < n; ++i)
    {
        s.left[(size_t) i] *= scale;
        s.right[(size_t) i] *= scale;
    }

    return s;
}

// Pink noise (Voss-McCartney, eight rows plus white) scaled to the given sample peak, the same
// on both sides but for a small decorrelating offset: with a peak above −8 dBFS the safety
// limiter's detectors are busy all the time.
inline StereoSignal makePinkNoise (double sampleRate, double seconds, double peak)
{
    const int n = static_cast<int> (seconds * sampleRate);
    StereoSignal s;
    s.left.resize ((size_t) n);
    s.right.resize ((size_t) n);

    std::uint32_t state = 0x9e3779b9u;
    const auto white = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return (double (state >> 8) / double (1u << 24)) * 2.0 - 1.0;
    };
    double rows[2][8] {};
    double sums[2] {};
    for (int i = 0; i < n; ++i)
    {
        // The row to refresh is the number of trailing zeros of the counter.
        int row = 0;
        for (int k = i + 1; (k & 1) == 0 && row < 7; k >>= 1)
            ++row;
        for (int ch = 0; ch < 2; ++ch)
        {
            const double w = white();
            sums[ch] += w - rows[ch][row];
            rows[ch][row] = w;
        }
        s.left[(size_t) i] = sums[0] + white();
        s.right[(size_t) i] = 0.9 * sums[0] + 0.1 * sums[1] + white();
    }

    double largest = 0.0;
    for (int i = 0; i < n; ++i)
        largest = std::max ({ largest, std::abs (s.left[(size_t) i]), std::abs (s.right[(size_t) i]) });
    const double scale = largest > 0.0 ? peak / largest : 1.0;
    for (int i = 0; i < n; ++i)
    {
        s.left[(size_t) i] *= scale;
        s.right[(size_t) i] *= scale;
    }
    return s;
}

} // namespace velmor::bench
