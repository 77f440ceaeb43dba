#pragma once

#include "CompactBody.h"
#include "FooterBar.h"
#include "GlobalControls.h"
#include "HeaderBar.h"
#include "KeyboardAccess.h"
#include "LangTooltipWindow.h"
#include "ParameterAccess.h"
#include "PresetActions.h"
#include "ui/displays/LedColumn.h"
#include "ui/displays/SpectrumAnalyser.h"
#include "ui/displays/Visor.h"
#include "VelmorLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class WideStrip;

// The whole interface at a fixed logical size (the editor scales it to the window): it shows
// the compact or the expanded view between the header and the footer, and its timer keeps
// every part in step with the session and the processor's feeds.
class VelmorContent : public juce::Component,
                      public LanguageHolder,
                      private juce::Timer,
                      private juce::FocusChangeListener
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

    // The meters and the spectrum are the processor's, read here; the session is shared.
    VelmorContent (velmor::PluginSession&, ParameterAccess&, velmor::MeterFeed&, velmor::SpectrumSource&);
    ~VelmorContent() override;

    bool isEnglish() const override { return view.isEnglish(); }

    void setExpanded (bool expanded);
    bool isExpanded() const noexcept { return expanded; }
    std::function<void()> onViewChanged;

    // Creates or removes this content's tooltip window.
    void setTipsEnabled (bool on);
    LangTooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

    // One refresh, as the timer does it every 33 ms.
    void timerCallback() override;

    HeaderBar& getHeader() noexcept { return header; }
    PresetActions& getPresetActions() noexcept { return presetActions; }
    CompactBody& getCompactBody() noexcept { return compact; }
    Visor& getVisor() noexcept { return visor; }
    const SpectrumAnalyser& getSpectrumAnalyser() const noexcept { return spectrumAnalyser; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void showViewComponents();
    void followVisorIfShown();
    void updateHiddenActivity();
    void readMeterFeed (const velmor::ChannelStripParams&, double sampleRate);
    void refreshAccessibleTitles();
    void followSpectrumSetting();
    void readSpectrumTap();
    EqCurveView* shownEqView();
    void globalFocusChanged (juce::Component*) override;
    std::vector<juce::Rectangle<int>> readingRegions() const;
    std::vector<juce::Button*> globalButtons();

    ParameterAccess& access;
    velmor::MeterFeed& meters;
    velmor::SpectrumSource& spectrumSource;
    velmor::ViewState& view;
    velmor::access::ControlKeys controlKeys;
    bool titlesInEnglish = true;
    VelmorLookAndFeel lookAndFeel;
    bool expanded = false;

    GlobalControls controls;
    PresetActions presetActions;
    CompactBody compact;
    std::unique_ptr<WideStrip> wideStrip;
    Visor visor;
    LedColumn ledColumn;
    HeaderBar header;
    FooterBar footer;

    SpectrumAnalyser spectrumAnalyser;
    std::vector<velmor::SpectrumSource::Frame> tappedFrames;
    int spectrumMode = -1;
    bool spectrumTitlesInEnglish = true;

    std::unique_ptr<LangTooltipWindow> tooltipWindow;
    std::int32_t lastBlockCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmorContent)
};
