#include "ChannelStripEngine.h"

#include <algorithm>
#include <type_traits>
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
    kernels = spec.kernels;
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
    outsideKeyL.assign (blockLength, 0.0);
    outsideKeyR.assign (blockLength, 0.0);
    dryBufL.assign (latency + blockLength, 0.0);
    dryBufR.assign (latency + blockLength, 0.0);
    dryL = dryBufL.data() + latency;
    dryR = dryBufR.data() + latency;
    detected.assign (blockLength, 0.0);
    matchGains.assign (blockLength, 1.0);
    gateGains.assign (blockLength, 1.0);
    outputGains.assign (blockLength, 1.0);

    const double rampStep = 1.0 / (0.005 * sr);
    const double glideCoeff = 1.0 - std::exp (-1.0 / (0.02 * sr));
    for (auto* glide : { &inputGain, &outputGain, &driveDb })
        glide->setRate (glideCoeff);
    for (auto* ramp : { &monoMix, &gateMix, &compMix, &bypassMix, &deltaMix, &consoleMix, &routingFade })
        ramp->setRate (rampStep);
    polarityGain.setRate (2.0 * rampStep);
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

    // The gate and the compressor always run; gate_on and comp_on act through their mix ramps.
    gate.configure (p.gate);
    transientShaper.configure (p.transient);
    compressor.configure (p.comp);

    if (! sameBits (p.input, inputTargetDb))
    {
        inputTargetDb = p.input;
        inputGain.setTarget (dbToGain (p.input));
    }
    if (! sameBits (p.output, outputTargetDb))
    {
        outputTargetDb = p.output;
        outputGain.setTarget (dbToGain (p.output));
    }
    driveDb.setTarget (p.drive);
    polarityGain.setTarget (p.polarity ? -1.0 : 1.0);
    monoMix.setTarget (onOff (p.mono));
    gateMix.setTarget (onOff (p.gate.on));
    compMix.setTarget (onOff (p.comp.on));
    bypassMix.setTarget (onOff (p.bypass));
    deltaMix.setTarget (onOff (p.delta));
    consoleMix.setTarget (onOff (p.console));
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
    for (auto* smoothed : { &inputGain, &outputGain, &driveDb })
        smoothed->jumpToTarget();
    for (auto* smoothed : { &polarityGain, &monoMix, &gateMix, &compMix, &bypassMix, &deltaMix, &consoleMix })
        smoothed->jumpToTarget();
    dynBeforeEqActive = params.dyn_before_eq;
    scIntActive = params.comp.scInt;
    routingFade.jumpTo (1.0);
    heldDrive = driveDb.getValue();
    drivePhase = 0;
}

bool ChannelStripEngine::takeKey (const double* keyLeft, const double* keyRight, int n, BlockLevels& levels) noexcept
{
    // A non-finite key sample would stay in a detector's state: it is heard as silence.
    bool silent = true;
    for (int i = 0; i < n; ++i)
    {
        const double l = keyLeft[i], r = keyRight[i];
        outsideKeyL[(size_t) i] = std::isfinite (l) ? l : 0.0;
        outsideKeyR[(size_t) i] = std::isfinite (r) ? r : 0.0;
        silent = silent && l == 0.0 && r == 0.0;
    }
    levels.keyPeak = std::max (kernels->largestMagnitude (outsideKeyL.data(), n),
                               kernels->largestMagnitude (outsideKeyR.data(), n));
    return silent;
}

void ChannelStripEngine::process (double* left, double* right, const double* keyLeft, const double* keyRight,
                                  int numSamples) noexcept
{
    const int n = std::clamp (numSamples, 0, maxBlockSize);
    if (dryL == nullptr)
        return; // never prepared

    BlockLevels levels;
    if (keyLeft != nullptr && keyRight == nullptr)
        keyRight = keyLeft;
    const bool gateKeyed = keyLeft != nullptr && params.gate.externalKey;
    const bool compKeyed = keyLeft != nullptr && params.comp.externalKey;
    keyListeners = (gateKeyed ? MeterFeed::gateHearsKey : 0) | (compKeyed ? MeterFeed::compHearsKey : 0);

    // -0.0 == 0.0 counts as silence; NaN compares unequal and keeps the engine awake. A key that
    // a detector hears keeps it awake too, so its detectors follow the key through a pause.
    bool silent = true;
    for (int i = 0; i < n && silent; ++i)
        silent = left[i] == 0.0 && right[i] == 0.0;
    // A key nobody hears is not even copied.
    if (keyListeners != 0)
        silent = takeKey (keyLeft, keyRight, n, levels) && silent;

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

    const bool inputSettled = inputGain.isSettled() && polarityGain.isSettled() && monoMix.isSettled();

    // A non-finite sample would stay in every recursive state (filters, detectors, delay lines)
    // until the next reset; it is processed as silence instead, but still counted as sound above
    // so the engine does not fall asleep on it.
    for (auto* channel : { left, right })
        if (! kernels->allFinite (channel, n))
            for (int i = 0; i < n; ++i)
                channel[i] = std::isfinite (channel[i]) ? channel[i] : 0.0;
    std::copy_n (left, n, dryL);
    std::copy_n (right, n, dryR);
    levels.inPeakL = kernels->largestMagnitude (left, n);
    levels.inPeakR = kernels->largestMagnitude (right, n);

    const auto applyInput = [&left, &right] (int i, double gain, double mono) {
        const double l = gain * left[i];
        double r = gain * right[i];
        if (mono == 1.0)
            r = l;
        else
            r = r + (l - r) * mono;
        left[i] = l;
        right[i] = r;
    };
    if (inputSettled)
    {
        const double gain = polarityGain.getValue() * inputGain.getValue(), mono = monoMix.getValue();
        for (int i = 0; i < n; ++i)
            applyInput (i, gain, mono);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            inputGain.next();
            polarityGain.next();
            monoMix.next();
            applyInput (i, polarityGain.getValue() * inputGain.getValue(), monoMix.getValue());
        }
    }

    Detectors detectors;
    if (gateKeyed)
        detectors = { outsideKeyL.data(), outsideKeyR.data(), nullptr, nullptr };
    if (compKeyed)
        detectors.compL = outsideKeyL.data(), detectors.compR = outsideKeyR.data();
    compressor.setHearsKey (compKeyed);

    if (scIntActive)
    {
        // Side-chain EQ equalises what the compressor hears: the key when it hears one.
        std::copy_n (compKeyed ? outsideKeyL.data() : left, n, keyL.begin());
        std::copy_n (compKeyed ? outsideKeyR.data() : right, n, keyR.begin());
        eqBank.process (keyL.data(), keyR.data(), n);
        detectors.compL = keyL.data();
        detectors.compR = keyR.data();
        runDynamics (left, right, detectors, n, levels);
    }
    else if (dynBeforeEqActive)
    {
        runDynamics (left, right, detectors, n, levels);
        eqBank.process (left, right, n);
    }
    else
    {
        eqBank.process (left, right, n);
        runDynamics (left, right, detectors, n, levels);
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

void ChannelStripEngine::runDynamics (double* left, double* right, const Detectors& detectors, int n,
                                      BlockLevels& levels) noexcept
{
    const double* gateL = detectors.gateL != nullptr ? detectors.gateL : left;
    const double* gateR = detectors.gateR != nullptr ? detectors.gateR : right;
    const double* keyLeft = detectors.compL;
    const double* keyRight = detectors.compR;
    // Nothing in a stage reads a later one, so each runs over the whole block in turn (the same
    // operations per sample as one sample through all three).
    const bool gateOn = params.gate.on;
    const bool compOn = params.comp.on;
    bool gateRan = false, compRan = false;
    double lowestGate = 0.0, lowestComp = 0.0;

    if (gateMix.isSettled() && gateOn && n > 0)
    {
        // Switched in and settled, the mix is exactly 1 throughout: the gains for the block at once.
        lowestGate = gate.computeGains (gateL, gateR, n, gateGains.data());
        gateRan = true;
        for (int i = 0; i < n; ++i)
        {
            const double gl = left[i] * gateGains[(size_t) i], gr = right[i] * gateGains[(size_t) i];
            left[i] += gl - left[i];
            right[i] += gr - right[i];
        }
    }
    else if (gateMix.getValue() > 0.0 || gateOn)
    {
        for (int i = 0; i < n; ++i)
        {
            if (gateMix.getValue() == 0.0)
                gate.reset();
            const double mix = gateMix.next();
            double gl = left[i], gr = right[i];
            const double gainDb = gate.processSample (gl, gr, gateL[i], gateR[i]);
            left[i] += (gl - left[i]) * mix;
            right[i] += (gr - right[i]) * mix;
            lowestGate = gateRan ? std::min (lowestGate, gainDb) : gainDb;
            gateRan = true;
            // Switched off, the gate stops where its mix lands on 0.
            if (gateMix.getValue() == 0.0 && ! gateOn)
                break;
        }
    }

    transientShaper.processBlock (left, right, n, detected.data());

    // One body for both: switched in and settled, there is no ramp to step and no reset to watch for.
    const auto runCompressor = [&] (auto settled)
    {
        for (int i = 0; i < n; ++i)
        {
            double mix = 1.0;
            if constexpr (! decltype (settled)::value)
            {
                if (compMix.getValue() == 0.0)
                    compressor.reset();
                mix = compMix.next();
            }
            const double detL = keyLeft != nullptr ? keyLeft[i] : left[i];
            const double detR = keyRight != nullptr ? keyRight[i] : right[i];
            double cl = left[i], cr = right[i];
            const double grDb = compressor.processSample (cl, cr, detL, detR);
            left[i] += (cl - left[i]) * mix;
            right[i] += (cr - right[i]) * mix;
            lowestComp = compRan ? std::min (lowestComp, grDb) : grDb;
            compRan = true;
            if constexpr (! decltype (settled)::value)
                if (compMix.getValue() == 0.0 && ! compOn)
                    break;
        }
    };
    if (compMix.isSettled() && compOn)
        runCompressor (std::true_type {});
    else if (compMix.getValue() > 0.0 || compOn)
        runCompressor (std::false_type {});

    levels.gateGainDb = gateRan ? lowestGate : 0.0;
    levels.compGainDb = compRan ? lowestComp : 0.0;
}

void ChannelStripEngine::runOutputStage (double* left, double* right, int n, BlockLevels& levels) noexcept
{
    // Nothing after the limiter feeds back into the stages before it, so each runs over the
    // whole block in turn.
    runPreLimiter (left, right, n);

    // The smallest gain in dB is the dB of the smallest gain.
    levels.limiterGainDb = SafetyLimiter::gainToDb (limiter.processBlock (left, right, n, ! params.guard));

    runDryMixes (left, right, n, levels);
}

void ChannelStripEngine::runPreLimiter (double* left, double* right, int n) noexcept
{
    // The console and the routing fade at their targets stay there: the block skips them. The
    // output gain only scales the end result, so it may move without taking them along.
    routingFade.setTarget (routingPending() ? 0.0 : 1.0);
    const bool fadeSettled = consoleMix.isSettled() && routingFade.isSettled() && ! routingPending();
    const bool settled = fadeSettled && driveDb.isSettled();
    const bool outputSettled = outputGain.isSettled();

    // Console out, level match at rest, unity output: every step would multiply by exactly 1.
    if (settled && outputSettled && consoleMix.getValue() == 0.0 && ! params.level_match
        && outputGain.getValue() == 1.0 && levelMatcher.skipWhileIdle (n))
    {
        advanceDrive (n);
        return;
    }

    if (fadeSettled && consoleMix.getValue() != 0.0)
    {
        // Mix held, the fade at exactly 1: each console stage over the block. A gliding drive
        // holds, chunk by chunk, the glide's value at the chunk's end, so the curve is derived
        // once a chunk and the stages stay on their block kernels.
        for (int start = 0; start < n;)
        {
            // Settled at a chunk's start, the drive holds to the block's end.
            const int m = drivePhase == 0 && driveDb.isSettled() ? n - start : std::min (driveChunk - drivePhase, n - start);
            advanceDrive (m);
            for (auto* stage : { &consoleDrive, &consoleBus })
            {
                const double drive = stage == &consoleDrive ? heldDrive : 0.0;
                stage->processBlock (left + start, m, 0, drive, consoleMix.getValue());
                stage->processBlock (right + start, m, 1, drive, consoleMix.getValue());
            }
            start += m;
        }
    }
    else if (fadeSettled)
    {
        // Console out: a gliding drive moves on without touching the signal.
        advanceDrive (n);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            routingFade.setTarget (routingPending() ? 0.0 : 1.0);
            routingFade.next();
            if (routingPending() && routingFade.getValue() == 0.0)
            {
                // Takes effect from the next block: this block's EQ and dynamics already ran.
                dynBeforeEqActive = params.dyn_before_eq;
                scIntActive = params.comp.scInt;
            }

            if (consoleMix.getValue() == 0.0 && params.console)
            {
                consoleDrive.reset();
                consoleBus.reset();
            }
            consoleMix.next();
            advanceDrive (1);

            double l = left[i], r = right[i];
            const double mix = consoleMix.getValue();

            if (mix != 0.0)
            {
                l = consoleDrive.processSample (l, 0, heldDrive, mix);
                r = consoleDrive.processSample (r, 1, heldDrive, mix);
            }

            l *= routingFade.getValue();
            r *= routingFade.getValue();

            if (mix != 0.0)
            {
                l = consoleBus.processSample (l, 0, 0.0, mix);
                r = consoleBus.processSample (r, 1, 0.0, mix);
            }

            left[i] = l;
            right[i] = r;
        }
    }

    // The level match measures what the console made of the block; then each sample is
    // multiplied by its match gain and then by the output gain, in that order whether the output
    // gain moves or not, so both forms round alike.
    levelMatcher.processBlock (dryL, dryR, left, right, n, params.level_match, matchGains.data());
    if (outputSettled)
    {
        const double out = outputGain.getValue();
        for (int i = 0; i < n; ++i)
        {
            left[i] = left[i] * matchGains[(size_t) i] * out;
            right[i] = right[i] * matchGains[(size_t) i] * out;
        }
        return;
    }

    outputGain.advance (outputGains.data(), n);
    for (int i = 0; i < n; ++i)
    {
        const double match = matchGains[(size_t) i];
        left[i] = left[i] * match * outputGains[(size_t) i];
        right[i] = right[i] * match * outputGains[(size_t) i];
    }
}

void ChannelStripEngine::advanceDrive (int n) noexcept
{
    // A chunk takes the glide's value as it starts (before its first sample's step).
    if (driveDb.isSettled())
    {
        if (drivePhase == 0 || drivePhase + n > driveChunk)
            heldDrive = driveDb.getValue();
    }
    else
    {
        for (int i = 0, phase = drivePhase; i < n; ++i, phase = phase + 1 == driveChunk ? 0 : phase + 1)
        {
            if (phase == 0)
                heldDrive = driveDb.getValue();
            driveDb.next();
        }
    }
    drivePhase = (drivePhase + n) % driveChunk;
}

void ChannelStripEngine::runDryMixes (double* left, double* right, int n, BlockLevels& levels) noexcept
{
    const double* delayedL = dryBufL.data();
    const double* delayedR = dryBufR.data();
    const auto mix = [&] (int i, double delta, double bypass) {
        const double dL = delayedL[i];
        const double dR = delayedR[i];
        const double wL = left[i] - delta * dL;
        const double wR = right[i] - delta * dR;
        // Fully bypassed output is the delayed input bit for bit, not w + (d − w) rounded.
        left[i] = bypass == 1.0 ? dL : wL + (dL - wL) * bypass;
        right[i] = bypass == 1.0 ? dR : wR + (dR - wR) * bypass;
    };

    if (deltaMix.isSettled() && bypassMix.isSettled())
    {
        const double delta = deltaMix.getValue(), bypass = bypassMix.getValue();
        for (int i = 0; i < n; ++i)
            mix (i, delta, bypass);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            mix (i, deltaMix.next(), bypassMix.next());
    }
    levels.outPeakL = kernels->largestMagnitude (left, n);
    levels.outPeakR = kernels->largestMagnitude (right, n);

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
    MeterFeed::raise (meters.keyPeak, static_cast<float> (levels.keyPeak));
    meters.keyListeners.store (keyListeners, std::memory_order_relaxed);
    meters.blockCounter.fetch_add (1, std::memory_order_relaxed);
}

} // namespace velmor
