#pragma once

#include <juce_graphics/juce_graphics.h>

// The rounded backdrop of a compact-view section, with its title and an optional value on
// the right of the title line.
void drawSectionPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                       const juce::String& rightText = {});
