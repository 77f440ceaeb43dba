#include "DisplayTestSupport.h"

#include "ui/Palette.h"
#include "ui/displays/GateView.h"
#include "ui/displays/MeterLevels.h"

using namespace displaytest;

namespace
{
constexpr int viewW = 206, viewH = 186;

struct GateViewTest : ::testing::Test
{
    GateViewTest() { view.setBounds (0, 0, viewW, viewH); }

    // The top of the grey area in a column: the first pixel from the top drawn at all
    // (the view has no background of its own), skipping the lilac lines.
    int areaTop (const juce::Image& image, int x) const
    {
        for (int y = 0; y < viewH; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() > 0 && near (c, Palette::muted, 20))
                return y;
        }
        return -1;
    }

    GateView view;
};
} // namespace

TEST_F (GateViewTest, StartsAsAFullGreyAreaWithTheLilacLineOnTop)
{
    const auto image = render (view);
    savePng (image, "gate-initial");

    EXPECT_EQ (view.getThresholdDb(), -40.0f);
    EXPECT_TRUE (near (image.getPixelAt (100, viewH - 3), Palette::muted, 20));
    EXPECT_EQ (image.getPixelAt (100, viewH - 3).getAlpha(), 64);
    EXPECT_EQ (closestRow (image, 100, Palette::lilac, 0, 40).first, 0) << "0 dB is the top edge";
}

TEST_F (GateViewTest, HistoryIsARingThatScrollsLeft)
{
    // Gains keep the lilac line below the grey area's top, so the area's outline shows.
    for (int i = 0; i < GateView::historySize; ++i)
        view.push (-50.0f, -5.0f, -40.0f);

    for (int i = 0; i < 3; ++i)   // a burst three points wide, then k quiet points
        view.push (-10.0f, -30.0f, -40.0f);
    const int k = 30;
    for (int i = 0; i < k; ++i)
        view.push (-50.0f, -5.0f, -40.0f);

    EXPECT_EQ (view.getWriteIndex(), (GateView::historySize + 3 + k) % GateView::historySize);
    EXPECT_EQ (view.levelAt (GateView::historySize - 1 - k), -10.0f);

    const auto image = render (view);
    savePng (image, "gate-scroll");

    int highestX = 0;
    for (int x = 0; x < viewW; ++x)
    {
        const int top = areaTop (image, x);
        if (top >= 0 && top < areaTop (image, highestX))
            highestX = x;
    }
    EXPECT_GE (highestX, view.xForPoint (GateView::historySize - 3 - k) - 1.0f);
    EXPECT_LE (highestX, view.xForPoint (GateView::historySize - 1 - k) + 1.0f);
    EXPECT_NEAR (areaTop (image, highestX), view.yForLevel (-10.0f), 1.0);

    // Old points are gone for good once 120 newer ones arrived.
    for (int i = 0; i < GateView::historySize; ++i)
        view.push (-30.0f, 0.0f, -40.0f);
    for (int i = 0; i < GateView::historySize; ++i)
        ASSERT_EQ (view.levelAt (i), -30.0f);
}

TEST_F (GateViewTest, PassedLineShowsWhatTheGateLetThrough)
{
    // A gate closed by 40 dB on a -20 dBFS input: the line on the floor, grey up to -20.
    for (int i = 0; i < GateView::historySize; ++i)
        view.push (-20.0f, -40.0f, -30.0f);

    auto image = render (view);
    savePng (image, "gate-closed");
    EXPECT_NEAR (areaTop (image, 100), view.yForLevel (-20.0f), 1.0);
    EXPECT_GE (closestRow (image, 100, Palette::lilac, (int) view.yForLevel (-25.0f)).first, viewH - 2);

    // gate_on off: the gain is ignored, so the lilac line is the top of the grey area.
    velmor::ChannelStripParams params;
    params.gate.on = false;
    params.gate.thresholdDb = -30.0;
    MeterReading reading;
    reading.inPeakL = 0.1f;   // -20 dBFS
    reading.gateGainDb = -40.0f;

    for (int i = 0; i < GateView::historySize; ++i)
        view.pushReading (reading, params);

    EXPECT_EQ (view.gainAt (0), 0.0f);
    image = render (view);
    EXPECT_NEAR (closestRow (image, 100, Palette::lilac, 0, viewH - 1).first, view.yForLevel (-20.0f), 1.0);
}

TEST_F (GateViewTest, PushedLevelIsTheInputPeakAfterTheInputGain)
{
    velmor::ChannelStripParams params;
    params.input = 12.0;
    params.gate.on = true;
    params.gate.thresholdDb = -35.0;
    MeterReading reading;
    reading.inPeakL = 0.05f;
    reading.inPeakR = 0.1f;   // the larger: -20 dBFS
    reading.gateGainDb = -6.0f;

    view.pushReading (reading, params);
    EXPECT_NEAR (view.levelAt (GateView::historySize - 1), -8.0f, 0.01f);
    EXPECT_EQ (view.gainAt (GateView::historySize - 1), -6.0f);
    EXPECT_EQ (view.getThresholdDb(), -35.0f);

    view.pushReading (MeterReading {}, params);   // silence: -100 + 12, floored
    EXPECT_EQ (view.levelAt (GateView::historySize - 1), -60.0f);

    reading.inPeakR = 2.0f;   // +6 dBFS + 12 dB: above the top, drawn on the top edge
    view.pushReading (reading, params);
    EXPECT_FLOAT_EQ (view.yForLevel (view.levelAt (GateView::historySize - 1)), 0.0f);
}

TEST_F (GateViewTest, ThresholdIsADashedLineWithItsLabelAboveAndInside)
{
    struct Case { float threshold; float labelTop; };
    const Case cases[] { { -60.0f, viewH - 13.0f }, { 0.0f, 0.0f }, { -30.0f, viewH / 2.0f - 13.0f }, { -1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        view.push (-60.0f, 0.0f, c.threshold);
        EXPECT_FLOAT_EQ (view.labelTop(), c.labelTop) << c.threshold;
    }

    for (int i = 0; i < GateView::historySize; ++i)
        view.push (-60.0f, 0.0f, -30.0f);

    const auto image = render (view);
    savePng (image, "gate-threshold");

    // Along the line: 4 px drawn, 3 px skipped.
    const int row = (int) view.yForLevel (-30.0f);
    int lit = 0, runs = 0;
    bool wasLit = false;
    for (int x = 0; x < 140; ++x)   // left of the label
    {
        const bool isLit = image.getPixelAt (x, row).getAlpha() > 100;
        lit += isLit ? 1 : 0;
        runs += (isLit && ! wasLit) ? 1 : 0;
        wasLit = isLit;
    }
    EXPECT_NEAR (runs, 140 / 7, 1);
    EXPECT_NEAR (lit, 140 * 4 / 7, 8);
    EXPECT_EQ (roundedDbText (view.getThresholdDb()), "-30");
}
