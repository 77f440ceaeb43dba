#pragma once

#include "LimiterGainComputer.h"
#include "PrepareSpec.h"
#include "TruePeakDetector.h"

#include <vector>

namespace velmor
{

// Look-ahead true-peak limiter with a fixed 0 dBFS ceiling, both channels linked. It is also
// the chain's delay line: it always delays by latencySamples(), limiting, idle or bypassed.
// While the input stays quiet and nothing is reduced it skips detection entirely.
class SafetyLimiter
{
public:
    // Look-ahead L = 2·max(nearest(0.00075·sr), 4) up to 100 kHz; above, 28 samples less, which
    // the detector's delay takes.
    static int lookaheadSamples (double sampleRate) noexcept;
    // Delay of the true-peak detector: 35 samples.
    static int detectorDelaySamples (double sampleRate) noexcept;
    static int latencySamples (double sampleRate) noexcept;

    void prepare (const PrepareSpec& spec);
    void reset() noexcept;
    // Delays (and limits) a block in place; returns the smallest gain applied (linear, ≤ 1). The
    // detectors run a chunk at a time, on every path.
    double processBlock (double* left, double* right, int n, bool bypass) noexcept;
    // A gain as the meters show it: dB, 0 when nothing is reduced.
    static double gainToDb (double gain) noexcept;

    int getLatencySamples() const noexcept { return lookahead + detectorDelay; }

    // True when the last sample went through the idle path (no detection for it).
    bool wasIdle() const noexcept { return lastIdle; }
    // Verification aid: with the idle path disabled every sample runs full detection,
    // which must give the same output as the idle path.
    void setIdlePathEnabled (bool enabled) noexcept { idlePathEnabled = enabled; }

private:
    static constexpr int runCap = 1 << 30;

    void idleComputer() noexcept;
    void updateQuietRun (double left, double right) noexcept;
    // Quiet long enough for everything in the detectors' windows to be quiet too.
    static constexpr int quietNeeded() noexcept { return TruePeakDetector::memoryLength; }
    int unityNeeded() const noexcept { return 3 * lookahead + 2; }
    // The computer's gain for a required gain, and the unity run it leaves.
    double computeGain (double required, bool atUnity) noexcept;
    bool chunkFitsUnderCeiling (int n) const noexcept;
    // The gain for sample i of the chunk, from its detected peaks.
    double sampleGain (double left, double right, int i, bool bypass) noexcept;

    const Kernels* kernels = &kernelsFor (ProcessingPath::scalar);
    double ceiling = 1.0;
    double releaseCoeff = 0.0;
    int lookahead = 72;
    int detectorDelay = 35;
    int quietRun = 0;
    int unityRun = 0;
    bool computerIdle = true;
    bool lastIdle = false;
    bool idlePathEnabled = true;
    TruePeakDetector detectors[2];
    LimiterGainComputer computer;
    // The delay: latency samples of history, then the chunk.
    std::vector<double> delayL, delayR;
    float chunkIn[2][TruePeakDetector::blockChunk] {};
    float chunkPeaks[2][TruePeakDetector::blockChunk] {};
};

} // namespace velmor
