/*
 * Runs a bank of EQ slots over a stereo signal in chunks that end on control-period boundaries.
 * configure maps the settings to per-slot targets in log frequency, log Q and gain. At each period
 * start smoothAndDesign moves the slots toward their targets and redesigns only the slots whose
 * values changed. A change of type, order or in-path state swaps in a fresh filter and crossfades
 * from the old one over 10 ms. A settled flag lets configure, smoothAndDesign and process skip
 * work once every slot sits on its target with an up-to-date design.
 */
#include "EqBandBank.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
// One control-rate step, snapping afterwards so a settled band lands exactly on its target
// and the exact comparison with the designed values stops further redesigns.
void smoothToward (double& value, double target, double k, double snap) noexcept
{
    // The gap to the target shrinks by the factor k each control step.
    value = target + (value - target) * k;
    if (std::abs (value - target) < snap)
        value = target;
}
} // namespace

void EqBandBank::computeConstants() noexcept
{
    // A 20 ms time constant counted in control steps of controlPeriod samples, not in samples.
    k = std::exp (-static_cast<double> (controlPeriod) / (0.02 * fs));
    // A linear crossfade from 1 to 0 over 10 ms: at 48 kHz a step of 1/480, so 480 samples.
    xfadeStep = 1.0 / (0.01 * fs);
    for (auto& slot : slots)
        slot.xfade.setRate (xfadeStep);
}

void EqBandBank::clearAllStates() noexcept
{
    for (auto& slot : slots)
    {
        slot.newFilter.clearState();
        slot.oldFilter.clearState();
    }
}

EqBandBank::EqBandBank() noexcept
{
    // This sets k and the crossfade rate for the default fs even before prepare.
    computeConstants();
}

void EqBandBank::prepare (const PrepareSpec& spec) noexcept
{
    fs = spec.sampleRate;
    kernels = spec.kernels;
    // configure later sees listFs differ from fs and remaps the bands for the new rate.
    computeConstants();
}

void EqBandBank::reset() noexcept
{
    clearAllStates();
    // With firstUpdate set, the configure below snaps every slot to its targets with no crossfade,
    // even though the settings are unchanged.
    firstUpdate = true;
    controlCounter = 0;
    configure (lastParams);
}

void EqBandBank::configure (const EqSettings& settings) noexcept
{
    // Called every block: with the same settings, every slot at its target and no change
    // waiting for a crossfade, another pass would leave everything as it is.
    if (settled && ! firstUpdate && ! changeWaiting && listFs == fs && identical (settings, lastParams))
        return;

    // The map and its logs are redone only when the rate or settings change; smoothing in logs
    // makes frequency and Q glide geometrically.
    if (listFs != fs || ! identical (settings, lastParams))
    {
        cachedList = mapEqBands (settings, fs);
        for (std::size_t i = 0; i < cachedList.size(); ++i)
        {
            cachedLogFreq[i] = std::log (cachedList[i].frequency);
            cachedLogQ[i] = std::log (limitQ (cachedList[i].type, cachedList[i].q));
        }
        listFs = fs;
    }
    lastParams = settings;
    // Cleared here and set again below by any slot that still has to wait.
    changeWaiting = false;

    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        auto& slot = slots[i];
        const auto& e = cachedList[i];
        const bool filter = isFilterBand (e.type);

        // A filter band joins the path only while active, with its slope as order; a gain band
        // always stays in the path, at 0 dB when inactive.
        const bool inPath = filter ? e.active : true;
        const int order = filter ? e.slope : 0;
        const double targetGain = (! filter && e.active) ? e.gainDb : 0.0;
        const double targetLogFreq = cachedLogFreq[i];
        const double targetLogQ = cachedLogQ[i];

        // The first update snaps all values without designing; since designed is false, the slot
        // is not settled, so the next control step designs it.
        if (firstUpdate)
        {
            slot.type = e.type;
            slot.order = order;
            slot.inPath = inPath;
            slot.targetLogFreq = slot.logFreq = targetLogFreq;
            slot.targetLogQ = slot.logQ = targetLogQ;
            slot.targetGainDb = slot.gainDb = targetGain;
            slot.newFilter.clearState();
            slot.oldFilter.valid = false;
            slot.designed = false;
            slot.xfade.jumpTo (0.0);
            continue;
        }

        // A gain band switched off fades out where it is; its frequency and width stay put.
        if (! e.active && ! isFilterBand (slot.type) && (slot.newFilter.valid || slot.gainDb != 0.0))
        {
            slot.targetGainDb = 0.0;
            continue;
        }

        const bool topologyChanged = slot.type != e.type || slot.order != order || slot.inPath != inPath;

        // A change during a running crossfade waits for a later update.
        if (topologyChanged && slot.xfade.getValue() > 0.0)
        {
            changeWaiting = true;
            continue;
        }

        slot.targetLogFreq = targetLogFreq;
        slot.targetLogQ = targetLogQ;
        slot.targetGainDb = targetGain;

        if (topologyChanged)
        {
            slot.type = e.type;
            slot.order = order;
            slot.inPath = inPath;
            // Frequency and Q jump rather than glide across a change of topology.
            slot.logFreq = targetLogFreq;
            slot.logQ = targetLogQ;

            // The old filter keeps its state and fades from 1 to 0 against the new one, and the
            // gain jumps. A gain band with no filter yet skips this and its gain glides from where
            // it was.
            if (slot.newFilter.valid || filter)
            {
                slot.oldFilter = slot.newFilter;
                slot.xfade.jumpTo (1.0);
                slot.xfade.setTarget (0.0);
                slot.gainDb = targetGain;
            }

            slot.newFilter.clearState();
            slot.designed = false;
            designSlot (slot);
        }
    }

    firstUpdate = false;
    rebuildActiveList();
    settled = allSlotsSettled();
}

void EqBandBank::designSlot (EqBandSlot& slot) noexcept
{
    // A gain band at 0 dB, or a band out of the path, needs no filter.
    if (slot.inPath && (isFilterBand (slot.type) || slot.gainDb != 0.0))
    {
        // Exact comparison: a slot whose smoothed values have settled costs nothing.
        if (slot.newFilter.valid && slot.designed && slot.logFreq == slot.designedLogFreq
            && slot.logQ == slot.designedLogQ && slot.gainDb == slot.designedGainDb)
            return;

        EqBandSpec spec;
        spec.active = true;
        spec.type = slot.type;
        spec.frequency = std::exp (slot.logFreq);
        spec.gainDb = slot.gainDb;
        spec.q = std::exp (slot.logQ);
        spec.slope = slot.order;

        slot.newFilter.cascade = designBand (spec, fs);
        // These record the values the design was made for, which the exact check above compares
        // against.
        slot.designedLogFreq = slot.logFreq;
        slot.designedLogQ = slot.logQ;
        slot.designedGainDb = slot.gainDb;
        slot.newFilter.valid = true;
        slot.designed = true;
    }
    else if (slot.newFilter.valid)
    {
        // The band leaves the path, and its state is cleared so a later design starts clean.
        slot.newFilter.valid = false;
        slot.newFilter.clearState();
    }
}

bool EqBandBank::allSlotsSettled() const noexcept
{
    for (const auto& slot : slots)
    {
        // Exact equality is needed: smoothToward snaps onto targets, so settled slots compare
        // equal.
        if (slot.logFreq != slot.targetLogFreq || slot.logQ != slot.targetLogQ || slot.gainDb != slot.targetGainDb
            || slot.xfade.getValue() > 0.0)
            return false;

        // What designSlot would find: an up-to-date design, or no filter at all.
        const bool wantsFilter = slot.inPath && (isFilterBand (slot.type) || slot.gainDb != 0.0);
        if (wantsFilter ? ! (slot.newFilter.valid && slot.designed && slot.logFreq == slot.designedLogFreq
                             && slot.logQ == slot.designedLogQ && slot.gainDb == slot.designedGainDb)
                        : slot.newFilter.valid)
            return false;
    }
    return true;
}

void EqBandBank::smoothAndDesign() noexcept
{
    // At the fixed point smoothing and design change nothing (value = target + 0·k).
    if (settled)
        return;

    for (auto& slot : slots)
    {
        // Snap thresholds: 1e-6 in log units, about one part per million in frequency or Q, and
        // 0.001 dB in gain.
        smoothToward (slot.logFreq, slot.targetLogFreq, k, 1.0e-6);
        smoothToward (slot.logQ, slot.targetLogQ, k, 1.0e-6);
        smoothToward (slot.gainDb, slot.targetGainDb, k, 0.001);
    }

    for (auto& slot : slots)
        designSlot (slot);

    rebuildActiveList();
    settled = allSlotsSettled();
}

void EqBandBank::rebuildActiveList() noexcept
{
    activeCount = 0;
    for (int i = 0; i < eqBandCapacity; ++i)
    {
        const auto& slot = slots[(std::size_t) i];
        // Only slots with a filter or a running crossfade are visited in processChunk.
        if (slot.newFilter.valid || slot.xfade.getValue() > 0.0)
            activeList[(std::size_t) activeCount++] = i;
    }
}

void EqBandBank::processChunk (double* left, double* right, int n) noexcept
{
    // Without a crossfade running, every filter at once.
    EqSlotFilter* running[eqBandCapacity];
    // runningCount becomes −1 when any crossfade runs, which takes the per-slot path below.
    int runningCount = 0;
    for (int a = 0; a < activeCount; ++a)
    {
        auto& slot = slots[(std::size_t) activeList[(std::size_t) a]];
        if (slot.xfade.getValue() > 0.0)
        {
            runningCount = -1;
            break;
        }
        if (slot.newFilter.valid)
            running[runningCount++] = &slot.newFilter;
    }
    if (runningCount >= 0)
    {
        kernels->eqFilters (running, runningCount, left, right, n);
        sanitize (left, right, n);
        return;
    }

    for (int a = 0; a < activeCount; ++a)
    {
        auto& slot = slots[(std::size_t) activeList[(std::size_t) a]];
        auto& nf = slot.newFilter;
        auto& of = slot.oldFilter;

        if (slot.xfade.getValue() > 0.0)
        {
            // Each filter over its own copy of the chunk; the old one only up to the sample whose
            // crossfade lands on 0, after which it counts as the unfiltered input.
            double fades[controlPeriod];
            // The whole chunk, unless the crossfade lands on 0 inside it. From 0.75 with step
            // 0.25, next() gives 0.5, 0.25, then 0 at i = 2, so oldLength is 3 and the fades are
            // 0.75, 0.5, 0.25, then 0.
            int oldLength = of.valid ? n : 0;
            for (int i = 0; i < n; ++i)
            {
                fades[i] = slot.xfade.getValue();
                if (slot.xfade.next() == 0.0 && oldLength == n)
                    oldLength = i + 1;
            }
            if (slot.xfade.getValue() == 0.0)
                of.valid = false;

            double newL[controlPeriod], newR[controlPeriod], oldL[controlPeriod], oldR[controlPeriod];
            std::copy_n (left, n, newL);
            std::copy_n (right, n, newR);
            std::copy_n (left, n, oldL);
            std::copy_n (right, n, oldR);
            EqSlotFilter* const newOne[1] = { &nf };
            EqSlotFilter* const oldOne[1] = { &of };
            // Without a new filter newL stays dry, so the slot fades from the old filter to the
            // unfiltered input.
            if (nf.valid)
                kernels->eqFilters (newOne, 1, newL, newR, n);
            kernels->eqFilters (oldOne, 1, oldL, oldR, oldLength);

            for (int i = 0; i < n; ++i)
            {
                // fades weights the old filter: 1 is all old, 0 all new.
                left[i] = newL[i] + fades[i] * (oldL[i] - newL[i]);
                right[i] = newR[i] + fades[i] * (oldR[i] - newR[i]);
            }
        }
        else if (nf.valid)
        {
            EqSlotFilter* const one[1] = { &nf };
            kernels->eqFilters (one, 1, left, right, n);
        }
    }

    sanitize (left, right, n);
}

void EqBandBank::sanitize (double* left, double* right, int n) noexcept
{
    // The usual case costs only the kernels' finiteness scan.
    if (kernels->allFinite (left, n) && kernels->allFinite (right, n))
        return;

    for (int i = 0; i < n; ++i)
    {
        left[i] = std::isfinite (left[i]) ? left[i] : 0.0;
        right[i] = std::isfinite (right[i]) ? right[i] : 0.0;
    }
    // One blown-up sample would otherwise ring in the recursive states forever.
    clearAllStates();
}

void EqBandBank::process (double* left, double* right, int numSamples) noexcept
{
    // Settled with no filter, the control steps change nothing: one scan for the block.
    if (settled && activeCount == 0)
    {
        sanitize (left, right, numSamples);
        controlCounter = (controlCounter + numSamples) % controlPeriod;
        return;
    }

    int done = 0;
    while (done < numSamples)
    {
        // Control steps fall on period boundaries whatever the block size: with the counter at 20,
        // the first chunk is controlPeriod − 20 samples.
        if (controlCounter == 0)
            smoothAndDesign();

        // A chunk never exceeds controlPeriod, which bounds the stack buffers in processChunk.
        const int chunk = std::min (numSamples - done, controlPeriod - controlCounter);
        processChunk (left + done, right + done, chunk);
        controlCounter = (controlCounter + chunk) % controlPeriod;
        done += chunk;
    }
}

} // namespace velmor
