#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Two rows of five LEDs over the expanded strip: how far the gate (G) and the compressor (C)
// are pulling the level down right now.
class LedColumn : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    static constexpr std::array<float, 5> thresholdsDb { 3.0f, 6.0f, 10.0f, 14.0f, 20.0f };

    LedColumn();

    // Gains in dB (<= 0), once per timer tick on which the meter feed moved.
    void update (float gateGainDb, float compGainDb);

    float getGateDb() const noexcept { return gateDb; }
    float getCompDb() const noexcept { return compDb; }

    // How many LEDs a reduction lights (0 … 5).
    static int litCount (float gainDb) noexcept;

    void paint (juce::Graphics&) override;

private:
    float gateDb = 0.0f, compDb = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedColumn)
};
