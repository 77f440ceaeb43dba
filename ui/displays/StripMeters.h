#pragma once

#include "MeterLevels.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The compact view's IN / GR / OUT meter: peak bars per channel on a -60 … +6 dBFS scale,
// a gain-reduction bar hanging from the top, and two peak-hold readouts that a click clears.
class StripMeters : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    StripMeters();

    // Once per timer tick on which the meter feed moved: linear peaks and the compressor
    // gain in dB (<= 0).
    void update (float inL, float inR, float outL, float outR, float compGainDb);

    const MeterLevels& getLevels() const noexcept { return levels; }
    float getGainReductionDb() const noexcept { return gr; }

    // y of a level on the bar scale (0 at the top of the bars).
    static float levelY (float levelDb, float barHeight) noexcept;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void paintBar (juce::Graphics&, float x, float barHeight, float linear) const;

    MeterLevels levels;
    float gr = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripMeters)
};
