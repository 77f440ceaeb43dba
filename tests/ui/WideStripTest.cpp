/*
 * Checks WideStrip inside an expanded editor. A sample of the knob table is checked for dial
 * bounds, the scale flag, visibility and the label beneath each dial. Other tests cover end
 * labels, a control for each parameter outside a fixed exclusion list, the focus and shape
 * selectors writing their parameters and relighting on refreshSelectors, and the timer running
 * only while the strip is shown. StripFixture expands the content so the strip, found by the ID
 * "wide_strip", is laid out.
 */
#include "UiTestSupport.h"

#include "ui/WideStrip.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{
// One expected dial: its centre, arc radius r, whether it carries a scale, and its label text.
struct KnobRow
{
    const char* id;
    int cx, cy, r;
    bool scaled;
    const char* label;
};

// A sample of the strip's knob table: small, plain and scaled dials in each half.
const KnobRow knobRows[] = {
    { "drive", 200, 17, 10, false, "DRIVE" },       { "gate_thresh", 56, 112, 20, true, "THRESHOLD" },
    { "gate_hyst", 254, 106, 10, false, "HYST" },   { "comp_ratio", 56, 230, 20, true, "RATIO" },
    { "comp_mix", 126, 288, 9, false, "MIX" },      { "tr_sustain", 250, 396, 17, false, "SUSTAIN" },
    { "hpf", 356, 50, 20, true, "HPF" },            { "hmf_q", 498, 262, 20, true, "Q" },
    { "lf_freq", 417, 510, 20, true, "FREQ" },      { "output", 478, 614, 20, true, "OUTPUT" },
};

struct StripFixture : EditorFixture
{
    StripFixture() { content().setExpanded (true); }
    WideStrip& strip() { return find<WideStrip> ("wide_strip"); }
};

juce::Label* labelUnder (juce::Component& parent, juce::Rectangle<int> bounds)
{
    for (auto* c : parent.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && c->getBounds() == bounds)
            return label;
    return nullptr;
}

TEST (WideStrip, KnobsSitAtTheirCentresWithArcRadiusR)
{
    StripFixture f;
    for (const auto& row : knobRows)
    {
        auto& slider = find<juce::Slider> (f.strip(), row.id);
        // Scaled dials leave extra room for the scale. For gate_thresh (r 20) the size is 76, so
        // the bounds are (18, 74, 76, 76); a plain r 10 dial is 30 px.
        const int size = row.scaled ? 2 * row.r + 36 : 2 * row.r + 10;
        EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (row.cx - size / 2, row.cy - size / 2, size, size)) << row.id;
        EXPECT_EQ ((bool) slider.getProperties()["scale"], row.scaled) << row.id;
        EXPECT_TRUE (slider.isVisible()) << row.id;

        if (juce::String (row.id) == "drive")
            continue;   // its label reads to the left of the dial
        // Labels are 80 px wide, centred on the dial, with their top r + 12 below the centre for
        // scaled dials or r + 3 for plain ones. For gate_hyst that gives (214, 119, 80, 12).
        auto* label = labelUnder (f.strip(), { row.cx - 40, row.cy + row.r + (row.scaled ? 12 : 3), 80, 12 });
        ASSERT_NE (label, nullptr) << row.id;
        EXPECT_EQ (label->getText(), row.label);
        bool clicks = true, childClicks = true;
        label->getInterceptsMouseClicks (clicks, childClicks);
        // Labels must let clicks through to the dial beneath.
        EXPECT_FALSE (clicks);
    }
    // The drive label ends at x 184, just left of the dial's bounds, which start at 185, and it is
    // right-justified against them.
    auto* driveLabel = labelUnder (f.strip(), { 146, 11, 38, 12 });
    ASSERT_NE (driveLabel, nullptr);
    EXPECT_EQ (driveLabel->getJustificationType(), juce::Justification::centredRight);
}

TEST (WideStrip, EndLabelsAndEveryParameterReachable)
{
    StripFixture f;
    const auto props = [&f] (const char* id) { return find<juce::Slider> (f.strip(), id).getProperties(); };
    EXPECT_EQ (props ("comp_ratio")["maxText"].toString(), juce::String::fromUTF8 (u8"∞"));
    EXPECT_FALSE (props ("comp_ratio").contains ("minText"));
    EXPECT_EQ (props ("hpf")["minText"].toString(), "OFF");
    EXPECT_EQ (props ("hpf")["maxText"].toString(), "350");
    EXPECT_EQ (props ("lpf")["maxText"].toString(), "3k");

    // Every parameter except those of the global controls and the hit-shape and focus
    // selectors has a knob or toggle on the strip.
    for (const char* id : velmor::parameterIds)
    {
        const juce::String name (id);
        // Global controls and the selector-driven parameters have no knob of their own; the shape
        // and focus buttons set the last three.
        if (name == "bypass" || name == "level_match" || name == "delta" || name == "guard"
            || name == "tr_shape" || name == "tr_det_hp" || name == "tr_det_lp")
            continue;
        EXPECT_NE (findById (f.strip(), name), nullptr) << id;
    }

    auto& toggle = find<juce::TextButton> (f.strip(), "comp_channel");
    EXPECT_EQ (toggle.getBounds(), juce::Rectangle<int> (132, 320, 46, 17));
    // A synchronous notification makes the toggle write comp_channel before the check.
    toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plainValue (f.processor, "comp_channel"), 1.0f);
}

TEST (WideStrip, SelectorsWriteAndFollowTheirParameters)
{
    StripFixture f;
    auto& strip = f.strip();
    auto& mid = find<juce::TextButton> (strip, "focus_mid");
    auto& full = find<juce::TextButton> (strip, "focus_full");
    EXPECT_TRUE (full.getToggleState());

    // onClick is called directly, without a click event, so the toggle state is left to
    // refreshSelectors.
    mid.onClick();
    EXPECT_FLOAT_EQ (plainValue (f.processor, "tr_det_hp"), 150.0f);
    EXPECT_FLOAT_EQ (plainValue (f.processor, "tr_det_lp"), 3000.0f);
    strip.refreshSelectors();
    EXPECT_TRUE (mid.getToggleState());
    EXPECT_FALSE (full.getToggleState());

    // focusRowFor tolerates small differences from a preset, so (152, 2990) still maps to the mid
    // row (2). Pairs that match no row, such as (160, 3000), give -1.
    const std::tuple<float, float, int> rows[] = {
        { 152.0f, 2990.0f, 2 }, { 160.0f, 3000.0f, -1 }, { 20.0f, 200.0f, 1 }, { 2000.0f, 20000.0f, 3 },
        { 20.0f, 20000.0f, 0 }, { 20.3f, 19700.0f, 0 },
    };
    for (const auto& [hp, lp, row] : rows)
        EXPECT_EQ (WideStrip::focusRowFor (hp, lp), row) << hp << " " << lp;

    auto& round = find<juce::TextButton> (strip, "shape_round");
    round.onClick();
    EXPECT_FLOAT_EQ (plainValue (f.processor, "tr_shape"), 2.0f);
    // Mimics a click on the lit button, which would toggle it off. The second onClick leaves
    // tr_shape at 2, so refreshSelectors must light the button again.
    round.setToggleState (false, juce::dontSendNotification);   // a click on the lit button turns it off
    round.onClick();
    strip.refreshSelectors();
    EXPECT_TRUE (round.getToggleState()) << "the parameter did not change, so the tick lights it again";
    EXPECT_FALSE (find<juce::TextButton> (strip, "shape_natural").getToggleState());

}

TEST (WideStrip, TimerRunsOnlyWhileShown)
{
    StripFixture f;
    EXPECT_TRUE (f.strip().isTimerRunningForTest());
    // Collapsing the view hides the strip, which must stop its timer.
    f.content().setExpanded (false);
    EXPECT_FALSE (f.strip().isTimerRunningForTest());
}
} // namespace
