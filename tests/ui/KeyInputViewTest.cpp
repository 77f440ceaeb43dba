// The editor's side of the key input: the KEY switches of the gate and the compressor, what
// they show while the host has connected no key, and the displays' level while a detector
// listens to the key.
#include "DisplayTestSupport.h"
#include "UiTestSupport.h"

#include "ui/KeySwitch.h"
#include "ui/Palette.h"
#include "ui/WideStrip.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmor::test;

namespace
{
// Expands the editor content, since the tests look up the wide strip and its KEY switches. The
// destructor switches the session's view back to English, because tests flip it to Spanish.
struct KeyFixture : EditorFixture
{
    KeyFixture() { content().setExpanded (true); }
    ~KeyFixture() { processor.getSession().view().setEnglish (true); }

    WideStrip& strip() { return find<WideStrip> ("wide_strip"); }
    // Finds a KeySwitch by component id inside the wide strip.
    KeySwitch& keySwitch (const char* id) { return velmor::test::find<KeySwitch> (strip(), id); }

    // As a host sets the buses: the key stereo, or disabled; then what the strip's timer does.
    void connectKey (bool connected, bool followNow = true)
    {
        // The layout is a stereo main input, a second input bus that is stereo when connected and
        // disabled otherwise, and a stereo output; the processor must accept it. With followNow
        // false, followKeyBus is not called, leaving the strip's own timer to notice the change.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (connected ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor.setBusesLayout (layout));
        if (followNow)
            strip().followKeyBus();
    }
};

// One row per switch: its component id, its tooltip in English and Spanish, and the note added
// while the switch waits for a key.
struct KeyText
{
    const char* id;
    const char* english;
    const char* spanish;
    const char* noKeyEnglish;
    const char* noKeySpanish;
};

// When the note shows, the tooltip is the base text, a space, then the note; the accessible value
// becomes "External. " followed by the note.
const KeyText keyTexts[] {
    { "gate_key", "Key: the gate opens and closes on the host's Key input (side-chain) instead of this track.",
      u8"Key: la puerta abre y cierra con la entrada Key del host (sidechain) en vez de con esta pista.",
      "No key is connected: the host has not enabled Velmor's Key input, so the gate listens to this track.",
      u8"No hay key conectada: el host no ha activado la entrada Key de Velmor, así que la puerta escucha esta pista." },
    { "comp_key",
      "Key: the compressor listens to the host's Key input (side-chain), to duck this track under another; it works "
      "feed-forward, and HPSC and SC INT act on the key.",
      u8"Key: el compresor escucha la entrada Key del host (sidechain), para agachar esta pista bajo otra; funciona en "
      u8"feed-forward, y HPSC y SC INT actúan sobre la key.",
      "No key is connected: the host has not enabled Velmor's Key input, so the compressor listens to this track.",
      u8"No hay key conectada: el host no ha activado la entrada Key de Velmor, así que el compresor escucha esta pista." },
};

TEST (KeySwitch, SitsInItsPanelsTopRowAndFlipsItsParameterAsOneGestureAndOneUndoStep)
{
    KeyFixture f;
    // Expected bounds in strip coordinates, and the component that must lie to the right of the
    // switch, if any.
    struct Place { const char* id; juce::Rectangle<int> bounds; const char* rightNeighbour; };
    // The gate's left of its ON, the compressor's above MAKEUP, both clear of the panel titles.
    for (const auto& [id, bounds, neighbour] : { Place { "gate_key", { 116, 48, 42, 17 }, "gate_on" },
                                                  Place { "comp_key", { 226, 178, 44, 17 }, nullptr } })
    {
        SCOPED_TRACE (id);
        auto& button = f.keySwitch (id);
        EXPECT_EQ (button.getBounds(), bounds);
        EXPECT_EQ (button.getButtonText(), "KEY");
        // The bottom and right getters lie one pixel past the edge, hence the -1 offsets, so each
        // of the four tested points is a corner pixel inside the switch.
        for (const auto corner : { bounds.getTopLeft(), bounds.getBottomLeft() + juce::Point<int> (0, -1),
                                   bounds.getTopRight() + juce::Point<int> (-1, 0), bounds.getBottomRight() - juce::Point<int> (1, 1) })
            EXPECT_EQ (f.strip().getComponentAt (corner), &button) << "a click at " << corner.toString() << " reaches the switch";
        if (neighbour != nullptr)
        {
            // The switch's right edge must be strictly left of its neighbour's x, so they do not
            // touch.
            EXPECT_LT (button.getRight(), find<juce::Button> (f.strip(), neighbour).getX());
        }

        auto& parameter = *f.processor.getSession().tree().getParameter (id);
        GestureCount gestures (parameter);
        // Opening an undo step first makes the flip a single step that the Ctrl+Z below reverses.
        // The toggle itself must produce exactly one begin and one end.
        f.processor.getSession().beginUndoStep();   // as the editor does on every press
        button.setToggleState (true, juce::sendNotificationSync);
        EXPECT_EQ (parameter.getCurrentValueAsText(), "External");
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);

        // Ctrl+Z before the editor's next tick: the switch goes off with the parameter.
        ASSERT_TRUE (f.content().keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
        EXPECT_EQ (parameter.getCurrentValueAsText(), "Internal");
        EXPECT_FALSE (button.getToggleState());

        // setPlain writes the value as the host would; after a tick the switch shows it, and
        // gesture begins stay at 1.
        setPlain (f.processor, id, 1.0f);   // the host
        f.tick();
        EXPECT_TRUE (button.getToggleState());
        EXPECT_EQ (gestures.begins, 1) << "showing the host's value sends nothing back";
    }
}

TEST (KeySwitch, SaysWhyItIsNotHeardOnlyWhileExternalWithoutAKey)
{
    KeyFixture f;
    auto& view = f.processor.getSession().view();
    for (const auto& text : keyTexts)
    {
        SCOPED_TRACE (text.id);
        auto& button = f.keySwitch (text.id);
        const auto english = utf8 (text.english), spanish = utf8 (text.spanish);
        const auto noKeyEnglish = utf8 (text.noKeyEnglish), noKeySpanish = utf8 (text.noKeySpanish);

        // (key connected, External) -> the note shows.
        const std::tuple<bool, bool, bool> cases[] { { false, false, false }, { false, true, true },
                                                      { true, true, false }, { true, false, false } };
        // Only no key with External shows the note. In the other three cases the tooltip is the
        // plain text and the accessible value just names the state, checked in both languages.
        for (const auto& [connected, external, noted] : cases)
        {
            SCOPED_TRACE (juce::String (connected ? "key connected, " : "no key, ") + (external ? "External" : "Internal"));
            f.connectKey (connected);
            setPlain (f.processor, text.id, external ? 1.0f : 0.0f);
            f.tick();
            EXPECT_EQ (button.isWaitingForKey(), noted);

            view.setEnglish (true);
            EXPECT_EQ (button.getTooltip(), noted ? english + " " + noKeyEnglish : english);
            EXPECT_EQ (button.accessibleValue(), noted ? "External. " + noKeyEnglish : external ? "External" : "Internal");
            view.setEnglish (false);
            EXPECT_EQ (button.getTooltip(), noted ? spanish + " " + noKeySpanish : spanish);
            EXPECT_EQ (button.accessibleValue(), noted ? "External. " + noKeySpanish : external ? "External" : "Internal");
        }
        view.setEnglish (true);
    }

    // The strip's own timer sees the host connect the key.
    auto& button = f.keySwitch ("comp_key");
    f.connectKey (false);
    setPlain (f.processor, "comp_key", 1.0f);
    f.tick();
    ASSERT_TRUE (button.isWaitingForKey());
    // Passing false skips followKeyBus, so only the strip's timer can clear the waiting state. The
    // loop runs the message loop in 20 ms slices up to 100 times, about two seconds, and stops as
    // soon as it clears.
    f.connectKey (true, false);
    for (int i = 0; i < 100 && button.isWaitingForKey(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (button.isWaitingForKey());
}

TEST (KeySwitch, WaitingForAKeyIsDrawnApartFromLitAndUnlit)
{
    KeyFixture f;
    auto& button = f.keySwitch ("comp_key");
    // Sets the key bus and the switch value, ticks so the switch follows, then snapshots only the
    // switch.
    const auto draw = [&] (bool connected, bool external)
    {
        f.connectKey (connected);
        setPlain (f.processor, "comp_key", external ? 1.0f : 0.0f);
        f.tick();
        return button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    };
    const auto lit = draw (true, true), waiting = draw (false, true), unlit = draw (false, false);

    // Lit: the brass fill; waiting: an alarm edge around a dim fill; unlit: neither.
    const juce::Point<int> edge { button.getWidth() / 2, 0 }, inside { 3, button.getHeight() / 2 };
    EXPECT_TRUE (displaytest::near (lit.getPixelAt (inside.x, inside.y), Palette::brass));
    EXPECT_TRUE (displaytest::near (waiting.getPixelAt (edge.x, edge.y), Palette::alarm, 40))
        << waiting.getPixelAt (edge.x, edge.y).toDisplayString (false);
    // The waiting fill must be far from brass (distance over 150), and the unlit edge far from the
    // alarm colour.
    EXPECT_GT (displaytest::colourDistance (waiting.getPixelAt (inside.x, inside.y), Palette::brass), 150);
    EXPECT_GT (displaytest::colourDistance (unlit.getPixelAt (edge.x, edge.y), Palette::alarm), 150);
}

TEST (KeyLevel, GateHistoryAndCompressorDotShowTheLevelTheirDetectorHears)
{
    KeyFixture f;
    setPlain (f.processor, "input", 12.0f);
    setPlain (f.processor, "comp_on", 1.0f);
    setPlain (f.processor, "gate_on", 1.0f);
    auto& feed = f.processor.getMeterFeed();
    auto& gate = f.content().getVisor().getGateView();
    auto& comp = f.content().getVisor().getCompView();

    // Input peak 0.1 (-20 dBFS) + 12 dB input gain = -8 dB; key peak 0.25 = -12.04 dB, ungained.
    const float inputDb = -8.0f, keyDb = 20.0f * std::log10 (0.25f);
    const std::tuple<std::int32_t, float, float> cases[] {
        { 0, inputDb, inputDb },
        { velmor::MeterFeed::gateHearsKey, keyDb, inputDb },
        { velmor::MeterFeed::compHearsKey, inputDb, keyDb },
        { velmor::MeterFeed::gateHearsKey | velmor::MeterFeed::compHearsKey, keyDb, keyDb },
    };
    // Each case sets the listener bits and bumps the block counter before the tick. A detector
    // whose bit is set shows keyDb, and the other shows the input level, giving all four
    // combinations.
    for (const auto& [listeners, gateDb, compDb] : cases)
    {
        SCOPED_TRACE (listeners);
        feed.inPeakL = 0.05f;
        feed.inPeakR = 0.1f;
        feed.keyPeak = 0.25f;
        feed.keyListeners = listeners;
        feed.gateGainDb = -6.0f;
        ++feed.blockCounter;
        f.tick();
        EXPECT_NEAR (gate.levelAt (GateView::historySize - 1), gateDb, 0.01f);
        // What it lets through is the track's level, whatever it hears.
        EXPECT_NEAR (gate.passedAt (GateView::historySize - 1), inputDb - 6.0f, 0.01f);
        ASSERT_TRUE (comp.dotCentre().has_value());
        // The dot's x must equal the x pointFor gives for the detector's level at 0.
        EXPECT_NEAR (comp.dotCentre()->x, comp.pointFor (compDb, 0.0).x, 0.01f);
        EXPECT_EQ (feed.keyPeak.load(), 0.0f) << "taken like the other peaks";
    }

    // A silent key is floored as the input is: the history's floor, the dot gone.
    feed.keyListeners = velmor::MeterFeed::gateHearsKey | velmor::MeterFeed::compHearsKey;
    // The previous tick left keyPeak at 0, so with both detectors on the key this block is silent
    // to them. The gate history drops to floorDb and the compressor shows no dot.
    ++feed.blockCounter;
    f.tick();
    EXPECT_EQ (gate.levelAt (GateView::historySize - 1), GateView::floorDb);
    EXPECT_FALSE (comp.dotCentre().has_value());
}
} // namespace
