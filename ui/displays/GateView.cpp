/*
 * Records a rolling history of gate levels in three parallel ring buffers and draws them as a grey
 * area, a lilac line and a dashed threshold. Each push writes one slot at writeIndex and advances
 * it modulo 120, so writeIndex always names the oldest point and slot(i) reads the history oldest
 * first. pushReading takes each point from a single meter reading and its parameter snapshot, and
 * setThreshold keeps the dashed line current between pushes.
 */
#include "GateView.h"

#include "MeterLevels.h"
#include "ui/FontSpec.h"
#include "ui/Palette.h"

#include <algorithm>

namespace
{
constexpr float gridDb[] { -48.0f, -36.0f, -24.0f, -12.0f };
constexpr float labelHeight = 12.0f;
} // namespace

GateView::GateView()
{
    levels.fill (0.0f);
    gains.fill (0.0f);
    passed.fill (0.0f);
}

void GateView::push (float levelDb, float gainDb, float thresholdDb, float trackDb)
{
    // The heard level is floored at -60 dB and the gain is stored as is. The passed level is the
    // floored track level plus the gain: a -20 dB track with -30 dB of gate gain gives -50 dB.
    levels[(size_t) writeIndex] = std::max (levelDb, floorDb);
    gains[(size_t) writeIndex] = gainDb;
    passed[(size_t) writeIndex] = std::max (trackDb, floorDb) + gainDb;
    threshold = thresholdDb;
    writeIndex = (writeIndex + 1) % historySize;
    repaint();
}

void GateView::setThreshold (float thresholdDb)
{
    if (thresholdDb != threshold)
    {
        threshold = thresholdDb;
        repaint();
    }
}

void GateView::pushReading (const MeterReading& reading, const velmor::ChannelStripParams& params)
{
    // While the gate is off the gain is 0 dB, so the lilac line follows the track level.
    push (reading.detectorLevelDb (velmor::MeterFeed::gateHearsKey, params.input),
          params.gate.on ? reading.gateGainDb : 0.0f,
          (float) params.gate.thresholdDb,
          reading.inputLevelDb (params.input));
}

float GateView::yForLevel (float db) const noexcept
{
    const float H = (float) getHeight();
    // 0 dB maps to the top and -60 dB to the bottom, clamped: with H = 120, -30 dB lands at y 60.
    return H - (std::clamp (db, floorDb, 0.0f) - floorDb) * H / -floorDb;
}

float GateView::xForPoint (int i) const noexcept
{
    // The 120 points span the full width, with the newest on the right edge.
    return (float) i * (float) getWidth() / (float) (historySize - 1);
}

float GateView::labelTop() const noexcept
{
    // Just above the threshold line, but never outside the view.
    const float t = yForLevel (threshold);
    // The 12 px box sits 13 px above the line. It is pinned to the top when the line is within 13
    // px of it, and kept clear of the bottom edge: at H = 100 a line at y 5 puts the box at 0.
    return t - 13.0f < 0.0f ? 0.0f : std::min ((float) getHeight() - labelHeight, t - 13.0f);
}

void GateView::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();

    if (W > 0.0f)
    {
        g.setColour (Palette::track);

        for (float v : gridDb)
            g.fillRect (0.0f, (float) (int) yForLevel (v), W, 1.0f);
    }

    juce::Path area, passedLine;
    // The area starts and ends on the bottom edge, so the fill closes beneath the level trace.
    area.startNewSubPath (0.0f, H);

    for (int i = 0; i < historySize; ++i)
    {
        const float x = xForPoint (i);
        area.lineTo (x, yForLevel (levelAt (i)));
        const juce::Point<float> p (x, yForLevel (passedAt (i)));

        if (i == 0)
            passedLine.startNewSubPath (p);
        else
            passedLine.lineTo (p);
    }

    area.lineTo (W, H);
    area.closeSubPath();

    g.setColour (Palette::muted.withAlpha ((juce::uint8) 64));
    g.fillPath (area);

    g.setColour (Palette::lilac);
    g.strokePath (passedLine, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const float t = yForLevel (threshold);
    juce::Path thresholdLine, dashes;
    thresholdLine.startNewSubPath (0.0f, t);
    thresholdLine.lineTo (W, t);
    const float dashLengths[] { 4.0f, 3.0f };
    juce::PathStrokeType (1.0f).createDashedStroke (dashes, thresholdLine, dashLengths, 2);
    g.fillPath (dashes);

    g.setFont (FontSpec().withHeight (8.5f).toFont());
    g.drawText ("THRESHOLD " + roundedDbText (threshold) + " dBFS",
                juce::Rectangle<float> (4.0f, labelTop(), std::max (0.0f, W - 8.0f), labelHeight),
                juce::Justification::centredRight);
}
