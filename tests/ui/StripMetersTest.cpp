/*
 * Checks StripMeters against its compact size: bars that fall by a factor of 0.86 on each silent
 * update, holds that keep the peak until a mouse click clears them, the hold readout text and
 * colour, gain reduction that eases back and hangs from the top, and a lit part that blends from
 * sage to alarm. Each test drives the component through update, whose five arguments are the left
 * and right input, the left and right output and the gain reduction in dB. It then renders into an
 * image and reads pixel columns. litTop finds where a bar's lit part starts by comparing each row
 * with the track colour.
 */
#include "DisplayTestSupport.h"

#include "ui/Palette.h"
#include "ui/VelmorLookAndFeel.h"
#include "ui/displays/StripMeters.h"

#include <cmath>

using namespace displaytest;

namespace
{
// The compact view's size: bars 92 - 16 - 14 = 62 px high.
constexpr int meterW = 146, meterH = 92, barH = 62;
// Middle columns of the left input bar (x 21.2 … 27.2), the output bars (108.8 …, 118.8 …)
// and the GR bar.
constexpr int inBarX = 24, outBarX = 111, outRightBarX = 121, grBarX = 73;

struct StripMetersTest : ::testing::Test
{
    StripMetersTest() { meters.setBounds (0, 0, meterW, meterH); }

    // The first lit row of a bar; the 0 dBFS tick crosses the bars and is skipped.
    int litTop (const juce::Image& image, int x) const
    {
        // The 0 dBFS tick is drawn across the bar in a colour that differs from the track, so
        // without this skip every bar would seem lit from that row.
        const int tickY = (int) StripMeters::levelY (0.0f, (float) barH);

        // Scans downward from the top and returns the first row more than 30 away from the track
        // colour, or -1 when the column is all track, as for silence or a level below the scale.
        for (int y = 0; y < barH; ++y)
            if (y != tickY && colourDistance (image.getPixelAt (x, y), Palette::track) > 30)
                return y;
        return -1;
    }

    StripMeters meters;
};
} // namespace

TEST_F (StripMetersTest, BarsFallByTheDecayPerTickUntilTheyLeaveTheScale)
{
    meters.update (0.5f, 0.5f, 0.0f, 0.0f, 0.0f);
    float expected = 0.5f;
    // 20·log10(0.5) ≈ -6.02 dB, the starting point for the per-tick step check.
    float previousDb = 20.0f * std::log10 (expected);

    for (int tick = 1; tick <= 45; ++tick)
    {
        meters.update (0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        // A factor of 0.86 is 20·log10(0.86) ≈ -1.31 dB, which is why each tick must lower the
        // level by 1.31 dB within 0.01.
        expected *= 0.86f;
        ASSERT_FLOAT_EQ (meters.getLevels().inL, expected) << "tick " << tick;

        const float db = 20.0f * std::log10 (expected);
        EXPECT_NEAR (db - previousDb, -1.31, 0.01);
        previousDb = db;

        // Sampled levels: tick 1 ≈ -7.3 dB, tick 10 ≈ -19.1, tick 30 ≈ -45.3, tick 38 ≈ -55.8 and
        // tick 42 ≈ -61.0. Only tick 42 is past -60 dBFS, where nothing may be lit.
        if (tick == 1 || tick == 10 || tick == 30 || tick == 38 || tick == 42)
        {
            const auto image = render (meters);
            const int top = litTop (image, inBarX);

            if (db < -60.0f)
            {
                EXPECT_EQ (top, -1) << "no lit part below -60 dBFS, tick " << tick;
            }
            else
            {
                const float y = StripMeters::levelY (db, (float) barH);
                // The lit edge may sit one pixel either side of the rounded levelY, since drawing
                // snaps to pixel rows.
                EXPECT_NEAR (top, std::round (y), 1.0) << "tick " << tick;
                EXPECT_TRUE (near (image.getPixelAt (inBarX, barH - 2), Palette::sage)) << "below -6 dBFS the bar is sage";
            }

            if (tick == 10)
                savePng (image, "strip-meters-falling");
        }
    }
}

TEST_F (StripMetersTest, HoldsKeepThePeakUntilAClickAndTheClickLeavesTheBars)
{
    // Each hold takes the larger of its two channels: 0.7 for the inputs and 1.2 for the outputs.
    meters.update (0.2f, 0.7f, 1.2f, 0.1f, 0.0f);

    for (int tick = 0; tick < 10; ++tick)
        meters.update (0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

    EXPECT_FLOAT_EQ (meters.getLevels().inHold, 0.7f);
    EXPECT_FLOAT_EQ (meters.getLevels().outHold, 1.2f);
    // 20·log10(0.7) ≈ -3.10 and 20·log10(1.2) ≈ 1.58, printed with one decimal.
    EXPECT_EQ (holdReadoutText (meters.getLevels().inHold), "-3.1");
    EXPECT_EQ (holdReadoutText (meters.getLevels().outHold), "1.6");

    const auto readoutHasAlarm = [] (const juce::Image& image)
    {
        // The readout sits in the bottom 16 rows and the right 40% of the width, from x 87 on.
        for (int y = meterH - 16; y < meterH; ++y)
            for (int x = (int) (0.6f * meterW); x < meterW; ++x)
                if (near (image.getPixelAt (x, y), Palette::alarm, 40))
                    return true;
        return false;
    };

    const auto before = render (meters);
    savePng (before, "strip-meters-holds");
    EXPECT_TRUE (readoutHasAlarm (before)) << "a hold above 0 dBFS reads in alarm";

    const float barBefore = meters.getLevels().inR;
    // The click clears both holds together, whichever meter it lands on, and leaves the bar levels
    // where they were.
    meters.mouseDown (mouseAt (meters, { 30.0f, 30.0f }));

    EXPECT_EQ (meters.getLevels().inHold, 0.0f);
    EXPECT_EQ (meters.getLevels().outHold, 0.0f);
    EXPECT_EQ (meters.getLevels().inR, barBefore);
    EXPECT_EQ (holdReadoutText (meters.getLevels().outHold), "-inf");
    EXPECT_FALSE (readoutHasAlarm (render (meters)));

    meters.update (0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (meters.getLevels().inR, barBefore * 0.86f) << "bars keep falling at their own pace";
}

TEST (MeterReadouts, TextAndColourOfHolds)
{
    struct Case { float hold; const char* text; bool alarm; };
    // Zero and negative holds read "-inf". Exactly 1.0 (0 dB) is not alarm, but 1.01 (+0.09 dB)
    // is, so alarm starts strictly above 0 dBFS. A hold of 1e-6 (-120 dB) reads "-100.0", so the
    // text stops at -100.
    const Case cases[] {
        { 0.0f, "-inf", false },      { -1.0f, "-inf", false },   { 1.0f, "0.0", false },
        { 1.01f, "0.1", true },       { 0.000001f, "-100.0", false }, { 0.5f, "-6.0", false },
        { 2.0f, "6.0", true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (holdReadoutText (c.hold), c.text) << c.hold;
        EXPECT_EQ (holdReadoutColour (c.hold), c.alarm ? Palette::alarm : Palette::ink) << c.hold;
    }

    // Ties go to the even number: -20.5 becomes -20 and -21.5 becomes -22.
    EXPECT_EQ (roundedDbText (-20.5), "-20");
    EXPECT_EQ (roundedDbText (-21.5), "-22");
    EXPECT_EQ (roundedDbText (-40.2), "-40");
}

TEST_F (StripMetersTest, GainReductionEasesBackAndHangsFromTheTop)
{
    meters.update (0, 0, 0, 0, -10.0f);
    EXPECT_FLOAT_EQ (meters.getGainReductionDb(), -10.0f);
    meters.update (0, 0, 0, 0, 0.0f);
    // With no new reduction the value eases back by the same 0.86 factor: -10 × 0.86 = -8.6.
    EXPECT_FLOAT_EQ (meters.getGainReductionDb(), -8.6f);
    meters.update (0, 0, 0, 0, -9.0f);
    // An eased value would be about -7.4 here, but the new -9 is deeper and is taken at once.
    EXPECT_FLOAT_EQ (meters.getGainReductionDb(), -9.0f) << "a deeper new reduction wins";

    meters.update (0, 0, 0, 0, -10.0f);
    auto image = render (meters);
    EXPECT_TRUE (near (image.getPixelAt (grBarX, 2), Palette::brass));
    EXPECT_TRUE (near (image.getPixelAt (grBarX, barH / 2 - 2), Palette::brass));
    EXPECT_TRUE (near (image.getPixelAt (grBarX, barH / 2 + 2), Palette::track)) << "10 dB fills half the bar";

    meters.update (0, 0, 0, 0, -25.0f);
    image = render (meters);
    EXPECT_TRUE (near (image.getPixelAt (grBarX, barH - 3), Palette::brass)) << "25 dB fills the whole bar";
}

TEST_F (StripMetersTest, LitPartBlendsFromSageToAlarmAcrossTheTopSixDecibels)
{
    // 1.413 ≈ +3 dBFS; 4.0 ≈ +12 dBFS.
    meters.update (1.413f, 1.0f, 4.0f, 0.0f, 0.0f);   // +3 dB, 0 dB, above +6 dB, nothing
    const auto image = render (meters);
    savePng (image, "strip-meters-hot");

    const int zeroY = (int) StripMeters::levelY (0.0f, (float) barH);
    // Rounding up keeps the row inside the part below -6 dBFS.
    const int minus6Y = (int) std::ceil (StripMeters::levelY (-6.0f, (float) barH));

    EXPECT_TRUE (near (image.getPixelAt (inBarX, zeroY - 2), Palette::alarm)) << "above 0 dBFS pure alarm";
    EXPECT_TRUE (near (image.getPixelAt (inBarX, minus6Y + 2), Palette::sage)) << "below -6 dBFS pure sage";
    // Halfway between the 0 and -6 dB rows the colour is a blend, far from both ends.
    const auto mid = image.getPixelAt (inBarX, (zeroY + minus6Y) / 2);
    EXPECT_GT (colourDistance (mid, Palette::alarm), 30);
    EXPECT_GT (colourDistance (mid, Palette::sage), 30);

    EXPECT_NEAR (litTop (image, inBarX), std::round (StripMeters::levelY (3.0f, (float) barH)), 1.0);
    EXPECT_LE (litTop (image, outBarX), 1) << "above +6 dBFS the bar is full";
    EXPECT_EQ (litTop (image, outRightBarX), -1) << "silence draws no lit part";

    // The 0 dBFS ticks at both sides.
    EXPECT_TRUE (near (image.getPixelAt (2, zeroY), Palette::muted.withAlpha ((juce::uint8) 128), 60));
}
