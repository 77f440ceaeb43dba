/*
 * Draws the compressor's static transfer curve in a centred square, with -60 … 0 dB on both axes,
 * plus a dot for the live signal. setSettings is the cheap per-tick path and repaints only when
 * some field differs. setState also stores the detector level and the gain reduction, and it
 * always repaints. paint, curveOutputDb and dotCentre each derive the curve from the stored
 * settings through deriveCompressorCurve, so the drawn line, the dot and the reported output
 * agree.
 */
#include "CompView.h"

#include "stages/CompressorCurve.h"
#include "MeterLevels.h"
#include "ui/FontSpec.h"
#include "ui/Palette.h"

#include <algorithm>

namespace
{
constexpr double floorDb = -60.0;
constexpr double gridDb[] { -48.0, -36.0, -24.0, -12.0 };
} // namespace

// Defaults used until a snapshot arrives: off, so the curve draws along the unity diagonal and the
// legend reads "OFF".
CompView::CompView()
{
    settings.on = false;
    settings.ratio = 4.0;
    settings.thresholdDb = 0.0;
    settings.releaseMs = 100.0;
    settings.mix = 1.0;
    settings.link = 1.0;
    settings.hpscHz = 0.0;
}

void CompView::setState (const velmor::CompressorSettings& s, float levelDb, float grDb)
{
    settings = s;
    inputLevelDb = levelDb;
    gainReductionDb = grDb;
    repaint();
}

namespace
{
// Exact equality, field by field: any difference, even a tiny float one, counts as a change and
// repaints.
bool sameSettings (const velmor::CompressorSettings& a, const velmor::CompressorSettings& b) noexcept
{
    return a.on == b.on && a.feedForward == b.feedForward && a.autoRelease == b.autoRelease && a.slowAttack == b.slowAttack
        && a.autoMakeup == b.autoMakeup && a.scInt == b.scInt && a.ratio == b.ratio && a.thresholdDb == b.thresholdDb
        && a.releaseMs == b.releaseMs && a.mix == b.mix && a.link == b.link && a.hpscHz == b.hpscHz;
}
} // namespace

void CompView::setSettings (const velmor::CompressorSettings& s)
{
    if (sameSettings (s, settings))
        return;

    settings = s;
    repaint();
}

// While off the curve is the identity. While on, the output is the input plus the knee gain plus
// makeup: for example, an input of -10 dB with a knee gain of -6 dB and makeup of 3 dB gives -13
// dB.
double CompView::curveOutputDb (double in) const noexcept
{
    if (! settings.on)
        return in;

    const auto curve = velmor::deriveCompressorCurve (settings);
    return in + velmor::kneeGainDb (curve, in) + curve.makeupDb;
}

// The largest square that fits, centred: a 200×120 view gives a 120×120 square at x 40, y 0.
juce::Rectangle<float> CompView::plotArea() const noexcept
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    const float S = std::min (W, H);
    return { (W - S) / 2.0f, (H - S) / 2.0f, S, S };
}

juce::Point<float> CompView::pointFor (double in, double out) const noexcept
{
    const auto a = plotArea();
    // Both axes clamp to -60 … 0 dB and scale linearly by the square's side, with output measured
    // upward from the bottom: on a 120 px square, -30 dB lies 60 px from the left or bottom edge.
    const auto p = [&a] (double v) { return (float) ((std::clamp (v, floorDb, 0.0) - floorDb) * a.getWidth() / -floorDb); };
    return { a.getX() + p (in), a.getBottom() - p (out) };
}

std::optional<juce::Point<float>> CompView::dotCentre() const noexcept
{
    // The negated comparison also rejects a NaN level, so no dot is drawn for it.
    if (! settings.on || ! (inputLevelDb > floorDb))
        return std::nullopt;

    // The metered gain leaves out the makeup, which the drawn curve includes: add it back so
    // a steady signal's dot rides the curve instead of sitting makeupDb below it.
    const double makeupDb = velmor::deriveCompressorCurve (settings).makeupDb;
    return pointFor (inputLevelDb, (double) inputLevelDb + gainReductionDb + makeupDb);
}

juce::String CompView::legendText() const
{
    return settings.on ? "THRESHOLD " + roundedDbText (settings.thresholdDb) + " dBFS" : juce::String ("OFF");
}

void CompView::paint (juce::Graphics& g)
{
    const auto a = plotArea();
    const float x0 = a.getX(), y0 = a.getY(), S = a.getWidth();

    g.setColour (Palette::track);

    // Each grid value uses the same dB on both axes, so one pointFor call places both the
    // horizontal and the vertical line; floor snaps them to whole pixels.
    if (S > 0.0f)
    {
        for (double v : gridDb)
        {
            const auto p = pointFor (v, v);
            g.fillRect (x0, std::floor (p.y), S, 1.0f);
            g.fillRect (std::floor (p.x), y0, 1.0f, S);
        }
    }

    // The unity diagonal from (-60, -60) at bottom left to (0, 0) at top right, drawn under the
    // curve for reference.
    g.drawLine (x0, y0 + S, x0 + S, y0, 1.0f);

    juce::Path curvePath;
    const auto curve = velmor::deriveCompressorCurve (settings);

    // 61 points at 1 dB steps from -60 to 0 dB. While off, this traces the diagonal again, drawn
    // muted.
    for (int i = 0; i <= 60; ++i)
    {
        const double in = i - 60.0;
        const double out = settings.on ? in + velmor::kneeGainDb (curve, in) + curve.makeupDb : in;
        const auto p = pointFor (in, out);

        if (i == 0)
            curvePath.startNewSubPath (p);
        else
            curvePath.lineTo (p);
    }

    g.setColour (settings.on ? Palette::brass : Palette::muted);
    g.strokePath (curvePath, juce::PathStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (const auto dot = dotCentre())
    {
        // A 14 px halo at alpha 76 of 255, under a 6 px ink core.
        g.setColour (Palette::brass.withAlpha ((juce::uint8) 76));
        g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (*dot));
        g.setColour (Palette::ink);
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (*dot));
    }

    g.setColour (Palette::muted);
    g.setFont (FontSpec().withHeight (8.5f).toFont());
    g.drawText (legendText(), juce::Rectangle<float> (x0 + 4.0f, y0 + 4.0f, std::max (S - 8.0f, 0.0f), 12.0f),
                juce::Justification::centredLeft, true);
}
