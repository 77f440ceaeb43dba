// What an open editor redraws on its timer ticks: nothing while the host is stopped and no
// parameter moves, only the meters and the visible display while audio runs, and the curves
// that parameters draw whether audio runs or not.

#include "DisplayTestSupport.h"
#include "UiTestSupport.h"

#include "ui/WideStrip.h"

#include <gtest/gtest.h>

#include <set>
#include <typeinfo>
#include <vector>

using namespace velmor::test;
using displaytest::RepaintCounter;

namespace
{
// A repaint counter on the content and every component inside it.
class RepaintCensus
{
public:
    explicit RepaintCensus (juce::Component& rootComponent) : root (rootComponent) { add (root); }

    // The components that asked for a repaint while they could be seen (visible up to the
    // content); a hidden component's repaint reaches no screen.
    std::set<juce::Component*> repainted() const
    {
        std::set<juce::Component*> result;
        for (const auto& entry : counters)
            if (entry->count > 0 && shown (entry.component))
                result.insert (entry.component);
        return result;
    }

    static std::string describe (juce::Component* c)
    {
        auto id = c->getComponentID();
        for (auto* p = c->getParentComponent(); id.isEmpty() && p != nullptr; p = p->getParentComponent())
            if (p->getComponentID().isNotEmpty())
                id = "in " + p->getComponentID();
        return std::string (typeid (*c).name()) + " " + id.toStdString();
    }

private:
    struct Entry
    {
        Entry (juce::Component& c) : component (&c), counter (std::make_unique<RepaintCounter> (c, false)) {}
        RepaintCounter* operator->() const { return counter.get(); }
        juce::Component* component;
        std::unique_ptr<RepaintCounter> counter;
    };

    void add (juce::Component& c)
    {
        counters.emplace_back (c);
        for (auto* child : c.getChildren())
            add (*child);
    }

    bool shown (juce::Component* c) const
    {
        for (; c != nullptr; c = c->getParentComponent())
        {
            if (! c->isVisible())
                return false;
            if (c == &root)
                return true;
        }
        return false;
    }

    juce::Component& root;
    std::vector<Entry> counters;
};

std::string describeAll (const std::set<juce::Component*>& components)
{
    std::string text;
    for (auto* c : components)
        text += RepaintCensus::describe (c) + "; ";
    return text;
}

struct EditorRepaints : ::testing::Test
{
    // One block of audio as the engine reports it: the counter moves, the peaks are set.
    void audioBlock()
    {
        auto& feed = f.processor.getMeterFeed();
        feed.inPeakL = 0.5f;
        feed.inPeakR = 0.4f;
        feed.outPeakL = 0.6f;
        feed.outPeakR = 0.3f;
        feed.gateGainDb = -7.0f;
        feed.compGainDb = -4.0f;
        ++feed.blockCounter;
    }

    void tick()
    {
        f.tick();
        if (f.content().isExpanded())
            f.find<WideStrip> ("wide_strip").refreshSelectors();   // the strip's own timer
    }

    void showView (bool expanded, int tab = 2)
    {
        f.content().setExpanded (expanded);
        f.processor.getSession().tree().state.setProperty ("scopeTab", tab, nullptr);
        for (int i = 0; i < 3; ++i)
            tick();   // texts, curves and tabs settle
    }

    Visor& visor() { return f.content().getVisor(); }

    EditorFixture f;
};

struct ViewCase
{
    bool expanded;
    int tab;
    const char* name;
};

constexpr ViewCase allViews[] {
    { false, 2, "compact" }, { true, 0, "expanded GATE" }, { true, 1, "expanded COMP" }, { true, 2, "expanded EQ" },
};

TEST_F (EditorRepaints, IdleEditorRepaintsNothingInAnyView)
{
    for (const auto& view : allViews)
    {
        SCOPED_TRACE (view.name);
        showView (view.expanded, view.tab);

        RepaintCensus census (f.content());
        for (int i = 0; i < 10; ++i)
            tick();
        const auto repainted = census.repainted();
        EXPECT_TRUE (repainted.empty()) << describeAll (repainted);
    }
}

TEST_F (EditorRepaints, RunningAudioRepaintsOnlyTheMetersAndTheVisibleDisplay)
{
    auto& led = f.find<juce::Component> ("led_column");
    struct Expectation
    {
        ViewCase view;
        std::set<juce::Component*> required, allowed;
    };
    const Expectation table[] {
        { allViews[0], { &f.content().getCompactBody().getMeters() }, {} },
        { allViews[1], { &visor(), &visor().getGateView() }, { &led } },
        { allViews[2], { &visor(), &visor().getCompView() }, { &led } },
        // The EQ curve is drawn from parameters alone: audio does not redraw it.
        { allViews[3], { &visor() }, { &led } },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.view.name);
        showView (row.view.expanded, row.view.tab);
        audioBlock();
        tick();   // the first block moves the reduction readouts and LEDs off zero

        RepaintCensus census (f.content());
        for (int i = 0; i < 5; ++i)
        {
            audioBlock();
            tick();
        }
        const auto repainted = census.repainted();

        for (auto* c : row.required)
            EXPECT_EQ (repainted.count (c), 1u) << RepaintCensus::describe (c) << " not repainted";

        std::set<juce::Component*> unexpected;
        for (auto* c : repainted)
            if (row.required.count (c) == 0 && row.allowed.count (c) == 0)
                unexpected.insert (c);
        EXPECT_TRUE (unexpected.empty()) << describeAll (unexpected);
    }
}

TEST_F (EditorRepaints, VisorFollowsParametersWhileAudioIsStopped)
{
    showView (true, 2);
    auto& eq = visor().getEqView();
    auto& comp = visor().getCompView();
    auto& gate = visor().getGateView();
    const int historyIndex = gate.getWriteIndex();

    RepaintCensus census (f.content());
    setPlain (f.processor, "lf_gain", 6.0f);
    setPlain (f.processor, "comp_thresh", -24.0f);
    setPlain (f.processor, "comp_on", 1.0f);
    setPlain (f.processor, "gate_thresh", -33.0f);
    tick();

    // EQ curve: +6 dB shelf below 100 Hz, with no block of audio processed.
    EXPECT_NEAR (eq.getCurveDb()[0], 6.0f, 0.5f);
    EXPECT_EQ (census.repainted().count (&eq), 1u);

    // The hidden pages follow too, so they are current when their tab is chosen.
    EXPECT_EQ (comp.legendText(), "THRESHOLD -24 dBFS");
    EXPECT_LT (comp.curveOutputDb (0.0), -10.0);
    EXPECT_EQ (gate.getThresholdDb(), -33.0f);

    // The meters and the gate history do not move without audio.
    EXPECT_EQ (gate.getWriteIndex(), historyIndex);
    EXPECT_EQ (census.repainted().count (&visor()), 0u);

    // Choosing the COMP page shows the curve of the current settings at once.
    f.processor.getSession().tree().state.setProperty ("scopeTab", 1, nullptr);
    tick();
    EXPECT_TRUE (comp.isVisible());
    EXPECT_TRUE (visor().getTabButton (1).getToggleState());
    const auto snapshot = displaytest::render (comp);
    displaytest::savePng (snapshot, "visor-comp-without-audio");
    const auto knee = comp.pointFor (0.0, comp.curveOutputDb (0.0)).toInt();
    EXPECT_TRUE (displaytest::near (snapshot.getPixelAt (juce::jlimit (0, snapshot.getWidth() - 1, knee.x - 2), knee.y),
                                    juce::Colour (0xffd9b45a), 90))
        << "brass curve at 0 dB in";

    // A knob turned while its page shows redraws that page and the knob, nothing else.
    const struct
    {
        int tab;
        const char* id;
        float value;
        juce::Component* display;
    } turns[] { { 1, "comp_thresh", -12.0f, &comp }, { 0, "gate_thresh", -20.0f, &gate } };
    for (const auto& turn : turns)
    {
        SCOPED_TRACE (turn.id);
        f.processor.getSession().tree().state.setProperty ("scopeTab", turn.tab, nullptr);
        tick();
        RepaintCensus pageCensus (f.content());
        setPlain (f.processor, turn.id, turn.value);
        tick();
        tick();
        // The strip's own knob follows through its attachment.
        const std::set<juce::Component*> expected { turn.display, &f.find<juce::Slider> (turn.id) };
        EXPECT_EQ (pageCensus.repainted(), expected)
            << describeAll (pageCensus.repainted());
    }
    EXPECT_EQ (comp.legendText(), "THRESHOLD -12 dBFS");
    EXPECT_EQ (gate.getThresholdDb(), -20.0f);
}

TEST_F (EditorRepaints, CompactViewFollowsParametersWhileAudioIsStopped)
{
    showView (false);
    auto& body = f.content().getCompactBody();
    RepaintCensus census (f.content());

    setPlain (f.processor, "hf_gain", -5.0f);
    setPlain (f.processor, "comp_on", 1.0f);
    tick();

    EXPECT_LT (body.getEqView().getCurveDb().back(), -3.0f);   // the HIGH shelf, cut
    EXPECT_EQ (census.repainted().count (&body.getEqView()), 1u);
    EXPECT_NE (body.getCompressorReadout(), "OFF");
    EXPECT_EQ (census.repainted().count (&body.getMeters()), 0u);
}
} // namespace
