#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A tooltip window that shows the half of a bilingual tooltip in the interface's language.
class LangTooltipWindow : public juce::TooltipWindow
{
public:
    static constexpr int delayMs = 600;

    LangTooltipWindow() : juce::TooltipWindow (nullptr, delayMs) { setName ("tooltip"); }

    juce::String getTipFor (juce::Component& component) override;

    // The text shown for a component's stored tooltip, without the foreground/mouse checks.
    static juce::String tipText (juce::Component& component, bool english);
};
