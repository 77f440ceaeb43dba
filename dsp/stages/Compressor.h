#pragma once

#include "ChannelStripParams.h"
#include "CompressorCurve.h"
#include "PrepareSpec.h"

namespace velmor
{

// RMS soft-knee compressor working in dB, feed-forward or feedback.
class Compressor
{
public:
    // One-pole coefficients, each the share of the remaining distance covered per sample.
    struct Coefficients
    {
        double attack = 1.0, release = 1.0;
        double slowAttack = 1.0, slowRelease = 1.0;
        double rms = 1.0;
        double sidechainHp = 0.0;  // 0: side-chain unfiltered
        double glide = 0.001;      // makeup and mix, 20 ms
    };

    void prepare (const PrepareSpec& spec) noexcept;
    void configure (const CompressorSettings& newSettings) noexcept;
    // Also lands makeup and mix on their configured values.
    void reset() noexcept;
    // Compresses one pair in place. detL/detR feed the detector when side-chain EQ or the key
    // is in use; otherwise it hears the pair itself. Returns the gain reduction in dB.
    double processSample (double& left, double& right, double detL, double detR) noexcept;
    // Whether the detector hears the key input: set by the engine for each block, as only it
    // knows whether the host supplies one. A keyed detector runs feed-forward.
    void setHearsKey (bool keyed) noexcept { hearsKey = keyed; }
    bool isHearingKey() const noexcept { return hearsKey; }

    const CompressorSettings& getSettings() const noexcept { return settings; }
    const Coefficients& getCoefficients() const noexcept { return coeffs; }

private:
    struct Channel
    {
        double gainDb = 0.0;      // fast envelope
        double slowGainDb = 0.0;  // slow envelope, auto release only
        double appliedGainDb = 0.0;
        double appliedGain = 1.0;  // 10^(appliedGainDb/20), kept beside it: the feedback detector
                                   // of the next sample needs the same value
        double hpState = 0.0;
        double rmsState = 0.0;
    };

    void deriveCoefficients() noexcept;
    [[gnu::always_inline]] double detectorLevel (Channel& ch, double dry, double key, bool feedback) const noexcept;
    void computeGain (Channel& ch, double level, bool feedback) const noexcept;

    const Decibels* decibels = &kernelsFor (ProcessingPath::scalar).decibels;
    double sampleRate = 48000.0;
    CompressorSettings settings;
    CompressorCurve curve;
    Coefficients coeffs;
    double makeupTarget = 1.0;
    double makeupGain = 1.0;
    double mix = 1.0;
    bool slowEnvelopeActive = false;
    bool hearsKey = false;
    Channel channels[2];
};

} // namespace velmor
