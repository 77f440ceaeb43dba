/*
 * Compresses a stereo pair one sample at a time. prepare and configure turn the settings into a
 * curve and per-sample one-pole coefficients. processSample runs each channel's detector (optional
 * side-chain high-pass, then RMS), blends the two levels by the link amount, maps the result
 * through the knee curve to a target gain and smooths it with attack and release envelopes. In
 * feedback mode the detector hears the signal already scaled by the previous sample's gain, so
 * computeGain first solves back to the input level. prepare must come first so the coefficients
 * use the real sample rate.
 */
#include "Compressor.h"
#include "maths/DspMath.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
    constexpr double glideMs = 20.0;
    constexpr double slowAttackFloorMs = 50.0;
    constexpr double slowAttackFactor = 20.0;
    // comp_hpsc's lowest setting above OFF is 20 Hz; it means "no filter".
    constexpr double sidechainHpMinHz = 20.5;
    constexpr double linkedAbove = 0.999;

    // The share of the remaining distance covered per sample for a time constant in ms: 20 ms at
    // 48 kHz gives 1 − exp(−1/960) ≈ 0.00104. Zero or negative times give 1, an instant jump.
    double onePole (double ms, double fs) noexcept
    {
        return ms <= 0.0 ? 1.0 : 1.0 - std::exp (-1.0 / (ms * 0.001 * fs));
    }
}

void Compressor::prepare (const PrepareSpec& spec) noexcept
{
    sampleRate = spec.sampleRate;
    decibels = &spec.kernels->decibels;
    coeffs.glide = onePole (glideMs, sampleRate);
    // Runs after sampleRate is stored, since every coefficient depends on it.
    deriveCoefficients();
}

void Compressor::configure (const CompressorSettings& newSettings) noexcept
{
    // Called every block: unchanged settings derive exactly what is already in place.
    if (identical (newSettings, settings))
        return;
    settings = newSettings;
    deriveCoefficients();

    // Both envelopes restart from the gain in use, so toggling auto release does not jump.
    const bool slowActive = curve.autoReleaseMs > 0.0;
    if (slowActive != slowEnvelopeActive)
    {
        for (auto& ch : channels)
        {
            ch.gainDb = ch.appliedGainDb;
            ch.slowGainDb = ch.appliedGainDb;
        }
        slowEnvelopeActive = slowActive;
    }
}

void Compressor::deriveCoefficients() noexcept
{
    const double fs = sampleRate;
    curve = deriveCompressorCurve (settings);

    coeffs.attack = onePole (curve.attackMs, fs);
    coeffs.release = onePole (curve.releaseMs, fs);
    // The slow attack is 20 times the attack but at least 50 ms: an 85 ms attack gives 1700 ms.
    coeffs.slowAttack = onePole (std::max (slowAttackFloorMs, slowAttackFactor * curve.attackMs), fs);
    coeffs.slowRelease = onePole (curve.autoReleaseMs, fs);
    coeffs.rms = onePole (curve.rmsMs, fs);
    // The state of this one-pole low-pass is subtracted in detectorLevel, which leaves a
    // high-pass. At 100 Hz and 48 kHz this gives ≈ 0.0130; 20.5 Hz and below give 0, which skips
    // the filter.
    coeffs.sidechainHp = settings.hpscHz > sidechainHpMinHz ? 1.0 - std::exp (-2.0 * pi * settings.hpscHz / fs) : 0.0;
    makeupTarget = dbToGain (curve.makeupDb);
}

void Compressor::reset() noexcept
{
    for (auto& ch : channels)
        ch = Channel();
    makeupGain = makeupTarget;
    mix = curve.mix;
    slowEnvelopeActive = curve.autoReleaseMs > 0.0;
}

inline double Compressor::detectorLevel (Channel& ch, double dry, double key, bool feedback) const noexcept
{
    double d = curve.scInt || hearsKey ? key : dry;
    // In feedback the previous sample's gain stands in for the output level, before makeup and
    // mix.
    if (feedback)
        d *= ch.appliedGain;

    if (coeffs.sidechainHp > 0.0)
    {
        ch.hpState += coeffs.sidechainHp * (d - ch.hpState);
        d -= ch.hpState;
    }

    // One-pole mean of the squared signal over the RMS window.
    ch.rmsState += coeffs.rms * (d * d - ch.rmsState);
    // Scaled so that a sine of peak 1 reads 1 (0 dB).
    return std::sqrt (2.0 * ch.rmsState);
}

void Compressor::computeGain (Channel& ch, double level, bool feedback) const noexcept
{
    // The floor of 1e-9 (−180 dB) keeps toDb away from zero.
    const double b = decibels->toDb (std::max (1.0e-9, level));
    double x = b, c = 1.0, s = 1.0;

    if (feedback)
    {
        // The detector heard the output: solve x + knee(x) = b for the input level x.
        x = std::max (b, b - ch.appliedGainDb);
        for (int i = 0; i < 4; ++i)
        {
            const double residual = kneeGainDb (curve, x) + x - b;
            if (std::abs (residual) < 1.0e-6)
                break;
            x -= residual / std::max (0.001, kneeGainSlope (curve, x) + 1.0);
        }
        // The loop gain shrinks the step so the closed loop neither overshoots nor rings.
        const double p = kneeGainSlope (curve, x) + 1.0;
        // Above the knee p = 1/ratio. At ratio 4, p = 0.25, so the step is min(0.125, 0.5·coeff);
        // below the threshold p = 1 and the step is min(0.5, coeff).
        c = p / 2.0;
        s = std::sqrt (p);
    }

    const double target = kneeGainDb (curve, x);

    // A target below the current gain means more reduction, so attack applies.
    const double fastCoeff = target < ch.gainDb ? coeffs.attack : coeffs.release;
    ch.gainDb += std::min (c, s * fastCoeff) * (target - ch.gainDb);
    ch.appliedGainDb = ch.gainDb;

    if (curve.autoReleaseMs > 0.0)
    {
        const double slowCoeff = target < ch.slowGainDb ? coeffs.slowAttack : coeffs.slowRelease;
        ch.slowGainDb += std::min (c, s * slowCoeff) * (target - ch.slowGainDb);
        // With auto release the applied gain is the mean of the fast and slow envelopes.
        ch.appliedGainDb = (ch.gainDb + ch.slowGainDb) / 2.0;
    }

    ch.appliedGain = decibels->toGain (ch.appliedGainDb);
}

double Compressor::processSample (double& left, double& right, double detL, double detR) noexcept
{
    makeupGain += coeffs.glide * (makeupTarget - makeupGain);
    mix += coeffs.glide * (curve.mix - mix);

    // Neither an equalised copy nor an outside key is the output, so both run feed-forward.
    const bool feedback = curve.feedback && ! curve.scInt && ! hearsKey;

    auto& chL = channels[0];
    auto& chR = channels[1];
    const double levelL = detectorLevel (chL, left, detL, feedback);
    const double levelR = detectorLevel (chR, right, detR, feedback);

    const double loudest = std::max (levelL, levelR);
    // Link 0 lets each channel hear itself; 1 lets both hear the louder. With levels 0.2 and 0.5
    // and link 0.5, left hears 0.35.
    computeGain (chL, levelL + curve.link * (loudest - levelL), feedback);
    // Near full link the right channel copies left's whole envelope instead of running its own.
    if (curve.link > linkedAbove)
    {
        chR.gainDb = chL.gainDb;
        chR.slowGainDb = chL.slowGainDb;
        chR.appliedGainDb = chL.appliedGainDb;
        chR.appliedGain = chL.appliedGain;
    }
    else
    {
        computeGain (chR, levelR + curve.link * (loudest - levelR), feedback);
    }

    const double wetL = left * chL.appliedGain;
    const double wetR = right * chR.appliedGain;
    // Mix 0 returns the input untouched; 1 returns the compressed signal with makeup applied.
    left += mix * (wetL * makeupGain - left);
    right += mix * (wetR * makeupGain - right);

    // The deeper of the two reductions, since both are ≤ 0 dB.
    return std::min (chL.appliedGainDb, chR.appliedGainDb);
}

} // namespace velmor
