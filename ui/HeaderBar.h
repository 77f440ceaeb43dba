#pragma once

#include "GlobalControls.h"

#include <memory>

// The top row: the product title with its About window, and the global controls the view
// puts there (in the compact view the rest sit in the footer).
class HeaderBar : public ControlBar
{
public:
    explicit HeaderBar (GlobalControls&);
    ~HeaderBar() override;

    // Takes this view's header controls and places the bar and them.
    void arrange (bool expanded, juce::Rectangle<int> contentBounds);

    void showAboutWindow();
    juce::String aboutMessage() const;
    juce::AlertWindow* getAboutWindow() const noexcept { return aboutWindow.get(); }

    // The product name as painted beside the emblem, fitted into its box.
    static juce::GlyphArrangement titleGlyphs (juce::Rectangle<float> box);

    void paint (juce::Graphics&) override;

private:
    GlobalControls& controls;
    std::unique_ptr<juce::Drawable> emblem;
    std::unique_ptr<juce::AlertWindow> aboutWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
