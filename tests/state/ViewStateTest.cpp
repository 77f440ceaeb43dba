/*
 * Checks the session's view settings. Expanded, scale and scope tab are properties on the state
 * tree's root, which the view writes and its listeners hear about. The language is a per-user
 * setting shared by all instances. The spectrum mode and tilt belong to the instance's tree, but
 * they start from the user's last choice and never become undo steps. The fixture registers a
 * CountingListener, so each test can count how many notices a change produced and which ones
 * follow a restore or an A/B switch.
 */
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
    // The destructor body runs before the members are destroyed, so removal happens while both
    // listener and processor still exist.
    ViewStateTest() { processor.getSession().view().addListener (&listener); }
    ~ViewStateTest() override { processor.getSession().view().removeListener (&listener); }

    VelmorAudioProcessor processor;
    // Declared after processor, so the reference binds to a constructed session.
    velmor::ViewState& view = processor.getSession().view();
    CountingListener listener;
};
} // namespace

TEST_F (ViewStateTest, WritesTheStateTreesViewPropertiesAndTellsListenersOfEachChange)
{
    view.setExpanded (true);
    view.setScale (1.5);
    view.setScopeTab (1);
    // Three changes produce exactly three notices.
    EXPECT_EQ (listener.calls, 3);

    const auto& root = processor.getSession().tree().state;
    EXPECT_TRUE ((bool) root[ids::expanded]);
    EXPECT_DOUBLE_EQ ((double) root[ids::uiScale], 1.5);
    EXPECT_EQ ((int) root[ids::scopeTab], 1);

    // Setting the same tab again, or changing a root property the view does not own, produces no
    // notice.
    view.setScopeTab (1);   // no change, no notice
    processor.getSession().tree().state.setProperty (ids::presetName, "Kick", nullptr);
    EXPECT_EQ (listener.calls, 3) << "only the view properties concern the view";
}

TEST_F (ViewStateTest, FollowsAStateRestoreAndAnAbSwitch)
{
    VelmorAudioProcessor source;
    source.getSession().view().setExpanded (true);
    source.getSession().view().setScopeTab (0);
    restoreState (processor, saveState (source));

    // A restore produces at least one notice, with no exact count.
    EXPECT_GT (listener.calls, 0);
    EXPECT_TRUE (view.isExpanded());
    EXPECT_EQ (view.getScopeTab(), 0);

    // A/B keeps the window as it is but brings the slot's scope tab.
    processor.getSession().abSlots().selectSlot (processor.getSession().tree(), 1);
    view.setScopeTab (2);
    const int before = listener.calls;
    // Going back to slot A brings back its tab 0, which replaces the 2 set in slot B.
    processor.getSession().abSlots().selectSlot (processor.getSession().tree(), 0);
    EXPECT_EQ (view.getScopeTab(), 0);
    EXPECT_GT (listener.calls, before);
}

TEST_F (ViewStateTest, LanguageIsTheUsersSettingShared)
{
    // A local user keeps this language choice out of the global test user.
    TemporaryUser user;
    view.setEnglish (false);
    EXPECT_FALSE (velmor::isEnglish());
    EXPECT_EQ (listener.calls, 1);

    VelmorAudioProcessor other;
    // A second instance reads the same setting, and its change is seen by the first.
    EXPECT_FALSE (other.getSession().view().isEnglish());
    other.getSession().view().setEnglish (true);
    EXPECT_TRUE (view.isEnglish());
}

TEST_F (ViewStateTest, SpectrumIsTheInstancesOwnElseTheUsersLastChoiceAndNeverAnUndoStep)
{
    // A fresh user has no stored spectrum choice, so the defaults show.
    TemporaryUser user;
    namespace state = velmor::state;
    EXPECT_EQ (view.getSpectrumMode(), state::spectrumOff) << "off by default";
    EXPECT_DOUBLE_EQ (view.getSpectrumTilt(), 3.0);
    EXPECT_FALSE (processor.getSession().tree().state.hasProperty (ids::spectrum)) << "a fresh state carries nothing new";

    view.setSpectrumMode (state::spectrumPrePost);
    view.setSpectrumTilt (4.4);
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ ((int) processor.getSession().tree().state[ids::spectrum], state::spectrumPrePost);
    // 4.4 is not an offered tilt and reads back as the nearest one, 4.5.
    EXPECT_DOUBLE_EQ (view.getSpectrumTilt(), 4.5) << "snapped to an offered tilt";
    // The tree changed, but the undo manager holds no step.
    EXPECT_FALSE (processor.getSession().undoManager().canUndo());

    // A new instance starts with the user's last choice, until it makes its own.
    VelmorAudioProcessor other;
    EXPECT_EQ (other.getSession().view().getSpectrumMode(), state::spectrumPrePost);
    velmor::resetSettingsCache();
    // After the cache is cleared, a new instance still starts from pre/post, read back from the
    // file.
    EXPECT_EQ (VelmorAudioProcessor().getSession().view().getSpectrumMode(), state::spectrumPrePost) << "read from the file";
    other.getSession().view().setSpectrumMode (state::spectrumPost);
    other.getSession().view().setSpectrumTilt (3.0);
    EXPECT_EQ (view.getSpectrumMode(), state::spectrumPrePost) << "this instance keeps its own";
    EXPECT_DOUBLE_EQ (view.getSpectrumTilt(), 4.5) << "this instance keeps its own";

    // The state carries it; a restored block wins over the user's last choice (now another one);
    // junk is clamped.
    VelmorAudioProcessor restored;
    // It starts from the user's latest choice, post and 3.0, before the restore.
    ASSERT_EQ (restored.getSession().view().getSpectrumMode(), state::spectrumPost);
    ASSERT_DOUBLE_EQ (restored.getSession().view().getSpectrumTilt(), 3.0);
    restoreState (restored, saveState (processor));
    EXPECT_EQ (restored.getSession().view().getSpectrumMode(), state::spectrumPrePost);
    EXPECT_DOUBLE_EQ (restored.getSession().view().getSpectrumTilt(), 4.5);
    // Mode 9 reads back as pre/post, the top mode, and a tilt that is not a number reads as 0.0.
    restored.getSession().tree().state.setProperty (ids::spectrum, 9, nullptr);
    restored.getSession().tree().state.setProperty (ids::spectrumTilt, "x", nullptr);
    EXPECT_EQ (restored.getSession().view().getSpectrumMode(), state::spectrumPrePost);
    EXPECT_DOUBLE_EQ (restored.getSession().view().getSpectrumTilt(), 0.0);

    // A/B keeps it as it is, like the window.
    processor.getSession().abSlots().selectSlot (processor.getSession().tree(), 1);
    view.setSpectrumMode (state::spectrumOff);
    // Going back to slot A keeps the mode set while in slot B.
    processor.getSession().abSlots().selectSlot (processor.getSession().tree(), 0);
    EXPECT_EQ (view.getSpectrumMode(), state::spectrumOff);
}
