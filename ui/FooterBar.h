#pragma once

#include "GlobalControls.h"

// The bottom row of global controls: undo and redo, A/B compare, the expand bar, the safety
// limiter and the tips switch; in the compact view also the switches, presets and language
// that the expanded view keeps in its header.
class FooterBar : public ControlBar
{
public:
    explicit FooterBar (GlobalControls& c) : controls (c) {}

    // Takes this view's footer controls and places the bar and them.
    void arrange (bool expanded, juce::Rectangle<int> contentBounds);

private:
    GlobalControls& controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterBar)
};
