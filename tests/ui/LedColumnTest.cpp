/*
 * Checks the LED column three ways: how many LEDs a gain reduction lights, when `update` repaints,
 * and what the painted rows look like. `litCount` is tested on its own. The repaint test feeds a
 * sequence of steps into one column and compares each step with the one before it. The picture
 * test paints a column and samples its LED centres.
 */
#include "DisplayTestSupport.h"

#include "ui/Palette.h"
#include "ui/displays/LedColumn.h"

using namespace displaytest;

TEST (LedColumn, ReductionsLightLedsAtTheirThresholds)
{
    struct Case { float gainDb; int lit; };
    // The cases sit just above and at each threshold: a step to 1 LED at -3 dB, to 2 at -6 dB and
    // to 4 at -14 dB, with the count stopping at 5.
    const Case cases[] { { 0.0f, 0 }, { -2.9f, 0 }, { -3.0f, 1 }, { -5.99f, 1 }, { -6.0f, 2 },
                         { -13.9f, 3 }, { -14.0f, 4 }, { -20.0f, 5 }, { -40.0f, 5 } };

    for (const auto& c : cases)
        EXPECT_EQ (LedColumn::litCount (c.gainDb), c.lit) << c.gainDb;
}

TEST (LedColumn, RepaintsOnlyForMovesAboveAFifthOfADecibelOrAnLedChange)
{
    LedColumn leds;
    leds.setBounds (0, 0, 116, 40);
    RepaintCounter counter (leds);

    struct Step { float gate, comp; bool repaints; };
    const Step steps[] {
        { 0.0f, 0.0f, false },     // nothing moved
        { -0.1f, 0.0f, false },
        { -0.25f, 0.0f, false },   // 0.15 from the stored -0.1
        { -0.6f, 0.0f, true },
        { -0.6f, -0.9f, true },    // the compressor row alone
        { -2.9f, -0.9f, true },
        { -3.0f, -0.9f, true },    // a small move that lights the first gate LED
        { -3.1f, -0.9f, false },
    };

    for (const auto& s : steps)
    {
        // The count is taken before each step, so the check below asks only whether this step's
        // `update` repainted.
        const int before = counter.count;
        leds.update (s.gate, s.comp);
        EXPECT_EQ (counter.count > before, s.repaints) << s.gate << " / " << s.comp;
        EXPECT_EQ (leds.getGateDb(), s.gate) << "the values are always stored";
        EXPECT_EQ (leds.getCompDb(), s.comp);
    }
}

TEST (LedColumn, DrawsGateRowInLilacAndCompressorRowInBrass)
{
    LedColumn leds;
    leds.setBounds (0, 0, 116, 40);
    leds.update (-6.5f, -25.0f);

    const auto image = render (leds);
    savePng (image, "led-column");

    // w = 108, e = (108 - 12) / 5 = 19.2; rows at m = 9 and 21.
    for (int k = 0; k < 5; ++k)
    {
        // For k = 0 this is (int)(0.5 * 19.2 + 16) = 25, and for k = 4 it is (int)(86.4 + 16) =
        // 102. With -6.5 dB the gate row lights 2 LEDs, and with -25 dB the compressor row lights
        // all 5.
        const int x = (int) ((k + 0.5f) * 19.2f + 12.0f + 4.0f);
        EXPECT_TRUE (near (image.getPixelAt (x, 9), k < 2 ? Palette::lilac : Palette::track)) << "gate LED " << k;
        EXPECT_TRUE (near (image.getPixelAt (x, 21), Palette::brass)) << "comp LED " << k;
    }
}
