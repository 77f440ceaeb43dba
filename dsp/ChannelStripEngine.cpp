#include "ChannelStripEngine.h"
#include "DspMath.h"

#include "Smoothing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor
{

namespace
{
    double onOff (bool flag) noexcept { return flag ? 1.0 : 0.0; }
}

void ChannelStripEngine::prepare (double sr, int blockSize)
{
    sampleRate = sr;
    maxBlockSize = std::max (blockSize, 1);
    path = pathForced && cpuRuns (forcedPath) ? forcedPath : processingPathFromEnvironment();
    if (pathForced && ! cpuRuns (forcedPath))
        path = bestProcessingPath();

    const PrepareSpec spec { sr, maxBlockSize, path };
    eqBank.prepare (spec);
    gate.prepare (spec);
    transientShaper.prepare (spec);
    compressor.prepare (spec);
    consoleDrive.prepare (spec);
    consoleBus.prepare (spec);
    limiter.prepare (spec);
    levelMatcher.prepare (spec);
    resetStages();

    const auto latency = static_cast<size_t> (getLatencySamples());
    const auto blockLength = static_cast<size_t> (maxBlockSize);
    keyL.assign (blockLength, 0.0);
    keyR.assign (blockLength, 0.0);
    dryBufL.assign (latency + blockLength, 0.0);
    dryBufR.assign (latency + blockLength, 0.0);
    dryL = dryBufL.data() + latency;
    dryR = dryBufR.data() + latency;
    detected.assign (blockLength, 0.0);
    matchGains.assign (blockLength, 1.0);
    outputGains.assign (blockLength, 1.0);

    rampStep = 1.0 / (0.005 * sr);
    smoothCoeff = 1.0 - std::exp (-1.0 / (0.02 * sr));
    initialised = false;
}

void ChannelStripEngine::reset() noexcept
{
    asleep = false;
    configureStages (params);
    resetStages();

    std::fill (dryBufL.begin(), dryBufL.end(), 0.0);
    std::fill (dryBufR.begin(), dryBufR.end(), 0.0);
    silentSamples = 0;

    jumpToTargets();
    // The next host block's snapshot jumps as well instead of gliding.
    initialised = false;
}

void ChannelStripEngine::setParameters (const ChannelStripParams& p) noexcept
{
    params = p;

    // Asleep, the stages stay untouched until the wake-up reset, which hands them these
    // stored settings anyway.
    if (asleep)
        return;

    configureStages (p);
    if (initialised)
        return;

    // The first snapshot after prepare or reset lands at once, the EQ without its glide.
    eqBank.reset();
    jumpToTargets();
    initialised = true;
}

void ChannelStripEngine::configureStages (const ChannelStripParams& p) noexcept
{
    eqBank.configure (p.eq);

    // Gate and compressor always run switched on; gate_on / comp_on act through their mix ramps.
    auto gateSettings = p.gate;
    gateSettings.gate_on = true;
    gate.configure (gateSettings);

    transientShaper.configure (p.transient);

    auto compSettings = p.comp;
    compSettings.on = true;
    compressor.configure (compSettings);

    consoleDrive.configure ({});
    consoleBus.configure ({});
    limiter.configure ({});
    levelMatcher.configure ({});

    if (! sameBits (p.input, inputTargetDb))
    {
        inputTargetDb = p.input;
        inputGainTarget = dbToGain (p.input);
    }
    if (! sameBits (p.output, outputTargetDb))
    {
        outputTargetDb = p.output;
        outputGainTarget = dbToGain (p.output);
    }
}

void ChannelStripEngine::resetStages() noexcept
{
    eqBank.reset();
    gate.reset();
    transientShaper.reset();
    compressor.reset();
    consoleDrive.reset();
    consoleBus.reset();
    limiter.reset();
    levelMatcher.reset();
}

void ChannelStripEngine::jumpToTargets() noexcept
{
    const auto& p = params;
    inputGain = inputGainTarget;
    outputGain = outputGainTarget;
    driveDb = p.drive;
    consoleMix = onOff (p.console);
    polarityGain = p.polarity ? -1.0 : 1.0;
    monoMix = onOff (p.mono);
    gateMix = onOff (p.gate.gate_on);
    compMix = onOff (p.comp.on);
    bypassMix = onOff (p.bypass);
    deltaMix = onOff (p.delta);
    dynBeforeEqActive = p.dyn_before_eq;
    scIntActive = p.comp.scInt;
    routingFade = 1.0;
}

void ChannelStripEngine::process (double* left, double* right, int numSamples) noexcept
{
    const int n = std::clamp (numSamples, 0, maxBlockSize);
    if (dryL == nullptr)
        return; // never prepared

    // -0.0 == 0.0 counts as silence; NaN compares unequal and keeps the engine awake.
    bool silent = true;
    for (int i = 0; i < n && silent; ++i)
        silent = left[i] == 0.0 && right[i] == 0.0;

    if (asleep)
    {
        if (silent)
        {
            meters.blockCounter.fetch_add (1, std::memory_order_relaxed);
            return;
        }
        reset();
        silentSamples = 0;
    }
    else
    {
        silentSamples = silent ? silentSamples + n : 0;
    }

    BlockLevels levels;
    const bool inputSettled = inputGain == inputGainTarget && polarityGain == (params.polarity ? -1.0 : 1.0)
                              && monoMix == onOff (params.mono);

    for (int i = 0; i < n; ++i)
    {
        // A non-finite sample would stay in every recursive state (filters, detectors, delay
        // lines) until the next reset; it is processed as silence instead, but still counted as
        // sound above so the engine does not fall asleep on it.
        if (! std::isfinite (left[i]))
            left[i] = 0.0;
        if (! std::isfinite (right[i]))
            right[i] = 0.0;

        dryL[i] = left[i];
        dryR[i] = right[i];
        levels.inPeakL = std::max (levels.inPeakL, std::abs (left[i]));
        levels.inPeakR = std::max (levels.inPeakR, std::abs (right[i]));

        if (! inputSettled)
        {
            glideToward (inputGain, inputGainTarget, smoothCoeff);
            rampToward (polarityGain, params.polarity ? -1.0 : 1.0, 2.0 * rampStep);
            rampToward (monoMix, onOff (params.mono), rampStep);
        }

        const double g = polarityGain * inputGain;
        const double l = g * left[i];
        double r = g * right[i];
        if (monoMix == 1.0)
            r = l;
        else
            r = r + (l - r) * monoMix;
        left[i] = l;
        right[i] = r;
    }

    if (scIntActive)
    {
        std::copy (left, left + n, keyL.begin());
        std::copy (right, right + n, keyR.begin());
        eqBank.process (keyL.data(), keyR.data(), n);
        runDynamics (left, right, keyL.data(), keyR.data(), n, levels);
    }
    else if (dynBeforeEqActive)
    {
        runDynamics (left, right, nullptr, nullptr, n, levels);
        eqBank.process (left, right, n);
    }
    else
    {
        eqBank.process (left, right, n);
        runDynamics (left, right, nullptr, nullptr, n, levels);
    }

    runOutputStage (left, right, n, levels);
    publish (levels);

    const auto oneSecond = static_cast<std::int64_t> (sampleRate);
    if (silentSamples >= oneSecond && levels.outPeakL < 1.0e-7 && levels.outPeakR < 1.0e-7)
    {
        asleep = true;
        std::fill (left, left + n, 0.0);
        std::fill (right, right + n, 0.0);
    }
}

void ChannelStripEngine::runDynamics (double* left, double* right, const double* keyLeft,
                                      const double* keyRight, int n, BlockLevels& levels) noexcept
{
    const bool gateOn = params.gate.gate_on;
    const bool compOn = params.comp.on;
    bool gateRan = false, compRan = false;
    double lowestGate = 0.0, lowestComp = 0.0;

    // With the gate out for the whole block the shaper's detector input is known in advance.
    const bool detectAhead = gateMix == 0.0 && ! gateOn;
    if (detectAhead)
    {
        transientShaper.detectBlock (left, right, n, detected.data());
        // Gate and compressor out, shaper neutral: only the shaper's followers have work.
        if (compMix == 0.0 && ! compOn && transientShaper.isNeutral())
        {
            transientShaper.followBlock (detected.data(), n);
            levels.gateGainDb = levels.compGainDb = 0.0;
            return;
        }
    }

    for (int i = 0; i < n; ++i)
    {
        double l = left[i], r = right[i];

        if (gateMix == 0.0 && gateOn)
            gate.reset();
        if (gateMix > 0.0 || gateOn)
        {
            rampToward (gateMix, onOff (gateOn), rampStep);
            double gl = l, gr = r;
            const double gainDb = gate.processSample (gl, gr);
            l += (gl - l) * gateMix;
            r += (gr - r) * gateMix;
            lowestGate = gateRan ? std::min (lowestGate, gainDb) : gainDb;
            gateRan = true;
        }

        if (detectAhead)
            transientShaper.processDetected (detected[(size_t) i], l, r);
        else
            transientShaper.processSample (l, r);

        if (compMix == 0.0 && compOn)
            compressor.reset();
        if (compMix > 0.0 || compOn)
        {
            rampToward (compMix, onOff (compOn), rampStep);
            const double detL = keyLeft != nullptr ? keyLeft[i] : l;
            const double detR = keyRight != nullptr ? keyRight[i] : r;
            double cl = l, cr = r;
            const double grDb = compressor.processSample (cl, cr, detL, detR);
            l += (cl - l) * compMix;
            r += (cr - r) * compMix;
            lowestComp = compRan ? std::min (lowestComp, grDb) : grDb;
            compRan = true;
        }

        left[i] = l;
        right[i] = r;
    }

    levels.gateGainDb = gateRan ? lowestGate : 0.0;
    levels.compGainDb = compRan ? lowestComp : 0.0;
}

void ChannelStripEngine::runOutputStage (double* left, double* right, int n, BlockLevels& levels) noexcept
{
    // Nothing after the limiter feeds back into the stages before it, so each runs over the
    // whole block in turn.
    runPreLimiter (left, right, n);

    if (path == ProcessingPath::scalar)
    {
        double lowest = 0.0;
        for (int i = 0; i < n; ++i)
            lowest = std::min (lowest, limiter.processSample (left[i], right[i], ! params.guard));
        levels.limiterGainDb = lowest;
    }
    else
    {
        // The smallest gain in dB is the dB of the smallest gain.
        const double lowest = limiter.processBlock (left, right, n, ! params.guard);
        levels.limiterGainDb = lowest >= 1.0 ? 0.0 : 20.0 * std::log10 (std::max (lowest, 1.0e-9));
    }

    runDryMixes (left, right, n, levels);
}

void ChannelStripEngine::runPreLimiter (double* left, double* right, int n) noexcept
{
    // Glides and ramps at their targets stay there: the block skips them.
    const bool settled = outputGain == outputGainTarget && driveDb == params.drive
                         && consoleMix == onOff (params.console) && routingFade == 1.0
                         && params.dyn_before_eq == dynBeforeEqActive && params.comp.scInt == scIntActive;

    // Console out, level match at rest, unity output: every step would multiply by exactly 1.
    if (settled && consoleMix == 0.0 && ! params.level_match && outputGain == 1.0 && levelMatcher.skipWhileIdle (n))
        return;

    for (int i = 0; i < n; ++i)
    {
        if (! settled)
        {
            glideToward (outputGain, outputGainTarget, smoothCoeff);

            const bool routingPending = params.dyn_before_eq != dynBeforeEqActive
                                        || params.comp.scInt != scIntActive;
            rampToward (routingFade, routingPending ? 0.0 : 1.0, rampStep);
            if (routingPending && routingFade == 0.0)
            {
                // Takes effect from the next block: this block's EQ and dynamics already ran.
                dynBeforeEqActive = params.dyn_before_eq;
                scIntActive = params.comp.scInt;
            }

            if (consoleMix == 0.0 && params.console)
            {
                consoleDrive.reset();
                consoleBus.reset();
            }
            rampToward (consoleMix, onOff (params.console), rampStep);
            glideToward (driveDb, params.drive, smoothCoeff);
        }

        double l = left[i], r = right[i];

        if (consoleMix != 0.0)
        {
            l = consoleDrive.processSample (l, 0, driveDb, consoleMix);
            r = consoleDrive.processSample (r, 1, driveDb, consoleMix);
        }

        l *= routingFade;
        r *= routingFade;

        if (consoleMix != 0.0)
        {
            l = consoleBus.processSample (l, 0, 0.0, consoleMix);
            r = consoleBus.processSample (r, 1, 0.0, consoleMix);
        }

        left[i] = l;
        right[i] = r;
        outputGains[(size_t) i] = outputGain;
    }

    // The level match measures what the console made of the block; its gain and the output
    // gain then apply in the order the two multiplications always had.
    levelMatcher.processBlock (dryL, dryR, left, right, n, params.level_match, matchGains.data());
    for (int i = 0; i < n; ++i)
    {
        const double match = matchGains[(size_t) i];
        left[i] = left[i] * match * outputGains[(size_t) i];
        right[i] = right[i] * match * outputGains[(size_t) i];
    }
}

void ChannelStripEngine::runDryMixes (double* left, double* right, int n, BlockLevels& levels) noexcept
{
    const bool settled = deltaMix == onOff (params.delta) && bypassMix == onOff (params.bypass);
    const double* delayedL = dryBufL.data();
    const double* delayedR = dryBufR.data();
    for (int i = 0; i < n; ++i)
    {
        const double dL = delayedL[i];
        const double dR = delayedR[i];

        if (! settled)
        {
            rampToward (deltaMix, onOff (params.delta), rampStep);
            rampToward (bypassMix, onOff (params.bypass), rampStep);
        }

        const double wL = left[i] - deltaMix * dL;
        const double wR = right[i] - deltaMix * dR;
        // Fully bypassed output is the delayed input bit for bit, not w + (d − w) rounded.
        const double outL = bypassMix == 1.0 ? dL : wL + (dL - wL) * bypassMix;
        const double outR = bypassMix == 1.0 ? dR : wR + (dR - wR) * bypassMix;
        left[i] = outL;
        right[i] = outR;
        levels.outPeakL = std::max (levels.outPeakL, std::abs (outL));
        levels.outPeakR = std::max (levels.outPeakR, std::abs (outR));
    }

    // The newest latency samples become the next block's history.
    const auto latency = dryBufL.size() - (size_t) maxBlockSize;
    std::copy_n (dryBufL.begin() + n, latency, dryBufL.begin());
    std::copy_n (dryBufR.begin() + n, latency, dryBufR.begin());
}

void ChannelStripEngine::publish (const BlockLevels& levels) noexcept
{
    MeterFeed::raise (meters.inPeakL, static_cast<float> (levels.inPeakL));
    MeterFeed::raise (meters.inPeakR, static_cast<float> (levels.inPeakR));
    MeterFeed::raise (meters.outPeakL, static_cast<float> (levels.outPeakL));
    MeterFeed::raise (meters.outPeakR, static_cast<float> (levels.outPeakR));
    MeterFeed::lower (meters.gateGainDb, static_cast<float> (levels.gateGainDb));
    MeterFeed::lower (meters.compGainDb, static_cast<float> (levels.compGainDb));
    MeterFeed::lower (meters.limiterGainDb, static_cast<float> (levels.limiterGainDb));
    meters.blockCounter.fetch_add (1, std::memory_order_relaxed);
}

} // namespace velmor
