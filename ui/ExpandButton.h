#pragma once

#include "BilingualControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Switches between the compact and the expanded view. Draws itself: a copper bar with text and
// an arrow, or an arrow icon when it has no text; a copper dot marks activity the current view
// hides.
class ExpandButton : public BilingualControl<juce::Button>
{
public:
    ExpandButton();

    // True: the arrow points right (expand); false: it points left (minimise).
    void setExpandForm (bool expand);
    bool isExpandForm() const noexcept { return expandForm; }

    void setActivityMarker (bool lit);
    bool hasActivityMarker() const noexcept { return activityMarker; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    bool expandForm = true;
    bool activityMarker = false;
};
