#pragma once

#include <juce_graphics/juce_graphics.h>

// Stands in for JUCE 8's FontOptions on JUCE 7: the same fluent description (height, style,
// kerning, default sans-serif typeface) turned into a Font in one place, so moving to JUCE 8
// means changing only toFont().
struct FontSpec
{
    float height = 15.0f;
    juce::String style { "Regular" };
    float kerning = 0.0f;

    [[nodiscard]] FontSpec withHeight (float h) const      { auto c = *this; c.height = h; return c; }
    [[nodiscard]] FontSpec withStyle (juce::String s) const { auto c = *this; c.style = std::move (s); return c; }
    [[nodiscard]] FontSpec withKerningFactor (float k) const { auto c = *this; c.kerning = k; return c; }

    juce::Font toFont() const
    {
        juce::Font font (juce::Font::getDefaultSansSerifFontName(), style, height);
        return kerning != 0.0f ? font.withExtraKerningFactor (kerning) : font;
    }
};
