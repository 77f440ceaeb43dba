// Straightforward form kept as a reference (see ChannelStripEngine.h here).

#include "SafetyLimiter.h"

#include "Smoothing.h"

#include <algorithm>
#include <cmath>

namespace velmor::reference
{

// Twice 0.75 ms rounded, with at least 4 before doubling: at 48 kHz 0.00075·48000 = 36, giving 72;
// at 4 kHz 3 is raised to 4, giving 8.
int SafetyLimiter::lookaheadSamples (double sr) noexcept
{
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

void SafetyLimiter::prepare (double sr)
{
    sampleRate = sr;
    lookahead = lookaheadSamples (sr);
    detectorDelay = detectorDelaySamples (sr);

    for (auto& d : detectors)
        d.prepare (sr);

    // Because delay writes and then advances, a ring of N slots returns each sample N − 1 =
    // lookahead + detectorDelay samples later, which matches latencySamples.
    const auto ringLength = static_cast<size_t> (lookahead + detectorDelay + 1);
    mainDelayL.assign (ringLength, 0.0);
    mainDelayR.assign (ringLength, 0.0);
    computer.prepare (lookahead);

    // configure reads sampleRate and reset clears the rings just sized, so both must run after the
    // assignments above.
    configure();
    reset();
}

void SafetyLimiter::configure() noexcept
{
    ceiling = 1.0;
    for (auto& d : detectors)
        d.setQuietThreshold (static_cast<float> (0.75 * ceiling));

    // One-pole release with a 100 ms time constant; at 48 kHz 1 − exp(−1/4800) ≈ 2.08e−4.
    releaseCoeff = 1.0 - std::exp (-1.0 / (0.1 * sampleRate));
    computer.setReleaseCoefficient (releaseCoeff);
}

void SafetyLimiter::reset() noexcept
{
    std::fill (mainDelayL.begin(), mainDelayL.end(), 0.0);
    std::fill (mainDelayR.begin(), mainDelayR.end(), 0.0);

    for (auto& d : detectors)
        d.reset();

    computer.reset();
    mainPos = 0;
    quietRun = 0;
    unityRun = 0;
    detectorsStale = false;
    computerIdle = true;
    lastIdle = false;
}

// The gain is computed for the sample entering now, yet it scales the delayed one leaving, so the
// lookahead can lower the gain before a peak comes out.
void SafetyLimiter::delay (double& left, double& right, double gain) noexcept
{
    mainDelayL[(size_t) mainPos] = left;
    mainDelayR[(size_t) mainPos] = right;
    mainPos = (mainPos + 1) % static_cast<int> (mainDelayL.size());
    left = mainDelayL[(size_t) mainPos] * gain;
    right = mainDelayR[(size_t) mainPos] * gain;
}

// Resets the computer once per idle stretch, not on every idle sample.
void SafetyLimiter::idleComputer() noexcept
{
    if (! computerIdle)
    {
        computer.reset();
        computerIdle = true;
    }
}

double SafetyLimiter::processSample (double& left, double& right, bool bypass) noexcept
{
    // Before prepare the rings are empty; the audio passes untouched with no reduction reported.
    if (mainDelayL.empty())
        return 0.0;

    const double quietLevel = 0.398 * ceiling; // about −8 dBFS
    if (std::abs (left) > quietLevel || std::abs (right) > quietLevel)
        quietRun = 0;
    else
        quietRun = std::min (quietRun + 1, runCap);

    // Quiet long enough for everything in the detectors' windows to be quiet too.
    const int quietNeeded = (detectors[0].hasHalfStage() ? TruePeakDetector::halfTaps : 0) + 32;
    const int unityNeeded = 3 * lookahead + 2;

    // Idle only after a long run of unity gain, and either bypass or enough quiet samples. The
    // detectors still record history so they can be rebuilt on leaving.
    lastIdle = idlePathEnabled && (bypass || quietRun > quietNeeded) && unityRun >= unityNeeded;
    if (lastIdle)
    {
        idleComputer();
        detectorsStale = true;
        detectors[0].pushHistory (static_cast<float> (left));
        detectors[1].pushHistory (static_cast<float> (right));
        delay (left, right, 1.0);
        return 0.0;
    }

    // Idle samples bypassed the detectors' filters, so their state is rebuilt before it is used
    // again.
    if (detectorsStale)
    {
        for (auto& d : detectors)
            d.repairHistory();
        detectorsStale = false;
    }

    const double peakL = detectors[0].process (static_cast<float> (left));
    const double peakR = detectors[1].process (static_cast<float> (right));
    const double gL = ! bypass && peakL > ceiling ? ceiling / peakL : 1.0;
    const double gR = ! bypass && peakR > ceiling ? ceiling / peakR : 1.0;
    const double required = std::min (gL, gR);

    double gain = 1.0;
    if (required >= 1.0 && unityRun >= unityNeeded)
    {
        idleComputer();
    }
    else
    {
        computerIdle = false;
        gain = computer.process (required);
    }

    delay (left, right, gain);

    // Counts consecutive samples that needed no reduction, capped at runCap; any reduction
    // restarts the count.
    if (gL == 1.0 && gR == 1.0 && gain >= 1.0)
        unityRun = std::min (unityRun + 1, runCap);
    else
        unityRun = 0;

    // Reduction in dB, zero or negative; the 1e−9 floor limits it to −180 dB.
    return gain >= 1.0 ? 0.0 : 20.0 * std::log10 (std::max (gain, 1.0e-9));
}

} // namespace velmor::reference
