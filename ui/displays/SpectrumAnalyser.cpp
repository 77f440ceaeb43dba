#include "SpectrumAnalyser.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double lowestHz = 20.0;
constexpr double decades = 1000.0;
constexpr double pivotHz = 1000.0;
constexpr double bandHalfWidthOctaves = 1.0 / 6.0;  // the kernel spans 1/3 octave; its area is 1/6
// Where 1/6 octave is narrower than the FFT resolves, each band reaches this many bins down.
constexpr double minimumBinsBelow = 2.0;
// Each point averages its power over a time that holds about this many independent looks
// (bandwidth × time), so narrow low bands settle as steadily as wide high ones.
constexpr double bandwidthTimeProduct = 20.0;
constexpr double shortestAverage = 0.05, longestAverage = 1.0;  // seconds
constexpr double tiltOfBandPower = 3.0;  // dB/oct at which a point is its band's power
// A frame this far below a band's average means the sound went away (noise seldom dips 15 dB
// in a whole band).
const double releaseBelow = std::pow (10.0, -15.0 / 10.0);

int fftOrderFor (double sampleRate)
{
    // 8192 points at 48 kHz: bins of 5.9 Hz, so 20 Hz and its neighbours fall apart.
    int order = 13;
    while (order < 16 && sampleRate / (double) (1 << order) > 6.0)
        ++order;
    return order;
}
} // namespace

SpectrumAnalyser::SpectrumAnalyser()
{
    prepare (48000.0);
}

SpectrumAnalyser::~SpectrumAnalyser() = default;

double SpectrumAnalyser::pointFrequency (int i) noexcept
{
    return lowestHz * std::pow (decades, (double) i / (double) (numPoints - 1));
}

void SpectrumAnalyser::prepare (double rate)
{
    sampleRate = rate > 0.0 && std::isfinite (rate) ? rate : 48000.0;
    fftOrder = fftOrderFor (sampleRate);
    fftSize = 1 << fftOrder;
    hopSize = fftSize / 4;
    fft = std::make_unique<juce::dsp::FFT> (fftOrder);

    window.resize ((size_t) fftSize);
    double sumOfSquares = 0.0;
    for (int n = 0; n < fftSize; ++n)
    {
        // Periodic Hann: at 75 % overlap the frames add up to a constant.
        const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / fftSize);
        window[(size_t) n] = (float) w;
        sumOfSquares += w * w;
    }
    // A sine of amplitude A spreads A²/4·N·Σw² over its bins (Parseval): scaled, they add up
    // to A², so the band holding it reads the sine's peak level. Left and right are averaged.
    powerScale = 4.0 / ((double) fftSize * sumOfSquares) * 0.5;

    fftBuffer.assign ((size_t) fftSize * 2, 0.0f);
    binPower.assign ((size_t) fftSize / 2 + 1, 0.0);

    const double binHz = sampleRate / fftSize;
    const double hopSeconds = hopSize / sampleRate;
    const int highestBin = fftSize / 2 - 1;
    bands.assign ((size_t) numPoints, {});
    for (int j = 0; j < numPoints; ++j)
    {
        auto& band = bands[(size_t) j];
        const double f = pointFrequency (j);
        const double reachDown = std::min (0.9, minimumBinsBelow * binHz / f);
        const double halfWidth = std::max (bandHalfWidthOctaves, -std::log2 (1.0 - reachDown));
        const int first = std::max (1, (int) std::ceil (f * std::exp2 (-halfWidth) / binHz));
        const int last = std::min (highestBin, (int) std::floor (f * std::exp2 (halfWidth) / binHz));
        band.firstBin = first;
        for (int k = first; k <= last; ++k)
        {
            const double x = std::log2 (k * binHz / f) / halfWidth;
            const double c = std::cos (juce::MathConstants<double>::halfPi * x);
            band.weights.push_back ((float) (c * c));
            band.weightSum += c * c;
        }
        band.bandBins = f * (std::exp2 (1.0 / 12.0) - std::exp2 (-1.0 / 12.0)) / binHz;
        const double averageSeconds = std::clamp (bandwidthTimeProduct / std::max (band.weightSum * binHz, 1e-9),
                                                  shortestAverage, longestAverage);
        band.smoothing = 1.0 - std::exp (-hopSeconds / averageSeconds);
    }

    for (auto* side : { &pre, &post })
    {
        for (auto& h : side->history)
            h.assign ((size_t) fftSize, 0.0f);
        side->averagedPower.assign ((size_t) numPoints, 0.0);
        side->holdLeft.assign ((size_t) numPoints, 0.0);
    }
    reset();
}

void SpectrumAnalyser::setTilt (double dbPerOctave) noexcept
{
    const double change = dbPerOctave - tilt;
    tilt = dbPerOctave;
    if (change == 0.0)
        return;
    for (auto* side : { &pre, &post })
        for (int j = 0; j < numPoints; ++j)
        {
            const auto turn = (float) (change * std::log2 (pointFrequency (j) / pivotHz));
            for (auto* values : { &side->curve.level, &side->curve.peak })
                if (auto& v = (*values)[(size_t) j]; v > (float) floorDb)
                    v = std::max (v + turn, (float) floorDb);
        }
}

void SpectrumAnalyser::resetSide (Side& side)
{
    for (auto& h : side.history)
        std::fill (h.begin(), h.end(), 0.0f);
    std::fill (side.averagedPower.begin(), side.averagedPower.end(), 0.0);
    std::fill (side.holdLeft.begin(), side.holdLeft.end(), 0.0);
    side.curve.level.fill ((float) floorDb);
    side.curve.peak.fill ((float) floorDb);
}

void SpectrumAnalyser::reset()
{
    resetSide (pre);
    resetSide (post);
    writePosition = 0;
    sinceHop = 0;
}

bool SpectrumAnalyser::consume (const velmor::SpectrumSource::Frame* frames, int numFrames, bool withInput)
{
    bool analysed = false;
    for (int i = 0; i < numFrames; ++i)
    {
        const auto& frame = frames[i];
        const auto at = (size_t) writePosition;
        pre.history[0][at] = frame.preL;
        pre.history[1][at] = frame.preR;
        post.history[0][at] = frame.postL;
        post.history[1][at] = frame.postR;
        if (++writePosition == fftSize)
            writePosition = 0;

        if (++sinceHop < hopSize)
            continue;
        sinceHop = 0;
        analyse (post);
        if (withInput)
            analyse (pre);
        ++analyses;
        analysed = true;
    }
    return analysed;
}

void SpectrumAnalyser::analyse (Side& side)
{
    std::fill (binPower.begin(), binPower.end(), 0.0);
    for (const auto& history : side.history)
    {
        // Oldest sample first: the ring's write position is where the oldest one sits.
        const int older = fftSize - writePosition;
        for (int n = 0; n < older; ++n)
            fftBuffer[(size_t) n] = history[(size_t) (writePosition + n)] * window[(size_t) n];
        for (int n = 0; n < writePosition; ++n)
            fftBuffer[(size_t) (older + n)] = history[(size_t) n] * window[(size_t) (older + n)];
        std::fill (fftBuffer.begin() + fftSize, fftBuffer.end(), 0.0f);

        fft->performRealOnlyForwardTransform (fftBuffer.data(), true);
        for (size_t k = 0; k < binPower.size(); ++k)
        {
            const double re = fftBuffer[2 * k], im = fftBuffer[2 * k + 1];
            binPower[k] += (re * re + im * im) * powerScale;
        }
    }
    follow (side);
}

void SpectrumAnalyser::follow (Side& side)
{
    const double dt = hopSize / sampleRate;
    const double fall = fallbackDbPerSecond * dt;
    const double fallFactor = std::pow (10.0, -fall / 10.0);
    for (int j = 0; j < numPoints; ++j)
    {
        const auto& band = bands[(size_t) j];
        double sum = 0.0;
        for (size_t w = 0; w < band.weights.size(); ++w)
            sum += band.weights[w] * binPower[(size_t) band.firstBin + w];
        const double bandPower = band.weightSum > 0.0 ? sum / band.weightSum * band.bandBins : 0.0;

        // Averaged while the band carries something; once it falls far below its average (the
        // sound stopped, not a dip of noise) the average lets go at the fall-back rate, which a
        // long average at the low end would otherwise slow down.
        auto& average = side.averagedPower[(size_t) j];
        if (bandPower < average * releaseBelow)
            average = std::max (bandPower, average * fallFactor);
        else
            average += band.smoothing * (bandPower - average);

        const double tilted = 10.0 * std::log10 (std::max (average, 1e-30))
                            + (tilt - tiltOfBandPower) * std::log2 (pointFrequency (j) / pivotHz);
        const float now = (float) std::max (tilted, floorDb);

        auto& level = side.curve.level[(size_t) j];
        level = std::max (now, level - (float) fall);

        auto& peak = side.curve.peak[(size_t) j];
        auto& hold = side.holdLeft[(size_t) j];
        if (level >= peak)
        {
            peak = level;
            hold = peakHoldSeconds;
        }
        else if (hold > 0.0)
        {
            hold -= dt;
        }
        else
        {
            peak = std::max (level, peak - (float) fall);
        }
    }
}
