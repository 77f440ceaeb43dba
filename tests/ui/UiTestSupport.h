#pragma once

// Shared helpers of the editor tests: a processor with an open editor, component lookup by
// ID, mouse events without a display, and snapshots.

#include "plugin/VelmorAudioProcessor.h"
#include "ui/VelmorAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmor::test
{

inline juce::Component* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;
    return nullptr;
}

template <typename T>
T& find (juce::Component& root, const juce::String& id)
{
    auto* c = dynamic_cast<T*> (findById (root, id));
    if (c == nullptr)
        throw std::runtime_error (("no component " + id).toStdString());
    return *c;
}

// Whether a component shows, its parents up to the root visible too.
inline bool shownWithin (juce::Component& root, juce::Component& c)
{
    for (auto* p = &c; p != &root; p = p->getParentComponent())
        if (p == nullptr || ! p->isVisible())
            return false;
    return true;
}

// A component's bounds in the root's coordinates, whichever bar or body holds it.
inline juce::Rectangle<int> boundsWithin (juce::Component& root, juce::Component& c)
{
    return root.getLocalArea (c.getParentComponent(), c.getBounds());
}

inline juce::MouseEvent mouseDownOn (juce::Component& target)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::leftButtonModifier,
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, {}, now, 1, false);
}

inline float plainValue (VelmorAudioProcessor& p, const char* id)
{
    return p.getSession().tree().getRawParameterValue (id)->load();
}

inline void setPlain (VelmorAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getSession().tree().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Counts change gestures on one parameter.
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    explicit GestureCount (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~GestureCount() override { param.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& param;
    int begins = 0, ends = 0, changes = 0;
};

// For windows on the test display, which has no window manager.
void ignoreWindowSystemErrors();

inline bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()
           && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// The test command promises a display (VELMOR_REQUIRE_DISPLAY): there a missing one fails the
// test instead of skipping it, so a dead Xvfb cannot pass for a green run.
inline bool displayRequired()
{
    return juce::SystemStats::getEnvironmentVariable ("VELMOR_REQUIRE_DISPLAY", {}).isNotEmpty();
}

#define REQUIRE_DISPLAY()                                                                                   \
    if (! velmor::test::hasDisplay())                                                                       \
    {                                                                                                       \
        if (velmor::test::displayRequired())                                                                \
            FAIL() << "no display answers on DISPLAY=" << juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) \
                   << ", and the test command requires one";                                               \
        GTEST_SKIP() << "needs the test display (scripts/test.sh starts one)";                              \
    }

// A processor and its editor, as a host opens them.
struct EditorFixture
{
    EditorFixture() { open(); }
    ~EditorFixture() { close(); }

    void open() { editor.reset (dynamic_cast<VelmorAudioProcessorEditor*> (processor.createEditorIfNeeded())); }

    void close()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    VelmorContent& content() { return editor->getContent(); }
    void tick() { content().timerCallback(); }

    template <typename T>
    T& find (const juce::String& id) { return velmor::test::find<T> (content(), id); }

    VelmorAudioProcessor processor;
    std::unique_ptr<VelmorAudioProcessorEditor> editor;
};

} // namespace velmor::test
