/*
 * Delays a stereo block by a fixed latency and scales both channels by one gain derived from
 * true-peak detection of the input that is still to come out. processBlock works in chunks of up
 * to TruePeakDetector::blockChunk samples. Each chunk is appended behind the latency history in
 * delayL/delayR and passed to the two detectors; sampleGain and computeGain turn the detected
 * peaks into a gain through the gain computer, and the delayed samples leave multiplied by it.
 * quietRun and unityRun count consecutive quiet and unreduced samples, and once both pass their
 * thresholds detection and the computer are skipped. prepare must run first, or processBlock
 * returns 1 and leaves the block as it was.
 */
#include "SafetyLimiter.h"

#include "maths/DspMath.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

int SafetyLimiter::lookaheadSamples (double sr) noexcept
{
    // The look-ahead is whatever the latency leaves after the detector's 35 samples: at 48 kHz the
    // latency is 107, so the look-ahead is 72; at 192 kHz it is 295 − 35 = 260.
    return latencySamples (sr) - detectorDelaySamples (sr);
}

int SafetyLimiter::detectorDelaySamples (double) noexcept
{
    // The rate is ignored; the delay is the same at every rate.
    return 35;
}

int SafetyLimiter::latencySamples (double sr) noexcept
{
    // 2·max(nearest(0.00075·sr), 4) of look-ahead plus the detector's 35 samples; above 100 kHz
    // the total is 28 samples less, the detector's delay coming out of the look-ahead, which is
    // still over 0.4 ms there: the latency stays what hosts and saved sessions were given.
    const int ramp = 2 * std::max (nearestInt (0.00075 * sr), 4);
    // At 44.1 kHz, 0.00075·44100 = 33.075 rounds to 33, so the ramp is 66 and the latency 101; at
    // 4 kHz, 3 is raised to 4, giving a ramp of 8.
    return ramp + (sr <= 100000.0 ? 35 : 7);
}

void SafetyLimiter::prepare (const PrepareSpec& spec)
{
    const double sr = spec.sampleRate;
    kernels = spec.kernels;
    lookahead = lookaheadSamples (sr);
    detectorDelay = detectorDelaySamples (sr);

    for (auto& d : detectors)
        d.prepare();

    // Room for the latency history plus one chunk; at 48 kHz that is 107 + 256 = 363 samples.
    const auto length = static_cast<size_t> (lookahead + detectorDelay + TruePeakDetector::blockChunk);
    delayL.assign (length, 0.0);
    delayR.assign (length, 0.0);
    computer.prepare (lookahead);

    ceiling = 1.0;

    // A one-pole coefficient with a time constant of 0.1·sr samples; at 48 kHz it is 1 −
    // exp(−1/4800), about 2.08e-4.
    releaseCoeff = 1.0 - std::exp (-1.0 / (0.1 * sr));
    computer.setReleaseCoefficient (releaseCoeff);
}

void SafetyLimiter::reset() noexcept
{
    // Zeroing the delay means the first latency samples after a reset come out silent.
    std::fill (delayL.begin(), delayL.end(), 0.0);
    std::fill (delayR.begin(), delayR.end(), 0.0);

    for (auto& d : detectors)
        d.reset();

    computer.reset();
    // With both runs at zero, the idle and unity paths stay closed until quiet and unreduced
    // stretches build up again.
    quietRun = 0;
    unityRun = 0;
    computerIdle = true;
    lastIdle = false;
}

void SafetyLimiter::idleComputer() noexcept
{
    // The flag makes the computer reset once per idle stretch rather than on every idle sample.
    if (! computerIdle)
    {
        computer.reset();
        computerIdle = true;
    }
}

void SafetyLimiter::updateQuietRun (double left, double right) noexcept
{
    const double quietLevel = 0.398 * ceiling; // about −8 dBFS
    // One sample above the level on either channel restarts the count. runCap stops the increment
    // from overflowing.
    if (std::abs (left) > quietLevel || std::abs (right) > quietLevel)
        quietRun = 0;
    else
        quietRun = std::min (quietRun + 1, runCap);
}


double SafetyLimiter::computeGain (double required, bool atUnity) noexcept
{
    double gain = 1.0;
    // No reduction is required and the unity run is long enough (3·lookahead + 2, so 218 at 48
    // kHz): the computer is rested instead of run, and the gain stays 1.
    if (required >= 1.0 && unityRun >= unityNeeded())
    {
        idleComputer();
    }
    else
    {
        computerIdle = false;
        gain = computer.process (required);
    }

    // The run grows only while the detector asks for nothing and the computer gives at least 1;
    // any other sample starts it again.
    if (atUnity && gain >= 1.0)
        unityRun = std::min (unityRun + 1, runCap);
    else
        unityRun = 0;
    return gain;
}

double SafetyLimiter::gainToDb (double gain) noexcept
{
    // Gains are floored at 1e-9 (−180 dB); a gain of 0.5 reads about −6.02 dB.
    return gain >= 1.0 ? 0.0 : 20.0 * std::log10 (std::max (gain, 1.0e-9));
}

inline double SafetyLimiter::sampleGain (double left, double right, int i, bool bypass) noexcept
{
    updateQuietRun (left, right);
    // The quiet test needs the run to be strictly longer than memoryLength.
    const bool quiet = bypass || quietRun > quietNeeded();
    lastIdle = idlePathEnabled && quiet && unityRun >= unityNeeded();
    if (lastIdle)
    {
        idleComputer();
        return 1.0;
    }

    // Quiet, the peaks stay under the ceiling (and a chunk left undetected is quiet throughout).
    const double peakL = quiet ? 0.0 : chunkPeaks[0][i];
    const double peakR = quiet ? 0.0 : chunkPeaks[1][i];
    // A channel peak of 1.25 against the ceiling of 1 asks for 0.8. Bypass never asks for a
    // reduction.
    const double gL = ! bypass && peakL > ceiling ? ceiling / peakL : 1.0;
    const double gR = ! bypass && peakR > ceiling ? ceiling / peakR : 1.0;
    // Taking the smaller gain links the channels; atUnity holds only when neither channel needs a
    // reduction.
    return computeGain (std::min (gL, gR), gL == 1.0 && gR == 1.0);
}

bool SafetyLimiter::chunkFitsUnderCeiling (int n) const noexcept
{
    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            largest = std::max (largest, chunkPeaks[c][i]);
    return largest <= ceiling;
}

double SafetyLimiter::processBlock (double* left, double* right, int numSamples, bool bypass) noexcept
{
    double lowest = 1.0;
    if (delayL.empty())
        return lowest;

    constexpr int chunk = TruePeakDetector::blockChunk;
    // The latency is recovered from the buffer size: 363 − 256 = 107 at 48 kHz.
    const int latency = static_cast<int> (delayL.size()) - chunk;
    double* delayedL = delayL.data();
    double* delayedR = delayR.data();

    // A 600-sample block is handled as chunks of 256, 256 and 88.
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        double* l = left + start;
        double* r = right + start;

        const double quietLevel = 0.398 * ceiling;
        int lastLoud = -1;
        for (int i = 0; i < n; ++i)
        {
            // The new input goes behind the history, so delayed[0..n) holds the input from latency
            // samples ago, ready to be output.
            delayedL[latency + i] = l[i];
            delayedR[latency + i] = r[i];
            if (std::abs (l[i]) > quietLevel || std::abs (r[i]) > quietLevel)
                lastLoud = i;
        }
        // Detection can be skipped where every sample takes the quiet side of the idle test:
        // their peaks stay under the ceiling, so the required gain is 1 either way.
        const bool quietChunk = idlePathEnabled && (bypass || (lastLoud < 0 && quietRun >= quietNeeded()));
        for (int c = 0; c < 2; ++c)
        {
            auto* in = chunkIn[c];
            const double* x = c == 0 ? l : r;
            for (int i = 0; i < n; ++i)
                in[i] = static_cast<float> (x[i]);
            // A quiet chunk only feeds the detectors' history; they rebuild the rest of their
            // state on their next processBlock.
            if (quietChunk)
                detectors[c].pushHistoryBlock (in, n);
            else
                detectors[c].processBlock (in, n, chunkPeaks[c], kernels->truePeak);
        }

        if (unityRun >= unityNeeded() && (quietChunk || (idlePathEnabled && chunkFitsUnderCeiling (n))))
        {
            // Nothing to reduce and the computer at rest: every sample gets gain 1. unityRun
            // only has to stay at or above what it needs.
            idleComputer();
            unityRun = std::min (unityRun + n, runCap);
            // If the chunk had a loud sample, quietRun restarts from the samples after it: n = 256
            // with lastLoud = 250 gives 5.
            quietRun = lastLoud < 0 ? std::min (quietRun + n, runCap) : n - 1 - lastLoud;
            // A chunk taken only because its peaks fit under the ceiling gets gain 1 but does not
            // count as idle.
            lastIdle = quietChunk;
            std::copy_n (delayedL, n, l);
            std::copy_n (delayedR, n, r);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                // The gain reads the undelayed input l[i] before that slot is overwritten with the
                // delayed output.
                const double gain = sampleGain (l[i], r[i], i, bypass);
                l[i] = delayedL[i] * gain;
                r[i] = delayedR[i] * gain;
                lowest = std::min (lowest, gain);
            }
        }

        // Sliding the history down by n keeps the next chunk's delayed output starting at index 0.
        std::copy_n (delayedL + n, latency, delayedL);
        std::copy_n (delayedR + n, latency, delayedR);
    }
    return lowest;
}

} // namespace velmor
