/*
 * Implements a linked stereo look-ahead limiter. Each input pair goes into a delay of lookahead +
 * detectorDelay samples and comes out multiplied by a gain. The gain comes from the computer,
 * which is fed the smaller of the two channels' ceiling / true-peak ratios. processSample takes
 * one pair through the ring in mainDelayL/R; processBlock takes chunks of up to blockChunk through
 * the linear chunkDelayL/R and runs detection block-wise. quietRun counts samples at or below
 * 0.398·ceiling and unityRun counts unity gains in a row; when both are long enough, detection and
 * the computer are skipped and the signal is only delayed. prepare must precede reset and
 * processing.
 */
#include "SafetyLimiter.h"

#include "Smoothing.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

int SafetyLimiter::lookaheadSamples (double sr) noexcept
{
    // At 48 kHz 0.00075·48000 = 36, so L = 72; at 44.1 kHz 33.075 rounds to 33, so L = 66; the
    // floor of 4 gives L = 8 at low rates.
    return 2 * std::max (nearestInt (0.00075 * sr), 4);
}

int SafetyLimiter::detectorDelaySamples (double sr) noexcept
{
    return sr <= 100000.0 ? 35 : 7;
}

int SafetyLimiter::latencySamples (double sr) noexcept
{
    // At 48 kHz this is 72 + 35 = 107 samples.
    return lookaheadSamples (sr) + detectorDelaySamples (sr);
}

void SafetyLimiter::prepare (const PrepareSpec& spec)
{
    const double sr = spec.sampleRate;
    path = spec.path;
    lookahead = lookaheadSamples (sr);
    detectorDelay = detectorDelaySamples (sr);

    for (auto& d : detectors)
        d.prepare (sr);

    // One more entry than the latency, so the entry read right after a write and advance is
    // exactly latency samples old: 108 entries at 48 kHz.
    const auto ringLength = static_cast<size_t> (lookahead + detectorDelay + 1);
    mainDelayL.assign (ringLength, 0.0);
    mainDelayR.assign (ringLength, 0.0);
    // Latency samples of history followed by room for one full chunk: 107 + 256 = 363 entries at
    // 48 kHz.
    chunkDelayL.assign (ringLength - 1 + TruePeakDetector::blockChunk, 0.0);
    chunkDelayR.assign (ringLength - 1 + TruePeakDetector::blockChunk, 0.0);
    computer.prepare (lookahead);

    ceiling = 1.0;
    // The detectors' quiet threshold sits at 0.75 of the ceiling.
    for (auto& d : detectors)
        d.setQuietThreshold (static_cast<float> (0.75 * ceiling));

    // One-pole coefficient for a 100 ms time constant; at 48 kHz this is 1 − exp(−1/4800) ≈
    // 2.08e-4.
    releaseCoeff = 1.0 - std::exp (-1.0 / (0.1 * sr));
    computer.setReleaseCoefficient (releaseCoeff);
}

void SafetyLimiter::reset() noexcept
{
    // Fills without resizing, so prepare must already have sized the buffers.
    std::fill (mainDelayL.begin(), mainDelayL.end(), 0.0);
    std::fill (mainDelayR.begin(), mainDelayR.end(), 0.0);
    std::fill (chunkDelayL.begin(), chunkDelayL.end(), 0.0);
    std::fill (chunkDelayR.begin(), chunkDelayR.end(), 0.0);

    for (auto& d : detectors)
        d.reset();

    computer.reset();
    mainPos = 0;
    quietRun = 0;
    unityRun = 0;
    detectorsStale = false;
    // The computer has just been reset, so idleComputer need not reset it again.
    computerIdle = true;
    lastIdle = false;
}

void SafetyLimiter::delay (double& left, double& right, double gain) noexcept
{
    // Writes at mainPos, advances, then reads the entry the next write will overwrite, which is
    // the oldest one. The gain applies to the delayed pair, so the computer has seen lookahead
    // samples past it.
    mainDelayL[(size_t) mainPos] = left;
    mainDelayR[(size_t) mainPos] = right;
    if (++mainPos == static_cast<int> (mainDelayL.size()))
        mainPos = 0;
    left = mainDelayL[(size_t) mainPos] * gain;
    right = mainDelayR[(size_t) mainPos] * gain;
}

void SafetyLimiter::idleComputer() noexcept
{
    // Resets only on the change into idle, so a long idle run costs one reset.
    if (! computerIdle)
    {
        computer.reset();
        computerIdle = true;
    }
}

void SafetyLimiter::updateQuietRun (double left, double right) noexcept
{
    const double quietLevel = 0.398 * ceiling; // about −8 dBFS
    if (std::abs (left) > quietLevel || std::abs (right) > quietLevel)
        quietRun = 0;
    else
        quietRun = std::min (quietRun + 1, runCap);
}

// 64 + 32 = 96 samples when the detector has a half stage, otherwise 32.
int SafetyLimiter::quietNeeded() const noexcept
{
    // Quiet long enough for everything in the detectors' windows to be quiet too.
    return (detectors[0].hasHalfStage() ? TruePeakDetector::halfTaps : 0) + 32;
}

// The computer is left at rest only when no reduction is required and unityRun has reached
// unityNeeded = 3·L + 2 (218 at 48 kHz). Otherwise it runs and its gain is used.
double SafetyLimiter::computeGain (double required, bool atUnity) noexcept
{
    double gain = 1.0;
    if (required >= 1.0 && unityRun >= unityNeeded())
    {
        idleComputer();
    }
    else
    {
        computerIdle = false;
        gain = computer.process (required);
    }

    // The run grows only while both channels asked for no reduction and the computer gave at least
    // 1; any reduction restarts it.
    if (atUnity && gain >= 1.0)
        unityRun = std::min (unityRun + 1, runCap);
    else
        unityRun = 0;
    return gain;
}

double SafetyLimiter::processSample (double& left, double& right, bool bypass) noexcept
{
    if (mainDelayL.empty())
        return 0.0;

    updateQuietRun (left, right);

    // Idle requires the idle path enabled, unityRun long enough, and either bypass or quietRun
    // beyond quietNeeded.
    lastIdle = idlePathEnabled && (bypass || quietRun > quietNeeded()) && unityRun >= unityNeeded();
    if (lastIdle)
    {
        idleComputer();
        detectorsStale = true;
        // Detectors keep their input history while idle, so repairHistory can rebuild their state
        // afterwards.
        detectors[0].pushHistory (static_cast<float> (left));
        detectors[1].pushHistory (static_cast<float> (right));
        // Even idle, the pair is delayed by the full latency, so the chain's timing never changes.
        delay (left, right, 1.0);
        return 0.0;
    }

    if (detectorsStale)
    {
        // First non-idle sample after an idle stretch: rebuild the detector state before detecting
        // again.
        for (auto& d : detectors)
            d.repairHistory();
        detectorsStale = false;
    }

    const double peakL = detectors[0].process (static_cast<float> (left));
    const double peakR = detectors[1].process (static_cast<float> (right));
    // Detection runs under bypass too, but bypass forces gain 1. Example: a peak of 1.25 against
    // ceiling 1 requires 0.8.
    const double gL = ! bypass && peakL > ceiling ? ceiling / peakL : 1.0;
    const double gR = ! bypass && peakR > ceiling ? ceiling / peakR : 1.0;
    // Linked channels: the smaller gain applies to both, and atUnity holds only when neither asked
    // for reduction.
    const double gain = computeGain (std::min (gL, gR), gL == 1.0 && gR == 1.0);

    delay (left, right, gain);
    // Gain is clamped at 1e-9 before the log, so the reported reduction bottoms out at −180 dB.
    return gain >= 1.0 ? 0.0 : 20.0 * std::log10 (std::max (gain, 1.0e-9));
}

bool SafetyLimiter::chunkFitsUnderCeiling (int n) const noexcept
{
    float largest = 0.0f;
    // Largest detected peak of either channel over the chunk's first n samples.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            largest = std::max (largest, chunkPeaks[c][i]);
    return largest <= ceiling;
}

double SafetyLimiter::processBlock (double* left, double* right, int numSamples, bool bypass) noexcept
{
    double lowest = 1.0;
    if (mainDelayL.empty())
        return lowest;

    constexpr int chunk = TruePeakDetector::blockChunk;
    // The ring size less one is the latency, the same number of history samples chunkDelay keeps
    // in front.
    const int latency = static_cast<int> (mainDelayL.size()) - 1;
    double* delayedL = chunkDelayL.data();
    double* delayedR = chunkDelayR.data();

    for (int start = 0; start < numSamples; start += chunk)
    {
        // The last chunk may be shorter: 600 samples run as 256, 256 and 88.
        const int n = std::min (chunk, numSamples - start);
        double* l = left + start;
        double* r = right + start;

        // Detection can be skipped where every sample would take the quiet side of the idle
        // test: their peaks stay under the ceiling, so the required gain is 1 either way.
        const double quietLevel = 0.398 * ceiling;
        int lastLoud = -1;
        for (int i = 0; i < n; ++i)
        {
            chunkIn[0][i] = static_cast<float> (l[i]);
            chunkIn[1][i] = static_cast<float> (r[i]);
            // New input lands after the latency history, so delayedL[i] is the input from latency
            // samples before l[i].
            delayedL[latency + i] = l[i];
            delayedR[latency + i] = r[i];
            if (std::abs (l[i]) > quietLevel || std::abs (r[i]) > quietLevel)
                lastLoud = i;
        }
        // Detection is skipped only under bypass, or when the whole chunk is quiet and quietRun
        // already has the count quietNeeded asks.
        const bool detect = ! bypass && (lastLoud >= 0 || quietRun < quietNeeded());
        for (int c = 0; c < 2; ++c)
        {
            if (detect)
                detectors[c].processBlock (chunkIn[c], n, chunkPeaks[c], path);
            else
                detectors[c].pushHistoryBlock (chunkIn[c], n);
        }

        if (unityRun >= unityNeeded() && (! detect || chunkFitsUnderCeiling (n)))
        {
            // Nothing to reduce and the computer at rest: every sample gets gain 1. unityRun
            // only has to stay at or above what it needs.
            idleComputer();
            unityRun = std::min (unityRun + n, runCap);
            // With a loud sample in the chunk, only the samples after the last loud one count.
            // Example: n = 256 and lastLoud = 250 give 5.
            quietRun = lastLoud < 0 ? std::min (quietRun + n, runCap) : n - 1 - lastLoud;
            // Gain 1: the output is simply the delayed input.
            std::copy_n (delayedL, n, l);
            std::copy_n (delayedR, n, r);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                // Per-sample path following the same quiet and unity rules as processSample.
                updateQuietRun (l[i], r[i]);
                const bool quiet = bypass || quietRun > quietNeeded();

                double gain = 1.0;
                if (! quiet || unityRun < unityNeeded())
                {
                    // Quiet samples feed a required gain of 1, so a computer still holding a
                    // reduction releases instead of being reset.
                    const double peakL = quiet ? 0.0 : chunkPeaks[0][i];
                    const double peakR = quiet ? 0.0 : chunkPeaks[1][i];
                    const double gL = peakL > ceiling ? ceiling / peakL : 1.0;
                    const double gR = peakR > ceiling ? ceiling / peakR : 1.0;
                    gain = computeGain (std::min (gL, gR), gL == 1.0 && gR == 1.0);
                }
                else
                {
                    idleComputer();
                }

                l[i] = delayedL[i] * gain;
                r[i] = delayedR[i] * gain;
                // The block reports the deepest gain over all its samples.
                lowest = std::min (lowest, gain);
            }
        }

        // The newest latency inputs move to the front as the next chunk's history.
        std::copy_n (delayedL + n, latency, delayedL);
        std::copy_n (delayedR + n, latency, delayedR);
    }
    // A block never reports idle, even when every chunk took the gain-1 branch.
    lastIdle = false;
    return lowest;
}

} // namespace velmor
