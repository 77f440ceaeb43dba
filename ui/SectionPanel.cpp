/*
 * Paints a compact-view section's rounded backdrop with a small bold title line at its top.
 */
#include "SectionPanel.h"

#include "VelmorLookAndFeel.h"

void drawSectionPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                       const juce::String& rightText)
{
    g.setColour (Palette::shade);
    g.fillRoundedRectangle (area.toFloat(), 4.0f);

    // The title line sits 8 px in from each side and 6 px down and is at most 12 px tall, clamped
    // at zero. Title and right text share this box, left- and right-justified.
    const juce::Rectangle<int> titleBox (area.getX() + 8, area.getY() + 6, std::max (0, area.getWidth() - 16),
                                         std::min (12, std::max (0, area.getHeight() - 12)));
    g.setFont (boldFont (9.0f));
    g.setColour (Palette::muted);
    g.drawText (title, titleBox, juce::Justification::centredLeft, true);
    if (rightText.isNotEmpty())
    {
        g.setColour (Palette::brass);
        g.drawText (rightText, titleBox, juce::Justification::centredRight, true);
    }
}
