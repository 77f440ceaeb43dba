#pragma once

#include "kernels/Kernels.h"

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
// about 50 dB down, so ordinary material reads what the interpolation alone gives.
class TruePeakDetector
{
public:
    static constexpr int halfTaps = 64;
    static constexpr int polyTaps = 16;
    static constexpr int phases = 4;

    // Kernels; fixed-size storage, so nothing is allocated. They do not depend on the rate.
    void prepare() noexcept;
    void reset() noexcept;

    // Input samples of silence after which the detector's windows hold nothing of the past.
    static constexpr int memoryLength = halfTaps + 32;

    // Detects a block (n ≤ blockChunk): peaks[i] is the largest oversampled magnitude, high-band
    // margin included, read for input i. Every path runs this one form; only the kernels' sums
    // differ in order.
    static constexpr int blockChunk = 256;
    void processBlock (const float* in, int n, float* peaks, const Kernels::TruePeak& kernels) noexcept;
    // Idle block: history only; the next processBlock rebuilds the rest from it.
    void pushHistoryBlock (const float* in, int n) noexcept;

private:
    // The stream values of one input lie between 36 and 35 inputs back; the high band is held over
    // the inputs 33 to 38 back, so the newest window for it ends 2 inputs back.
    static constexpr int bandHoldLength = 6;
    static constexpr int bandAge = 35 - (halfTaps / 2 - 1) - bandHoldLength / 2 + 1;

    // Linear histories, the newest values last, and the two newest stream values. The input
    // history reaches back far enough to rebuild the last eight inputs' stream values.
    static constexpr int inputHistory = halfTaps + 7;
    static constexpr int streamHistory = polyTaps;
    void appendBlockInput (const float* in, int n) noexcept;
    void shiftBlockInput (int n) noexcept;
    void repairBlockState (const Kernels::TruePeak& kernels) noexcept;

    float halfKernel[halfTaps] {};
    float bandKernel[halfTaps] {};
    float polyKernels[phases - 1][polyTaps] {};
    float blockInput[inputHistory + blockChunk + truepeak::overrun + halfTaps] {};
    float blockStream[streamHistory + 2 * blockChunk + truepeak::overrun + polyTaps] {};
    float blockHalf[blockChunk + bandAge + bandHoldLength - 1 + truepeak::overrun] {};
    float blockBand[blockChunk + bandAge + bandHoldLength - 1 + truepeak::overrun] {};
    float blockMargins[blockChunk + truepeak::overrun] {};
    float blockPhases[phases - 1][2 * blockChunk + truepeak::overrun] {};
    float blockSteps[2 + 8 * blockChunk + truepeak::overrun] {};
    float blockPeaks[8 * blockChunk + truepeak::overrun] {};
    float x1 = 0.0f, x2 = 0.0f;
    bool blockStale = false; // history pushed without detection: repair before the next block
};

} // namespace velmor
