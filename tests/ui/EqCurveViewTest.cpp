/*
 * Drives an EqCurveView against a real VelmorAudioProcessor. The fixture sets parameters in real
 * units through the session tree, and refresh builds a parameter snapshot and hands its EQ part to
 * update, which recomputes the curve in decibels. Tests then check the curve array, the view's
 * axis mapping and rendered pixels. They also feed synthetic mouse events to the handles bound by
 * withVisorHandles while counting the parameters' gestures. The curve changes only on update,
 * while handle positions and readouts are checked right after a parameter set, with no refresh.
 */
#include "DisplayTestSupport.h"
#include "UiTestSupport.h"

#include "stages/EqBands.h"
#include "plugin/VelmorAudioProcessor.h"
#include "ui/Palette.h"
#include "ui/ParameterAccess.h"
#include "ui/VelmorLookAndFeel.h"
#include "ui/displays/EqCurveView.h"

#include <algorithm>
#include <cmath>

using namespace displaytest;
using velmor::test::GestureCount;

namespace
{
// The Visor's EQ page: 206 x 186, plot height 174.
struct EqCurveViewTest : ::testing::Test
{
    // The 206 px width is what the tests' column arithmetic (point * 206 / 95) assumes.
    EqCurveViewTest()
    {
        view.setBounds (0, 0, 206, 186);
    }

    // Looks the parameter up by id in the processor session's tree and dereferences the result
    // unchecked.
    juce::RangedAudioParameter& param (const char* id) { return *processor.getSession().tree().getParameter (id); }
    // Returns the ParamHandle registered under the id, the form setHandle and setHandleRangeSwitch
    // take; the lookup result is dereferenced unchecked.
    static const velmor::ParamHandle& handle (const char* id) { return *velmor::findParameter (id); }

    // getValue is normalised to 0..1, and convertFrom0to1 maps it back to the parameter's own
    // units, so a gain set to 6 dB reads back as 6.
    float real (const char* id) { auto& p = param (id); return p.convertFrom0to1 (p.getValue()); }

    // Converts a real-unit value to the normalised range and writes it through
    // setValueNotifyingHost, so listeners on the parameter, such as the gesture counters, see the
    // change.
    void set (const char* id, float value)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // Binds the handles in index order LF, LMF, HMF, HF, each with its frequency and gain
    // parameters, colour and label. Handles 1 and 2 also get a range switch and its factor, so
    // lmf_div3 divides LMF's frequency by 3 and hmf_mul3 multiplies HMF's by 3 where the band
    // acts.
    void withVisorHandles()
    {
        view.setHandle (0, handle ("lf_freq"), handle ("lf_gain"), Palette::sand, "LF");
        view.setHandle (1, handle ("lmf_freq"), handle ("lmf_gain"), Palette::steel, "LMF");
        view.setHandle (2, handle ("hmf_freq"), handle ("hmf_gain"), Palette::sage, "HMF");
        view.setHandle (3, handle ("hf_freq"), handle ("hf_gain"), Palette::terracotta, "HF");
        view.setHandleRangeSwitch (1, handle ("lmf_div3"), 1.0 / 3.0);
        view.setHandleRangeSwitch (2, handle ("hmf_mul3"), 3.0);
    }

    // Copies the current parameter values into a ChannelStripParams snapshot and passes only its
    // EQ settings to update at the given sample rate.
    void refresh (double fs = 48000.0)
    {
        velmor::ChannelStripParams p;
        view.update (processor.makeParamSnapshot (p).eq, fs);
    }

    // The row of the curve's line in a column: the pixel closest to ink inside the plot.
    int curveRow (const juce::Image& image, int x) const
    {
        // Only rows from 0 to the last plot row are scanned, so pixels drawn below the plot are
        // never picked as the line.
        return closestRow (image, x, Palette::ink, 0, (int) view.plotHeight() - 1).first;
    }

    VelmorAudioProcessor processor;
    ParameterAccess access { processor.getSession() };
    EqCurveView view { access };
};
} // namespace

TEST_F (EqCurveViewTest, CurvePassesThroughEachBellsGainAtItsFrequency)
{
    // One band at a time (the mid bands are broad enough to add up), each on a curve point so
    // the drawn polyline has a vertex at the band frequency.
    struct Case { const char* freqId; const char* gainId; int point; float gain; const char* lf_bell; };
    // The mid bands are bells already. LF and HF are switched to bell first, since a shelf would
    // not reach its full gain at its frequency. Each gain lies inside its parameter's range; -17
    // dB is hf_gain's limit, as the drag test shows.
    const Case cases[] {
        { "lmf_freq", "lmf_gain", 54, 12.0f, nullptr },
        { "hmf_freq", "hmf_gain", 69, -9.0f, nullptr },
        { "lf_freq", "lf_gain", 26, 15.0f, "lf_bell" },
        { "hf_freq", "hf_gain", 80, -17.0f, "hf_bell" },
    };

    for (const auto& c : cases)
    {
        if (c.lf_bell != nullptr)
            set (c.lf_bell, 1.0f);
        // With the band exactly on a curve point's frequency, the computed array holds the peak
        // value itself, which allows the 0.05 dB tolerance.
        set (c.freqId, (float) EqCurveView::pointFrequency (c.point));
        set (c.gainId, c.gain);
        refresh();

        EXPECT_NEAR (view.getCurveDb()[(size_t) c.point], c.gain, 0.05) << c.gainId;

        const auto image = render (view);
        savePng (image, juce::String ("eq-curve-") + c.gainId);

        // Points are spread so that point 95 lands on column 206; point 54 gives 54 * 206 / 95 =
        // 117.09, rounded to column 117.
        const int x = (int) std::round (c.point * 206.0 / 95.0);
        EXPECT_NEAR (curveRow (image, x), view.yForGain (c.gain), 1.5) << c.gainId;
        EXPECT_NEAR (view.xForFrequency (EqCurveView::pointFrequency (c.point)), x, 0.5);
        // Far from the band (at the other end of the axis) the line lies on the 0 dB line.
        const int farX = c.point < 48 ? 200 : 4;
        // A band in the left half (point below 48) is checked at column 200, and any other band at
        // column 4. The expected row uses the curve point nearest that column (2 for column 4, 93
        // for column 200), so a small residue of a broad band still matches.
        EXPECT_NEAR (curveRow (image, farX), view.yForGain (view.getCurveDb()[farX < 100 ? 2 : 93]), 1.0) << c.gainId;

        // Zeroing the gain keeps each case to one band. The bell switches stay on, which does
        // nothing while their gain is 0.
        set (c.gainId, 0.0f);
    }
}

TEST_F (EqCurveViewTest, HandlesSitOnTheCurveAndMoveTheirParameters)
{
    withVisorHandles();
    set ("lf_freq", 100.0f);
    set ("lf_gain", 3.0f);
    set ("hmf_freq", (float) EqCurveView::pointFrequency (69));
    set ("hmf_gain", -6.0f);
    refresh();

    // HMF's handle height is the curve value at point 69, which also carries the other bands, not
    // HMF's own -6 dB. Its x is 69 * 206 / 95 ≈ 149.6.
    EXPECT_NEAR (view.handlePosition (2).y, view.yForGain (view.getCurveDb()[69]), 0.5);
    EXPECT_NEAR (view.handlePosition (2).x, 69 * 206.0 / 95.0, 0.5);

    auto& hf = param ("hf_freq");
    auto& hfGain = param ("hf_gain");
    // Counts begin, change and end notifications on HF's two parameters.
    GestureCount freqGestures (hf), gainGestures (hfGain);

    const auto start = view.handlePosition (3);
    // A press on handle 3 begins one gesture on each of its two parameters before any movement.
    view.mouseDown (mouseAt (view, start));
    EXPECT_EQ (view.getDragged(), 3);
    EXPECT_EQ (freqGestures.begins, 1);
    EXPECT_EQ (gainGestures.begins, 1);

    // The drag target is built from the view's own axes, so writing back 2 kHz and +6 dB tests
    // that xForFrequency and yForGain invert cleanly.
    view.mouseDrag (mouseAt (view, { view.xForFrequency (2000.0), view.yForGain (6.0) }, 1, true));
    EXPECT_NEAR (real ("hf_freq"), 2000.0, 1.0);
    EXPECT_NEAR (real ("hf_gain"), 6.0, 0.01);

    // Past the right and top edges: the parameters' own limits hold.
    view.mouseDrag (mouseAt (view, { 260.0f, -30.0f }, 1, true));
    // Above the plot, gainForY extrapolates past 18 dB, and the asserted 16 kHz and 17 dB are the
    // HF parameters' upper limits.
    EXPECT_GT (view.gainForY (-30.0f), 18.0);
    EXPECT_FLOAT_EQ (real ("hf_freq"), 16000.0f);
    EXPECT_FLOAT_EQ (real ("hf_gain"), 17.0f);

    view.mouseUp (mouseAt (view, { 260.0f, -30.0f }));
    EXPECT_EQ (view.getDragged(), -1);
    EXPECT_EQ (freqGestures.ends, 1);
    EXPECT_EQ (gainGestures.ends, 1);

    // Double-click: 0 dB in a gesture of its own; the frequency stays.
    view.mouseDoubleClick (mouseAt (view, view.handlePosition (3), 2));
    EXPECT_FLOAT_EQ (real ("hf_gain"), 0.0f);
    EXPECT_FLOAT_EQ (real ("hf_freq"), 16000.0f);
    EXPECT_EQ (gainGestures.begins, 2);
    EXPECT_EQ (gainGestures.ends, 2);
    EXPECT_EQ (freqGestures.begins, 1);

    // A press away from every handle drags nothing.
    const int changesBefore = freqGestures.changes + gainGestures.changes;
    view.mouseDown (mouseAt (view, { 5.0f, 5.0f }));
    view.mouseDrag (mouseAt (view, { 50.0f, 50.0f }, 1, true));
    view.mouseUp (mouseAt (view, { 50.0f, 50.0f }));
    EXPECT_EQ (freqGestures.changes + gainGestures.changes, changesBefore);
}

TEST_F (EqCurveViewTest, OverlappingHandlesHitTheLowerIndexAndHoverShowsTheReadout)
{
    withVisorHandles();
    set ("lf_freq", 300.0f);
    set ("lmf_freq", 300.0f);
    refresh();

    // LF and LMF at the same 300 Hz with 0 dB gain land on the same spot, and the hit test returns
    // the lower index, 0.
    const auto p = view.handlePosition (0);
    EXPECT_EQ (view.handleAt (p), 0);
    // An offset of (6, 6) is 8.49 px from the centre and hits, while (7, 7) is 9.9 px and misses,
    // so the hit radius lies between.
    EXPECT_EQ (view.handleAt (p + juce::Point<float> (6.0f, 6.0f)), 0) << "within 9 px";
    EXPECT_EQ (view.handleAt (p + juce::Point<float> (7.0f, 7.0f)), -1) << "9.9 px away";

    // Hovering sets the hovered index and the dragging-hand cursor; mouseExit below resets both.
    view.mouseMove (mouseAt (view, p));
    EXPECT_EQ (view.getHovered(), 0);
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    // LF at 300 Hz is left of centre: its readout sits on the right-hand side.
    const auto image = render (view);
    savePng (image, "eq-curve-hover");
    // Counts ink in rows 3 to 13 across the plot, split at column 103, the middle of the 206 px
    // width. All of the readout must fall in the right half, with more than 20 ink pixels.
    int inkLeft = 0, inkRight = 0;
    for (int y = 3; y < 14; ++y)
        for (int x = 4; x < 202; ++x)
            if (near (image.getPixelAt (x, y), Palette::ink, 60))
                ++(x < 103 ? inkLeft : inkRight);
    EXPECT_GT (inkRight, 20);
    EXPECT_EQ (inkLeft, 0);

    view.mouseExit (mouseAt (view, { -5.0f, -5.0f }));
    EXPECT_EQ (view.getHovered(), -1);
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (EqCurveViewTest, ReadoutTexts)
{
    view.setHandle (0, handle ("lf_freq"), handle ("lf_gain"), Palette::sand, "LF");
    view.setHandle (1, handle ("hf_freq"), handle ("hf_gain"), Palette::terracotta, "HIGH");
    set ("lf_freq", 100.0f);
    set ("lf_gain", 3.0f);
    set ("hf_freq", 8000.0f);
    set ("hf_gain", -2.5f);

    // The readout joins label, frequency and signed gain with two spaces between them. It reads
    // the parameters directly, with no refresh.
    EXPECT_EQ (view.readoutText (0), "LF  100 Hz  +3.0 dB");
    EXPECT_EQ (view.readoutText (1), "HIGH  8.00 kHz  -2.5 dB");

    // The unit is picked before rounding: 999.6 Hz shows as 1000 Hz, while exactly 1000 Hz shows
    // as 1.00 kHz, and 30.4 rounds to 30 Hz.
    EXPECT_EQ (eqReadoutFrequency (999.6), "1000 Hz");
    EXPECT_EQ (eqReadoutFrequency (1000.0), "1.00 kHz");
    EXPECT_EQ (eqReadoutFrequency (30.4), "30 Hz");
    // One decimal, with a plus sign only when the rounded value is above zero: 0.04 gives 0.0,
    // 0.06 gives +0.1, and negatives keep their minus.
    EXPECT_EQ (eqReadoutGain (0.04), "0.0");
    EXPECT_EQ (eqReadoutGain (0.06), "+0.1");
    EXPECT_EQ (eqReadoutGain (-17.0), "-17.0");
}

TEST_F (EqCurveViewTest, RangeSwitchesPutTheHandleWhereTheBandActs)
{
    withVisorHandles();
    set ("lmf_freq", 1200.0f);
    set ("lmf_gain", 8.0f);
    set ("lmf_div3", 1.0f);
    refresh();

    // The bell now peaks at 400 Hz; so does its handle.
    EXPECT_NEAR (view.handlePosition (1).x, view.xForFrequency (400.0), 0.5);
    int peak = 0;
    for (int i = 1; i < EqCurveView::numPoints; ++i)
        if (view.getCurveDb()[(size_t) i] > view.getCurveDb()[(size_t) peak])
            peak = i;
    // The peak is found among discrete curve points, hence a tolerance of 4 % of 400 Hz, that is
    // 16 Hz.
    EXPECT_NEAR (EqCurveView::pointFrequency (peak), 400.0, 400.0 * 0.04);
    EXPECT_EQ (view.readoutText (1), "LMF  400 Hz  +8.0 dB");

    view.mouseDown (mouseAt (view, view.handlePosition (1)));
    view.mouseDrag (mouseAt (view, { view.xForFrequency (300.0), view.yForGain (8.0) }, 1, true));
    view.mouseUp (mouseAt (view, { view.xForFrequency (300.0), view.yForGain (8.0) }));
    // Dragging to 300 Hz with the divide switch on stores 900 Hz: the view multiplies back by 3
    // before writing the parameter.
    EXPECT_NEAR (real ("lmf_freq"), 900.0, 1.0);

    set ("hmf_freq", 2000.0f);
    set ("hmf_mul3", 1.0f);
    // HMF at 2 kHz with the multiply switch on puts its handle at 6 kHz, read with no refresh.
    EXPECT_NEAR (view.handlePosition (2).x, view.xForFrequency (6000.0), 0.5);
}

TEST_F (EqCurveViewTest, HighPassFallsTowardsTheLeftEdgeAndIsClampedAtTheBottom)
{
    set ("hpf", 100.0f);
    refresh();

    // Asserting here stops the test before the pixel checks if the steep attenuation below the
    // cutoff produced a non-finite value.
    for (float v : view.getCurveDb())
        ASSERT_TRUE (std::isfinite (v));

    const auto image = render (view);
    savePng (image, "eq-curve-hpf");

    // Point 22 lies at 99 Hz. The slope is steep there: a column crosses the line over a few rows.
    EXPECT_NEAR (EqCurveView::pointFrequency (22), 99.0, 0.1);
    EXPECT_NEAR (view.getCurveDb()[22], -3.1, 0.2);
    EXPECT_NEAR (curveRow (image, (int) std::round (22 * 206.0 / 95.0)), view.yForGain (-3.0), 3.0);
    // At 30 and 45 Hz the high-pass response is below what the plot shows, so the line rides a
    // floor 4 px above the plot's bottom.
    const float bottom = view.plotHeight() - 4.0f;
    EXPECT_NEAR (curveRow (image, (int) view.xForFrequency (30.0)), bottom, 1.0);
    EXPECT_NEAR (curveRow (image, (int) view.xForFrequency (45.0)), bottom, 1.0);
    // At 2 kHz, far above the cutoff, the line is back on 0 dB.
    EXPECT_NEAR (curveRow (image, (int) view.xForFrequency (2000.0)), view.yForGain (0.0), 1.0);
}

TEST_F (EqCurveViewTest, HighShelfShowsItsCompanionDip)
{
    set ("hf_freq", 8000.0f);
    set ("hf_gain", 10.0f);
    refresh();
    savePng (render (view), "eq-curve-hf-shelf");

    // Only points below 6 kHz are searched, the region under the shelf where the dip lies.
    int lowest = 0;
    for (int i = 0; i < EqCurveView::numPoints; ++i)
        if (EqCurveView::pointFrequency (i) < 6000.0 && view.getCurveDb()[(size_t) i] < view.getCurveDb()[(size_t) lowest])
            lowest = i;

    // The -2.31 dB companion at 3.1 kHz, partly filled in by the shelf rising above it.
    EXPECT_LT (view.getCurveDb()[(size_t) lowest], -1.0f);
    EXPECT_GT (view.getCurveDb()[(size_t) lowest], -2.4f);
    EXPECT_GT (EqCurveView::pointFrequency (lowest), 2000.0);
    EXPECT_LT (EqCurveView::pointFrequency (lowest), 4000.0);
    // The last point, at the top of the axis, shows more than 8 dB of the shelf's 10.
    EXPECT_GT (view.getCurveDb().back(), 8.0f);

    // In bell mode no point falls below -0.01 dB.
    set ("hf_bell", 1.0f);
    refresh();
    EXPECT_GT (*std::min_element (view.getCurveDb().begin(), view.getCurveDb().end()), -0.01f)
        << "a bell brings no companion";
}

TEST_F (EqCurveViewTest, EqOffDrawsAFaintFlatLineButFullHandles)
{
    withVisorHandles();
    set ("lmf_gain", 10.0f);
    set ("hf_gain", 6.0f);
    refresh();
    const auto on = render (view);

    // With eq_on at 0, every computed point is exactly 0 dB, whatever the band gains are.
    set ("eq_on", 0.0f);
    refresh();
    for (float v : view.getCurveDb())
        ASSERT_EQ (v, 0.0f) << "every band is out with the EQ off";

    const auto off = render (view);
    savePng (off, "eq-curve-off");

    // Brightest pixel of a column away from the handles: the line at 35 % against 100 %.
    const auto brightness = [] (const juce::Image& image, int x)
    {
        float best = 0.0f;
        // Rows 0 to 173 are the plot of this 186 px tall view.
        for (int y = 0; y < 174; ++y)
            best = std::max (best, image.getPixelAt (x, y).getBrightness());
        return best;
    };
    const float track = Palette::track.getBrightness(), ink = Palette::ink.getBrightness();
    // Column 20 is away from the handles. The off line must stay under 40 % of the way from track
    // to ink brightness and the on line over 70 %, bracketing a line drawn at 35 %.
    EXPECT_LT (brightness (off, 20), track + 0.4f * (ink - track));
    EXPECT_GT (brightness (on, 20), track + 0.7f * (ink - track));

    // Each handle's centre pixel equals its colour exactly, so handles are not faded with the EQ
    // off.
    for (int i = 0; i < 4; ++i)
    {
        const auto p = view.handlePosition (i).roundToInt();
        EXPECT_EQ (off.getPixelAt (p.x, p.y), view.getHandle (i).colour) << "handle " << i;
    }

    // Handles still drag with the EQ off.
    view.mouseDown (mouseAt (view, view.handlePosition (1)));
    view.mouseDrag (mouseAt (view, { view.handlePosition (1).x, view.yForGain (-4.0) }, 1, true));
    view.mouseUp (mouseAt (view, view.handlePosition (1)));
    EXPECT_NEAR (real ("lmf_gain"), -4.0, 0.01);
}

TEST_F (EqCurveViewTest, RepaintsOnlyWhenTheCurveOrTheSwitchChanges)
{
    // Counts repaints of the view, so each assertion shows whether the last update repainted.
    RepaintCounter counter (view);
    velmor::EqSettings eq;

    view.update (eq, 48000.0);
    EXPECT_EQ (counter.count, 1) << "the first update always repaints";
    view.update (eq, 48000.0);
    EXPECT_EQ (counter.count, 1);

    // 0.005 dB on LMF moves no curve point by 0.01 dB or more, so the update sees no change and
    // does not repaint.
    eq.lmf_gain = 0.005;   // under 0.01 dB everywhere
    view.update (eq, 48000.0);
    EXPECT_EQ (counter.count, 1);

    eq.lmf_gain = 1.0;
    view.update (eq, 48000.0);
    EXPECT_EQ (counter.count, 2);

    // Returning to defaults from +1 dB repaints because the curve changes. Turning eq_on off then
    // repaints with the curve unchanged, and repeating identical settings does not.
    eq = {};
    view.update (eq, 48000.0);
    EXPECT_EQ (counter.count, 3);
    eq.eq_on = false;   // the curve is flat already: the switch alone repaints
    view.update (eq, 48000.0);
    EXPECT_EQ (counter.count, 4);
    view.update (eq, 48000.0);
    EXPECT_EQ (counter.count, 4);
}

TEST_F (EqCurveViewTest, UnpreparedSampleRateMeansFortyEightKilohertz)
{
    velmor::EqSettings eq;
    eq.hf_freq = 16000.0;
    eq.hf_gain = 12.0;

    view.update (eq, 48000.0);
    const auto at48k = view.getCurveDb();
    view.update (eq, 22050.0);
    const auto at22k = view.getCurveDb();
    // A sample rate of 0 gives a curve identical to the 48 kHz one. At 22.05 kHz, 0.45 fs is about
    // 9.9 kHz, below the 16 kHz band, so that curve differs.
    view.update (eq, 0.0);
    EXPECT_EQ (view.getCurveDb(), at48k);
    EXPECT_NE (at22k, at48k) << "the HF band is limited to 0.45 fs";
}

TEST_F (EqCurveViewTest, TinyViewsPaintWithoutAPlot)
{
    withVisorHandles();
    refresh();

    // Sizes with no area, 8 px tall and 74 px tall; plotHeight must stay non-negative for each.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (224, 8), juce::Point<int> (224, 74) })
    {
        view.setSize (size.x, size.y);
        EXPECT_GE (view.plotHeight(), 0.0f);
        // A zero-width view is not rendered.
        if (size.x > 0)
            savePng (render (view), "eq-curve-" + juce::String (size.x) + "x" + juce::String (size.y));
    }

    // At 8 px tall the plot height is 0, and the gain axis still yields finite rows: +18 dB maps
    // to 4 and -18 dB to -4.
    view.setSize (224, 8);
    EXPECT_EQ (view.plotHeight(), 0.0f);
    EXPECT_FLOAT_EQ (view.yForGain (18.0), 4.0f);
    EXPECT_FLOAT_EQ (view.yForGain (-18.0), -4.0f);
}
