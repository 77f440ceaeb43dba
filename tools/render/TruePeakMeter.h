#pragma once

#include <vector>

namespace velmor::render
{

// True peak read by interpolating 16 values per sample through a long Kaiser-windowed sinc
// (beta 12, 64 zero crossings each side). BS.1770's 4x meters, libebur128's among them, use
// short filters that read full-band material near the ceiling up to 0.2 dB high, and tones near
// Nyquist low: a limiter held to 0 dBTP would show as over it.
class TruePeakMeter
{
public:
    explicit TruePeakMeter (int numChannels);

    void add (const float* const* channels, int numSamples);

    // The largest magnitude at and between the samples so far (linear), the stream taken as
    // silent after its end.
    double peak() const;

private:
    static constexpr int factor = 16;
    static constexpr int zeroCrossings = 64;
    static constexpr int taps = 2 * zeroCrossings;  // per interpolated position

    void scan (const std::vector<float>& history, int from, int to, double& largest) const;

    std::vector<float> phases;   // taps rows (the first input oldest) of factor phases
    float gainBound = 0.0f;      // the largest sum of a row's magnitudes
    std::vector<std::vector<float>> histories;
    double largest = 0.0;
};

} // namespace velmor::render
