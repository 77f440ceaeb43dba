#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Keyboard and screen-reader access to the editor: control titles in the current language,
// the keys that move a focused knob or press a focused button, Tab order in reading order,
// and the focus ring's place.
namespace velmor::access
{

// The accessible title of the control with this component ID (a parameter ID, or the ID of
// a button such as "presets"); empty for an ID without one.
juce::String titleFor (const juce::String& componentId, bool english);

// Gives every descendant of root that has a title in the table that title.
void applyTitles (juce::Component& root, bool english);

// Knob steps as fractions of the knob's travel.
inline constexpr double fineStep = 0.01;
inline constexpr double coarseStep = 0.1;

// Keys for focused controls. A knob: arrows move one fine step, Page Up/Down one coarse step,
// Home/End go to the ends of its range. A button: Space or Enter presses it. Each change is
// one gesture to the host, and beforeEdit runs first so that it is one undo step of its own.
class ControlKeys : public juce::KeyListener
{
public:
    explicit ControlKeys (std::function<void()> beforeEdit);

    // Makes the control focusable and answers its keys.
    void attachTo (juce::Component& control);

    bool keyPressed (const juce::KeyPress&, juce::Component* control) override;

private:
    bool moveKnob (juce::Slider&, const juce::KeyPress&);

    std::function<void()> beforeEdit;
};

// Tab and Shift-Tab in reading order: the regions in turn (for instance header, left column,
// right column, footer), and inside a region row by row, left to right. A component belongs to
// the first region that holds its centre; one in none comes after all regions.
class ReadingOrderTraverser : public juce::ComponentTraverser
{
public:
    ReadingOrderTraverser (juce::Component& root, std::function<std::vector<juce::Rectangle<int>>()> regions);

    juce::Component* getDefaultComponent (juce::Component*) override;
    juce::Component* getNextComponent (juce::Component*) override;
    juce::Component* getPreviousComponent (juce::Component*) override;
    std::vector<juce::Component*> getAllComponents (juce::Component*) override;

private:
    juce::Component& root;
    std::function<std::vector<juce::Rectangle<int>>()> regions;
};

// The focused control inside root, when it should show the focus ring; nullptr otherwise.
juce::Component* focusedControlIn (juce::Component& root);

} // namespace velmor::access
