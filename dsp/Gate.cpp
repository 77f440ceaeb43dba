/*
 * Derives the gate's time constants from the sample rate and settings. Per sample, it tracks a
 * held peak of the louder channel and opens or closes against the threshold with hysteresis. It
 * then glides a dB gain toward 0 or toward minus the range. The coefficients keep their 0 defaults
 * until prepare or a changed configure derives them.
 */
#include "Gate.h"
#include "DspMath.h"

#include "Smoothing.h"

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
        return std::exp (-1.0 / (std::max (ms, 0.01) * 0.001 * fs));
    }
}

void Gate::prepare (const PrepareSpec& spec) noexcept
{
    decibels.prepare (spec.path);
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
    // gate_fast picks the 0.12 ms opening instead of 0.75 ms. The release time is taken straight
    // from the settings, in ms.
    attackCoeff = timeConstantCoeff (settings.gate_fast ? fastOpeningMs : openingMs, sampleRate);
    releaseCoeff = timeConstantCoeff (settings.gate_release, sampleRate);
    detectorDecayCoeff = std::exp (-1.0 / (detectorDecayMs * 0.001 * sampleRate));
    holdSamples = nearestInt (holdMs * 0.001 * sampleRate);
}

void Gate::reset() noexcept
{
    envelope = 0.0;
    holdCounter = 0;
    isOpen = false;
    gainDb = settings.gate_on ? -settings.gate_range : 0.0;
}

double Gate::processSample (double& left, double& right) noexcept
{
    if (! settings.gate_on)
        return 0.0;

    const double peak = std::max (std::abs (left), std::abs (right));

    // A peak at or above the envelope lifts it at once and restarts the 10 ms hold, which is 480
    // samples at 48 kHz. Only when the hold has run out does the envelope decay toward the peak.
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

    // The 1e-9 floor keeps log10 finite on silence, so the level never drops below -180 dB.
    const double levelDb = 20.0 * std::log10 (std::max (envelope, 1.0e-9));

    if (levelDb > settings.gate_thresh)
        isOpen = true;
    else if (levelDb < settings.gate_thresh - std::max (settings.gate_hyst, 0.0))
        isOpen = false;

    const double target = isOpen ? 0.0 : -settings.gate_range;
    // Rising toward the target, which means opening, uses the attack coefficient. Falling uses the
    // release coefficient.
    const double coeff = target > gainDb ? attackCoeff : releaseCoeff;
    gainDb = target + (gainDb - target) * coeff;
    // Snapping within 1e-6 dB lets the gain reach exactly 0, so a fully open gate skips the gain
    // lookup and the multiply.
    if (std::abs (gainDb - target) < 1.0e-6)
        gainDb = target;

    if (gainDb != 0.0)
    {
        if (gainDb != cachedGainDb)
        {
            cachedGainDb = gainDb;
            cachedGain = decibels.toGain (gainDb);
        }
        left *= cachedGain;
        right *= cachedGain;
    }

    return gainDb;
}

} // namespace velmor
