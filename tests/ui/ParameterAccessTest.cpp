#include "UiTestSupport.h"

#include "ui/ParameterAccess.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velmor::test;

namespace
{
namespace param = velmor::param;

struct ParameterAccessTest : ::testing::Test
{
    VelmorAudioProcessor processor;
    ParameterAccess access { processor.getSession() };
};
} // namespace

TEST_F (ParameterAccessTest, WriteIsOneGestureSnappedIntoTheRange)
{
    GestureCount ratio (*processor.getSession().tree().getParameter ("comp_ratio"));
    access.write (param::comp_ratio, 300.0f);
    EXPECT_EQ (ratio.begins, 1);
    EXPECT_EQ (ratio.ends, 1);
    EXPECT_EQ (ratio.changes, 1);
    EXPECT_NEAR (access.value (param::comp_ratio), 100.0f, 1e-3f);
    EXPECT_NEAR (plainValue (processor, "comp_ratio"), 100.0f, 1e-3f);

    access.write (param::lpf, 0.0f);
    EXPECT_EQ (access.text (param::lpf), "OFF");
    EXPECT_FLOAT_EQ (access.defaultValue (param::drive), 12.0f);

    // The snapshot's fields against the parameters read by name, each moved to its own value so
    // that one field filled from another's parameter shows.
    setPlain (processor, "drive", 27.0f);
    setPlain (processor, "output", -7.5f);
    setPlain (processor, "input", 4.0f);
    setPlain (processor, "comp_thresh", -18.0f);
    velmor::ChannelStripParams snapshot;
    access.snapshot (snapshot);
    EXPECT_DOUBLE_EQ (snapshot.comp.ratio, plainValue (processor, "comp_ratio"));
    EXPECT_DOUBLE_EQ (snapshot.drive, plainValue (processor, "drive"));
    EXPECT_DOUBLE_EQ (snapshot.output, plainValue (processor, "output"));
    EXPECT_DOUBLE_EQ (snapshot.input, plainValue (processor, "input"));
    EXPECT_DOUBLE_EQ (snapshot.comp.thresholdDb, plainValue (processor, "comp_thresh"));
    EXPECT_NEAR (snapshot.comp.ratio, 100.0, 1e-3);
    EXPECT_NEAR (snapshot.drive, 27.0, 1e-3);
}

TEST_F (ParameterAccessTest, BoundControlsEditInOneUndoStepEach)
{
    juce::Slider drive;
    juce::ToggleButton console;
    const auto driveAttachment = access.bind (drive, param::drive);
    const auto consoleAttachment = access.bind (console, param::console);

    EXPECT_DOUBLE_EQ (drive.getValue(), 12.0);
    EXPECT_TRUE (drive.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (drive.getDoubleClickReturnValue(), 12.0);

    access.beginUndoStep();
    drive.setValue (30.0, juce::sendNotificationSync);
    access.beginUndoStep();
    console.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);   // the click is delivered asynchronously
    EXPECT_FLOAT_EQ (plainValue (processor, "drive"), 30.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "console"), 1.0f);

    ASSERT_TRUE (access.undo());
    EXPECT_FLOAT_EQ (plainValue (processor, "console"), 0.0f);
    EXPECT_FLOAT_EQ (plainValue (processor, "drive"), 30.0f) << "each action is its own step";
    ASSERT_TRUE (access.undo());
    EXPECT_FLOAT_EQ (plainValue (processor, "drive"), 12.0f);
    EXPECT_DOUBLE_EQ (drive.getValue(), 12.0) << "the control follows the parameter";
}

TEST (EditorFollowingParameters, AChangeFromAnotherThreadReachesTheControlsAtTheEditorsNextTick)
{
    EditorFixture f;
    auto& lowGain = f.find<juce::Slider> ("lf_gain");
    auto& console = f.find<juce::Button> ("console");
    ASSERT_DOUBLE_EQ (lowGain.getValue(), 0.0);
    ASSERT_FALSE (console.getToggleState());

    // As a host's automation arrives with a block: set on a thread that is not the message thread.
    std::thread ([&]
    {
        setPlain (f.processor, "lf_gain", 4.5f);
        setPlain (f.processor, "console", 1.0f);
    }).join();
    // Nothing was called on the editor's behalf from that thread; the timer brings it over.
    EXPECT_DOUBLE_EQ (lowGain.getValue(), 0.0);
    EXPECT_FALSE (console.getToggleState());
    f.tick();
    EXPECT_DOUBLE_EQ (lowGain.getValue(), 4.5);
    EXPECT_TRUE (console.getToggleState());

    // Following the host is not a user's edit: no gesture goes back to the host.
    GestureCount gain (*f.processor.getSession().tree().getParameter ("lf_gain"));
    std::thread ([&] { setPlain (f.processor, "lf_gain", -3.0f); }).join();
    f.tick();
    EXPECT_DOUBLE_EQ (lowGain.getValue(), -3.0);
    EXPECT_EQ (gain.begins, 0);
    EXPECT_EQ (gain.changes, 1) << "only the host's own change";
}
