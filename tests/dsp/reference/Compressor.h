#pragma once

// Straightforward form kept as a reference (see ChannelStripEngine.h here).

#include "ChannelStripParams.h"
#include "CompressorCurve.h"

namespace velmor::reference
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

    // Sample-rate constants, among them the 20 ms glide of makeup and mix.
    void prepare (double fs) noexcept;
    void configure (const CompressorSettings& newSettings, double fs) noexcept;
    void reset() noexcept;
    // Compresses one pair in place; detL/detR feed the detector. Returns the gain reduction in dB.
    double processSample (double& left, double& right, double detL, double detR) noexcept;

    const CompressorSettings& getSettings() const noexcept { return settings; }
    const CompressorCurve& getCurve() const noexcept { return curve; }
    const Coefficients& getCoefficients() const noexcept { return coeffs; }

private:
    struct Channel
    {
        double gainDb = 0.0;      // fast envelope
        double slowGainDb = 0.0;  // slow envelope, auto release only
        double appliedGainDb = 0.0;
        double hpState = 0.0;
        double rmsState = 0.0;
    };

    double detectorLevel (Channel& ch, double dry, double key, bool feedback) const noexcept;
    void computeGain (Channel& ch, double level, bool feedback) const noexcept;

    double sampleRate = 48000.0;
    CompressorSettings settings;
    CompressorCurve curve;
    Coefficients coeffs;
    double makeupTarget = 1.0;
    double makeupGain = 1.0;
    double mix = 1.0;
    bool smoothedNeedInit = true;
    bool slowEnvelopeActive = false;
    Channel channels[2];
};

} // namespace velmor::reference
