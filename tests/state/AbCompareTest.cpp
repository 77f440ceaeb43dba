/*
 * Tests of the A/B comparison slots and the undo history kept by a processor's session. Parameters
 * are set with setRealValue and read back with realValue or allValues, while selectSlot and
 * copyToOtherSlot move whole settings between the two slots held by abSlots. The undo tests show
 * that beginEditTransaction opens a step that later changes join until the next one opens.
 * Switching to the other slot clears the history, while selecting the current slot keeps it.
 * Preset name and scope tab follow the slot; the expanded flag and UI scale stay with the view,
 * and root properties never enter the history.
 */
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
    // A fresh processor starts on slot A, index 0.
    EXPECT_EQ (p.getSession().abSlots().currentSlot(), 0);

    setRealValue (p, "drive", 20.0f);
    // B has no stored settings on its first visit, so it takes the live values, drive 20 included.
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 1);
    EXPECT_EQ (p.getSession().abSlots().currentSlot(), 1);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 20.0f); // first visit: B starts as a copy

    setRealValue (p, "drive", 30.0f);
    // Leaving B stores drive 30 there, and returning to A restores its 20.
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 0);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 20.0f);
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 1);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 30.0f);

    // Out-of-range indices are ignored.
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 2);
    // Only 0 and 1 are valid indices; 2 and -1 leave both the slot and the values as they were.
    p.getSession().abSlots().selectSlot (p.getSession().tree(), -1);
    EXPECT_EQ (p.getSession().abSlots().currentSlot(), 1);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 30.0f);
}

TEST (AbCompare, FirstVisitChangesNothingAndClearsTheHistory)
{
    VelmorAudioProcessor p;
    // Moving every parameter leaves undo steps to clear, and gives the switch into B something to
    // preserve.
    setEveryParameterAwayFromDefault (p);
    const auto before = allValues (p);
    ASSERT_TRUE (velmor::canUndo (p.getSession().tree()));

    p.getSession().abSlots().selectSlot (p.getSession().tree(), 1);
    EXPECT_EQ (allValues (p), before);
    // Switching, even on a first visit that changes no value, leaves nothing to undo or redo.
    EXPECT_FALSE (velmor::canUndo (p.getSession().tree()));
    EXPECT_FALSE (velmor::canRedo (p.getSession().tree()));
}

TEST (AbCompare, SelectingTheCurrentSlotKeepsTheHistory)
{
    VelmorAudioProcessor p;
    velmor::beginEditTransaction (p.getSession().tree());
    setRealValue (p, "drive", 25.0f);
    // Selecting slot 0 while already on it changes nothing: the open step survives, and undo
    // returns drive to 12, the value a fresh processor had.
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 0);
    EXPECT_TRUE (velmor::canUndo (p.getSession().tree()));
    EXPECT_TRUE (velmor::undo (p.getSession().tree()));
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 12.0f);
}

TEST (AbCompare, CopyToOtherSlotChangesNothingLive)
{
    VelmorAudioProcessor p;
    setRealValue (p, "drive", 20.0f);
    velmor::beginEditTransaction (p.getSession().tree());
    setRealValue (p, "lf_gain", 5.0f);
    const auto live = allValues (p);

    // Copies the live settings into B without switching: the values, the slot index and the undo
    // history all stay.
    p.getSession().abSlots().copyToOtherSlot (p.getSession().tree());
    EXPECT_EQ (allValues (p), live);
    EXPECT_EQ (p.getSession().abSlots().currentSlot(), 0);
    EXPECT_TRUE (velmor::canUndo (p.getSession().tree()));

    // Changed after the copy, so only A holds 3 while B keeps the copied values, as the next
    // checks show.
    setRealValue (p, "drive", 3.0f); // after the copy: only in A
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 1);
    EXPECT_EQ (allValues (p), live);
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 0);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 3.0f);

    // From B, the copy goes to A.
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 1);
    setRealValue (p, "drive", 33.0f);
    // From B the copy overwrites A, so switching to A brings drive 33 with it.
    p.getSession().abSlots().copyToOtherSlot (p.getSession().tree());
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 0);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 33.0f);
}

TEST (AbCompare, MonitoringPresetNameAndScopeTabFollowTheSlotButTheViewStays)
{
    VelmorAudioProcessor p;
    // A lambda, so each call reads the tree's current state rather than one taken at this point.
    auto root = [&p] { return p.getSession().tree().state; };

    setRealValue (p, "bypass", 1.0f);
    root().setProperty (ids::presetName, "Alpha", nullptr);
    root().setProperty (ids::scopeTab, 0, nullptr);
    root().setProperty (ids::expanded, false, nullptr);
    root().setProperty (ids::uiScale, 1.0, nullptr);
    // Before the switch, A holds bypass on, preset Alpha, scope tab 0, a collapsed view and scale
    // 1.
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 1);

    setRealValue (p, "bypass", 0.0f);
    root().setProperty (ids::presetName, "Beta", nullptr);
    root().setProperty (ids::scopeTab, 1, nullptr);
    root().setProperty (ids::expanded, true, nullptr);
    root().setProperty (ids::uiScale, 1.75, nullptr);

    // Back on A, bypass, preset name and scope tab return with the slot, but expanded and scale
    // keep B's values because they belong to the view.
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 0);
    EXPECT_FLOAT_EQ (realValue (p, "bypass"), 1.0f);
    EXPECT_EQ (velmor::state::readPresetName (p.getSession().tree().state), "Alpha");
    EXPECT_EQ (p.getSession().view().getScopeTab(), 0);
    EXPECT_TRUE (p.getSession().view().isExpanded());
    EXPECT_DOUBLE_EQ (p.getSession().view().getScale(), 1.75);

    // A scale change made on A stays in effect after switching to B.
    root().setProperty (ids::uiScale, 0.75, nullptr);
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 1);
    EXPECT_FLOAT_EQ (realValue (p, "bypass"), 0.0f);
    EXPECT_EQ (velmor::state::readPresetName (p.getSession().tree().state), "Beta");
    EXPECT_EQ (p.getSession().view().getScopeTab(), 1);
    EXPECT_DOUBLE_EQ (p.getSession().view().getScale(), 0.75);

    // The host sees the switch as ordinary parameter changes.
    velmor::ChannelStripParams snapshot;
    // The snapshot the audio path reads has bypass off, so the host-visible parameter really
    // followed the slot.
    EXPECT_FALSE (p.makeParamSnapshot (snapshot).bypass);
}

TEST (AbCompare, SwitchClearsTheHistoryAndLeavesNothingToUndo)
{
    VelmorAudioProcessor p;
    setRealValue (p, "drive", 20.0f);
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 1);
    velmor::beginEditTransaction (p.getSession().tree());
    setRealValue (p, "drive", 30.0f);
    ASSERT_TRUE (velmor::canUndo (p.getSession().tree()));

    // Switching clears the step opened on B, so undo fails and A's drive of 20 stays.
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 0);
    EXPECT_FALSE (velmor::canUndo (p.getSession().tree()));
    EXPECT_FALSE (velmor::undo (p.getSession().tree()));
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 20.0f);
}

TEST (Undo, DragIsOneStepAndRedoBringsItBack)
{
    VelmorAudioProcessor p;
    setRealValue (p, "lf_gain", 0.0f);

    // Mouse-down, then a drag whose values the tree flushes now and then, as its timer would.
    velmor::beginEditTransaction (p.getSession().tree());
    // Ten values in one gesture. The copyState calls on every third step flush the tree mid-drag
    // without splitting the step.
    for (int step = 1; step <= 10; ++step)
    {
        setRealValue (p, "lf_gain", (float) step);
        if (step % 3 == 0)
            p.getSession().tree().copyState();
    }
    // Automation arriving without a mouse-down joins the open step.
    setRealValue (p, "output", -6.0f);

    // One undo takes back all ten drag values and the automated output change together.
    ASSERT_TRUE (velmor::undo (p.getSession().tree()));
    EXPECT_FLOAT_EQ (realValue (p, "lf_gain"), 0.0f);
    EXPECT_FLOAT_EQ (realValue (p, "output"), 0.0f);
    EXPECT_FALSE (velmor::canUndo (p.getSession().tree()));

    // Redo restores the end state of that single step: lf_gain 10 and output -6.
    ASSERT_TRUE (velmor::redo (p.getSession().tree()));
    EXPECT_FLOAT_EQ (realValue (p, "lf_gain"), 10.0f);
    EXPECT_FLOAT_EQ (realValue (p, "output"), -6.0f);
    EXPECT_FALSE (velmor::canRedo (p.getSession().tree()));
}

TEST (Undo, StepsUndoInOrderAndANewChangeDropsTheRedo)
{
    VelmorAudioProcessor p;
    // Three gestures, each opened by its own beginEditTransaction, so they make three undo steps.
    const std::pair<const char*, float> gestures[] = { { "drive", 20.0f }, { "bypass", 1.0f }, { "hpf", 80.0f } };
    for (auto [id, value] : gestures)
    {
        velmor::beginEditTransaction (p.getSession().tree());
        setRealValue (p, id, value);
    }

    ASSERT_TRUE (velmor::undo (p.getSession().tree()));
    // Undo runs newest first: hpf goes back first, then bypass, while drive is still 20.
    EXPECT_FLOAT_EQ (realValue (p, "hpf"), 0.0f);
    ASSERT_TRUE (velmor::undo (p.getSession().tree()));
    EXPECT_FLOAT_EQ (realValue (p, "bypass"), 0.0f); // monitoring parameters are steps like any other
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 20.0f);
    EXPECT_TRUE (velmor::canRedo (p.getSession().tree()));

    // A new step after undoing drops the redo entries for bypass and hpf.
    velmor::beginEditTransaction (p.getSession().tree());
    setRealValue (p, "drive", 5.0f);
    EXPECT_FALSE (velmor::canRedo (p.getSession().tree()));
    EXPECT_FALSE (velmor::redo (p.getSession().tree()));
    EXPECT_FLOAT_EQ (realValue (p, "bypass"), 0.0f);

    // The older steps are intact: undoing the new step returns drive to 20.
    ASSERT_TRUE (velmor::undo (p.getSession().tree()));
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 20.0f);
}

TEST (Undo, RootPropertiesNeverEnterTheHistory)
{
    VelmorAudioProcessor p;
    const auto file = juce::File::createTempFile (".vpreset");
    velmor::beginEditTransaction (p.getSession().tree());
    // Neither saving a preset nor setting the expanded root property creates an undo step, even
    // with a transaction open.
    ASSERT_TRUE (velmor::savePresetFile (p.getSession().tree(), file).wasOk());
    p.getSession().tree().state.setProperty (ids::expanded, true, nullptr);
    EXPECT_FALSE (velmor::canUndo (p.getSession().tree()));
    // The temporary preset file sits outside any fixture, so it is removed by hand.
    file.deleteFile();
}
