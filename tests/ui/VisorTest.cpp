/*
 * Checks Visor in its expanded size of 262×222: the layout and tooltips, the scope tab kept as the
 * "scopeTab" property of the session's state tree (default, clamping, clicks, restored states),
 * and the metering that each tick feeds. It also covers meter colours, holds and clicks, and the
 * rendering of each tab. The fixture owns a processor, a ParameterAccess on its session and a
 * look-and-feel. makeVisor builds a fresh Visor on the session's view, as a reopened editor would,
 * so tests can see what a new instance reads from the tree. tick passes a reading and a parameter
 * snapshot at 48 kHz to update.
 */
#include "DisplayTestSupport.h"

#include "plugin/VelmorAudioProcessor.h"
#include "ui/BilingualText.h"
#include "ui/LangTooltipWindow.h"
#include "ui/Palette.h"
#include "ui/ParameterAccess.h"
#include "ui/VelmorLookAndFeel.h"
#include "ui/displays/Visor.h"

#include <memory>

using namespace displaytest;

namespace
{
struct VisorTest : ::testing::Test
{
    VisorTest() { makeVisor(); }

    // Detaches the look-and-feel from the visor before teardown, as makeVisor does before it
    // replaces one.
    ~VisorTest() override
    {
        if (visor != nullptr)
            visor->setLookAndFeel (nullptr);
    }

    // A new Visor reads scopeTab when it is built, so calling this again is how the tests check
    // the stored tab.
    void makeVisor()
    {
        if (visor != nullptr)
            visor->setLookAndFeel (nullptr);
        visor = std::make_unique<Visor> (access, processor.getSession().view());
        visor->setLookAndFeel (&lookAndFeel);
        visor->setBounds (0, 0, 262, 222);
    }

    juce::var storedTab() { return processor.getSession().tree().state.getProperty ("scopeTab"); }

    void tick (const MeterReading& reading)
    {
        // A default ChannelStripParams is handed to makeParamSnapshot, and the snapshot it returns
        // goes to update along with the reading.
        velmor::ChannelStripParams params;
        visor->update (reading, processor.makeParamSnapshot (params), 48000.0);
    }

    void click (int tab)
    {
        // triggerClick is delivered through the message queue, so 5 ms of the dispatch loop are
        // run before the effects are checked.
        visor->getTabButton (tab).triggerClick();   // delivered through the message queue
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Returns 0 for gate, 1 for compressor and 2 for EQ, and fails unless exactly one of them is
    // visible.
    int shownDisplay()
    {
        const bool shown[] { visor->getGateView().isVisible(), visor->getCompView().isVisible(), visor->getEqView().isVisible() };
        EXPECT_EQ (shown[0] + shown[1] + shown[2], 1) << "exactly one display";
        return shown[0] ? 0 : shown[1] ? 1 : 2;
    }

    // Bit k is set when tab k is toggled on: tab 2 alone gives 0b100.
    int litTabs()
    {
        int lit = 0;
        for (int k = 0; k < 3; ++k)
            lit |= visor->getTabButton (k).getToggleState() ? (1 << k) : 0;
        return lit;
    }

    VelmorAudioProcessor processor;
    ParameterAccess access { processor.getSession() };
    VelmorLookAndFeel lookAndFeel;
    std::unique_ptr<Visor> visor;
};
} // namespace

TEST_F (VisorTest, LayoutAtItsExpandedViewSize)
{
    // Meters are 16 px wide with a 6 px margin; the OUT meter's x of 240 is 262 - 6 - 16.
    EXPECT_EQ (visor->getInMeterBounds(), juce::Rectangle<int> (6, 6, 16, 184));
    EXPECT_EQ (visor->getOutMeterBounds(), juce::Rectangle<int> (240, 6, 16, 184));
    // All three displays share the space between the meters: x from 6 + 16 + 6 = 28 to 234, so 206
    // wide.
    for (juce::Component* display : { (juce::Component*) &visor->getGateView(), (juce::Component*) &visor->getCompView(),
                                       (juce::Component*) &visor->getEqView() })
        EXPECT_EQ (display->getBounds(), juce::Rectangle<int> (28, 6, 206, 186));

    // Three 66 px tabs with 4 px gaps, starting at the display's left edge.
    EXPECT_EQ (visor->getTabButton (0).getBounds(), juce::Rectangle<int> (28, 198, 66, 18));
    EXPECT_EQ (visor->getTabButton (1).getBounds(), juce::Rectangle<int> (98, 198, 66, 18));
    EXPECT_EQ (visor->getTabButton (2).getBounds(), juce::Rectangle<int> (168, 198, 66, 18));

    EXPECT_EQ (visor->getTabButton (0).getButtonText(), "GATE");
    // The second argument picks the language: true gives English and false gives Spanish here.
    EXPECT_EQ (LangTooltipWindow::tipText (visor->getTabButton (1), true),
               "Compressor: its curve (input at the bottom, output on the left, in dBFS), the threshold and the signal right now.");
    EXPECT_EQ (LangTooltipWindow::tipText (visor->getTabButton (0), false),
               juce::String::fromUTF8 ("Puerta: el nivel que oye (la entrada, o la key con KEY) en los últimos 4 s (gris), el umbral (línea discontinua) y lo que deja pasar (lila)."));
}

TEST_F (VisorTest, StoredTabIsReadWithDefaultAndClamped)
{
    EXPECT_EQ (visor->getTab(), 2) << "a fresh instance opens on EQ";
    EXPECT_EQ ((int) storedTab(), 2) << "and records it";
    EXPECT_EQ (shownDisplay(), 2);
    EXPECT_EQ (litTabs(), 0b100);

    struct Case { int stored; int used; };
    // An out-of-range stored tab is clamped, with 7 becoming 2 and -1 becoming 0, while a valid 1
    // is used as stored.
    for (const auto& c : { Case { 7, 2 }, Case { -1, 0 }, Case { 1, 1 } })
    {
        processor.getSession().tree().state.setProperty ("scopeTab", c.stored, nullptr);
        makeVisor();
        EXPECT_EQ (visor->getTab(), c.used) << c.stored;
        EXPECT_EQ (shownDisplay(), c.used) << c.stored;
        EXPECT_EQ (litTabs(), 1 << c.used) << c.stored;
    }

    // Recording the tab must not touch the undo manager, or reopening the editor would leave an
    // undo step.
    EXPECT_FALSE (processor.getSession().undoManager().canUndo()) << "the tab is no undo step";
}

TEST_F (VisorTest, ClickingTabsSwitchesDisplaysAndALitTabStaysLit)
{
    click (0);
    EXPECT_EQ ((int) storedTab(), 0);
    EXPECT_EQ (shownDisplay(), 0);
    EXPECT_EQ (litTabs(), 0b001);

    click (1);
    EXPECT_EQ ((int) storedTab(), 1);
    EXPECT_EQ (shownDisplay(), 1);
    EXPECT_EQ (litTabs(), 0b010);

    // Clicking the lit tab toggles it off, and the visor lights it again at once, so one tab is
    // always lit.
    click (1);   // the lit one: turned off by the click, lit again at once
    EXPECT_EQ ((int) storedTab(), 1);
    EXPECT_EQ (litTabs(), 0b010);
    EXPECT_EQ (shownDisplay(), 1);
}

TEST_F (VisorTest, TickFollowsTheStoredTabAndRelightsATabTurnedOff)
{
    MeterReading reading;
    visor->setTab (1);
    // The toggle is forced off without notification, so only the tick can restore it.
    visor->getTabButton (1).setToggleState (false, juce::dontSendNotification);
    tick (reading);
    EXPECT_EQ (litTabs(), 0b010);

    // A restored state brings scopeTab 0 in a new tree object.
    auto restored = processor.getSession().tree().copyState();
    restored.setProperty ("scopeTab", 0, nullptr);
    // replaceState swaps in a new tree object; the visor only picks up its scopeTab on the next
    // tick.
    processor.getSession().tree().replaceState (restored);
    EXPECT_EQ (shownDisplay(), 1) << "nothing happens until a tick";
    tick (reading);
    EXPECT_EQ (shownDisplay(), 0);
    EXPECT_EQ (litTabs(), 0b001);

    // Reopening the editor keeps it.
    makeVisor();
    EXPECT_EQ (shownDisplay(), 0);
}

TEST_F (VisorTest, TickFeedsMetersAndDisplaysAndRepaintsTheMeterRegion)
{
    auto* thresh = processor.getSession().tree().getParameter ("gate_thresh");
    // Distinctive settings (gate threshold -33 dB, compressor on) show whether the tick passes the
    // snapshot on to the gate and compressor views.
    thresh->setValueNotifyingHost (thresh->convertTo0to1 (-33.0f));
    auto* compOn = processor.getSession().tree().getParameter ("comp_on");
    compOn->setValueNotifyingHost (1.0f);

    MeterReading reading;
    reading.inPeakL = 0.5f;
    reading.outPeakR = 0.25f;
    reading.compGainDb = -2.0f;
    const int writeIndex = visor->getGateView().getWriteIndex();

    RepaintCounter counter (*visor);
    tick (reading);
    // The repaint area is the meter region clipped to the component. The region reaches past the
    // top edge (y -8) to make room for whatever is drawn above the meters.
    EXPECT_EQ (counter.lastArea, visor->meterRegion().getIntersection (visor->getLocalBounds()));
    EXPECT_EQ (visor->meterRegion(), juce::Rectangle<int> (4, -8, 254, 212));

    EXPECT_EQ (visor->getGateView().getWriteIndex(), writeIndex + 1);
    EXPECT_EQ (visor->getGateView().getThresholdDb(), -33.0f);
    EXPECT_TRUE (visor->getCompView().getSettings().on);
    EXPECT_EQ (visor->getLevels().inL, 0.5f);
    // outPeakL is 0, so the OUT hold comes from outPeakR alone.
    EXPECT_EQ (visor->getLevels().outHold, 0.25f);

    tick (MeterReading {});
    // On a silent tick the bar falls by 0.86 while the hold stays at the peak.
    EXPECT_FLOAT_EQ (visor->getLevels().inL, 0.5f * 0.86f);
    EXPECT_EQ (visor->getLevels().inHold, 0.5f);
}

TEST_F (VisorTest, MeterColoursHoldsAndClicksThatClearThem)
{
    MeterReading reading;
    reading.inPeakL = juce::Decibels::decibelsToGain (-6.0f);
    reading.inPeakR = juce::Decibels::decibelsToGain (-5.9f);
    reading.outPeakL = 1.2f;   // +1.6 dBFS
    reading.outPeakR = 0.1f;
    tick (reading);

    auto image = render (*visor);
    savePng (image, "visor-eq");

    const int bottom = 6 + 184;
    // Maps dB to a bar row: -60…+6 dB spans 172 px up from y 190. For +1.6 dB that is 190 -
    // 61.6·172/66 ≈ 29.5.
    const auto barTop = [] (float db) { return 190.0f - (db + 60.0f) * 172.0f / 66.0f; };
    // x 9 and x 18 are the left and right halves of the IN meter (6…22). The sage-to-brass
    // boundary lies between -6.0 and -5.9 dB.
    EXPECT_TRUE (near (image.getPixelAt (9, bottom - 20), Palette::sage)) << "-6.0 dB is sage";
    EXPECT_TRUE (near (image.getPixelAt (18, bottom - 20), Palette::brass)) << "-5.9 dB is brass";
    // x 243 lies in the OUT meter's left bar, which carries the +1.6 dB peak.
    EXPECT_TRUE (near (image.getPixelAt (243, bottom - 20), Palette::alarm)) << "+1.6 dB is alarm";
    EXPECT_TRUE (near (image.getPixelAt (243, (int) barTop (1.6f) + 2), Palette::alarm));
    EXPECT_TRUE (near (image.getPixelAt (243, (int) barTop (1.6f) - 2), Palette::track)) << "up to +1.6 dB only";

    EXPECT_EQ (holdReadoutText (visor->getLevels().outHold), "1.6");
    const auto readoutHasAlarm = [] (const juce::Image& img)
    {
        // The OUT readout's area below the meters: x 232…262, y 193…205.
        for (int y = 193; y < 205; ++y)
            for (int x = 232; x < 262; ++x)
                if (near (img.getPixelAt (x, y), Palette::alarm, 40))
                    return true;
        return false;
    };
    EXPECT_TRUE (readoutHasAlarm (image));

    visor->mouseDown (mouseAt (*visor, { 130.0f, 210.0f }));   // not on a meter
    EXPECT_GT (visor->getLevels().outHold, 0.0f);

    visor->mouseDown (mouseAt (*visor, { 250.0f, 202.0f }));   // the OUT readout
    // A click on the OUT readout clears the IN hold as well.
    EXPECT_EQ (visor->getLevels().inHold, 0.0f);
    EXPECT_EQ (visor->getLevels().outHold, 0.0f);
    EXPECT_EQ (visor->getLevels().outL, 1.2f) << "bars untouched";
    EXPECT_FALSE (readoutHasAlarm (render (*visor)));
}

TEST_F (VisorTest, EachTabRenders)
{
    auto* gateOn = processor.getSession().tree().getParameter ("gate_on");
    gateOn->setValueNotifyingHost (1.0f);
    auto* compOn = processor.getSession().tree().getParameter ("comp_on");
    compOn->setValueNotifyingHost (1.0f);
    auto* thresh = processor.getSession().tree().getParameter ("comp_thresh");
    thresh->setValueNotifyingHost (thresh->convertTo0to1 (-24.0f));
    auto* lmf = processor.getSession().tree().getParameter ("lmf_gain");
    lmf->setValueNotifyingHost (lmf->convertTo0to1 (5.0f));

    for (int i = 0; i < 150; ++i)
    {
        MeterReading r;
        // Each 30-tick cycle has 8 loud ticks (0.6) and 22 quiet ones (0.004). The gate closes by
        // 30 dB in the quiet part and the compressor pulls 7 dB in the loud part, so the displays
        // have five bursts of history to draw.
        const float env = (i % 30) < 8 ? 0.6f : 0.004f;
        r.inPeakL = r.inPeakR = env;
        r.outPeakL = r.outPeakR = env * 0.7f;
        r.gateGainDb = env > 0.1f ? 0.0f : -30.0f;
        r.compGainDb = env > 0.1f ? -7.0f : 0.0f;
        tick (r);
    }

    for (int tab = 0; tab < 3; ++tab)
    {
        visor->setTab (tab);
        const auto image = render (*visor);
        savePng (image, "visor-tab-" + juce::String (tab));
        // The lit tab is filled with its accent.
        const auto lit = visor->getTabButton (tab).getBounds();
        // Accents by tab index: gate lilac, compressor brass, EQ sage.
        const juce::Colour accents[] { Palette::lilac, Palette::brass, Palette::sage };
        EXPECT_TRUE (near (image.getPixelAt (lit.getX() + 3, lit.getCentreY()), accents[tab], 20)) << tab;
    }
}
