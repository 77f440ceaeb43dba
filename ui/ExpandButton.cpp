/*
 * Draws a button shaped as a triangle that points right in its expand form and left otherwise,
 * with its tooltip read in one language through BilingualControl. setExpandForm and
 * setActivityMarker repaint only when their flag actually changes. paintButton has two layouts.
 * With a caption, it fills a copper tint and centres the text and arrow together as one group.
 * Without one, it centres a larger arrow alone, shifting it right when the copper activity dot is
 * lit.
 */
#include "ExpandButton.h"

#include "VelmorLookAndFeel.h"

// The base button gets an empty name; the caption, if any, comes from setButtonText.
ExpandButton::ExpandButton() : BilingualControl<juce::Button> ({})
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ExpandButton::setExpandForm (bool expand)
{
    if (expand != expandForm)
    {
        expandForm = expand;
        repaint();
    }
}

void ExpandButton::setActivityMarker (bool lit)
{
    if (lit != activityMarker)
    {
        activityMarker = lit;
        repaint();
    }
}

void ExpandButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto caption = getButtonText();
    const float W = (float) getWidth(), H = (float) getHeight();
    const float cy = H / 2.0f;

    auto background = caption.isNotEmpty() ? Palette::copper.withAlpha ((juce::uint8) 56) : Palette::track;
    if (down)
        background = background.brighter (0.15f);
    else if (highlighted)
        background = background.brighter (0.07f);
    g.setColour (background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);

    juce::Path arrow;
    if (caption.isNotEmpty())
    {
        const auto font = FontSpec {}.withHeight (std::min (H / 2.0f, 11.0f)).withStyle ("Bold").withKerningFactor (0.08f).toFont();
        const float tw = font.getStringWidthFloat (caption);
        const float a = 0.26f * H, b = 0.9f * a;
        // x0 centres the whole group: text width tw, a 6-pixel gap and the arrow width b. With W =
        // 100, H = 20 and tw = 40, a = 5.2, b = 4.68 and x0 ≈ 24.66.
        const float x0 = W / 2.0f - (tw + 6.0f + b) / 2.0f;

        g.setColour (Palette::ink);
        g.setFont (font);
        if (expandForm)
        {
            g.drawText (caption, juce::Rectangle<float> (x0, 0.0f, tw, H), juce::Justification::centredLeft, false);
            const float x1 = x0 + tw + 6.0f;
            arrow.addTriangle (x1, cy - a, x1, cy + a, x1 + b, cy);
        }
        else
        {
            arrow.addTriangle (x0 + b, cy - a, x0 + b, cy + a, x0, cy);
            g.drawText (caption, juce::Rectangle<float> (x0 + b + 6.0f, 0.0f, tw, H), juce::Justification::centredLeft, false);
        }
        g.fillPath (arrow);

        if (activityMarker)
        {
            g.setColour (Palette::copper);
            g.fillEllipse (6.5f, cy - 3.5f, 7.0f, 7.0f);
        }
        return;
    }

    const float a = 0.32f * H;
    // The lit dot fills x 5.5 to 12.5, so the arrow moves 4 pixels right to leave room for it.
    const float cx = W / 2.0f + (activityMarker ? 4.0f : 0.0f);
    if (expandForm)
        arrow.addTriangle (cx - 0.45f * a, cy - a, cx - 0.45f * a, cy + a, cx + 0.54f * a, cy);
    else
        arrow.addTriangle (cx + 0.45f * a, cy - a, cx + 0.45f * a, cy + a, cx - 0.54f * a, cy);
    g.setColour (Palette::ink);
    g.fillPath (arrow);

    if (activityMarker)
    {
        g.setColour (Palette::copper);
        g.fillEllipse (5.5f, cy - 3.5f, 7.0f, 7.0f);
    }
}
