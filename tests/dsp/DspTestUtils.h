#pragma once

// Small shared helpers for the engine tests: signals, levels, and an engine prepared at 48 kHz.

#include "ChannelStripEngine.h"
#include "maths/DspMath.h"

#include <cmath>
#include <random>
#include <vector>

namespace velmor::test
{

// What a stage is prepared with in the tests: the path the environment names, so each CTest pass
// checks the worked values on its path.
inline PrepareSpec specAt (double fs) { return { fs, 512, processingPathFromEnvironment() }; }

// A stage made ready as the engine makes one: prepared, then reset.
template <typename Stage>
void prepareAndReset (Stage& stage, double fs)
{
    stage.prepare (specAt (fs));
    stage.reset();
}

// Uniform white noise in [-amplitude, amplitude], reproducible from its seed.
inline std::vector<double> noise (int n, double amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    std::vector<double> x ((size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }
inline double fromDb (double db) { return std::pow (10.0, db / 20.0); }

inline std::vector<double> sine (double freq, double amplitude, double fs, int numSamples, double phase = 0.0)
{
    std::vector<double> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * std::sin (2.0 * pi * freq * i / fs + phase);
    return out;
}

// Amplitude of the component at freq in x[start, start+count), by correlation with sin/cos.
// Use a whole number of periods for an exact result.
inline double amplitudeAt (const std::vector<double>& x, double freq, double fs, size_t start, size_t count)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        const double w = 2.0 * pi * freq * (double) (start + i) / fs;
        re += x[start + i] * std::cos (w);
        im += x[start + i] * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / (double) count;
}

inline double peakAbs (const std::vector<double>& x, size_t start = 0, size_t count = (size_t) -1)
{
    double peak = 0.0;
    for (size_t i = start; i < x.size() && i - start < count; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}

// An engine prepared at fs with the given parameters, processing whole buffers in blocks.
struct EngineRig
{
    ChannelStripEngine engine;
    ChannelStripParams params;
    double fs;
    int blockSize;

    explicit EngineRig (double sampleRate = 48000.0, int block = 512)
        : fs (sampleRate), blockSize (block)
    {
        engine.prepare (fs, blockSize);
        engine.reset();
        engine.setParameters (params);
    }

    // Processes both channels in place; setParameters is called once per block, as the host does.
    void run (std::vector<double>& left, std::vector<double>& right)
    {
        const int total = (int) left.size();
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);
            engine.setParameters (params);
            engine.process (left.data() + start, right.data() + start, n);
        }
    }

    int latency() const { return engine.getLatencySamples(); }
};

} // namespace velmor::test
