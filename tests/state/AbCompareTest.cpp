#include "StateTestSupport.h"
#include "state/PresetRecall.h"
#include "state/StateTree.h"
#include "state/ParameterEdits.h"

#include <gtest/gtest.h>

using namespace velmor::test;
namespace ids = velmor::state::ids;

TEST (AbCompare, SwitchingKeepsEachSlotsSettings)
{
    VelmorAudioProcessor p;
    EXPECT_EQ (p.getAbSlots().currentSlot(), 0);

    setRealValue (p, "drive", 20.0f);
    p.getAbSlots().selectSlot (p.getTree(), 1);
    EXPECT_EQ (p.getAbSlots().currentSlot(), 1);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 20.0f); // first visit: B starts as a copy

    setRealValue (p, "drive", 30.0f);
    p.getAbSlots().selectSlot (p.getTree(), 0);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 20.0f);
    p.getAbSlots().selectSlot (p.getTree(), 1);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 30.0f);

    // Out-of-range indices are ignored.
    p.getAbSlots().selectSlot (p.getTree(), 2);
    p.getAbSlots().selectSlot (p.getTree(), -1);
    EXPECT_EQ (p.getAbSlots().currentSlot(), 1);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 30.0f);
}

TEST (AbCompare, FirstVisitChangesNothingAndClearsTheHistory)
{
    VelmorAudioProcessor p;
    setEveryParameterAwayFromDefault (p);
    const auto before = allValues (p);
    ASSERT_TRUE (velmor::canUndo (p.getTree()));

    p.getAbSlots().selectSlot (p.getTree(), 1);
    EXPECT_EQ (allValues (p), before);
    EXPECT_FALSE (velmor::canUndo (p.getTree()));
    EXPECT_FALSE (velmor::canRedo (p.getTree()));
}

TEST (AbCompare, SelectingTheCurrentSlotKeepsTheHistory)
{
    VelmorAudioProcessor p;
    velmor::beginEditTransaction (p.getTree());
    setRealValue (p, "drive", 25.0f);
    p.getAbSlots().selectSlot (p.getTree(), 0);
    EXPECT_TRUE (velmor::canUndo (p.getTree()));
    EXPECT_TRUE (velmor::undo (p.getTree()));
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 12.0f);
}

TEST (AbCompare, CopyToOtherSlotChangesNothingLive)
{
    VelmorAudioProcessor p;
    setRealValue (p, "drive", 20.0f);
    velmor::beginEditTransaction (p.getTree());
    setRealValue (p, "lf_gain", 5.0f);
    const auto live = allValues (p);

    p.getAbSlots().copyToOtherSlot (p.getTree());
    EXPECT_EQ (allValues (p), live);
    EXPECT_EQ (p.getAbSlots().currentSlot(), 0);
    EXPECT_TRUE (velmor::canUndo (p.getTree()));

    setRealValue (p, "drive", 3.0f); // after the copy: only in A
    p.getAbSlots().selectSlot (p.getTree(), 1);
    EXPECT_EQ (allValues (p), live);
    p.getAbSlots().selectSlot (p.getTree(), 0);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 3.0f);

    // From B, the copy goes to A.
    p.getAbSlots().selectSlot (p.getTree(), 1);
    setRealValue (p, "drive", 33.0f);
    p.getAbSlots().copyToOtherSlot (p.getTree());
    p.getAbSlots().selectSlot (p.getTree(), 0);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 33.0f);
}

TEST (AbCompare, MonitoringPresetNameAndScopeTabFollowTheSlotButTheViewStays)
{
    VelmorAudioProcessor p;
    auto root = [&p] { return p.getTree().state; };

    setRealValue (p, "bypass", 1.0f);
    root().setProperty (ids::presetName, "Alpha", nullptr);
    root().setProperty (ids::scopeTab, 0, nullptr);
    root().setProperty (ids::expanded, false, nullptr);
    root().setProperty (ids::uiScale, 1.0, nullptr);
    p.getAbSlots().selectSlot (p.getTree(), 1);

    setRealValue (p, "bypass", 0.0f);
    root().setProperty (ids::presetName, "Beta", nullptr);
    root().setProperty (ids::scopeTab, 1, nullptr);
    root().setProperty (ids::expanded, true, nullptr);
    root().setProperty (ids::uiScale, 1.75, nullptr);

    p.getAbSlots().selectSlot (p.getTree(), 0);
    EXPECT_FLOAT_EQ (realValue (p, "bypass"), 1.0f);
    EXPECT_EQ (velmor::state::readPresetName (p.getTree().state), "Alpha");
    EXPECT_EQ (p.getViewState().getScopeTab(), 0);
    EXPECT_TRUE (p.getViewState().isExpanded());
    EXPECT_DOUBLE_EQ (p.getViewState().getScale(), 1.75);

    root().setProperty (ids::uiScale, 0.75, nullptr);
    p.getAbSlots().selectSlot (p.getTree(), 1);
    EXPECT_FLOAT_EQ (realValue (p, "bypass"), 0.0f);
    EXPECT_EQ (velmor::state::readPresetName (p.getTree().state), "Beta");
    EXPECT_EQ (p.getViewState().getScopeTab(), 1);
    EXPECT_DOUBLE_EQ (p.getViewState().getScale(), 0.75);

    // The host sees the switch as ordinary parameter changes.
    velmor::ChannelStripParams snapshot;
    EXPECT_FALSE (p.makeParamSnapshot (snapshot).bypass);
}

TEST (AbCompare, SwitchClearsTheHistoryAndLeavesNothingToUndo)
{
    VelmorAudioProcessor p;
    setRealValue (p, "drive", 20.0f);
    p.getAbSlots().selectSlot (p.getTree(), 1);
    velmor::beginEditTransaction (p.getTree());
    setRealValue (p, "drive", 30.0f);
    ASSERT_TRUE (velmor::canUndo (p.getTree()));

    p.getAbSlots().selectSlot (p.getTree(), 0);
    EXPECT_FALSE (velmor::canUndo (p.getTree()));
    EXPECT_FALSE (velmor::undo (p.getTree()));
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 20.0f);
}

TEST (Undo, DragIsOneStepAndRedoBringsItBack)
{
    VelmorAudioProcessor p;
    setRealValue (p, "lf_gain", 0.0f);

    // Mouse-down, then a drag whose values the tree flushes now and then, as its timer would.
    velmor::beginEditTransaction (p.getTree());
    for (int step = 1; step <= 10; ++step)
    {
        setRealValue (p, "lf_gain", (float) step);
        if (step % 3 == 0)
            p.getTree().copyState();
    }
    // Automation arriving without a mouse-down joins the open step.
    setRealValue (p, "output", -6.0f);

    ASSERT_TRUE (velmor::undo (p.getTree()));
    EXPECT_FLOAT_EQ (realValue (p, "lf_gain"), 0.0f);
    EXPECT_FLOAT_EQ (realValue (p, "output"), 0.0f);
    EXPECT_FALSE (velmor::canUndo (p.getTree()));

    ASSERT_TRUE (velmor::redo (p.getTree()));
    EXPECT_FLOAT_EQ (realValue (p, "lf_gain"), 10.0f);
    EXPECT_FLOAT_EQ (realValue (p, "output"), -6.0f);
    EXPECT_FALSE (velmor::canRedo (p.getTree()));
}

TEST (Undo, StepsUndoInOrderAndANewChangeDropsTheRedo)
{
    VelmorAudioProcessor p;
    const std::pair<const char*, float> gestures[] = { { "drive", 20.0f }, { "bypass", 1.0f }, { "hpf", 80.0f } };
    for (auto [id, value] : gestures)
    {
        velmor::beginEditTransaction (p.getTree());
        setRealValue (p, id, value);
    }

    ASSERT_TRUE (velmor::undo (p.getTree()));
    EXPECT_FLOAT_EQ (realValue (p, "hpf"), 0.0f);
    ASSERT_TRUE (velmor::undo (p.getTree()));
    EXPECT_FLOAT_EQ (realValue (p, "bypass"), 0.0f); // monitoring parameters are steps like any other
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 20.0f);
    EXPECT_TRUE (velmor::canRedo (p.getTree()));

    velmor::beginEditTransaction (p.getTree());
    setRealValue (p, "drive", 5.0f);
    EXPECT_FALSE (velmor::canRedo (p.getTree()));
    EXPECT_FALSE (velmor::redo (p.getTree()));
    EXPECT_FLOAT_EQ (realValue (p, "bypass"), 0.0f);

    ASSERT_TRUE (velmor::undo (p.getTree()));
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 20.0f);
}

TEST (Undo, RootPropertiesNeverEnterTheHistory)
{
    VelmorAudioProcessor p;
    const auto file = juce::File::createTempFile (".vpreset");
    velmor::beginEditTransaction (p.getTree());
    ASSERT_TRUE (velmor::savePresetFile (p.getTree(), file).wasOk());
    p.getTree().state.setProperty (ids::expanded, true, nullptr);
    EXPECT_FALSE (velmor::canUndo (p.getTree()));
    file.deleteFile();
}
