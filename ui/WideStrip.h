#pragma once

#include "ControlDescription.h"
#include "KeySwitch.h"
#include "LabelledKnob.h"
#include "ParameterAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <deque>
#include <functional>

// The body of the expanded view: every parameter of the engine on a console-style strip.
// Left half: console, gate, compressor, transients (and the backdrop the Visor sits on);
// right half: filters, the four EQ bands, the EQ switches and the master section.
class WideStrip : public juce::Component,
                  private juce::Timer
{
public:
    static constexpr int timerIntervalMs = 66;

    // keyConnected tells whether the host has connected the key input; polled on the timer.
    WideStrip (ParameterAccess&, std::function<bool()> keyConnected);
    ~WideStrip() override;

    // Lights the hit-shape and focus buttons that match the parameters, without notification.
    void refreshSelectors();
    // Tells the KEY switches whether a key is connected.
    void followKeyBus();

    // Index of the focus row that the detector band matches within 2 %, or -1.
    static int focusRowFor (float detectHpHz, float detectLpHz) noexcept;

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

    bool isTimerRunningForTest() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        refreshSelectors();
        followKeyBus();
    }
    static constexpr int buttonHeight = 17;

    void addSelectors();
    LabelledKnob& addKnob (velmor::ParamHandle, const juce::String& text, juce::Colour accent, juce::Point<int> centre, int r,
                           bool scaled, const juce::String& tooltip, const juce::String& minText = {},
                           const juce::String& maxText = {});
    void addToggle (velmor::ParamHandle, const juce::String& text, juce::Colour accent,
                    juce::Point<int> topLeft, int width, const juce::String& tooltip);
    void addKeySwitch (const ControlDescription&, juce::Point<int> topLeft, int width);
    juce::TextButton& addSelector (const char* id, const char* text, juce::Point<int> topLeft, int width,
                                   const juce::String& tooltip);

    ParameterAccess& access;
    std::deque<LabelledKnob> knobs;        // deque: elements never move, so attachments stay valid
    std::deque<AttachedToggle> toggles;
    std::deque<BilingualTextButton> selectors;
    std::deque<KeySwitch> keySwitches;
    std::function<bool()> keyConnected;
    std::array<juce::TextButton*, 3> hitShapeButtons {};
    std::array<juce::TextButton*, 4> focusButtons {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WideStrip)
};
