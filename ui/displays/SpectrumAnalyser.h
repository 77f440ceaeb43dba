#pragma once

#include "state/SpectrumSource.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

// The message thread's half of the live spectrum: windowed FFTs of the tapped input and output
// (Hann, 75 % overlap, 8192 points at 44.1/48 kHz and longer at higher rates, so 20 Hz is
// resolved), each point the power of a 1/6-octave band around it, tilted and with ballistics.
//
// Levels are dB of a sine's peak: a sine at -12 dBFS reads -12 in the band that holds it. With
// the tilt at 3 dB/oct each point is its band's power, so pink noise (equal power per octave)
// reads flat; another tilt turns the picture about 1 kHz by the difference. Time runs with
// the audio, not the clock: a given stream of samples always gives the same picture.
namespace juce::dsp
{
class FFT;
}

class SpectrumAnalyser
{
public:
    static constexpr int numPoints = 241;  // 20 Hz … 20 kHz, 24 points an octave
    static constexpr double floorDb = -150.0;
    static constexpr double fallbackDbPerSecond = 20.0;
    static constexpr double peakHoldSeconds = 2.0;

    SpectrumAnalyser();
    ~SpectrumAnalyser();

    // Chooses the FFT for the rate and forgets everything. Not on the audio thread.
    void prepare (double sampleRate);
    double getSampleRate() const noexcept { return sampleRate; }
    int getFftSize() const noexcept { return fftSize; }

    // The tilt in dB per octave; 3 draws pink noise flat.
    // A change turns the curves already shown too.
    void setTilt (double dbPerOctave) noexcept;
    double getTilt() const noexcept { return tilt; }

    // Feeds tapped frames; the input's spectrum is worked out only when withInput is set.
    // Returns whether any new analysis came of it (the picture changed).
    bool consume (const velmor::SpectrumSource::Frame* frames, int numFrames, bool withInput);

    // Back to silence: the levels fall to the floor, nothing is held.
    void reset();

    static double pointFrequency (int i) noexcept;  // 20·1000^(i/240)

    // dB at each point, tilt and ballistics applied.
    struct Curve
    {
        std::array<float, numPoints> level {}, peak {};
    };
    const Curve& output() const noexcept { return post.curve; }
    const Curve& input() const noexcept { return pre.curve; }

    // Analyses run so far, for tests and benchmarks.
    long getAnalysisCount() const noexcept { return analyses; }

private:
    struct Side
    {
        std::array<std::vector<float>, 2> history;  // the last fftSize samples, left and right
        std::vector<double> averagedPower;          // per point
        std::vector<double> holdLeft;               // seconds of peak hold left, per point
        Curve curve;
    };

    void analyse (Side&);
    void follow (Side&);
    void resetSide (Side&);

    double sampleRate = 0.0;
    double tilt = 3.0;
    int fftOrder = 0, fftSize = 0, hopSize = 0;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window, fftBuffer;
    std::vector<double> binPower;  // one frame, left and right averaged, per bin
    double powerScale = 0.0;
    int writePosition = 0, sinceHop = 0;
    long analyses = 0;

    // Per point: the bins of its band with their weights, the band's width in bins and the
    // averaging constant of its power.
    struct Band
    {
        int firstBin = 0;
        std::vector<float> weights;
        double weightSum = 0.0;
        double bandBins = 0.0;
        double smoothing = 1.0;
    };
    std::vector<Band> bands;

    Side pre, post;
};
