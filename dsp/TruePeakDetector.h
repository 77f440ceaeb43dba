#pragma once

#include "ProcessingPath.h"
#include "TruePeakKernels.h"

namespace velmor
{

// Inter-sample peak detector for one channel, in 32-bit float. Up to 100 kHz a half-sample
// stage doubles the rate and a 4-phase polyphase stage quadruples it again (8× in all);
// above 100 kHz the polyphase stage alone gives 2×. Between three consecutive oversampled
// values a parabola estimates the vertex. The detector sees a sample 35 inputs after it
// arrived (7 above 100 kHz).
class TruePeakDetector
{
public:
    static constexpr int halfTaps = 64;
    static constexpr int polyTaps = 16;  // both multiples of 16, for dot()
    static constexpr int maxPhases = 4;

    // Kernels and flags for the rate; fixed-size storage, so nothing is allocated.
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void setQuietThreshold (float threshold) noexcept { quietThreshold = threshold; }

    // Feeds one input sample; returns the largest oversampled magnitude it produced.
    float process (float s) noexcept;

    // Idle path: keeps only the input history current, no detection.
    void pushHistory (float s) noexcept;
    // Rebuilds the polyphase history from the input history after pushHistory calls,
    // so detection resumes as if it had never stopped.
    void repairHistory() noexcept;

    bool hasHalfStage() const noexcept { return halfStageOn; }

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
    // Input history kept a few samples longer than the half-sample window so that the
    // repair can recompute the last eight windows from real values.
    static constexpr int historyLength = halfTaps + 8;

    void writeHistory (float s) noexcept;
    // Oldest-first window of halfTaps inputs whose newest is `age` inputs old.
    const float* window (int age) const noexcept;
    float halfSample (const float* w) const noexcept;
    void writePoly (float v) noexcept;
    // Value at the fraction j/phases past the ring entry 8 steps old (ring oldest first).
    float interpolate (const float* ring, int j) const noexcept;
    void feedPoly (float v, float& peak) noexcept;
    void parabolaStep (float t, float& peak) noexcept;

    // Block state: linear histories, the newest values last, and the two newest stream values.
    static constexpr int blockInputHistory = halfTaps + 7;  // the half stage's window plus 8 repairs
    static constexpr int blockStreamHistory = polyTaps;
    void appendBlockInput (const float* in, int n) noexcept;
    void shiftBlockInput (int n) noexcept;
    void repairBlockState (ProcessingPath path) noexcept;
    float blockInput[blockInputHistory + blockChunk + truepeak::overrun + halfTaps] {};
    float blockStream[blockStreamHistory + 2 * blockChunk + truepeak::overrun + polyTaps] {};
    float blockHalf[blockChunk + truepeak::overrun] {};
    float blockPhases[maxPhases - 1][2 * blockChunk + truepeak::overrun] {};
    float blockSteps[2 + 8 * blockChunk + truepeak::overrun] {};
    float blockPeaks[8 * blockChunk + truepeak::overrun] {};
    bool blockStale = false;

    bool halfStageOn = true;
    int phases = maxPhases;
    int halfPos = 0;
    int polyPos = 0;
    float halfKernel[halfTaps] {};
    float polyKernels[maxPhases - 1][polyTaps] {};
    float halfRing[2 * historyLength] {};
    float polyRing[2 * polyTaps] {};
    float x1 = 0.0f, x2 = 0.0f;
    float quietThreshold = 0.75f;
    int quietCount = 0;
};

} // namespace velmor
