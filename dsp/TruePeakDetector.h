#pragma once

#include "ProcessingPath.h"
#include "TruePeakKernels.h"

namespace velmor
{

// Inter-sample peak detector for one channel, in 32-bit float. A half-sample stage doubles the
// rate and a 4-phase polyphase stage quadruples it again (8× in all); between three consecutive
// oversampled values a parabola estimates the vertex. The detector sees a sample 35 inputs after
// it arrived.
//
// No interpolator of this length follows content in the top few percent below Nyquist, where the
// waveform between samples can rise well above anything the kernels reconstruct. A high-band
// estimate bounds that: the magnitude of the input above about 0.48·fs, held over the six
// samples around the ones being read, is added to the interpolated values (in the share such
// content can hide between samples), never to the input samples themselves. Below 0.45·fs it is
// about 50 dB down, so material there reads as before.
class TruePeakDetector
{
public:
    static constexpr int halfTaps = 64;
    static constexpr int polyTaps = 16;  // both multiples of 16, for dot()
    static constexpr int maxPhases = 4;

    // Kernels; fixed-size storage, so nothing is allocated. They do not depend on the rate.
    void prepare() noexcept;
    void reset() noexcept;
    void setQuietThreshold (float threshold) noexcept { quietThreshold = threshold; }

    // Feeds one input sample; returns the largest oversampled magnitude it produced.
    float process (float s) noexcept;

    // Idle path: keeps only the input history current, no detection.
    void pushHistory (float s) noexcept;
    // Rebuilds the polyphase history from the input history after pushHistory calls,
    // so detection resumes as if it had never stopped.
    void repairHistory() noexcept;

    // Input samples of silence after which the detector's windows hold nothing of the past.
    static constexpr int memoryLength = halfTaps + 32;

    // Vector paths: the same detection for a whole block (n ≤ blockChunk) at once, peaks[i]
    // for input i. Always interpolates (no quiet shortcut): below the quiet threshold both
    // forms stay under the ceiling, so the limiter's gain is the same.
    static constexpr int blockChunk = 256;
    void processBlock (const float* in, int n, float* peaks, ProcessingPath path) noexcept;
    // Idle block: history only; the next processBlock rebuilds the rest from it.
    void pushHistoryBlock (const float* in, int n) noexcept;

    // Dot product of n floats, n a multiple of 16. The summation order is fixed (sixteen
    // interleaved partial sums), not the straightforward one.
    static float dot (const float* a, const float* b, int n) noexcept;

private:
    // The stream values of one input lie between 36 and 35 inputs back; the high band is held over
    // the inputs 33 to 38 back, so the newest window for it ends 2 inputs back.
    static constexpr int bandHoldLength = 6;
    static constexpr int bandAge = 35 - (halfTaps / 2 - 1) - bandHoldLength / 2 + 1;
    // Input history kept a few samples longer than the half-sample window so that the
    // repair can recompute the last eight windows from real values.
    static constexpr int historyLength = halfTaps + 8;

    void writeHistory (float s) noexcept;
    // Oldest-first window of halfTaps inputs whose newest is `age` inputs old.
    const float* window (int age) const noexcept;
    float halfSample (const float* w) const noexcept;
    // |high band| at the input 31 samples older than the window's newest.
    float highBand (const float* w) const noexcept;
    void writePoly (float v) noexcept;
    // Value at the fraction j/phases past the ring entry 8 steps old (ring oldest first).
    float interpolate (const float* ring, int j) const noexcept;
    // Feeds v; the stream values read are steps firstStep … firstStep + 3 of the input's eight.
    void feedPoly (float v, float& peak, float margin, int firstStep) noexcept;
    void parabolaStep (float t, float& peak) noexcept;

    // Block state: linear histories, the newest values last, and the two newest stream values.
    static constexpr int blockInputHistory = halfTaps + 7;  // the half stage's window plus 8 repairs
    static constexpr int blockStreamHistory = polyTaps;
    void appendBlockInput (const float* in, int n) noexcept;
    void shiftBlockInput (int n) noexcept;
    void repairBlockState (ProcessingPath path) noexcept;
    float blockInput[blockInputHistory + blockChunk + truepeak::overrun + halfTaps] {};
    float blockStream[blockStreamHistory + 2 * blockChunk + truepeak::overrun + polyTaps] {};
    float blockHalf[blockChunk + bandAge + bandHoldLength - 1 + truepeak::overrun] {};
    float blockBand[blockChunk + bandAge + bandHoldLength - 1 + truepeak::overrun] {};
    float blockMargins[blockChunk + truepeak::overrun] {};
    float blockPhases[maxPhases - 1][2 * blockChunk + truepeak::overrun] {};
    float blockSteps[2 + 8 * blockChunk + truepeak::overrun] {};
    float blockPeaks[8 * blockChunk + truepeak::overrun] {};
    bool blockStale = false;

    // Above this margin the quiet shortcut could differ from full interpolation; it is not taken.
    static constexpr float quietBandLimit = 0.05f;
    static constexpr int phases = maxPhases;
    int halfPos = 0;
    int polyPos = 0;
    float halfKernel[halfTaps] {};
    float bandKernel[halfTaps] {};
    float bandHold[bandHoldLength - 1] {}; // the high band 1 … bandHoldLength − 1 inputs back
    float polyKernels[maxPhases - 1][polyTaps] {};
    float halfRing[2 * historyLength] {};
    float polyRing[2 * polyTaps] {};
    float x1 = 0.0f, x2 = 0.0f;
    float quietThreshold = 0.75f;
    int quietCount = 0;
};

} // namespace velmor
