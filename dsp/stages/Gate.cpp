/*
 * Computes a stereo-linked gate gain per sample, working in chunks of 64. A peak detector with
 * hold and exponential decay follows the louder detector channel, and its level in dB opens or
 * closes the gate against the threshold and hysteresis. The gain in dB then moves toward 0 or
 * −range with a one-pole attack or release. configure rederives coefficients only when the
 * settings change; prepare supplies the sample rate and the kernels whose block routines do the dB
 * conversions.
 */
#include "Gate.h"
#include "maths/DspMath.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
    constexpr double openingMs = 0.75;
    constexpr double fastOpeningMs = 0.12;
    constexpr double detectorDecayMs = 20.0;
    constexpr double holdMs = 10.0;

    double timeConstantCoeff (double ms, double fs) noexcept
    {
        // This is the per-sample one-pole coefficient; times below 0.01 ms are raised to 0.01 ms.
        // For example, 0.75 ms at 48 kHz gives exp(−1/36) ≈ 0.973.
        return std::exp (-1.0 / (std::max (ms, 0.01) * 0.001 * fs));
    }
}

void Gate::prepare (const PrepareSpec& spec) noexcept
{
    kernels = spec.kernels;
    sampleRate = spec.sampleRate;
    deriveCoefficients();
}

void Gate::configure (const GateSettings& newSettings) noexcept
{
    // Called every block: unchanged settings leave every coefficient as it is.
    if (identical (newSettings, settings))
        return;
    settings = newSettings;
    deriveCoefficients();
}

void Gate::deriveCoefficients() noexcept
{
    attackCoeff = timeConstantCoeff (settings.fast ? fastOpeningMs : openingMs, sampleRate);
    releaseCoeff = timeConstantCoeff (settings.releaseMs, sampleRate);
    detectorDecayCoeff = std::exp (-1.0 / (detectorDecayMs * 0.001 * sampleRate));
    // 10 ms is 480 samples at 48 kHz.
    holdSamples = nearestInt (holdMs * 0.001 * sampleRate);
}

void Gate::reset() noexcept
{
    envelope = 0.0;
    holdCounter = 0;
    isOpen = false;
    // The gain starts fully attenuated, at −range dB.
    gainDb = -settings.rangeDb;
}

double Gate::processSample (double& left, double& right, double detectLeft, double detectRight) noexcept
{
    double gain;
    const double usedDb = computeGains (&detectLeft, &detectRight, 1, &gain);
    left *= gain;
    right *= gain;
    return usedDb;
}

double Gate::computeGains (const double* left, const double* right, int n, double* gains) noexcept
{
    double lowest = 0.0;
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        const double chunkLowest = gainsForChunk (left + start, right + start, count, gains + start);
        lowest = start == 0 ? chunkLowest : std::min (lowest, chunkLowest);
    }
    return lowest;
}

double Gate::gainsForChunk (const double* left, const double* right, int n, double* gains) noexcept
{
    // The detector first: it never hears the gate.
    for (int i = 0; i < n; ++i)
    {
        const double peak = std::max (std::abs (left[i]), std::abs (right[i]));

        // A peak at or above the envelope resets the hold. The envelope decays toward the current
        // peak only after the hold has run out.
        if (peak >= envelope)
        {
            envelope = peak;
            holdCounter = holdSamples;
        }
        else if (holdCounter > 0)
        {
            --holdCounter;
        }
        else
        {
            envelope = peak + (envelope - peak) * detectorDecayCoeff;
        }
        // The floor keeps the dB conversion finite on silence, at −180 dB.
        levelsDb[i] = std::max (envelope, 1.0e-9);
    }
    kernels->decibels.toDbBlock (levelsDb, levelsDb, n);

    double lowest = 0.0;
    bool moving = false;
    for (int i = 0; i < n; ++i)
    {
        // The gate opens above the threshold and closes below threshold − hysteresis, and between
        // the two it keeps its state. For example, a threshold of −40 dB with 6 dB of hysteresis
        // closes only below −46 dB. A negative hysteresis counts as 0.
        if (levelsDb[i] > settings.thresholdDb)
            isOpen = true;
        else if (levelsDb[i] < settings.thresholdDb - std::max (settings.hysteresisDb, 0.0))
            isOpen = false;

        const double target = isOpen ? 0.0 : -settings.rangeDb;
        // Attack applies while the gain rises (opening) and release while it falls.
        const double coeff = target > gainDb ? attackCoeff : releaseCoeff;
        gainDb = target + (gainDb - target) * coeff;
        // Snapping to the target lets an open gate sit at exactly 0 dB, which both shortcuts below
        // test for.
        if (std::abs (gainDb - target) < 1.0e-6)
            gainDb = target;
        gainsDb[i] = gainDb;
        // This becomes true as soon as any gain in the chunk differs from the chunk's first.
        moving = moving || gainDb != gainsDb[0];
        lowest = i == 0 ? gainDb : std::min (lowest, gainDb);
    }

    if (! moving)
    {
        // Held, one conversion serves the chunk; open, the gain is exactly 1.
        double held = 1.0;
        if (gainsDb[0] != 0.0)
            held = kernels->decibels.toGain (gainsDb[0]);
        std::fill (gains, gains + n, held);
        return lowest;
    }
    kernels->decibels.toGainBlock (gainsDb, gains, n);
    // An open sample gets exactly 1, whatever the conversion rounds to.
    for (int i = 0; i < n; ++i)
        if (gainsDb[i] == 0.0)
            gains[i] = 1.0;
    return lowest;
}

} // namespace velmor
