#pragma once

#include "ExpandButton.h"
#include "LabelledKnob.h"
#include "ParameterAccess.h"
#include "TitleButton.h"
#include "state/ViewState.h"

#include "ChannelStripParams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <cstdint>
#include <initializer_list>

// The controls outside both views' bodies, set up once and kept in step with the processor.
// The header and footer bars place them; which bar holds which depends on the view.
// It never listens to the processor itself: JUCE reads the processor's listener list from the
// audio thread without its lock, so adding one while automation plays could crash.
class GlobalControls
{
public:
    GlobalControls (ParameterAccess&, velmor::ViewState&);
    ~GlobalControls();

    // Texts, colours and enabled states that follow the processor; only changes repaint.
    void refresh();

    // The expand buttons' text, form, activity marker and tooltip for the view shown.
    void showHiddenActivity (bool expanded, const velmor::ChannelStripParams&);

    std::function<void()> onToggleView, onLanguageChanged;
    std::function<void (bool)> onTipsChanged;

    TitleButton title;
    ExpandButton expandIcon, expandBar;
    AttachedToggle bypass, levelMatch, delta, safety;
    BilingualTextButton presets, undo, redo, slotA, slotB, copy, language, tips;

private:
    void setUpSwitch (AttachedToggle&, velmor::ParamHandle, const juce::String& text,
                      juce::Colour onColour, const juce::String& tooltip);

    ParameterAccess& access;
    velmor::ViewState& view;
    juce::String expandTooltip;
    // Undo and redo are asked again only after the tree, a parameter or the history moved:
    // asking flushes pending edits, which copies the whole state.
    velmor::PluginSession::HistoryWatch history { access.getSession() };
    std::uint32_t seenParameterChanges = 0;
};

// A bar of global controls. It lets clicks between its controls through to what lies below
// and places its controls in the content's coordinates.
class ControlBar : public juce::Component
{
public:
    ControlBar() { setInterceptsMouseClicks (false, true); }

protected:
    // Makes these controls children of this bar (taking them from the other bar if need be).
    void adopt (std::initializer_list<juce::Component*>);
    void place (juce::Component& c, juce::Rectangle<int> inContent) { c.setBounds (inContent - getPosition()); }
};

// Cuts a control's box off one end of a row and leaves a gap after it.
juce::Rectangle<int> takeFromRow (juce::Rectangle<int>& row, int width, int gapAfter, bool fromRight);

// Changes a button's text or a colour only when it differs, so an idle editor redraws nothing.
void setTextIfChanged (juce::Button&, const juce::String&);
void setColourIfChanged (juce::Component&, int colourId, juce::Colour);
