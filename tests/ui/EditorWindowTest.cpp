/*
 * Tests of the editor window, driven through an EditorFixture that opens an editor on a processor
 * and a tick that stands in for the content's timer. Most checks set a property on the session's
 * state tree ("expanded", "scopeTab", "uiScale", "presetName") or a parameter, tick, and then read
 * sizes, bounds, texts and colours back from components found by their IDs. Layouts are compared
 * in the content's own base coordinates, since scaling is applied as a transform on the content
 * and the editor size alone carries the scale. The language and tooltip settings are global and
 * outlive a fixture, so tests that change them set them back before they end.
 */
#include "UiTestSupport.h"

#include "ui/BilingualText.h"
#include "ui/LangTooltipWindow.h"
#include "state/SettingsFile.h"
#include "state/PresetsFolder.h"
#include "state/ParameterEdits.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmor::test;

namespace
{
// One row of a layout table: a component ID and the bounds it must have relative to the content,
// at base size.
struct Placement
{
    const char* id;
    juce::Rectangle<int> bounds;
};

// For each row the component must exist, sit at the given bounds within the content and be shown
// up to the content; a missing ID stops this helper only (ASSERT returns from the void function),
// leaving the test to go on.
void expectPlacements (EditorFixture& f, std::initializer_list<Placement> table)
{
    for (const auto& row : table)
    {
        auto* c = findById (f.content(), row.id);
        ASSERT_NE (c, nullptr) << row.id;
        EXPECT_EQ (boundsWithin (f.content(), *c), row.bounds) << row.id;
        EXPECT_TRUE (shownWithin (f.content(), *c)) << row.id;
    }
}

// The compact base size is 260 x 764, and the constrainer keeps that aspect ratio between 0.75 and
// 2.0 times it: 260 x 0.75 = 195 and 764 x 0.75 = 573 for the minimum, 520 x 1528 for the maximum.
TEST (EditorWindow, FreshInstanceOpensCompactAtBaseSize)
{
    EditorFixture f;
    EXPECT_FALSE (f.content().isExpanded());
    EXPECT_EQ (f.editor->getWidth(), 260);
    EXPECT_EQ (f.editor->getHeight(), 764);
    EXPECT_EQ (f.content().getBounds(), juce::Rectangle<int> (260, 764));

    auto* constrainer = f.editor->getConstrainer();
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 260.0 / 764.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 195);
    EXPECT_EQ (constrainer->getMinimumHeight(), 573);
    EXPECT_EQ (constrainer->getMaximumWidth(), 520);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1528);
}

// Every control of the compact view at scale 1, header, footer and the compact body together.
TEST (EditorWindow, CompactLayoutAtBaseSize)
{
    EditorFixture f;
    expectPlacements (f, {
        { "title", { 10, 10, 104, 28 } }, { "expand_icon", { 114, 13, 40, 22 } }, { "bypass", { 192, 13, 58, 22 } },
        { "level_match", { 10, 590, 144, 26 } }, { "delta", { 160, 590, 90, 26 } }, { "presets", { 10, 622, 240, 24 } },
        { "expand_bar", { 10, 652, 240, 26 } }, { "undo", { 10, 686, 48, 22 } }, { "redo", { 62, 686, 48, 22 } },
        { "slot_a", { 136, 686, 28, 22 } }, { "slot_b", { 168, 686, 28, 22 } }, { "copy", { 200, 686, 50, 22 } },
        { "guard", { 10, 714, 92, 22 } }, { "language", { 182, 714, 36, 22 } }, { "tips", { 222, 714, 28, 22 } },
        // compact body
        { "polarity", { 159, 13, 28, 22 } }, { "console", { 18, 53, 78, 22 } }, { "drive", { 154, 49, 88, 30 } },
        { "eq_view", { 18, 112, 224, 74 } }, { "hpf", { 16, 208, 76, 84 } }, { "lf_gain", { 92, 208, 76, 84 } },
        { "hf_gain", { 168, 208, 76, 84 } }, { "lf_bell", { 100, 292, 60, 20 } }, { "hf_bell", { 176, 292, 60, 20 } },
        { "tr_attack", { 16, 370, 60, 70 } }, { "tr_sustain", { 76, 370, 60, 70 } }, { "comp", { 154, 362, 90, 72 } },
        { "meters", { 18, 484, 146, 92 } }, { "output", { 170, 502, 72, 72 } },
    });
    // The compressor panel is a rectangle kept by the compact body, not a component, so it is read
    // directly.
    EXPECT_EQ (f.content().getCompactBody().getCompressorPanel(), juce::Rectangle<int> (148, 326, 102, 126));
    EXPECT_FALSE (f.find<juce::Component> ("wide_strip").isVisible());
}

// The expanded header rearranges the same buttons, the wide strip fills the middle, and the
// compact body's components stay inside the content but are not shown.
TEST (EditorWindow, ExpandedLayoutHidesTheCompactBody)
{
    EditorFixture f;
    f.content().setExpanded (true);
    expectPlacements (f, {
        { "title", { 10, 10, 120, 28 } }, { "presets", { 138, 13, 110, 22 } }, { "level_match", { 256, 13, 92, 22 } },
        { "delta", { 352, 13, 54, 22 } }, { "bypass", { 412, 13, 62, 22 } }, { "language", { 480, 13, 34, 22 } },
        { "expand_icon", { 520, 13, 30, 22 } }, { "undo", { 10, 720, 48, 22 } }, { "redo", { 62, 720, 48, 22 } },
        { "slot_a", { 122, 720, 28, 22 } }, { "slot_b", { 154, 720, 28, 22 } }, { "copy", { 186, 720, 50, 22 } },
        { "expand_bar", { 244, 720, 116, 22 } }, { "guard", { 366, 720, 92, 22 } }, { "tips", { 522, 720, 28, 22 } },
        { "wide_strip", { 0, 44, 560, 668 } }, { "led_column", { 148, 318, 116, 40 } },
        { "visor", { 12, 488, 262, 222 } },
    });
    for (const char* compactOnly : { "eq_view", "meters", "comp", "tr_attack" })
        EXPECT_FALSE (shownWithin (f.content(), f.find<juce::Component> (compactOnly))) << compactOnly;

    // Collapsing again must bring the compact body back and hide the wide strip.
    f.content().setExpanded (false);
    EXPECT_TRUE (shownWithin (f.content(), f.content().getCompactBody().getMeters()));
    EXPECT_FALSE (f.find<juce::Component> ("wide_strip").isVisible());
}

// 390 x 1146 is 1.5 times 260 x 764, so a host resize stores uiScale 1.5 and scales the content by
// transform while its bounds stay at base size. Expanding keeps the scale: 840 x 1128 is 1.5 times
// the expanded base of 560 x 752; collapsing and reopening come back to 390 x 1146 from the stored
// scale.
TEST (EditorWindow, ScaleIsRememberedAndFollowsTheView)
{
    EditorFixture f;
    f.editor->setSize (390, 1146);   // a host resize
    EXPECT_DOUBLE_EQ ((double) f.processor.getSession().tree().state["uiScale"], 1.5);
    EXPECT_FLOAT_EQ (f.content().getTransform().mat00, 1.5f);
    EXPECT_EQ (f.content().getBounds(), juce::Rectangle<int> (260, 764)) << "the content keeps its base size";

    f.content().setExpanded (true);
    EXPECT_EQ (f.editor->getBounds().getWidth(), 840);
    EXPECT_EQ (f.editor->getBounds().getHeight(), 1128);
    EXPECT_TRUE ((bool) f.processor.getSession().tree().state["expanded"]);

    f.content().setExpanded (false);
    EXPECT_EQ (f.editor->getWidth(), 390);
    EXPECT_EQ (f.editor->getHeight(), 1146);

    f.close();
    f.open();
    EXPECT_EQ (f.editor->getWidth(), 390);
    EXPECT_EQ (f.editor->getHeight(), 1146);
}

// A stored 5.0 is clamped to 2.0 and written back, opening expanded at 560 x 752 x 2 = 1120 x
// 1504; a stored 0.1 opens compact at the 0.75 minimum, 195 x 573.
TEST (EditorWindow, StoredScaleIsClampedAndExpandedViewRestored)
{
    VelmorAudioProcessor processor;
    processor.getSession().tree().state.setProperty ("uiScale", 5.0, nullptr);
    processor.getSession().tree().state.setProperty ("expanded", true, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    EXPECT_EQ (editor->getWidth(), 1120);
    EXPECT_EQ (editor->getHeight(), 1504);
    EXPECT_DOUBLE_EQ ((double) processor.getSession().tree().state["uiScale"], 2.0);
    // The processor is told before each editor is destroyed, in the order a host uses.
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    processor.getSession().tree().state.setProperty ("uiScale", 0.1, nullptr);
    processor.getSession().tree().state.setProperty ("expanded", false, nullptr);
    editor.reset (processor.createEditorIfNeeded());
    EXPECT_EQ (editor->getWidth(), 195);
    EXPECT_EQ (editor->getHeight(), 573);
    processor.editorBeingDeleted (editor.get());
}

// A scale that is not a usable number opens at a valid one: NaN and minus infinity give scale 1
// (260 x 764), a huge finite value clamps to 2 (520 x 1528), and the stored value is rewritten to
// width / 260.
TEST (EditorWindow, UnusableStoredScaleOpensAtAValidScale)
{
    const struct
    {
        double stored;
        int width, height;
    } cases[] { { std::numeric_limits<double>::quiet_NaN(), 260, 764 },
                { 1e308, 520, 1528 },
                { -std::numeric_limits<double>::infinity(), 260, 764 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        VelmorAudioProcessor processor;
        processor.getSession().tree().state.setProperty ("uiScale", c.stored, nullptr);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_DOUBLE_EQ ((double) processor.getSession().tree().state["uiScale"], c.width / 260.0);
        processor.editorBeingDeleted (editor.get());
    }
}

// State saved from another processor, expanded on the GATE tab, is restored while no editor is
// open; the next editor must open expanded at base width 560 with GATE selected and its page
// showing.
TEST (EditorWindow, RestoredStateOpensTheExpandedViewOnItsScopeTab)
{
    VelmorAudioProcessor source;
    source.getSession().tree().state.setProperty ("expanded", true, nullptr);
    source.getSession().tree().state.setProperty ("scopeTab", 0, nullptr);
    juce::MemoryBlock block;
    source.getStateInformation (block);

    EditorFixture f;
    f.close();
    f.processor.setStateInformation (block.getData(), (int) block.getSize());
    f.open();
    EXPECT_TRUE (f.content().isExpanded());
    EXPECT_EQ (f.editor->getWidth(), 560);
    EXPECT_TRUE (f.content().getVisor().isVisible());
    EXPECT_EQ (f.content().getVisor().getTab(), 0);
    EXPECT_TRUE (f.content().getVisor().getTabButton (0).getToggleState());
    EXPECT_TRUE (f.content().getVisor().getGateView().isVisible());
    EXPECT_FALSE (shownWithin (f.content(), f.content().getCompactBody().getEqView()));
}

// Slot A stores the compact view with GATE, slot B starts as a copy and then gets the expanded
// view, COMP and a 1.5 scale. Switching slots afterwards takes each slot's scope tab but leaves
// the view expanded and the window at 840 x 1128.
TEST (EditorWindow, AbSwitchKeepsViewAndSizeButTakesTheSlotsScopeTab)
{
    EditorFixture f;
    auto& visor = f.content().getVisor();
    visor.setTab (0);               // A: compact view, GATE stored
    f.processor.getSession().abSlots().selectSlot (f.processor.getSession().tree(), 1);     // B starts as a copy of A

    f.content().setExpanded (true);
    visor.setTab (1);               // B: COMP, expanded, scale 1.5
    f.editor->setSize (840, 1128);

    // No audio runs: the switch must show without a block being processed.
    const struct
    {
        int slot, tab;
    } steps[] { { 0, 0 }, { 1, 1 }, { 0, 0 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.slot);
        f.processor.getSession().abSlots().selectSlot (f.processor.getSession().tree(), step.slot);
        f.tick();
        EXPECT_TRUE (f.content().isExpanded());
        EXPECT_EQ (f.editor->getBounds(), juce::Rectangle<int> (840, 1128));
        EXPECT_EQ (visor.getTab(), step.tab);
        // Exactly one tab button is lit, the one of the slot's tab.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (visor.getTabButton (k).getToggleState(), k == step.tab) << k;
        EXPECT_EQ (visor.getGateView().isVisible(), step.tab == 0);
        EXPECT_EQ (visor.getCompView().isVisible(), step.tab == 1);
    }
}

// A property written to the tree, as restoring host state does, is applied by a single tick.
TEST (EditorWindow, HostStateWithExpandedSwitchesViewWithinOneTick)
{
    EditorFixture f;
    f.processor.getSession().tree().state.setProperty ("expanded", true, nullptr);
    f.tick();
    EXPECT_TRUE (f.content().isExpanded());
    EXPECT_EQ (f.editor->getWidth(), 560);
}

// The title is laid out in the compact 72 px box and the expanded 88 px box; all six letters must
// come out, within the box to half a pixel, filling more than 70 % of its width and centred
// vertically within 3 px.
TEST (HeaderTexts, TitleIsWholeInBothHeaders)
{
    const juce::Rectangle<float> boxes[] { { 42, 10, 72, 28 }, { 42, 10, 88, 28 } };   // compact, expanded
    for (const auto& box : boxes)
    {
        SCOPED_TRACE (box.getWidth());
        auto glyphs = HeaderBar::titleGlyphs (box);
        juce::String text;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            text << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        EXPECT_EQ (text, "VELMOR");
        const auto bounds = glyphs.getBoundingBox (0, -1, true);
        EXPECT_GE (bounds.getX(), box.getX() - 0.5f);
        EXPECT_LE (bounds.getRight(), box.getRight() + 0.5f);
        EXPECT_GT (bounds.getWidth(), 0.7f * box.getWidth()) << "not shrunk to a fraction";
        EXPECT_NEAR (bounds.getCentreY(), box.getCentreY(), 3.0f);
    }
}

// Header texts are redrawn from state on a tick: the preset name with its arrow, SAFETY OFF in the
// alarm colour, and for A/B the current slot in ink, the other in muted, and the copy label
// pointing from the current slot to the other.
TEST (HeaderTexts, FollowTheState)
{
    EditorFixture f;
    auto& presets = f.find<juce::TextButton> ("presets");
    EXPECT_EQ (presets.getButtonText(), utf8 (u8"Init  ▾"));
    f.processor.getSession().tree().state.setProperty ("presetName", "Drums", nullptr);
    f.tick();
    EXPECT_EQ (presets.getButtonText(), utf8 (u8"Drums  ▾"));

    auto& safety = f.find<juce::TextButton> ("guard");
    EXPECT_EQ (safety.getButtonText(), "SAFETY");
    setPlain (f.processor, "guard", 0.0f);
    f.tick();
    EXPECT_EQ (safety.getButtonText(), "SAFETY OFF");
    EXPECT_EQ (safety.findColour (juce::TextButton::textColourOffId), Palette::alarm);

    auto& a = f.find<juce::TextButton> ("slot_a");
    auto& b = f.find<juce::TextButton> ("slot_b");
    auto& copy = f.find<juce::TextButton> ("copy");
    EXPECT_EQ (copy.getButtonText(), "A > B");
    EXPECT_EQ (a.findColour (juce::TextButton::textColourOffId), Palette::ink);
    // onClick is called directly, without a mouse event, and the slot change is then read from the
    // session.
    b.onClick();
    f.tick();
    EXPECT_EQ (f.processor.getSession().abSlots().currentSlot(), 1);
    EXPECT_EQ (copy.getButtonText(), "B > A");
    EXPECT_EQ (b.findColour (juce::TextButton::textColourOffId), Palette::ink);
    EXPECT_EQ (a.findColour (juce::TextButton::textColourOffId), Palette::muted);
}

// The language button flips the global English setting; button texts change on the next tick,
// while tipText is asked with the language as an argument. The expand bar's text depends on both
// view and language, so expanding in Spanish gives MINIMIZAR with no tick between.
TEST (HeaderTexts, LanguageSwitchChangesButtonsAndTooltips)
{
    EditorFixture f;
    velmor::setEnglish (true);
    f.tick();
    auto& language = f.find<juce::TextButton> ("language");
    auto& bar = f.find<juce::Button> ("expand_bar");
    auto& bypass = f.find<juce::Button> ("bypass");
    EXPECT_EQ (language.getButtonText(), "EN");
    EXPECT_EQ (bar.getButtonText(), "EXPAND");
    EXPECT_EQ (LangTooltipWindow::tipText (bypass, true),
               "Passes the signal unprocessed. Latency is kept, so you can compare without jumps.");

    language.onClick();
    EXPECT_FALSE (velmor::isEnglish());
    f.tick();
    EXPECT_EQ (language.getButtonText(), "ES");
    EXPECT_EQ (bar.getButtonText(), "EXPANDIR");
    EXPECT_EQ (LangTooltipWindow::tipText (bypass, false),
               utf8 (u8"Deja pasar la señal sin procesar. La latencia se mantiene, así que puedes comparar sin saltos."));
    f.content().setExpanded (true);
    EXPECT_EQ (bar.getButtonText(), "MINIMIZAR");
    velmor::setEnglish (true);
}

// bilingual::make joins a Spanish and an English half and pick returns one of them; a plain string
// was never made bilingual and comes back unchanged in either language. A component that is no
// tooltip client yields an empty tip.
TEST (Tooltips, PickTheLanguageHalf)
{
    const auto both = bilingual::make (u8"Deshacer (Ctrl+Z).", "Undo (Ctrl+Z).");
    EXPECT_EQ (bilingual::pick (both, true), "Undo (Ctrl+Z).");
    EXPECT_EQ (bilingual::pick (both, false), "Deshacer (Ctrl+Z).");
    EXPECT_EQ (bilingual::pick ("HPF", false), "HPF");
    EXPECT_EQ (bilingual::pick ("HPF", true), "HPF");

    juce::Label plain;
    EXPECT_EQ (LangTooltipWindow::tipText (plain, true), "") << "a label is no tooltip client";
}

// With tips on, the content owns a tooltip window sharing its look and feel. The toggle is cleared
// without notification before onClick runs, so the handler sees the off state a click leaves; it
// must remove the window and store the choice, which the next editor then follows.
TEST (Tooltips, SwitchCreatesAndRemovesTheWindow)
{
    velmor::setTipsSetting (true);
    EditorFixture f;
    ASSERT_NE (f.content().getTooltipWindow(), nullptr);
    EXPECT_EQ (&f.content().getTooltipWindow()->getLookAndFeel(), &f.content().getLookAndFeel());

    auto& tips = f.find<juce::TextButton> ("tips");
    EXPECT_TRUE (tips.getToggleState());
    tips.setToggleState (false, juce::dontSendNotification);
    tips.onClick();
    EXPECT_EQ (f.content().getTooltipWindow(), nullptr);
    EXPECT_FALSE (velmor::tipsEnabled());

    f.close();
    f.open();
    EXPECT_EQ (f.content().getTooltipWindow(), nullptr) << "the stored choice applies to the next editor";
    EXPECT_FALSE (f.find<juce::TextButton> ("tips").getToggleState());
    velmor::setTipsSetting (true);
}

// Each mouse down on the content starts a new undo step: 100 and 120 form one step, 200 another.
// The last mouse down adds no edit, and the first undo still lands on 120, so an empty step is not
// kept. A second undo goes back to the default 0; Ctrl+Shift+Z and Ctrl+Y both redo, and keys the
// content does not handle return false so they go on to the host.
TEST (UndoRedo, EveryMouseDownStartsAStepAndKeysUndoAndRedo)
{
    EditorFixture f;
    auto& hpf = f.find<juce::Slider> ("hpf");
    f.content().mouseDown (mouseDownOn (hpf));
    hpf.setValue (100.0, juce::sendNotificationSync);
    hpf.setValue (120.0, juce::sendNotificationSync);   // same gesture
    f.content().mouseDown (mouseDownOn (hpf));
    hpf.setValue (200.0, juce::sendNotificationSync);
    f.content().mouseDown (mouseDownOn (f.content()));
    f.tick();
    EXPECT_TRUE (f.find<juce::Button> ("undo").isEnabled());
    EXPECT_FALSE (f.find<juce::Button> ("redo").isEnabled());

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    EXPECT_FALSE (f.content().keyPressed (juce::KeyPress ('z', {}, 'z'))) << "plain Z is not ours";
    EXPECT_TRUE (f.content().keyPressed (juce::KeyPress ('z', ctrl, 'z')));
    EXPECT_NEAR (plainValue (f.processor, "hpf"), 120.0f, 0.5f);
    EXPECT_TRUE (f.content().keyPressed (juce::KeyPress ('z', ctrl, 'z')));
    EXPECT_FLOAT_EQ (plainValue (f.processor, "hpf"), 0.0f);
    f.tick();
    EXPECT_FALSE (f.find<juce::Button> ("undo").isEnabled());
    EXPECT_TRUE (f.find<juce::Button> ("redo").isEnabled());

    EXPECT_TRUE (f.content().keyPressed (juce::KeyPress ('z', ctrl | juce::ModifierKeys::shiftModifier, 'Z')));
    EXPECT_NEAR (plainValue (f.processor, "hpf"), 120.0f, 0.5f);
    EXPECT_TRUE (f.content().keyPressed (juce::KeyPress ('y', ctrl, 'y')));
    EXPECT_NEAR (plainValue (f.processor, "hpf"), 200.0f, 0.5f);
    EXPECT_FALSE (f.content().keyPressed (juce::KeyPress ('x', ctrl, 'x')));
}

// Undo and redo buttons change on a tick after an edit or an undo made straight on the tree, and a
// tick with nothing new keeps their state.
TEST (UndoRedo, ButtonsFollowEditsMadeOutsideTheEditor)
{
    // The buttons are not asked on every tick; a host's edit and an undo must still reach them.
    EditorFixture f;
    f.tick();
    EXPECT_FALSE (f.find<juce::Button> ("undo").isEnabled());

    setPlain (f.processor, "hpf", 100.0f);
    f.tick();
    EXPECT_TRUE (f.find<juce::Button> ("undo").isEnabled());
    f.tick();
    EXPECT_TRUE (f.find<juce::Button> ("undo").isEnabled()) << "an idle tick keeps what it knew";

    velmor::undo (f.processor.getSession().tree());
    f.tick();
    EXPECT_FALSE (f.find<juce::Button> ("undo").isEnabled());
    EXPECT_TRUE (f.find<juce::Button> ("redo").isEnabled());
}

// The About text is built on each call in the current language: name, version and description
// first, the presets folder last. The licence folder may be the system-wide one or the one under
// the user's home, so either is accepted.
TEST (AboutWindow, MessageInTheLanguage)
{
    velmor::setEnglish (false);
    EditorFixture f;
    const auto message = f.content().getHeader().aboutMessage();
    EXPECT_TRUE (message.startsWith (utf8 (u8"Velmor 0.1.0  ·  Sandovirelle\n\nTira de canal: filtros,"))) << message;
    EXPECT_TRUE (message.endsWith ("Presets de usuario en:\n" + velmor::getPresetsFolder().getFullPathName()));
    EXPECT_TRUE (message.contains (utf8 (u8"Software libre bajo la GNU GPL, versión 3 o posterior.")));
    velmor::setEnglish (true);
    const auto english = f.content().getHeader().aboutMessage();
    EXPECT_TRUE (english.contains ("\n\nChannel strip: filters, console EQ, gate, transients and compressor.\n\nFree software under the GNU GPL"));
    // The licence's folder, as installed on this platform, before the presets' one.
    EXPECT_TRUE (english.contains ("(LICENSE, THIRD-PARTY) in:\n/usr/share/doc/velmor\n\nUser presets in:\n")
                 || english.contains ("(LICENSE, THIRD-PARTY) in:\n" + juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                          .getChildFile (".local/share/doc/velmor").getFullPathName() + "\n\nUser presets in:\n"))
        << english;
}

// Each of twenty editors is closed with a tooltip on screen and the modal About box open.
// SafePointers become null once their component is deleted, so both windows must be gone with the
// editor, no modal component may remain, and the desktop's count of top-level components must
// return to what it was before the loop.
TEST (EditorWindow, OpeningAndClosingTwentyTimesLeavesNothingBehind)
{
    REQUIRE_DISPLAY();
    ignoreWindowSystemErrors(); // the tooltip is a window of its own
    velmor::setTipsSetting (true);
    VelmorAudioProcessor processor;
    const int topLevelBefore = juce::Desktop::getInstance().getNumComponents();
    for (int i = 0; i < 20; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto& content = dynamic_cast<VelmorAudioProcessorEditor&> (*editor).getContent();
        // One update is run by hand, as the content's timer would, before the tooltip window is
        // looked up.
        content.timerCallback();

        // A tooltip on screen and the About box open, as a user leaves them when closing.
        auto* tooltip = content.getTooltipWindow();
        ASSERT_NE (tooltip, nullptr);
        tooltip->displayTip ({ 100, 100 }, "Undo (Ctrl+Z).");
        ASSERT_TRUE (tooltip->isOnDesktop());
        EXPECT_GT (juce::Desktop::getInstance().getNumComponents(), topLevelBefore);
        content.getHeader().showAboutWindow();
        ASSERT_NE (content.getHeader().getAboutWindow(), nullptr);
        ASSERT_TRUE (content.getHeader().getAboutWindow()->isCurrentlyModal());

        const juce::Component::SafePointer<juce::Component> tip (tooltip), about (content.getHeader().getAboutWindow());
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ (tip.getComponent(), nullptr) << "the tooltip window outlived its editor";
        EXPECT_EQ (about.getComponent(), nullptr) << "the About box outlived its editor";
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
    // No desktop window (tooltip, about box) may outlive its editor.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), topLevelBefore);
}
} // namespace
