/*
 * Implements the meter ballistics and the shared dB scale. update folds each new peak into the
 * decaying bars and into the holds. The free functions turn a linear peak into dB, a bar position,
 * a zone colour and readout text for the meter drawers.
 */
#include "MeterLevels.h"

#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

void MeterLevels::update (float newInL, float newInR, float newOutL, float newOutR) noexcept
{
    // A new peak above the decayed bar lifts it at once; otherwise the bar keeps falling. For
    // example, 0.5 followed by silence gives 0.43, then 0.37.
    inL = std::max (decay * inL, newInL);
    inR = std::max (decay * inR, newInR);
    outL = std::max (decay * outL, newOutL);
    outR = std::max (decay * outR, newOutR);
    inHold = std::max ({ inHold, newInL, newInR });
    outHold = std::max ({ outHold, newOutL, newOutR });
}

float peakToDb (float linear) noexcept
{
    // The test is negated so that NaN, which fails every comparison, also takes this branch.
    if (! (linear > 0.0f))
        return -100.0f;

    return std::max (-100.0f, 20.0f * std::log10 (linear));
}

float meterLevelDb (float linear) noexcept
{
    return std::clamp (peakToDb (linear), -60.0f, 6.0f);
}

float meterLevelY (float levelDb, float barHeight) noexcept
{
    const float l = std::clamp (levelDb, -60.0f, 6.0f);
    // The 66 dB span is mapped onto the height, so 0 dB on a 132 px bar sits 132 * (1 - 60/66) =
    // 12 px below the top.
    return barHeight * (1.0f - (l + 60.0f) / 66.0f);
}

juce::Colour meterZoneColour (float levelDb) noexcept
{
    return levelDb > meterAlarmDb ? Palette::alarm : levelDb > meterWarningDb ? Palette::brass : Palette::sage;
}

juce::String holdReadoutText (float hold)
{
    if (! (hold > 0.0f))
        return "-inf";

    return juce::String (peakToDb (hold), 1);
}

juce::Colour holdReadoutColour (float hold) noexcept
{
    return hold > 1.0f ? Palette::alarm : Palette::ink;
}

juce::String roundedDbText (double db)
{
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    return juce::String ((int) std::nearbyint (db));
}
