// A preset that cannot be saved or read: the editor says so and changes nothing.
#include "UiTestSupport.h"

#include "state/PresetFile.h"
#include "state/PresetMenuModel.h"
#include "state/SettingsFile.h"
#include "state/StateTree.h"
#include "state/PresetsFolder.h"

#include <gtest/gtest.h>

using namespace velmor::test;

namespace
{
// A folder nobody may write in. Root writes through permission bits, so there the fixture
// uses a folder of a file system that refuses new files to everyone.
struct ReadOnlyFolder
{
    ReadOnlyFolder()
    {
        own.createDirectory();
        own.setReadOnly (true, false);
        // The check runs after `setReadOnly`. If the folder is still writable, `folder` points
        // elsewhere, but `own` is always the one cleaned up.
        folder = own.hasWriteAccess() ? juce::File ("/proc/self") : own;
    }
    ~ReadOnlyFolder()
    {
        // Write access is restored first so that `deleteRecursively` can remove the directory.
        own.setReadOnly (false, false);
        own.deleteRecursively();
    }

    // `createTempFile` only picks a name; the constructor creates the directory.
    juce::File own = juce::File::createTempFile ("velmor-read-only");
    juce::File folder;
};

struct MessageFixture : EditorFixture
{
    MessageFixture()
    {
        ignoreWindowSystemErrors(); // the message box is a window of its own
        // A known drive value and preset name, so `expectUnchanged` shows whether a failed save or
        // load touched the state.
        setPlain (processor, "drive", 20.0f);
        processor.getSession().tree().state.setProperty ("presetName", "Before", nullptr);
    }

    void expectUnchanged()
    {
        EXPECT_FLOAT_EQ (plainValue (processor, "drive"), 20.0f);
        EXPECT_EQ (velmor::state::readPresetName (processor.getSession().tree().state), "Before");
    }
};
} // namespace

TEST (PresetFailure, SavingIntoAReadOnlyFolderShowsWhyAndChangesNothing)
{
    REQUIRE_DISPLAY(); // the message box is a window
    ReadOnlyFolder readOnly;
    // Each pass builds a new fixture after switching language, so the message is composed in that
    // language.
    for (bool english : { true, false })
    {
        velmor::setEnglish (english);
        MessageFixture f;
        const auto file = readOnly.folder.getChildFile ("Kick.vpreset");

        // The failed save must return false, open a message window and leave no file behind.
        EXPECT_FALSE (f.content().getPresetActions().save (file));
        ASSERT_NE (f.content().getPresetActions().getMessageWindow(), nullptr);
        const auto& message = f.content().getPresetActions().getLastMessage();
        EXPECT_EQ (message.title, english ? "The preset could not be saved" : "No se pudo guardar el preset");
        EXPECT_TRUE (message.text.contains (english ? "System: " : "Sistema: ")) << message.text;
        EXPECT_TRUE (message.text.contains (english ? "unchanged" : "no han cambiado")) << message.text;
        EXPECT_FALSE (file.exists());
        f.expectUnchanged();
    }
    // English is restored for the rest of this test and for the tests after it.
    velmor::setEnglish (true);

    // The likely cause is named: a folder where the file should go, a folder that cannot exist.
    MessageFixture f;
    const auto folder = velmor::getPresetsFolder();
    // Creating a file inside "Taken.vpreset" makes that name a non-empty directory, so the preset
    // file cannot take its place.
    folder.getChildFile ("Taken.vpreset").getChildFile ("keep").create();
    EXPECT_FALSE (f.content().getPresetActions().save (folder.getChildFile ("Taken.vpreset")));
    EXPECT_TRUE (f.content().getPresetActions().getLastMessage().text.startsWith (juce::String::fromUTF8 (u8"A folder named “Taken.vpreset” is in the way.")))
        << f.content().getPresetActions().getLastMessage().text;
    // A plain file named "file" means `blocked.getChildFile(...)` has a parent directory that
    // cannot be created.
    const auto blocked = folder.getChildFile ("file");
    blocked.replaceWithText ("a file, not a folder");
    EXPECT_FALSE (f.content().getPresetActions().save (blocked.getChildFile ("Inside.vpreset")));
    EXPECT_TRUE (f.content().getPresetActions().getLastMessage().text.contains ("could not be created")) << f.content().getPresetActions().getLastMessage().text;
    f.expectUnchanged();

    // A save that works shows nothing.
    f.content().getPresetActions().getMessageWindow()->exitModalState (0);
    // Closing takes effect asynchronously, so the loop runs before the window pointer is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (f.content().getPresetActions().getMessageWindow(), nullptr);
    // A successful save opens no window and takes its file name, without extension, as the preset
    // name.
    EXPECT_TRUE (f.content().getPresetActions().save (folder.getChildFile ("Fine.vpreset")));
    EXPECT_EQ (f.content().getPresetActions().getMessageWindow(), nullptr);
    EXPECT_EQ (velmor::state::readPresetName (f.processor.getSession().tree().state), "Fine");
}

TEST (PresetFailure, ADamagedPresetFromTheMenuIsNamedAndChangesNothing)
{
    REQUIRE_DISPLAY();
    // `TemporaryFile` supplies a path only. It is made a directory below and deleted recursively
    // at the end, because it then holds files.
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    folder.createDirectory();
    // These bytes do not form a readable preset.
    const unsigned char damaged[] = { 0x1f, 0x8b, 0x08, 0x00, '<', 'S', 'T', 0xff, 0xfe, 0x00, 0x13 };
    folder.getChildFile ("Kick.vpreset").replaceWithData (damaged, sizeof (damaged));
    // A readable preset that sets drive to 3, different from the fixture's 20, so a successful
    // load shows.
    folder.getChildFile ("Snare.vpreset").replaceWithText ("<STATE><PARAM id=\"drive\" value=\"3\"/></STATE>");
    const velmor::PresetMenuModel model (folder);

    for (bool english : { true, false })
    {
        velmor::setEnglish (english);
        MessageFixture f;
        // The first menu entry is "Kick". Applying it fails, opens a window and leaves drive and
        // preset name as they were.
        EXPECT_FALSE (f.content().getPresetActions().applyChoice (model.choiceFor (velmor::PresetMenuModel::firstPresetId)));
        ASSERT_NE (f.content().getPresetActions().getMessageWindow(), nullptr);
        // Only the first line of the message is compared; it names the preset in the language's
        // quotation marks.
        EXPECT_EQ (f.content().getPresetActions().getLastMessage().text.upToFirstOccurrenceOf ("\n", false, false),
                   juce::String::fromUTF8 (english ? u8"“Kick” could not be read." : u8"«Kick» no se pudo leer."));
        f.expectUnchanged();

        // The intact one next to it loads.
        EXPECT_TRUE (f.content().getPresetActions().applyChoice (model.choiceFor (velmor::PresetMenuModel::firstPresetId + 1)));
        // The second entry, "Snare", loads in the same fixture, which shows that the earlier
        // failure left loading working.
        EXPECT_FLOAT_EQ (plainValue (f.processor, "drive"), 3.0f);
        EXPECT_EQ (velmor::state::readPresetName (f.processor.getSession().tree().state), "Snare");
    }
    velmor::setEnglish (true);
    // The folder holds the two presets, so it is removed recursively.
    folder.deleteRecursively();
}
