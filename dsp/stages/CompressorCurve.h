#pragma once

#include "ChannelStripParams.h"

namespace velmor
{

// The compressor's working figures, derived from its settings. Pure data, so the curve view
// draws exactly what the audio path computes.
struct CompressorCurve
{
    double thresholdDb = 0.0;
    double ratio = 4.0;
    double kneeDb = 20.0;
    double attackMs = 85.0;
    double releaseMs = 100.0;
    double autoReleaseMs = 0.0;  // 0: no slow envelope
    double mix = 1.0;
    double link = 1.0;
    bool feedback = true;
    bool scInt = false;
    double rmsMs = 5.0;
    double makeupDb = 0.0;
};

CompressorCurve deriveCompressorCurve (const CompressorSettings& settings) noexcept;

// Static gain change (≤ 0 dB) at a detector level in dB: soft knee of kneeDb centred on the threshold,
// and its slope d kneeGainDb / d levelDb for the feedback solver. Inline: the compressor calls
// them several times per sample.
namespace detail
{
    // Where a level sits on the curve: its distance e above the threshold, the knee's width w,
    // and the slope above the knee.
    struct KneePosition
    {
        double e, w, slope;
        bool below() const noexcept { return 2.0 * e <= -w; }
        bool inKnee() const noexcept { return 2.0 * e < w; }
    };

    inline KneePosition kneePosition (const CompressorCurve& curve, double levelDb) noexcept
    {
        return { levelDb - curve.thresholdDb, curve.kneeDb, 1.0 / curve.ratio - 1.0 };
    }
}

inline double kneeGainDb (const CompressorCurve& curve, double levelDb) noexcept
{
    const auto k = detail::kneePosition (curve, levelDb);
    if (k.below())
        return 0.0;
    if (k.inKnee())
        return (k.e + k.w / 2.0) * (k.e + k.w / 2.0) * k.slope / (2.0 * k.w);
    return k.e * k.slope;
}

inline double kneeGainSlope (const CompressorCurve& curve, double levelDb) noexcept
{
    const auto k = detail::kneePosition (curve, levelDb);
    if (k.below())
        return 0.0;
    if (k.inKnee())
        return (k.e + k.w / 2.0) * k.slope / k.w;
    return k.slope;
}

} // namespace velmor
