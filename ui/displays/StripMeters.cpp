/*
 * Draws the strip's meter column: stereo input and output bars at the sides, a gain-reduction bar
 * in the middle, and labels and peak-hold readouts below. update feeds the new peaks into
 * MeterLevels, eases the compressor reduction and repaints. paint reads only that stored state,
 * and a click clears the holds.
 */
#include "StripMeters.h"

#include "ui/FontSpec.h"
#include "ui/Palette.h"
#include "ui/VelmorLookAndFeel.h"

#include <algorithm>

namespace
{
constexpr float labelRowHeight = 14.0f;
constexpr float readoutRowHeight = 16.0f;
constexpr float barWidth = 6.0f;
constexpr float barCorner = 1.5f;
constexpr float grFullScaleDb = 20.0f;
} // namespace

StripMeters::StripMeters() = default;

void StripMeters::update (float inL, float inR, float outL, float outR, float compGainDb)
{
    // The reduction below uses the same decay factor as the bars, so a gr of -10 dB with a new -2
    // dB becomes min(-8.6, -2) = -8.6.
    levels.update (inL, inR, outL, outR);
    // The deepest of the new reduction and the old one eased 14 % back towards 0 dB.
    gr = std::min (MeterLevels::decay * gr, compGainDb);
    repaint();
}

float StripMeters::levelY (float levelDb, float barHeight) noexcept
{
    return meterLevelY (levelDb, barHeight);
}

void StripMeters::paintBar (juce::Graphics& g, float x, float bh, float linear) const
{
    const juce::Rectangle<float> bar (x, 0.0f, barWidth, bh);
    g.setColour (Palette::track);
    g.fillRoundedRectangle (bar, barCorner);

    // The lit part runs from the level's y down to the bar's bottom. Rounding it to whole pixels
    // can leave it empty for levels near -60 dB, and then nothing is filled.
    const float y = levelY (meterLevelDb (linear), bh);
    const auto lit = juce::Rectangle<float> (x, y, barWidth, bh - y).toNearestInt();

    if (lit.isEmpty())
        return;

    juce::Graphics::ScopedSaveState saved (g);
    // Filling the whole rounded bar through this clip keeps the rounded bottom corners while
    // cutting the top edge straight at the level.
    g.reduceClipRegion (lit);
    // The zone colours blended: pure alarm above the alarm level, pure sage below the warning band.
    g.setGradientFill (juce::ColourGradient (Palette::alarm, x, levelY (meterAlarmDb, bh),
                                             Palette::sage, x, levelY (meterWarningDb, bh), false));
    g.fillRoundedRectangle (bar, barCorner);
}

void StripMeters::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    // The bar height is whatever the label and readout rows leave, never negative on a tiny
    // component.
    const float bh = std::max (0.0f, H - readoutRowHeight - labelRowHeight);

    for (int i = 0; i < 2; ++i)
    {
        // Each pair has 6 px bars at x and x + 10, placed near 20 % and 80 % of the width. For
        // example, with W = 100 the input bars start at 12 and 22.
        paintBar (g, 0.2f * W - 8.0f + 10.0f * (float) i, bh, i == 0 ? levels.inL : levels.inR);
        paintBar (g, 0.8f * W - 8.0f + 10.0f * (float) i, bh, i == 0 ? levels.outL : levels.outR);
    }

    const juce::Rectangle<float> grTrack (W / 2.0f - 4.0f, 0.0f, 8.0f, bh);
    g.setColour (Palette::track);
    g.fillRoundedRectangle (grTrack, barCorner);
    // grFullScaleDb of reduction fills the whole track, so -5 dB fills a quarter. The filled part
    // hangs down from the top of the track.
    const float grHeight = std::clamp (-gr / grFullScaleDb, 0.0f, 1.0f) * bh;

    if (grHeight > 0.0f)
    {
        g.setColour (Palette::brass);
        g.fillRoundedRectangle (grTrack.withHeight (grHeight), barCorner);
    }

    g.setColour (Palette::muted.withAlpha ((juce::uint8) 128));
    // A hairline at 0 dBFS, truncated to a whole pixel, crosses only the outer bars and leaves a
    // gap between 0.32 W and 0.68 W around the GR bar.
    const float tickY = (float) (int) levelY (0.0f, bh);
    g.fillRect (0.0f, tickY, 0.32f * W, 1.0f);
    g.fillRect (0.68f * W, tickY, W - 0.68f * W, 1.0f);

    g.setColour (Palette::muted);
    g.setFont (boldFont (9.0f));
    g.drawText ("IN", juce::Rectangle<float> (0.0f, bh, 0.4f * W, labelRowHeight), juce::Justification::centred);
    g.drawText ("GR", juce::Rectangle<float> (0.4f * W, bh, 0.2f * W, labelRowHeight), juce::Justification::centred);
    g.drawText ("OUT", juce::Rectangle<float> (0.6f * W, bh, 0.4f * W, labelRowHeight), juce::Justification::centred);

    g.setFont (FontSpec().withHeight (10.5f).toFont());
    const float readoutY = H - readoutRowHeight;
    // The readouts show the holds, so they keep the highest peak seen until a click clears it.
    g.setColour (holdReadoutColour (levels.inHold));
    g.drawText (holdReadoutText (levels.inHold), juce::Rectangle<float> (0.0f, readoutY, 0.4f * W, readoutRowHeight),
                juce::Justification::centred);
    g.setColour (holdReadoutColour (levels.outHold));
    g.drawText (holdReadoutText (levels.outHold), juce::Rectangle<float> (0.6f * W, readoutY, 0.4f * W, readoutRowHeight),
                juce::Justification::centred);
}

void StripMeters::mouseDown (const juce::MouseEvent&)
{
    // Only the readouts reset; the bars keep falling at their own pace.
    levels.clearHolds();
    repaint();
}
