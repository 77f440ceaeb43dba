#pragma once

#include <array>
#include <vector>

namespace velmor::render
{

// True peak read by interpolating 16 values per sample through a long Kaiser-windowed sinc
// (beta 12, 64 zero crossings each side). BS.1770's 4x meters, libebur128's among them, use
// short filters that read full-band material near the ceiling up to 0.2 dB high, and tones near
// Nyquist low: a limiter held to 0 dBTP would show as over it.
//
// The long filter runs only between samples where a cheap upper bound on the 15 interpolated
// values could still beat the largest value read so far; elsewhere nothing can change the
// result, so it is the same number, to the bit, as interpolating everywhere. The bound: on the
// far taps the filter's phases are, to within a small known residual, a blend of two filters
// that depend on the position only (the sinc's 1/t tail, read at the sample before and after),
// so one 97-tap filter per sample and a few near taps per phase give every phase's value to
// within that residual times the samples' magnitudes (TruePeakMeter.cpp has the derivation).
class TruePeakMeter
{
public:
    // Exhaustive interpolates everywhere: the reference the bound is checked against.
    enum class Search { bounded, exhaustive };

    explicit TruePeakMeter (int numChannels, Search search = Search::bounded);

    void add (const float* const* channels, int numSamples);

    // The largest magnitude at and between the samples so far (linear), the stream taken as
    // silent after its end.
    double peak() const;

    // How many sample intervals the long filter has run on so far (over all channels).
    long long interpolatedIntervals() const { return interpolated; }

private:
    static constexpr int factor = 16;
    static constexpr int zeroCrossings = 64;
    static constexpr int taps = 2 * zeroCrossings;  // per interpolated position
    static constexpr int farReach = 48;             // the 1/t filter, inputs n - 48 .. n + 48
    static constexpr int nearReach = 4;             // inputs n - 3 .. n + 4 are taken exactly per phase
    static constexpr int nearTaps = 2 * nearReach;
    static constexpr int ringReach = 2;             // residuals weighted by their own sample beyond those
    static constexpr int ringTaps = 2 * (nearReach + ringReach);
    static constexpr int kept = taps + 1;           // history kept between calls: every input at n and n + 1
    static constexpr int stride = 127;  // positions per pass: 128 far sums

    void scan (const std::vector<float>& history, int from, int to, double& largest, long long& count) const;
    float interpolatedPeak (const float* window) const;

    Search search;
    std::vector<float> phases;   // taps rows (the first input oldest) of factor phases
    float gainBound = 0.0f;      // the largest sum of a row's magnitudes

    // The bound's parts (see TruePeakMeter.cpp).
    std::array<float, farReach + 1> far {};                           // the 1/t filter, n + k and (negated) n - k
    alignas (64) std::array<std::array<float, factor>, nearTaps> near {};  // per input n - 3 .. n + 4
    alignas (64) std::array<float, factor> before {}, after {};       // the far filter's weights at n and n + 1
    alignas (64) std::array<float, ringTaps> ring {};                 // residual per input n - 5 .. n + 6
    std::array<float, nearTaps> nearPeak {};             // each near tap's largest coefficient
    float beforePeak = 0.0f, afterPeak = 0.0f;
    float tailResidual = 0.0f;                           // the other inputs' residuals, summed
    float rounding = 0.0f;                               // both sums' float rounding, per unit of the window's peak

    std::vector<std::vector<float>> histories;
    double largest = 0.0;
    long long interpolated = 0;
};

} // namespace velmor::render
