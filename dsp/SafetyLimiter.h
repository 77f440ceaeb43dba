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
    // Look-ahead L = 2·max(nearest(0.00075·sr), 4).
    static int lookaheadSamples (double sampleRate) noexcept;
    // Delay of the true-peak detector: 35 samples up to 100 kHz, 7 above.
    static int detectorDelaySamples (double sampleRate) noexcept;
    static int latencySamples (double sampleRate) noexcept;

    // The ceiling is fixed and guard arrives with each block as bypass: nothing to configure.
    struct Settings
    {
    };

    void prepare (const PrepareSpec& spec);
    void configure (const Settings&) noexcept {}
    void reset() noexcept;
    // Delays (and limits) one pair in place; returns the applied gain in dB (≤ 0).
    double processSample (double& left, double& right, bool bypass) noexcept;

    // Vector paths (the prepared one): the same for a whole block in place, detection done
    // block-wise; returns the smallest gain applied (linear, ≤ 1).
    double processBlock (double* left, double* right, int n, bool bypass) noexcept;

    int getLatencySamples() const noexcept { return lookahead + detectorDelay; }

    // True when the last sample went through the idle path (pure delay, no detection).
    bool wasIdle() const noexcept { return lastIdle; }
    // Verification aid: with the idle path disabled every sample runs full detection,
    // which must give the same output as the idle path.
    void setIdlePathEnabled (bool enabled) noexcept { idlePathEnabled = enabled; }

private:
    static constexpr int runCap = 1 << 30;

    void delay (double& left, double& right, double gain) noexcept;
    void idleComputer() noexcept;
    void updateQuietRun (double left, double right) noexcept;
    int quietNeeded() const noexcept;
    int unityNeeded() const noexcept { return 3 * lookahead + 2; }
    // The computer's gain for a required gain, and the unity run it leaves.
    double computeGain (double required, bool atUnity) noexcept;
    bool chunkFitsUnderCeiling (int n) const noexcept;

    ProcessingPath path = ProcessingPath::scalar;
    double ceiling = 1.0;
    double releaseCoeff = 0.0;
    int lookahead = 72;
    int detectorDelay = 35;
    int mainPos = 0;
    int quietRun = 0;
    int unityRun = 0;
    bool detectorsStale = false;
    bool computerIdle = true;
    bool lastIdle = false;
    bool idlePathEnabled = true;
    TruePeakDetector detectors[2];
    LimiterGainComputer computer;
    std::vector<double> mainDelayL, mainDelayR;
    // The block paths' delay: latency samples of history, then the chunk.
    std::vector<double> chunkDelayL, chunkDelayR;
    float chunkIn[2][TruePeakDetector::blockChunk] {};
    float chunkPeaks[2][TruePeakDetector::blockChunk] {};
};

} // namespace velmor
