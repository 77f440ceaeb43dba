/*
 * Tests the compact view's controls and the helpers behind them through an EditorFixture, whose
 * tick() brings parameter changes into the editor and reads the meter feed. The COMP knob is moved
 * only through dragCompKnob, so its writes happen inside a drag. findHiddenActivity and
 * summariseForView are first checked directly on parameter structs, then through the expand
 * buttons' markers and tooltips. The meter test steps the feed's blockCounter to show when the
 * editor reads and clears it.
 */
#include "UiTestSupport.h"

#include "ui/BilingualText.h"
#include "ui/HiddenActivity.h"
#include "ui/LangTooltipWindow.h"
#include "ui/OneKnobCompressor.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{
// A drag on the COMP knob as the slider reports it: start, value changes, end.
void dragCompKnob (juce::Slider& knob, std::initializer_list<double> values)
{
    // The drag callbacks wrap the value changes because the knob writes parameters only during a
    // drag; a bare setValue writes nothing, as the next test shows.
    knob.onDragStart();
    for (double v : values)
        knob.setValue (v, juce::sendNotificationSync);
    knob.onDragEnd();
}

TEST (OneKnobCompressor, DrivesFourParametersTogether)
{
    EditorFixture f;
    auto& knob = f.content().getCompactBody().getCompKnob();

    // A full knob (1.0) gives a -20 dB threshold, 4:1, auto makeup and on. Zero turns the
    // compressor off, with a 0 dB threshold and 1.5:1.
    dragCompKnob (knob, { 0.5, 1.0 });
    EXPECT_FLOAT_EQ (plainValue (f.processor, "comp_thresh"), -20.0f);
    EXPECT_FLOAT_EQ (plainValue (f.processor, "comp_ratio"), 4.0f);
    EXPECT_FLOAT_EQ (plainValue (f.processor, "comp_makeup"), 1.0f);
    EXPECT_FLOAT_EQ (plainValue (f.processor, "comp_on"), 1.0f);
    EXPECT_EQ (knob.getTextFromValue (knob.getValue()), "100 %");

    dragCompKnob (knob, { 0.0 });
    EXPECT_FLOAT_EQ (plainValue (f.processor, "comp_on"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (f.processor, "comp_thresh"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (f.processor, "comp_ratio"), 1.5f);
}

TEST (OneKnobCompressor, FollowsTheParametersAndIgnoresChangesWithoutTheMouse)
{
    EditorFixture f;
    auto& knob = f.content().getCompactBody().getCompKnob();
    setPlain (f.processor, "comp_on", 1.0f);
    setPlain (f.processor, "comp_thresh", -30.0f);
    f.tick();
    // A threshold below -20 dB still shows as 1.0, so the position is clamped. -5 dB later reads
    // back as 0.25, which fits the same scale (-5 / -20 = 0.25).
    EXPECT_DOUBLE_EQ (knob.getValue(), 1.0) << "below -20 dB shows as a full knob";

    setPlain (f.processor, "comp_thresh", -5.0f);
    knob.setValue (0.9, juce::sendNotificationSync);   // a wheel or keyboard change
    EXPECT_FLOAT_EQ (plainValue (f.processor, "comp_thresh"), -5.0f) << "nothing written";
    f.tick();
    // The knob picks up the parameter only at tick, not when setPlain writes it.
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.25);

    setPlain (f.processor, "comp_on", 0.0f);
    f.tick();
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.0);
    EXPECT_EQ (f.content().getCompactBody().getCompressorReadout(), "OFF");
}

TEST (OneKnobCompressor, Readout)
{
    // The ratio shows with one decimal, and 99.5 shows as infinity. The threshold rounds halves to
    // even: -12.5 gives -12 and -13.5 gives -14.
    EXPECT_EQ (compressorReadout (0.0f, 4.0f, -10.0f), "OFF");
    EXPECT_EQ (compressorReadout (1.0f, 2.5f, -10.0f), utf8 (u8"2.5:1  ·  -10 dB"));
    EXPECT_EQ (compressorReadout (1.0f, 99.5f, -12.5f), utf8 (u8"∞:1  ·  -12 dB"));
    EXPECT_EQ (compressorReadout (1.0f, 4.0f, -13.5f), utf8 (u8"4.0:1  ·  -14 dB"));
}

TEST (CompactView, QuickControlsMoveTheirParameters)
{
    EditorFixture f;
    f.find<juce::Slider> ("lf_gain").setValue (6.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plainValue (f.processor, "lf_gain"), 6.0f);

    // A host's change shows at the editor's next tick.
    setPlain (f.processor, "drive", 24.0f);
    f.tick();
    EXPECT_DOUBLE_EQ (f.find<juce::Slider> ("drive").getValue(), 24.0);

    auto& shape = f.find<juce::TextButton> ("lf_bell");
    EXPECT_EQ (shape.getButtonText(), "SHELF");
    // The toggle writes lf_bell at once, but the label turns from SHELF to BELL only at the next
    // tick.
    shape.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plainValue (f.processor, "lf_bell"), 1.0f);
    f.tick();
    EXPECT_EQ (shape.getButtonText(), "BELL");

    auto& low = f.find<juce::Slider> ("lf_gain");
    EXPECT_TRUE (low.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (low.getDoubleClickReturnValue(), 0.0);
    EXPECT_DOUBLE_EQ (f.find<juce::Slider> ("drive").getDoubleClickReturnValue(), 12.0);
}

TEST (HiddenActivity, DefaultsShowNothingAndChangesAreListedInOrder)
{
    velmor::ChannelStripParams p;
    EXPECT_TRUE (findHiddenActivity (p).empty());
    auto summary = summariseForView (false, p, true);
    EXPECT_EQ (bilingual::pick (summary.tooltip, true), "Expand: every console control.");
    EXPECT_FALSE (summary.activityMarker);

    // lmf_gain at 0 adds nothing to the list, while 0.1 below does. The four listed items come out
    // in a fixed order (gate, MIX, KEY, FOCUS), not the order they were set here.
    p.eq.lmf_gain = 0.0;
    p.transient.detectHpHz = 150.0;
    p.comp.mix = 0.5;
    p.gate.on = true;
    p.comp.externalKey = true;
    summary = summariseForView (false, p, true);
    EXPECT_TRUE (summary.activityMarker);
    EXPECT_EQ (bilingual::pick (summary.tooltip, true),
               utf8 (u8"Expand: every console control.\nSomething not shown here is working:"
                     u8"\n  · gate on\n  · compressor MIX\n  · compressor KEY (side-chain)\n  · transient FOCUS"));
    EXPECT_EQ (bilingual::pick (summary.tooltip, false),
               utf8 (u8"Expandir: todos los mandos de la consola.\nSuena algo que aquí no se ve:"
                     u8"\n  · puerta encendida\n  · MIX del compresor\n  · KEY del compresor (sidechain)\n  · FOCUS de los transitorios"));

    // Resetting with p = {} clears the earlier changes, so each case expects exactly one item.
    p = {};
    p.eq.lmf_gain = 0.1;
    ASSERT_EQ (findHiddenActivity (p).size(), 1u);
    EXPECT_STREQ (findHiddenActivity (p)[0]->key, "lmf");
    p = {};
    p.gate.externalKey = true;   // listed whether the gate is on or not, like the other items
    ASSERT_EQ (findHiddenActivity (p).size(), 1u);
    EXPECT_STREQ (findHiddenActivity (p)[0]->english, "gate KEY (side-chain)");

    // In the expanded view nothing is hidden, so there is no marker and no expand form, and the
    // bar offers MINIMIZE.
    const auto expanded = summariseForView (true, p, true);
    EXPECT_FALSE (expanded.activityMarker);
    EXPECT_FALSE (expanded.expandForm);
    EXPECT_EQ (expanded.barText, "MINIMIZE");
}

TEST (HiddenActivity, ExpandButtonsShowTheMarker)
{
    EditorFixture f;
    auto& icon = f.find<ExpandButton> ("expand_icon");
    EXPECT_FALSE (icon.hasActivityMarker());
    // After one tick both expand buttons carry the marker, and the icon's tooltip ends with the
    // transient FOCUS item.
    setPlain (f.processor, "tr_det_hp", 150.0f);
    f.tick();
    EXPECT_TRUE (icon.hasActivityMarker());
    EXPECT_TRUE (f.find<ExpandButton> ("expand_bar").hasActivityMarker());
    EXPECT_TRUE (LangTooltipWindow::tipText (icon, true).endsWith (utf8 (u8"· transient FOCUS")));
}

TEST (CompactView, MeterFeedIsReadOnlyWhenAudioRan)
{
    EditorFixture f;
    auto& feed = f.processor.getMeterFeed();
    auto& body = f.content().getCompactBody();

    feed.inPeakL = 0.5f;
    feed.compGainDb = -3.2f;
    // The editor reads the feed only when blockCounter has moved since its last tick; otherwise
    // the values stay in the feed and nothing is shown.
    f.tick();   // counter did not move: nothing read
    EXPECT_FLOAT_EQ (feed.inPeakL.load(), 0.5f);
    EXPECT_FLOAT_EQ (body.getShownReduction(), 0.0f);

    feed.blockCounter.fetch_add (1);
    f.tick();
    // A read clears the input peak in the feed and passes it to both the level and its hold.
    EXPECT_FLOAT_EQ (feed.inPeakL.load(), 0.0f) << "read and cleared";
    EXPECT_FLOAT_EQ (body.getShownReduction(), -3.2f);
    EXPECT_FLOAT_EQ (body.getMeters().getLevels().inL, 0.5f);
    EXPECT_FLOAT_EQ (body.getMeters().getLevels().inHold, 0.5f);

    // With no new block, the meters keep their last values instead of falling to zero.
    f.tick();   // audio stopped: the meters hold their values
    EXPECT_FLOAT_EQ (body.getMeters().getLevels().inL, 0.5f);
    EXPECT_FLOAT_EQ (body.getShownReduction(), -3.2f);
}
} // namespace
