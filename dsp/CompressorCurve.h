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

// Static gain change (≤ 0 dB) at a detector level in dB: soft knee of kneeDb centred on the threshold.
double kneeGainDb (const CompressorCurve& curve, double levelDb) noexcept;

// d kneeGainDb / d levelDb, for the feedback solver.
double kneeGainSlope (const CompressorCurve& curve, double levelDb) noexcept;

} // namespace velmor
