#pragma once

#include "CompactBody.h"
#include "ExpandButton.h"
#include "LabelledKnob.h"
#include "LangTooltipWindow.h"
#include "TitleButton.h"
#include "ui/displays/LedColumn.h"
#include "ui/displays/Visor.h"
#include "VelmorLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VelmorAudioProcessor;
class WideStrip;

// The whole interface at a fixed logical size (the editor scales it to the window): the
// global controls, the compact and the expanded view, and the timer that keeps everything in
// step with the processor.
class VelmorContent : public juce::Component,
                      private juce::Timer
{
public:
    static constexpr int compactWidth = 260, compactHeight = 764;
    static constexpr int expandedWidth = 560, expandedHeight = 752;
    static constexpr int timerIntervalMs = 33;

    static juce::Rectangle<int> baseBounds (bool expandedView)
    {
        return expandedView ? juce::Rectangle<int> (expandedWidth, expandedHeight)
                            : juce::Rectangle<int> (compactWidth, compactHeight);
    }

    explicit VelmorContent (VelmorAudioProcessor&);
    ~VelmorContent() override;

    void setExpanded (bool expanded);
    bool isExpanded() const noexcept { return expanded; }
    std::function<void()> onViewChanged;

    // Creates or removes this content's tooltip window.
    void setTipsEnabled (bool on);
    LangTooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

    // The expand buttons' text, form, activity marker and tooltip for the current view.
    void updateHiddenActivity();

    void showPresetMenu (juce::Component& anchor);
    void showSaveDialog();
    void showAboutWindow();
    juce::String aboutMessage() const;
    juce::AlertWindow* getAboutWindow() const noexcept { return aboutWindow.get(); }

    // One refresh, as the timer does it every 33 ms.
    void timerCallback() override;

    CompactBody& getCompactBody() noexcept { return compact; }
    Visor& getVisor() noexcept { return visor; }

    // The product name as painted beside the emblem, fitted into its box.
    static juce::GlyphArrangement titleGlyphs (juce::Rectangle<float> box);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void setUpButton (juce::Button&, const juce::String& id, const juce::String& tooltip);
    void setUpSwitch (AttachedToggle&, const juce::String& parameterId, const juce::String& text,
                      juce::Colour onColour, const juce::String& tooltip);
    void showViewComponents();
    void followVisorIfShown();
    void layOutCompact();
    void layOutExpanded();
    void refreshGlobalControls();
    void readMeterFeed (const velmor::ChannelStripParams&, double sampleRate);
    void switchLanguage();
    void switchTips();
    static void setTextIfChanged (juce::Button&, const juce::String&);
    static void setColourIfChanged (juce::Component&, int colourId, juce::Colour);

    VelmorAudioProcessor& processor;
    VelmorLookAndFeel lookAndFeel;
    bool expanded = false;

    TitleButton title;
    ExpandButton expandIcon, expandBar;
    AttachedToggle bypass, levelMatch, delta, safety;
    juce::TextButton presets, undo, redo, slotA, slotB, copy, language, tips;

    CompactBody compact;
    std::unique_ptr<WideStrip> wideStrip;
    Visor visor;
    LedColumn ledColumn;

    std::unique_ptr<juce::Drawable> emblem;
    std::unique_ptr<LangTooltipWindow> tooltipWindow;
    std::unique_ptr<juce::AlertWindow> aboutWindow;
    std::unique_ptr<juce::FileChooser> saveChooser;

    juce::String expandTooltip;
    std::int32_t lastBlockCounter = 0;
    bool meterFeedSeen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorContent)
};
