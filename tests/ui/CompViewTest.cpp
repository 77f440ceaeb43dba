/*
 * Checks the compressor curve display against its own geometry. Each test gives a CompView
 * compressor settings plus a metered input level and gain. It then compares the view's computed
 * curve values, dot position and legend with pixels found in the rendered image. Expected rows
 * come from the view's own pointFor mapping rather than hard-coded pixels. Each render is also
 * saved as a PNG through savePng.
 */
#include "DisplayTestSupport.h"

#include "stages/CompressorCurve.h"
#include "ui/Palette.h"
#include "ui/displays/CompView.h"

using namespace displaytest;

namespace
{
// Only the compressor switch and the three tested fields are set; every other field keeps its
// CompressorSettings default.
velmor::CompressorSettings compressor (double thresholdDb, double ratio, bool makeup)
{
    velmor::CompressorSettings s;
    s.on = true;
    s.thresholdDb = thresholdDb;
    s.ratio = ratio;
    s.autoMakeup = makeup;
    return s;
}

// The Visor's display area: a 186 px square plot centred in 206 x 186.
struct CompViewTest : ::testing::Test
{
    CompViewTest() { view.setBounds (0, 0, 206, 186); }

    // Row of the curve in the column of an input level: the pixel closest to the colour.
    int curveRow (const juce::Image& image, double inputDb, juce::Colour colour) const
    {
        // Only the input level picks the column; the output 0 just fills the argument. The result
        // is rounded and clamped to the 206 px width so closestRow never reads outside the image.
        const int x = juce::jlimit (0, 205, (int) std::round (view.pointFor (inputDb, 0.0).x));
        return closestRow (image, x, colour).first;
    }

    CompView view;
};
} // namespace

TEST_F (CompViewTest, CurveLeavesTheDiagonalAtTheKneeAndIncludesTheMakeup)
{
    // At a -20 dB threshold and 4:1, levels up to -30 dB stay on the diagonal while -29 dB is
    // already compressed. At 0 dB the output is -20 + 20/4 = -15 dB.
    view.setState (compressor (-20.0, 4.0, false), -100.0f, 0.0f);
    EXPECT_NEAR (view.curveOutputDb (-60.0), -60.0, 1e-9);
    EXPECT_NEAR (view.curveOutputDb (-30.0), -30.0, 1e-9);
    EXPECT_LT (view.curveOutputDb (-29.0), -29.01);
    EXPECT_NEAR (view.curveOutputDb (0.0), -15.0, 1e-6);

    auto image = render (view);
    savePng (image, "comp-curve-plain");

    for (double in : { -50.0, -30.0, -20.0, -10.0, -1.0 })
        EXPECT_NEAR (curveRow (image, in, Palette::brass), view.pointFor (in, view.curveOutputDb (in)).y, 1.5) << in;

    // With auto makeup both checked points rise by the same 5.4 dB (-60 to -54.6, -15 to -9.6), so
    // the curve at -50 dB is expected at -44.6.
    view.setState (compressor (-20.0, 4.0, true), -100.0f, 0.0f);
    EXPECT_NEAR (view.curveOutputDb (-60.0), -54.6, 1e-6);
    EXPECT_NEAR (view.curveOutputDb (0.0), -9.6, 1e-6);

    image = render (view);
    savePng (image, "comp-curve-makeup");
    EXPECT_NEAR (curveRow (image, -50.0, Palette::brass), view.pointFor (-50.0, -44.6).y, 1.5);
    EXPECT_EQ (view.legendText(), "THRESHOLD -20 dBFS");
}

TEST_F (CompViewTest, OffDrawsTheMutedDiagonalWithoutADot)
{
    auto settings = compressor (-30.0, 8.0, true);
    settings.on = false;
    view.setState (settings, -12.0f, -6.0f);

    EXPECT_EQ (view.legendText(), "OFF");
    EXPECT_FALSE (view.dotCentre().has_value());

    const auto image = render (view);
    savePng (image, "comp-curve-off");

    for (double in : { -45.0, -20.0, -5.0 })
    {
        const int row = curveRow (image, in, Palette::muted);
        EXPECT_NEAR (row, view.pointFor (in, in).y, 1.5) << in;
        // The closest row must lie on the diagonal, and the pixel there must also be near the
        // muted colour, not merely the least distant one.
        EXPECT_LT (colourDistance (image.getPixelAt ((int) view.pointFor (in, in).x, row), Palette::muted), 60);
    }
}

TEST_F (CompViewTest, DotRidesTheCurveAndStaysInsideThePlot)
{
    const auto settings = compressor (-20.0, 4.0, true);
    const auto curve = velmor::deriveCompressorCurve (settings);

    // A steady signal: the metered gain is the static curve's, without the makeup.
    for (float in : { -40.0f, -20.0f, -8.0f })
    {
        // kneeGainDb gives the static gain without makeup, so the dot landing on curveOutputDb
        // (which includes makeup) means the view adds the makeup itself.
        view.setState (settings, in, (float) velmor::kneeGainDb (curve, in));
        ASSERT_TRUE (view.dotCentre().has_value());
        const auto onCurve = view.pointFor (in, view.curveOutputDb (in));
        EXPECT_NEAR (view.dotCentre()->x, onCurve.x, 0.01) << in;
        EXPECT_NEAR (view.dotCentre()->y, onCurve.y, 0.05) << in;
    }

    const auto image = render (view);
    savePng (image, "comp-curve-dot");
    const auto dot = view.dotCentre()->roundToInt();
    EXPECT_TRUE (near (image.getPixelAt (dot.x, dot.y), Palette::ink, 20)) << "ink core";
    // Five pixels down and right of the centre lies outside the ink core, so the colour there must
    // differ clearly from ink.
    EXPECT_GT (colourDistance (image.getPixelAt (dot.x + 5, dot.y + 5), Palette::ink), 100) << "brass halo around it";

    // Inputs at -60 dB and below draw no dot, while an input above 0 dB is pinned to the plot's
    // right edge.
    view.setState (settings, -60.0f, 0.0f);
    EXPECT_FALSE (view.dotCentre().has_value()) << "at -60 dB no dot";
    view.setState (settings, -100.0f, 0.0f);
    EXPECT_FALSE (view.dotCentre().has_value());
    view.setState (settings, 4.0f, -3.0f);
    ASSERT_TRUE (view.dotCentre().has_value());
    EXPECT_FLOAT_EQ (view.dotCentre()->x, view.plotArea().getRight()) << "above 0 dB on the right edge";
}

TEST_F (CompViewTest, LegendRoundsHalvesToEvenAndPlotStaysSquareAndCentred)
{
    view.setState (compressor (-20.5, 4.0, false), -100.0f, 0.0f);
    EXPECT_EQ (view.legendText(), "THRESHOLD -20 dBFS");
    view.setState (compressor (-21.5, 4.0, false), -100.0f, 0.0f);
    EXPECT_EQ (view.legendText(), "THRESHOLD -22 dBFS");

    // A 300 px width leaves (300 - 186) / 2 = 57 px margins, and the plot stays 186 px square.
    view.setSize (300, 186);
    EXPECT_EQ (view.plotArea(), juce::Rectangle<float> (57.0f, 0.0f, 186.0f, 186.0f));

    const auto image = render (view);
    savePng (image, "comp-curve-wide");
    // The -48 dB vertical grid line at x0 + 12/60 S, and nothing drawn in the margins.
    const int gridX = (int) (57.0f + 186.0f * 12.0f / 60.0f);
    EXPECT_TRUE (near (image.getPixelAt (gridX, 100), Palette::track, 6));
    for (int x : { 5, 50, 250, 295 })
        EXPECT_EQ (image.getPixelAt (x, 100).getAlpha(), 0) << x;
}
