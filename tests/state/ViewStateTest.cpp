#include "StateTestSupport.h"
#include "TemporaryUser.h"
#include "state/ViewState.h"

#include <gtest/gtest.h>

using namespace velmor::test;
namespace ids = velmor::state::ids;

namespace
{
struct CountingListener : velmor::ViewState::Listener
{
    void viewStateChanged() override { ++calls; }
    int calls = 0;
};

struct ViewStateTest : ::testing::Test
{
    ViewStateTest() { processor.getViewState().addListener (&listener); }
    ~ViewStateTest() override { processor.getViewState().removeListener (&listener); }

    VelmorAudioProcessor processor;
    velmor::ViewState& view = processor.getViewState();
    CountingListener listener;
};
} // namespace

TEST_F (ViewStateTest, WritesTheStateTreesViewPropertiesAndTellsListenersOfEachChange)
{
    view.setExpanded (true);
    view.setScale (1.5);
    view.setScopeTab (1);
    EXPECT_EQ (listener.calls, 3);

    const auto& root = processor.getTree().state;
    EXPECT_TRUE ((bool) root[ids::expanded]);
    EXPECT_DOUBLE_EQ ((double) root[ids::uiScale], 1.5);
    EXPECT_EQ ((int) root[ids::scopeTab], 1);

    view.setScopeTab (1);   // no change, no notice
    processor.getTree().state.setProperty (ids::presetName, "Kick", nullptr);
    EXPECT_EQ (listener.calls, 3) << "only the view properties concern the view";
}

TEST_F (ViewStateTest, FollowsAStateRestoreAndAnAbSwitch)
{
    VelmorAudioProcessor source;
    source.getViewState().setExpanded (true);
    source.getViewState().setScopeTab (0);
    restoreState (processor, saveState (source));

    EXPECT_GT (listener.calls, 0);
    EXPECT_TRUE (view.isExpanded());
    EXPECT_EQ (view.getScopeTab(), 0);

    // A/B keeps the window as it is but brings the slot's scope tab.
    processor.getAbSlots().selectSlot (processor.getTree(), 1);
    view.setScopeTab (2);
    const int before = listener.calls;
    processor.getAbSlots().selectSlot (processor.getTree(), 0);
    EXPECT_EQ (view.getScopeTab(), 0);
    EXPECT_GT (listener.calls, before);
}

TEST_F (ViewStateTest, LanguageIsTheUsersSettingShared)
{
    TemporaryUser user;
    view.setEnglish (false);
    EXPECT_FALSE (velmor::isEnglish());
    EXPECT_EQ (listener.calls, 1);

    VelmorAudioProcessor other;
    EXPECT_FALSE (other.getViewState().isEnglish());
    other.getViewState().setEnglish (true);
    EXPECT_TRUE (view.isEnglish());
}

TEST_F (ViewStateTest, SpectrumIsTheInstancesOwnElseTheUsersLastChoiceAndNeverAnUndoStep)
{
    TemporaryUser user;
    namespace state = velmor::state;
    EXPECT_EQ (view.getSpectrumMode(), state::spectrumOff) << "off by default";
    EXPECT_DOUBLE_EQ (view.getSpectrumTilt(), 3.0);
    EXPECT_FALSE (processor.getTree().state.hasProperty (ids::spectrum)) << "a fresh state carries nothing new";

    view.setSpectrumMode (state::spectrumPrePost);
    view.setSpectrumTilt (4.4);
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ ((int) processor.getTree().state[ids::spectrum], state::spectrumPrePost);
    EXPECT_DOUBLE_EQ (view.getSpectrumTilt(), 4.5) << "snapped to an offered tilt";
    EXPECT_FALSE (processor.getUndoManager().canUndo());

    // A new instance starts with the user's last choice, until it makes its own.
    VelmorAudioProcessor other;
    EXPECT_EQ (other.getViewState().getSpectrumMode(), state::spectrumPrePost);
    velmor::resetSettingsCache();
    EXPECT_EQ (VelmorAudioProcessor().getViewState().getSpectrumMode(), state::spectrumPrePost) << "read from the file";
    other.getViewState().setSpectrumMode (state::spectrumPost);
    other.getViewState().setSpectrumTilt (3.0);
    EXPECT_EQ (view.getSpectrumMode(), state::spectrumPrePost) << "this instance keeps its own";
    EXPECT_DOUBLE_EQ (view.getSpectrumTilt(), 4.5) << "this instance keeps its own";

    // The state carries it; a restored block wins over the user's last choice (now another one);
    // junk is clamped.
    VelmorAudioProcessor restored;
    ASSERT_EQ (restored.getViewState().getSpectrumMode(), state::spectrumPost);
    ASSERT_DOUBLE_EQ (restored.getViewState().getSpectrumTilt(), 3.0);
    restoreState (restored, saveState (processor));
    EXPECT_EQ (restored.getViewState().getSpectrumMode(), state::spectrumPrePost);
    EXPECT_DOUBLE_EQ (restored.getViewState().getSpectrumTilt(), 4.5);
    restored.getTree().state.setProperty (ids::spectrum, 9, nullptr);
    restored.getTree().state.setProperty (ids::spectrumTilt, "x", nullptr);
    EXPECT_EQ (restored.getViewState().getSpectrumMode(), state::spectrumPrePost);
    EXPECT_DOUBLE_EQ (restored.getViewState().getSpectrumTilt(), 0.0);

    // A/B keeps it as it is, like the window.
    processor.getAbSlots().selectSlot (processor.getTree(), 1);
    view.setSpectrumMode (state::spectrumOff);
    processor.getAbSlots().selectSlot (processor.getTree(), 0);
    EXPECT_EQ (view.getSpectrumMode(), state::spectrumOff);
}
