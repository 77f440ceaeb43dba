/*
 * Paints controls with `VelmorLookAndFeel` headless and reads pixels back. It checks scale-label
 * text, rotary knob arcs, lit toggle buttons, tooltip placement and wrapping, and the expand
 * button's icon. `KnobPicture` builds a slider with fixed bounds and the alarm accent. It takes
 * one snapshot in its constructor, and `onArc` samples that stored image at points on the arc's
 * circle.
 */
#include "ui/ExpandButton.h"
#include "ui/VelmorLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST (ScaleLabel, FormatsRangeEnds)
{
    // Values of a thousand or more take a "k" suffix with one decimal below 10k, and whole numbers
    // drop the decimal. 10.5 gives "10" but 11.5 gives "12", which pins how halves round.
    const std::pair<double, const char*> cases[] = {
        { 20.0, "20" }, { 20000.0, "20k" }, { 1000.0, "1.0k" }, { 1500.0, "1.5k" }, { 12000.0, "12k" },
        { -1.0, "-1" }, { 1.0, "1" }, { 0.5, "0.5" }, { 4.0, "4" }, { -18.0, "-18" }, { 2.5, "2.5" },
        { 0.0, "0" }, { 10.5, "10" }, { 11.5, "12" }, { 9.995, "10" }, { -1500.0, "-1.5k" },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ (formatScaleLabel (value), juce::String (expected)) << value;
}

// A knob painted on its own: 100 x 100, no text box, default rotary angles (12 o'clock is
// halfway), so the arc radius is 45 around (50, 50).
struct KnobPicture
{
    // Everything is set before the snapshot, because the image is taken once here. Changing
    // `slider` afterwards does not change what `onArc` reads.
    KnobPicture (double min, double max, double value, bool enabled = true)
    {
        slider.setLookAndFeel (&lnf);
        slider.setRange (min, max);
        slider.setValue (value, juce::dontSendNotification);
        slider.setColour (juce::Slider::rotarySliderFillColourId, Palette::alarm);
        slider.setEnabled (enabled);
        slider.setBounds (0, 0, 100, 100);
        image = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
    }
    // Detaches the slider from `lnf` before the members are destroyed.
    ~KnobPicture() { slider.setLookAndFeel (nullptr); }

    // The colour on the arc at an angle from 12 o'clock (radians, clockwise).
    juce::Colour onArc (double angle) const
    {
        // Angle 0 reads pixel (50, 5). Angle 0.2 reads (roundToInt(58.94), roundToInt(5.90)) =
        // (59, 6).
        return image.getPixelAt (juce::roundToInt (50.0 + 45.0 * std::sin (angle)),
                                 juce::roundToInt (50.0 - 45.0 * std::cos (angle)));
    }

    VelmorLookAndFeel lnf;
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    juce::Image image;
};

TEST (RotaryKnob, BipolarArcGrowsFromTwelveOClock)
{
    // With 3 out of a 36 span over the default 1.6π sweep, the arc reaches about 0.42 rad
    // clockwise from 12 o'clock. So 0.2 rad is on it, and -0.2 rad, on the other side, is not.
    const KnobPicture up (-18.0, 18.0, 3.0);
    EXPECT_EQ (up.onArc (0.2), Palette::alarm);
    EXPECT_EQ (up.onArc (-0.2), Palette::track);

    const KnobPicture down (-18.0, 18.0, -3.0);
    EXPECT_EQ (down.onArc (-0.2), Palette::alarm);
    EXPECT_EQ (down.onArc (0.2), Palette::track);

    const KnobPicture neutral (-18.0, 18.0, 0.0);
    EXPECT_EQ (neutral.onArc (0.2), Palette::track);
    EXPECT_EQ (neutral.onArc (-0.2), Palette::track);
}

TEST (RotaryKnob, UnipolarAtMinimumHasNoArcAndDisabledFadesOnlyTheValue)
{
    const KnobPicture atMin (0.0, 10.0, 0.0);
    // The default sweep starts 0.8π anticlockwise of 12 o'clock. A point 0.15 rad past that start
    // would be filled by any value above the minimum.
    const double start = -0.8 * juce::MathConstants<double>::pi;
    EXPECT_EQ (atMin.onArc (start + 0.15), Palette::track);

    const KnobPicture full (0.0, 10.0, 10.0, false);
    // 30 % of the accent over the track; the track itself is not faded.
    const auto faded = full.onArc (0.0);
    EXPECT_NE (faded, Palette::alarm);
    EXPECT_EQ (faded, Palette::track.overlaidWith (Palette::alarm.withMultipliedAlpha (0.3f)));
}

TEST (Buttons, LitOnlyWhenToggledAndClickToggles)
{
    VelmorLookAndFeel lnf;
    juce::TextButton button ("A");
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 40, 20);
    button.setColour (juce::TextButton::buttonOnColourId, Palette::alarm);
    button.setToggleState (true, juce::dontSendNotification);

    // A fresh snapshot is taken on every call, so each change of state below shows in the pixel at
    // (4, 3).
    const auto corner = [&button] { return button.createComponentSnapshot (button.getLocalBounds()).getPixelAt (4, 3); };
    EXPECT_EQ (corner(), Palette::track) << "on but not a toggle: unlit";
    button.setClickingTogglesState (true);
    EXPECT_EQ (corner(), Palette::alarm);
    button.setEnabled (false);
    // Disabled, the lit corner is drawn at half alpha.
    EXPECT_EQ (corner().getAlpha(), 128);
    button.setLookAndFeel (nullptr);
}

TEST (Tooltip, OpensAwayFromTheNearestScreenEdges)
{
    VelmorLookAndFeel lnf;
    const juce::Rectangle<int> screen (0, 0, 1000, 800);
    const auto layout = tooltipLayout ("Short");
    // The expected size is the text layout rounded up, plus 20 wide and 14 high.
    const int w = (int) std::ceil (layout.getWidth()) + 20, h = (int) std::ceil (layout.getHeight()) + 14;

    // Near the top-left corner, the tooltip opens 24 px right of and 6 px below the point.
    EXPECT_EQ (lnf.getTooltipBounds ("Short", { 100, 100 }, screen), juce::Rectangle<int> (124, 106, w, h));
    // Near the bottom-right corner, it opens w + 12 px to the left of and h + 6 px above the point
    // instead.
    EXPECT_EQ (lnf.getTooltipBounds ("Short", { 900, 700 }, screen), juce::Rectangle<int> (900 - w - 12, 700 - h - 6, w, h));
    EXPECT_TRUE (screen.contains (lnf.getTooltipBounds ("Short", { 999, 799 }, screen)));
}

TEST (Tooltip, WrapsLongTextAt260)
{
    EXPECT_EQ (tooltipLayout ("Undo").getNumLines(), 1);
    // 60 repeats of "word " make 300 characters, far wider than 260 on one line.
    const auto longText = juce::String::repeatedString ("word ", 60);
    const auto layout = tooltipLayout (longText);
    EXPECT_GT (layout.getNumLines(), 3);
    EXPECT_LE (layout.getWidth(), 260.0f);
}

TEST (ExpandButtonPaint, MarkerAndArrowDirection)
{
    ExpandButton button;
    button.setBounds (0, 0, 40, 22);
    const auto picture = [&button] { return button.createComponentSnapshot (button.getLocalBounds()); };

    // Icon form, expand: the arrow's flat side is left of centre, its tip right of centre.
    auto image = picture();
    // At the default form, the pixel 2 px left of centre is ink, while (9, 11) is track until the
    // marker is set.
    EXPECT_EQ (image.getPixelAt (20 - 2, 11), Palette::ink);
    EXPECT_EQ (image.getPixelAt (9, 11), Palette::track);

    button.setActivityMarker (true);
    EXPECT_EQ (picture().getPixelAt (9, 11), Palette::copper);

    button.setActivityMarker (false);
    // In the other form, the ink is 2 px right of centre and the track shows 6 px further right.
    button.setExpandForm (false);
    image = picture();
    EXPECT_EQ (image.getPixelAt (20 + 2, 11), Palette::ink);
    EXPECT_EQ (image.getPixelAt (20 + 2 + 6, 11), Palette::track);
}
} // namespace
