// Keyboard and screen-reader access on the real editor, shown in a window on the test display:
// JUCE builds accessibility handlers and moves keyboard focus only for components on screen.
#include "UiTestSupport.h"

#include "state/SettingsFile.h"
#include "ui/BilingualText.h"
#include "ui/VelmorLookAndFeel.h"
#include "state/ParameterEdits.h"

#include <gtest/gtest.h>

#include <utility>


using namespace velmor::test;

namespace
{
struct WindowFixture : EditorFixture
{
    WindowFixture()
    {
        ignoreWindowSystemErrors();
        velmor::setEnglish (true);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump();
    }

    ~WindowFixture() { velmor::setEnglish (true); }

    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

    // The X server hands input focus over asynchronously (and a window closed by an earlier
    // test may still hold it); controls take keyboard focus only inside a focused window.
    void holdWindowFocus()
    {
        auto* peer = editor->getPeer();
        for (int i = 0; i < 100 && ! peer->isFocused(); ++i)
        {
            peer->grabFocus();
            pump();
        }
        ASSERT_TRUE (peer->isFocused());
    }

    // A key as the window receives it: the focused control first, then up through its parents.
    bool press (const juce::KeyPress& key)
    {
        holdWindowFocus();
        const bool used = editor->getPeer()->handleKeyPress (key);
        pump();
        return used;
    }

    void focus (const juce::String& id)
    {
        holdWindowFocus();
        auto& c = find<juce::Component> (id);
        c.grabKeyboardFocus();
        pump();
        ASSERT_TRUE (c.hasKeyboardFocus (false)) << id;
    }

    // IDs in the order Tab (or Shift-Tab) reaches them, starting from the first control.
    std::vector<juce::String> tabOrder (bool forwards)
    {
        std::vector<juce::String> ids;
        holdWindowFocus();
        find<juce::Component> ("title").grabKeyboardFocus();
        pump();
        for (int i = 0; i < 200; ++i)
        {
            holdWindowFocus(); // a window that lost focus gives it back to the same control
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (focused == nullptr || (! ids.empty() && focused->getComponentID() == ids.front()))
                break;
            ids.push_back (focused->getComponentID());
            press (juce::KeyPress (juce::KeyPress::tabKey, forwards ? juce::ModifierKeys() : juce::ModifierKeys::shiftModifier, 0));
        }
        return ids;
    }

    // Every handler below the editor's, depth first.
    std::vector<juce::AccessibilityHandler*> handlers()
    {
        std::vector<juce::AccessibilityHandler*> all;
        std::function<void (juce::AccessibilityHandler&)> walk = [&] (juce::AccessibilityHandler& h)
        {
            for (auto* child : h.getChildren())
            {
                all.push_back (child);
                walk (*child);
            }
        };
        if (auto* root = editor->getAccessibilityHandler())
            walk (*root);
        return all;
    }
};

bool isInteractive (juce::AccessibilityRole role)
{
    using R = juce::AccessibilityRole;
    return role == R::slider || role == R::button || role == R::toggleButton || role == R::radioButton
        || role == R::comboBox || role == R::editableText;
}

juce::String roleName (juce::AccessibilityRole role)
{
    using R = juce::AccessibilityRole;
    const std::pair<R, const char*> names[] = { { R::slider, "slider" }, { R::button, "button" },
                                                 { R::toggleButton, "toggle" }, { R::radioButton, "radio" },
                                                 { R::staticText, "text" }, { R::image, "image" },
                                                 { R::group, "group" } };
    for (const auto& [r, name] : names)
        if (r == role)
            return name;
    return "other";
}

juce::String valueOf (juce::AccessibilityHandler& h)
{
    if (auto* value = h.getValueInterface())
        return value->getCurrentValueAsString();
    return {};
}
} // namespace

TEST (Accessibility, EveryControlHasATitleAndTheParametersOwnValueText)
{
    REQUIRE_DISPLAY();
    WindowFixture f;
    setPlain (f.processor, "hpf", 120.0f);
    setPlain (f.processor, "output", -24.0f);
    setPlain (f.processor, "comp_ratio", 4.0f);
    setPlain (f.processor, "console", 1.0f);
    f.tick();

    for (bool expanded : { false, true })
    {
        f.content().setExpanded (expanded);
        f.pump();
        juce::StringArray dump;
        int controls = 0;
        for (auto* h : f.handlers())
        {
            const auto& c = h->getComponent();
            const auto role = h->getRole();
            dump.add (roleName (role) + " | " + h->getTitle() + " | " + valueOf (*h) + " | " + c.getComponentID());
            if (! isInteractive (role))
                continue;
            ++controls;
            SCOPED_TRACE ((expanded ? "expanded " : "compact ") + c.getComponentID());
            EXPECT_TRUE (h->getTitle().trim().isNotEmpty());
            // The help a screen reader speaks is the tooltip in the interface's language only.
            EXPECT_FALSE (h->getHelp().containsChar (bilingual::separator)) << h->getHelp();
            if (auto* param = f.processor.getSession().tree().getParameter (c.getComponentID()))
            {
                EXPECT_EQ (valueOf (*h), param->getCurrentValueAsText());
            }
        }
        EXPECT_GT (controls, expanded ? 60 : 25);

        if (const auto path = juce::SystemStats::getEnvironmentVariable ("VELMOR_ACCESSIBILITY_DUMP", {}); path.isNotEmpty())
            juce::File (path + (expanded ? "-expanded.txt" : "-compact.txt")).replaceWithText (dump.joinIntoString ("\n") + "\n");
    }

    // Values are the parameters' own texts; titles follow the language.
    auto* hpf = find<juce::Slider> (f.content(), "hpf").getAccessibilityHandler();
    ASSERT_NE (hpf, nullptr);
    EXPECT_EQ (valueOf (*hpf), "120 Hz");
    EXPECT_EQ (valueOf (*find<juce::Slider> (f.content(), "output").getAccessibilityHandler()), "-24.0 dB");
    EXPECT_EQ (valueOf (*find<juce::Slider> (f.content(), "comp_ratio").getAccessibilityHandler()), "4.0:1");
    EXPECT_EQ (hpf->getTitle(), "High-pass filter");
    auto* console = find<juce::Button> (f.content(), "console").getAccessibilityHandler();
    EXPECT_EQ (console->getRole(), juce::AccessibilityRole::button);
    EXPECT_TRUE (console->getCurrentState().isCheckable() && console->getCurrentState().isChecked());
    EXPECT_EQ (valueOf (*console), "On");
    EXPECT_EQ (hpf->getRole(), juce::AccessibilityRole::slider);
    auto& hpfKnob = find<juce::Slider> (f.content(), "hpf");
    const auto storedTip = hpfKnob.juce::SettableTooltipClient::getTooltip();
    ASSERT_TRUE (storedTip.containsChar (bilingual::separator));
    EXPECT_EQ (hpf->getHelp(), bilingual::pick (storedTip, true));
    auto* bypass = find<juce::Button> (f.content(), "bypass").getAccessibilityHandler();
    EXPECT_TRUE (bypass->getHelp().isNotEmpty());

    find<juce::Button> (f.content(), "language").triggerClick();
    f.pump();
    EXPECT_EQ (hpf->getHelp(), bilingual::pick (storedTip, false));
    EXPECT_FALSE (bypass->getHelp().containsChar (bilingual::separator));
    EXPECT_EQ (hpf->getTitle(), "Filtro paso alto");
    EXPECT_EQ (find<juce::Slider> (f.content(), "gate_thresh").getAccessibilityHandler()->getTitle(),
               juce::String::fromUTF8 ("Umbral de la puerta"));
    EXPECT_EQ (find<juce::Component> (f.content(), "expand_icon").getTitle(), "Minimizar");
}

TEST (Accessibility, TabReachesEveryControlInReadingOrder)
{
    REQUIRE_DISPLAY();
    WindowFixture f;

    // Compact view: row by row, left to right. UNDO and REDO are disabled with nothing to undo.
    // The spectrum switch sits in the EQ curve's corner, above the knobs.
    const std::vector<juce::String> compact { "title", "expand_icon", "polarity", "bypass", "console", "drive",
                                              "spectrum", "hpf", "lf_gain", "hf_gain", "lf_bell", "hf_bell",
                                              "tr_attack", "tr_sustain", "comp", "output", "level_match", "delta",
                                              "presets", "expand_bar", "slot_a", "slot_b", "copy",
                                              "guard", "language", "tips" };
    EXPECT_EQ (f.tabOrder (true), compact);
    auto backwards = f.tabOrder (false);
    ASSERT_FALSE (backwards.empty());
    std::reverse (backwards.begin() + 1, backwards.end());
    EXPECT_EQ (backwards, compact);

    // Expanded view: the header, the left column top to bottom, the right column, the footer.
    f.content().setExpanded (true);
    f.pump();
    const auto order = f.tabOrder (true);
    const auto at = [&order] (const char* id) { return std::find (order.begin(), order.end(), id) - order.begin(); };
    const std::vector<std::vector<const char*>> sequences {
        { "title", "presets", "level_match", "delta", "bypass", "language", "expand_icon" },
        { "expand_icon", "console", "drive", "mono", "gate_key", "gate_on", "gate_fast", "gate_thresh", "gate_range",
          "gate_release", "gate_hyst", "comp_key", "comp_ratio", "comp_thresh", "comp_release", "comp_hpsc", "comp_link",
          "comp_mix", "comp_on", "comp_makeup", "shape_sharp", "shape_round", "focus_full", "focus_high",
          "spectrum", "tab_gate", "tab_comp", "tab_eq" },
        { "comp_makeup", "tr_attack", "tr_sustain", "tab_gate" },
        { "tab_eq", "hpf", "lpf", "hf_gain", "hf_freq", "hf_bell", "hmf_mul3", "hmf_gain", "hmf_q",
          "eq_on", "dyn_before_eq", "lmf_div3", "lmf_gain", "lmf_q", "lf_gain", "lf_freq", "lf_bell",
          "input", "polarity", "output" },
        { "output", "slot_a", "slot_b", "copy", "expand_bar", "guard", "tips" },
    };
    for (const auto& sequence : sequences)
        for (size_t i = 1; i < sequence.size(); ++i)
            EXPECT_LT (at (sequence[i - 1]), at (sequence[i])) << sequence[i - 1] << " before " << sequence[i];

    // Every visible, enabled knob and button is reached exactly once.
    std::function<void (juce::Component&)> check = [&] (juce::Component& parent)
    {
        for (auto* c : parent.getChildren())
        {
            if (! c->isVisible() || ! c->isEnabled())
                continue;
            if (dynamic_cast<juce::Slider*> (c) != nullptr || dynamic_cast<juce::Button*> (c) != nullptr)
            {
                EXPECT_EQ (std::count (order.begin(), order.end(), c->getComponentID()), 1) << c->getComponentID();
            }
            check (*c);
        }
    };
    check (f.content());
}

TEST (Accessibility, KeySwitchesNameTheirDetectorAndSayWhenNoKeyIsConnected)
{
    REQUIRE_DISPLAY();
    WindowFixture f;
    f.content().setExpanded (true);
    f.pump();
    setPlain (f.processor, "comp_key", 1.0f);   // External, and the host has the key bus disabled
    f.tick();

    const auto handler = [&f] (const char* id) { return find<juce::Button> (f.content(), id).getAccessibilityHandler(); };
    ASSERT_NE (handler ("gate_key"), nullptr);
    EXPECT_EQ (handler ("gate_key")->getTitle(), "Gate Key");
    EXPECT_EQ (handler ("comp_key")->getTitle(), "Comp Key");
    EXPECT_EQ (valueOf (*handler ("gate_key")), "Internal");
    EXPECT_FALSE (handler ("gate_key")->getCurrentState().isChecked());
    EXPECT_TRUE (handler ("comp_key")->getCurrentState().isCheckable() && handler ("comp_key")->getCurrentState().isChecked());
    EXPECT_EQ (valueOf (*handler ("comp_key")),
               "External. No key is connected: the host has not enabled Velmor's Key input, so the compressor listens to this track.");
    EXPECT_TRUE (handler ("comp_key")->getHelp().endsWith ("so the compressor listens to this track."));

    find<juce::Button> (f.content(), "language").triggerClick();
    f.pump();
    EXPECT_EQ (handler ("gate_key")->getTitle(), "Key de la puerta");
    EXPECT_EQ (handler ("comp_key")->getTitle(), "Key del compresor");
    EXPECT_EQ (valueOf (*handler ("comp_key")),
               juce::String::fromUTF8 (u8"External. No hay key conectada: el host no ha activado la entrada Key de Velmor, así que el compresor escucha esta pista."));
}

TEST (Accessibility, KeysMoveKnobsAndPressButtonsOneGestureAndOneUndoStepEach)
{
    REQUIRE_DISPLAY();
    WindowFixture f;
    auto* hpf = f.processor.getSession().tree().getParameter ("hpf");

    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        int begun = 0, ended = 0;
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
    } gestures;
    hpf->addListener (&gestures);

    f.focus ("hpf");
    // Up from OFF skips the OFF stretch of the knob: the first press gives the lowest frequency.
    EXPECT_TRUE (f.press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_FLOAT_EQ (plainValue (f.processor, "hpf"), 20.0f);
    const auto afterFirst = hpf->getValue();
    EXPECT_TRUE (f.press (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_NEAR (hpf->getValue() - afterFirst, 0.01f, 1e-3f);
    EXPECT_TRUE (f.press (juce::KeyPress (juce::KeyPress::pageUpKey)));
    EXPECT_NEAR (hpf->getValue() - afterFirst, 0.11f, 1e-3f);
    EXPECT_TRUE (f.press (juce::KeyPress (juce::KeyPress::pageDownKey)));
    EXPECT_TRUE (f.press (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_NEAR (hpf->getValue(), afterFirst, 1e-4f);
    EXPECT_TRUE (f.press (juce::KeyPress (juce::KeyPress::endKey)));
    EXPECT_FLOAT_EQ (plainValue (f.processor, "hpf"), 350.0f);
    EXPECT_EQ (gestures.begun, 6);
    EXPECT_EQ (gestures.ended, 6);

    // At the end of the range the key changes nothing and starts no gesture.
    EXPECT_TRUE (f.press (juce::KeyPress (juce::KeyPress::endKey)));
    EXPECT_EQ (gestures.begun, 6);

    // One undo step per key: End, then the Down before it.
    ASSERT_TRUE (velmor::undo (f.processor.getSession().tree()));
    EXPECT_NEAR (hpf->getValue(), afterFirst, 1e-4f);
    ASSERT_TRUE (velmor::undo (f.processor.getSession().tree()));
    EXPECT_NEAR (hpf->getValue() - afterFirst, 0.01f, 1e-3f);
    EXPECT_TRUE (f.press (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_FLOAT_EQ (plainValue (f.processor, "hpf"), 0.0f);
    hpf->removeListener (&gestures);

    // Space and Enter press a focused button; each press is one undo step.
    f.focus ("console");
    EXPECT_TRUE (f.press (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FLOAT_EQ (plainValue (f.processor, "console"), 1.0f);
    EXPECT_TRUE (f.press (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FLOAT_EQ (plainValue (f.processor, "console"), 0.0f);
    ASSERT_TRUE (velmor::undo (f.processor.getSession().tree()));
    EXPECT_FLOAT_EQ (plainValue (f.processor, "console"), 1.0f);

    // The header's buttons too (the header takes them when it lays out the view).
    f.focus ("bypass");
    EXPECT_TRUE (f.press (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FLOAT_EQ (plainValue (f.processor, "bypass"), 1.0f);
    ASSERT_TRUE (velmor::undo (f.processor.getSession().tree()));
    EXPECT_FLOAT_EQ (plainValue (f.processor, "bypass"), 0.0f);

    // Keys the controls do not use still reach the editor: Ctrl+Z undoes.
    EXPECT_TRUE (f.press (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FLOAT_EQ (plainValue (f.processor, "console"), 0.0f);
}

TEST (Accessibility, TheFocusedControlHasARing)
{
    REQUIRE_DISPLAY();
    WindowFixture f;
    auto& knob = find<juce::Slider> (f.content(), "drive");
    const auto ring = f.content().getLocalArea (knob.getParentComponent(), knob.getBounds()).expanded (2);

    const auto snapshot = [&] { return f.content().createComponentSnapshot (f.content().getLocalBounds(), true, 1.0f); };
    const auto before = snapshot();
    f.focus ("drive");
    const auto after = snapshot();

    // Along the ring's top and bottom edges the focused picture is clearly lighter.
    int lighter = 0, edge = 0;
    for (int x = ring.getX() + 5; x < ring.getRight() - 5; ++x)
        for (int y : { ring.getY(), ring.getBottom() - 1 })
        {
            ++edge;
            lighter += after.getPixelAt (x, y).getBrightness() > before.getPixelAt (x, y).getBrightness() + 0.25f ? 1 : 0;
        }
    EXPECT_GT (lighter, edge * 9 / 10) << lighter << " of " << edge;

    // Focus elsewhere: the ring moves with it.
    f.focus ("output");
    const auto moved = snapshot();
    EXPECT_NEAR (moved.getPixelAt (ring.getCentreX(), ring.getY()).getBrightness(),
                 before.getPixelAt (ring.getCentreX(), ring.getY()).getBrightness(), 0.02f);
}
