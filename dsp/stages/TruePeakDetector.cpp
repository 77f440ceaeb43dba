#include "TruePeakDetector.h"
#include "maths/DspMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velmor
{

namespace
{

double sinc (double u) noexcept
{
    return u == 0.0 ? 1.0 : std::sin (pi * u) / (pi * u);
}

// Modified Bessel function of the first kind, order 0, for the Kaiser window.
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50 && term > 1.0e-17 * sum; ++k)
    {
        const double r = x / (2.0 * k);
        term *= r * r;
        sum += term;
    }
    return sum;
}

// The high band: what a 63-tap low-pass (cut at 0.48·fs, Kaiser β 5, unity at DC) leaves out.
// Its response is 0.3 % at 0.45·fs and near 1 from 0.49·fs, rising as the half-sample kernel's
// response falls away.
constexpr double bandCutoff = 0.48;
constexpr double bandBeta = 5.0;

// The share of the high band added at the eight stream positions of an input, k/8 of the way to
// the next. Inputs themselves are exact and get none. The values beside them get half, as the
// waveform there cannot stray far from the sample (a component at Nyquist in quadrature reaches
// sin(π/8) = 0.38 of its amplitude there), which keeps a lone over exactly at the ceiling; the
// rest get a quarter more than the estimate, measured to hold dense noise within 0.01 dB.
constexpr float bandWeights[8] = { 0.0f, 0.5f, 1.25f, 1.25f, 1.25f, 1.25f, 1.25f, 0.5f };
} // namespace

void TruePeakDetector::prepare() noexcept
{
    double half[halfTaps];
    double sum = 0.0;
    for (int i = 0; i < halfTaps; ++i)
    {
        const double u = i - 31.5;
        half[i] = (0.5 + 0.5 * std::cos (pi * u / 32.0)) * sinc (u);
        sum += half[i];
    }
    for (int i = 0; i < halfTaps; ++i)
        halfKernel[i] = static_cast<float> (half[i] / sum);

    // Taps 1 … 63 of the window, centred on tap 32.
    double low[halfTaps] {};
    double lowSum = 0.0;
    for (int i = 1; i < halfTaps; ++i)
    {
        const double u = i - 32.0;
        const double r = u / 31.0;
        low[i] = 2.0 * bandCutoff * sinc (2.0 * bandCutoff * u) * besselI0 (bandBeta * std::sqrt (1.0 - r * r)) / besselI0 (bandBeta);
        lowSum += low[i];
    }
    for (int i = 0; i < halfTaps; ++i)
        bandKernel[i] = static_cast<float> ((i == 32 ? 1.0 : 0.0) - low[i] / lowSum);

    for (int j = 1; j < phases; ++j)
    {
        auto* table = polyKernels[j - 1];
        double c[polyTaps];
        double total = 0.0;
        for (int m = 0; m < polyTaps; ++m)
        {
            const double u = m - 8 + double (j) / phases;
            c[m] = sinc (u) * (0.5 + 0.5 * std::cos (pi * u / 9.0));
            total += c[m];
        }
        // Reversed so that the table runs over the stream oldest first.
        for (int m = 0; m < polyTaps; ++m)
            table[polyTaps - 1 - m] = static_cast<float> (c[m] / total);
    }

    reset();
}

void TruePeakDetector::reset() noexcept
{
    std::fill (std::begin (blockInput), std::end (blockInput), 0.0f);
    std::fill (std::begin (blockStream), std::end (blockStream), 0.0f);
    x1 = x2 = 0.0f;
    blockStale = false;
}

void TruePeakDetector::appendBlockInput (const float* in, int n) noexcept
{
    std::copy (in, in + n, blockInput + inputHistory);
}

void TruePeakDetector::shiftBlockInput (int n) noexcept
{
    std::copy (blockInput + n, blockInput + n + inputHistory, blockInput);
}

void TruePeakDetector::pushHistoryBlock (const float* in, int n) noexcept
{
    appendBlockInput (in, n);
    shiftBlockInput (n);
    blockStale = true;
}

void TruePeakDetector::repairBlockState (const Kernels::TruePeak& kernels) noexcept
{
    // The last eight inputs' stream values from the input history, as a running detector would
    // hold them, and its last two oversampled values, each sum in the order processBlock takes.
    float* z = blockStream;
    const float* newest = blockInput + inputHistory - 1;
    float y[8 + truepeak::overrun];
    kernels.fir (halfKernel, halfTaps, newest - 7 - (halfTaps - 1), y, 8);
    for (int i = 0; i < 8; ++i)
    {
        z[2 * i] = newest[i - 7 - halfTaps / 2];
        z[2 * i + 1] = y[i];
    }

    float last[1 + truepeak::overrun];
    kernels.fir (polyKernels[phases - 3], polyTaps, blockStream, last, 1);
    x2 = last[0];
    kernels.fir (polyKernels[phases - 2], polyTaps, blockStream, last, 1);
    x1 = last[0];
    blockStale = false;
}

void TruePeakDetector::processBlock (const float* in, int n, float* peaks, const Kernels::TruePeak& kernels) noexcept
{
    if (blockStale)
        repairBlockState (kernels);
    appendBlockInput (in, n);

    // The stream: two values per input (the input 32 old, then the half-sample point after it).
    float* z = blockStream + streamHistory;
    const float* x = blockInput + inputHistory;
    // With it, in one pass over the input, the high band: its window for input i ends bandAge
    // inputs back, and the hold needs bandHoldLength − 1 earlier values, so the pass starts
    // bandLead inputs early and the half-sample values begin at blockHalf[bandLead].
    constexpr int bandLead = bandAge + bandHoldLength - 1;
    kernels.fir2 (halfKernel, bandKernel, halfTaps, x - (halfTaps - 1) - bandLead, blockHalf, blockBand, n + bandLead);
    const float* halfRows[] = { x - halfTaps / 2, blockHalf + bandLead };
    kernels.interleave (halfRows, 2, z, n);
    const int streamLength = 2 * n;

    for (int j = 1; j < phases; ++j)
        kernels.fir (polyKernels[j - 1], polyTaps, z - (polyTaps - 1), blockPhases[j - 1], streamLength);

    // The oversampled stream in time order, after the two values of the previous block.
    float* steps = blockSteps + 2;
    blockSteps[0] = x2;
    blockSteps[1] = x1;
    const float* rows[] = { z - 8, blockPhases[0], blockPhases[1], blockPhases[2] };
    kernels.interleave (rows, phases, steps, streamLength);
    const int stepCount = phases * streamLength;
    kernels.vertexPeaks (steps, blockPeaks, stepCount);
    kernels.slidingMaxAbs (blockBand, bandHoldLength, blockMargins, n);
    kernels.marginPeaks (steps, blockPeaks, blockMargins, bandWeights, peaks, n);

    x2 = steps[stepCount - 2];
    x1 = steps[stepCount - 1];
    shiftBlockInput (n);
    std::copy (blockStream + streamLength, blockStream + streamLength + streamHistory, blockStream);
}

} // namespace velmor
