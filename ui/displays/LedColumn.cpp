/*
 * Shows two rows of five LEDs, gate then compressor, lit according to how much gain reduction each
 * reports. litCount counts the thresholds a reduction reaches. update always stores both gains but
 * repaints only when a gain moved more than 0.2 dB or its lit count changed.
 */
#include "LedColumn.h"

#include "ui/FontSpec.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float repaintStepDb = 0.2f;
}

LedColumn::LedColumn() = default;

int LedColumn::litCount (float gainDb) noexcept
{
    // The reduction is the negated gain, and LED k lights when the reduction reaches
    // thresholdsDb[k]: a gain of -6 dB lights every LED whose threshold is 6 or less. A NaN gain
    // lights none, because the comparison fails.
    const float reduction = -gainDb;
    return (int) std::count_if (thresholdsDb.begin(), thresholdsDb.end(),
                                [reduction] (float t) { return reduction >= t; });
}

void LedColumn::update (float gateGainDb, float compGainDb)
{
    // Small moves are not worth a repaint, but a move that crosses an LED threshold is: the
    // values are always stored, so skipping it would leave a wrong LED lit until the next
    // larger move.
    const bool moved = std::abs (gateGainDb - gateDb) > repaintStepDb
                    || std::abs (compGainDb - compDb) > repaintStepDb
                    || litCount (gateGainDb) != litCount (gateDb)
                    || litCount (compGainDb) != litCount (compDb);

    gateDb = gateGainDb;
    compDb = compGainDb;

    if (moved)
        repaint();
}

void LedColumn::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();
    const float w = std::max (0.0f, W - 8.0f);
    const float h = std::max (0.0f, H - 6.0f);
    // e is the spacing of the five LED slots across the width left after the 12 px letter column,
    // and f is the height of each of the two rows.
    const float e = (w - 12.0f) / 5.0f;
    const float f = (h - 10.0f) / 2.0f;

    g.setFont (FontSpec().withHeight (8.0f).toFont());

    for (int r = 0; r < 2; ++r)
    {
        const float m = ((float) r + 0.5f) * f + 3.0f;
        const int lit = litCount (r == 0 ? gateDb : compDb);
        const auto accent = r == 0 ? Palette::lilac : Palette::brass;

        g.setColour (Palette::muted);
        g.drawText (r == 0 ? "G" : "C", juce::Rectangle<float> (4.0f, m - 6.0f, 12.0f, 12.0f),
                    juce::Justification::centredLeft);

        for (int k = 0; k < 5; ++k)
        {
            g.setColour (k < lit ? accent : Palette::track);
            g.fillEllipse (((float) k + 0.5f) * e + 12.0f, m - 4.0f, 8.0f, 8.0f);
        }
    }

    g.setColour (Palette::muted);

    // The scale labels show each threshold truncated to a whole number.
    for (int k = 0; k < 5; ++k)
        g.drawText (juce::String ((int) thresholdsDb[(size_t) k]),
                    juce::Rectangle<float> ((float) k * e + 16.0f, H - 13.0f, e, 10.0f),
                    juce::Justification::centred);
}
