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
