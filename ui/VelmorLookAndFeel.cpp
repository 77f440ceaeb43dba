/*
 * Supplies the interface's drawing style: palette colours for stock widgets, flat rounded buttons,
 * arc knobs with an optional dot scale and end labels, single-line labels, wrapped tooltips and a
 * focus ring. Free helpers provide the bold font, the short scale-label format and the tooltip
 * text layout. getTooltipBounds and drawTooltip both build that same layout, so the measured size
 * and the drawing agree.
 */
#include "VelmorLookAndFeel.h"

#include <cmath>

namespace
{
// Angle 0 points straight up and grows clockwise, as the rotary slider's angles do. x uses sin and
// y uses minus cos because screen y grows downwards.
juce::Point<float> pointOnCircle (float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

// Only toggling buttons that are on count as lit. A momentary button with a set toggle state stays
// unlit.
bool isLit (const juce::Button& button)
{
    return button.getToggleState() && button.getClickingTogglesState();
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float width)
{
    juce::Path arc;
    // Uses the same clockwise-from-top angles as pointOnCircle and starts a new subpath.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

juce::Font boldFont (float height)
{
    return FontSpec {}.withHeight (height).withStyle ("Bold").toFont();
}

// Examples: 20000 gives "20k", 2500 gives "2.5k", 0.5 gives "0.5", 12.5 gives "12", 15.7 gives
// "16" and -0.004 gives "0".
juce::String formatScaleLabel (double v)
{
    const double magnitude = std::abs (v);
    if (magnitude >= 1000.0)
    {
        const double thousands = v / 1000.0;
        return (magnitude < 10000.0 ? juce::String (thousands, 1)
                                    : juce::String ((long long) std::nearbyint (thousands)))
               + "k";
    }
    // Below 10, a value more than 0.01 from an integer keeps one decimal. Larger values and
    // near-integers become whole numbers.
    if (magnitude < 10.0 && std::abs (v - std::nearbyint (v)) > 0.01)
        return juce::String (v, 1);
    // nearbyint rounds halves to even under the default rounding mode; + 0.0 drops a "-0".
    return juce::String ((long long) (std::nearbyint (v) + 0.0));
}

juce::TextLayout tooltipLayout (const juce::String& text)
{
    juce::AttributedString s;
    s.append (text, FontSpec {}.withHeight (13.0f).toFont(), Palette::ink);
    s.setJustification (juce::Justification::centredLeft);
    s.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    // Wrapped at 260 px. The height limit is so large that long tips are never cut.
    layout.createLayout (s, 260.0f, 10000000.0f);
    return layout;
}

// Maps stock colour IDs to the palette, so sliders, labels, text editors, alert windows and popup
// menus drawn by this look match the custom drawing.
VelmorLookAndFeel::VelmorLookAndFeel()
{
    using namespace Palette;
    setColour (juce::Slider::textBoxTextColourId, ink);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::rotarySliderFillColourId, ink);
    setColour (juce::Label::textColourId, ink);
    setColour (juce::TextButton::buttonOnColourId, ink);
    setColour (juce::TextButton::textColourOnId, deep);
    setColour (juce::TextButton::textColourOffId, muted);
    setColour (juce::TextEditor::backgroundColourId, panel);
    setColour (juce::TextEditor::textColourId, ink);
    setColour (juce::TextEditor::outlineColourId, track);
    setColour (juce::TextEditor::focusedOutlineColourId, ink.withAlpha ((juce::uint8) 0x80));
    setColour (juce::AlertWindow::backgroundColourId, shade);
    setColour (juce::AlertWindow::textColourId, ink);
    setColour (juce::AlertWindow::outlineColourId, track);
    setColour (juce::PopupMenu::backgroundColourId, shade);
    setColour (juce::PopupMenu::textColourId, ink);
    setColour (juce::PopupMenu::headerTextColourId, muted);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, panel.brighter (0.15f));
    setColour (juce::PopupMenu::highlightedTextColourId, ink);
}

void VelmorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    // Lit buttons use the on colour, which the constructor sets to ink and a button may override;
    // others use the track colour. A press brightens more than hover, and disabled halves the
    // alpha on top of either.
    auto colour = isLit (button) ? button.findColour (juce::TextButton::buttonOnColourId) : Palette::track;
    if (down)
        colour = colour.brighter (0.15f);
    else if (highlighted)
        colour = colour.brighter (0.07f);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 3.0f);
}

juce::Font VelmorLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Text is 0.52 of the button height, capped at 11. Example: a 16 px button gets 8.32, a 24 px
    // one gets 11.
    return FontSpec {}
        .withHeight (std::min (0.52f * (float) buttonHeight, 11.0f))
        .withStyle ("Bold")
        .withKerningFactor (0.06f)
        .toFont();
}

void VelmorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The lit state picks the on text colour, deep against the ink fill, and otherwise muted.
    auto colour = button.findColour (isLit (button) ? juce::TextButton::textColourOnId
                                                    : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (colour);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void VelmorLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // While editing, only an outline is drawn; the label's text editor shows the text.
    if (label.isBeingEdited())
    {
        const auto w = (float) label.getWidth(), h = (float) label.getHeight();
        g.setColour (label.findColour (juce::Label::outlineWhenEditingColourId));
        g.drawRoundedRectangle (2.0f, 0.5f, std::max (0.0f, w - 4.0f), std::max (0.0f, h - 1.0f), 3.0f, 1.0f);
        return;
    }

    // Disabled labels drop to 40% alpha. Text is fitted on one line with a minimum horizontal
    // scale of 1.0, so it is never squashed.
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.4f));
    g.setFont (getLabelFont (label));
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    g.drawFittedText (label.getText(), area, label.getJustificationType(), 1, 1.0f);
}

void VelmorLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    // A 3 px inset on every side, with sizes clamped at zero.
    const float w = (float) std::max (0, width - 6);
    const float h = (float) std::max (0, height - 6);
    const float cx = (float) x + 3.0f + w / 2.0f;
    const float cy = (float) y + 3.0f + h / 2.0f;

    // The slider's "scale" property turns on the dot scale and end labels, and shrinks the radius
    // by 15 px instead of 2 to make room for them.
    const bool scaled = (bool) slider.getProperties().getWithDefault ("scale", false);
    const float radius = std::min (w, h) / 2.0f - (scaled ? 15.0f : 2.0f);
    const float toAngle = startAngle + sliderPos * (endAngle - startAngle);
    const bool enabled = slider.isEnabled();
    const float e = enabled ? 1.0f : 0.3f;
    const bool hovered = enabled && slider.isMouseOverOrDragging();

    if (scaled)
    {
        g.setColour (Palette::muted);
        // Seven dots, k from 0 to 6, evenly spaced from the start to the end angle, 6 px outside
        // the arc.
        for (int k = 0; k <= 6; ++k)
        {
            const auto p = pointOnCircle (cx, cy, radius + 6.0f, startAngle + ((float) k / 6.0f) * (endAngle - startAngle));
            g.fillEllipse (p.x - 1.2f, p.y - 1.2f, 2.4f, 2.4f);
        }

        g.setFont (FontSpec {}.withHeight (8.5f).toFont());
        const auto& props = slider.getProperties();
        // The minText and maxText properties override the formatted range ends.
        const auto startText = props.contains ("minText") ? props["minText"].toString()
                                                          : formatScaleLabel (slider.getMinimum());
        const auto endText = props.contains ("maxText") ? props["maxText"].toString()
                                                        : formatScaleLabel (slider.getMaximum());
        // The start label's box ends at its anchor and is right-aligned; the end label's box
        // starts at its anchor and is left-aligned. Each extends outward from its end of the arc.
        const auto p = pointOnCircle (cx, cy, radius + 9.0f, startAngle);
        const auto q = pointOnCircle (cx, cy, radius + 9.0f, endAngle);
        g.drawText (startText, juce::Rectangle<float> (p.x - 26.0f, p.y - 1.0f, 26.0f, 11.0f),
                    juce::Justification::centredRight, true);
        g.drawText (endText, juce::Rectangle<float> (q.x, q.y - 1.0f, 26.0f, 11.0f),
                    juce::Justification::centredLeft, true);
    }

    // Arc thickness scales with the radius but never drops below 3 px; a radius of 30 gives 4.8.
    const float line = std::max (3.0f, 0.16f * radius);

    g.setColour (Palette::track);
    strokeArc (g, cx, cy, radius, startAngle, endAngle, line);

    // Bipolar ranges grow their arc from the zero point, so neutral shows no arc.
    float origin = startAngle;
    // Example: a linear range of -12 to 12 puts the origin halfway, so a value of 6 fills from the
    // middle to three quarters.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        origin = startAngle + (endAngle - startAngle) * (float) slider.valueToProportionOfLength (0.0);
    // A fill shorter than 0.01 rad is skipped. min and max give the arc its angles in increasing
    // order.
    if (std::abs (toAngle - origin) > 0.01f)
    {
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId).withMultipliedAlpha (e));
        strokeArc (g, cx, cy, radius, std::min (origin, toAngle), std::max (origin, toAngle), line);
    }

    // The disc sits 3 px inside the arc's inner edge, and hover lightens it only when the slider
    // is enabled.
    const float disc = radius - line / 2.0f - 3.0f;
    g.setColour ((hovered ? Palette::panel.brighter (0.12f) : Palette::panel).withMultipliedAlpha (e));
    g.fillEllipse (cx - disc, cy - disc, 2.0f * disc, 2.0f * disc);

    g.setColour (Palette::ink.withMultipliedAlpha (e));
    // The pointer runs from 25% to 85% of the disc radius along the value angle.
    g.drawLine (juce::Line<float> (pointOnCircle (cx, cy, 0.25f * disc, toAngle), pointOnCircle (cx, cy, 0.85f * disc, toAngle)),
                std::max (2.5f, 0.14f * disc));
}

juce::Label* VelmorLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Colours set on the label itself override the look's defaults for that text box alone.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setColour (juce::Label::outlineColourId, Palette::transparent);
    label->setColour (juce::Label::outlineWhenEditingColourId, Palette::ink.withAlpha ((juce::uint8) 0x80));
    label->setColour (juce::Label::backgroundColourId, Palette::transparent);
    label->setColour (juce::Label::textColourId, Palette::ink);
    label->setFont (FontSpec {}.withHeight (10.5f).toFont());
    return label;
}

juce::Rectangle<int> VelmorLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (text);
    // 10 px padding left and right and 7 px top and bottom, the same inset drawTooltip uses.
    const int w = (int) std::ceil (layout.getWidth()) + 20;
    const int h = (int) std::ceil (layout.getHeight()) + 14;
    // The tip opens left of the pointer when the pointer is right of centre, and above it when the
    // pointer is below centre. It is then clamped inside the parent area.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 6;
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void VelmorLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (Palette::panel.brighter (0.08f));
    g.fillRoundedRectangle (juce::Rectangle<float> ((float) width, (float) height), 4.0f);
    // The layout is rebuilt from the text so its wrapping matches getTooltipBounds.
    tooltipLayout (text).draw (g, juce::Rectangle<float> (10.0f, 7.0f, (float) std::max (0, width - 20),
                                                          (float) std::max (0, height - 14)));
}

void VelmorLookAndFeel::drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (Palette::ink);
    // Expanded 2 px beyond the control so the ring clears its edge.
    g.drawRoundedRectangle (area.expanded (2.0f), 5.0f, 1.5f);
}
