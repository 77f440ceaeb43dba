/*
 * Exercises how presets are found, named, written, read and offered in the menu. The presets
 * folder is resolved from Documents or the XDG documents directory, then application data, then no
 * folder at all. Names are mapped to file names that stay inside that folder. Loading a preset
 * file or a factory preset replaces the sound parameters, leaves the monitoring parameters and
 * view state as they were, and is a single undo step. PresetMenuModel builds the entries from a
 * folder listing and a list of factory names, and turns a chosen item ID back into an action. Each
 * fixture runs under a TemporaryUser home, so no test sees a real user's files.
 */
#include "StateTestSupport.h"
#include "TemporaryUser.h"
#include "state/FactoryPresets.h"
#include "state/PresetFile.h"
#include "state/PresetMenuModel.h"
#include "state/PresetRecall.h"
#include "state/StateTree.h"
#include "state/PresetsFolder.h"
#include "state/ParameterEdits.h"

#include <gtest/gtest.h>

using namespace velmor::test;
namespace ids = velmor::state::ids;

namespace
{
// user is declared before folder, and members are constructed in declaration order, so
// getPresetsFolder is called after TemporaryUser has set up its home.
class PresetTest : public testing::Test
{
protected:
    TemporaryUser user;
    juce::File folder = velmor::getPresetsFolder();

    // Creates the folder on demand, because each test starts without it and some tests check that
    // it is absent.
    juce::File writePreset (const juce::String& fileName, const juce::String& xml)
    {
        folder.createDirectory();
        auto file = folder.getChildFile (fileName);
        EXPECT_TRUE (file.replaceWithText (xml));
        return file;
    }
};
} // namespace

TEST_F (PresetTest, PresetsFolderIsInDocumentsOrTheXdgDocumentsDirectory)
{
    // With no XDG configuration the folder lies under the temporary home's Documents.
    EXPECT_EQ (folder, user.home().getChildFile ("Documents/Sandovirelle/Velmor/Presets"));

    // user-dirs.dirs in the XDG config home names the Documents folder, as "$HOME/..." or absolute.
    const auto config = user.home().getChildFile ("config");
    ASSERT_TRUE (config.createDirectory());
    user.env.set ("XDG_CONFIG_HOME", config.getFullPathName().toStdString());
    user.home().getChildFile ("Dokumente").createDirectory();
    user.outside().getChildFile ("Papers").createDirectory();

    // Leading spaces before the key are accepted. A value that names the home folder itself, a
    // relative path, a folder that does not exist (Gone is never created) or a different key all
    // fall back to home/Documents.
    const std::pair<juce::String, juce::File> cases[] = {
        { "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", user.home().getChildFile ("Dokumente") },
        { "  XDG_DOCUMENTS_DIR=\"" + user.outside().getChildFile ("Papers").getFullPathName() + "\"",
          user.outside().getChildFile ("Papers") },
        // Disabled (the home folder itself), relative, or missing on disk: ~/Documents.
        { "XDG_DOCUMENTS_DIR=\"$HOME/\"", user.home().getChildFile ("Documents") },
        { "XDG_DOCUMENTS_DIR=\"$HOME\"", user.home().getChildFile ("Documents") },
        { "XDG_DOCUMENTS_DIR=\"Dokumente\"", user.home().getChildFile ("Documents") },
        { "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"", user.home().getChildFile ("Documents") },
        { "XDG_MUSIC_DIR=\"$HOME/Dokumente\"", user.home().getChildFile ("Documents") },
    };
    for (const auto& [line, documents] : cases)
    {
        // The file is rewritten for each case, with a comment line first, so each result depends
        // only on that case's line and comments are skipped.
        ASSERT_TRUE (config.getChildFile ("user-dirs.dirs").replaceWithText ("# written by a test\n" + line + "\n"));
        EXPECT_EQ (velmor::getPresetsFolder(), documents.getChildFile ("Sandovirelle/Velmor/Presets")) << line;
    }
}

TEST (PresetsFolder, FallsBackToTheApplicationDataFolderThenToNone)
{
    // presetsFolderUnder only builds paths, so these paths never need to exist on disk.
    const juce::File docs ("/home/u/Documents"), appData ("/home/u/.config");
    EXPECT_EQ (velmor::presetsFolderUnder (docs, appData), juce::File ("/home/u/Documents/Sandovirelle/Velmor/Presets"));
    EXPECT_EQ (velmor::presetsFolderUnder ({}, appData), juce::File ("/home/u/.config/Sandovirelle/Velmor/Presets"));
    EXPECT_EQ (velmor::presetsFolderUnder ({}, {}), juce::File());
}

TEST_F (PresetTest, WithNoPresetsFolderNothingIsListedWrittenOrOpened)
{
    const juce::File none;
    VelmorAudioProcessor p;
    EXPECT_TRUE (velmor::findPresetFiles (none).isEmpty());
    EXPECT_TRUE (velmor::PresetMenuModel (none).presetFiles().isEmpty());
    EXPECT_EQ (velmor::presetFileForName (none, "Kick"), juce::File());
    EXPECT_FALSE (velmor::savePresetFile (p.getSession().tree(), velmor::presetFileForName (none, "Kick")).wasOk());
    EXPECT_EQ (velmor::state::readPresetName (p.getSession().tree().state), "");
    EXPECT_FALSE (velmor::openPresetsFolder (none, [] (const juce::File&) { return true; }));
}

TEST (PresetName, FromPathUsesThePlatformSeparatorAndTheLastDotAfterIt)
{
    // The separator is passed explicitly, so both path styles are checked on any platform. The
    // name is what follows the last separator, cut at the last dot after it: a dot in a folder
    // name ("P.old", "u.v") is ignored, and ".vpreset" leaves an empty name.
    const std::tuple<const char*, juce::juce_wchar, const char*> cases[] = {
        { "C:\\P\\Drums.vpreset", '\\', "Drums" },
        { "C:\\P\\My.kick.vpreset", '\\', "My.kick" },
        { "C:\\P.old\\Drums", '\\', "Drums" },
        { "C:\\P\\.vpreset", '\\', "" },
        { "Bare", '\\', "Bare" },
        { "/home/u/P/Drums.vpreset", '/', "Drums" },
        { "/home/u/P/My.kick.vpreset", '/', "My.kick" },
        { "/home/u.v/P/Snare", '/', "Snare" },
        // A backslash is an ordinary character in a Linux file name.
        { "/home/u/P/a\\b.vpreset", '/', "a\\b" },
    };
    for (const auto& [path, separator, name] : cases)
        EXPECT_EQ (velmor::presetNameFromPath (path, separator), juce::String (name)) << path;

    EXPECT_EQ (velmor::presetNameFromPath ("/x/y/Bass.line.vpreset"), "Bass.line");
}

TEST_F (PresetTest, NamesFromOutsideNeverLeaveThePresetsFolder)
{
    // Separators, control characters and characters that Windows reserves become underscores;
    // leading and trailing spaces and dots are trimmed ("  .hidden. " gives "hidden"); an empty
    // name and ".." become "Preset". Device names such as CON, and lpt1 before a dot, get a
    // leading underscore, while "Console" is kept as it is.
    const std::pair<const char*, const char*> cases[] = {
        { "Kick", "Kick.vpreset" },
        { "My.kick", "My.kick.vpreset" },
        { "", "Preset.vpreset" },
        { "../../../.bashrc", "_.._.._.bashrc.vpreset" },
        { "..", "Preset.vpreset" },
        { "/etc/passwd", "_etc_passwd.vpreset" },
        { "C:\\Windows\\win", "C__Windows_win.vpreset" },
        { "a/../../b", "a_.._.._b.vpreset" },
        { "  .hidden. ", "hidden.vpreset" },
        { "tab\tand\nnewline", "tab_and_newline.vpreset" },
        { "CON", "_CON.vpreset" },
        { "lpt1.x", "_lpt1.x.vpreset" },
        { "Console", "Console.vpreset" },
        { "?*<>|\"", "______.vpreset" },
    };
    for (const auto& [name, fileName] : cases)
    {
        const auto file = velmor::presetFileForName (folder, name);
        EXPECT_EQ (file.getParentDirectory(), folder) << name;
        EXPECT_EQ (file.getFileName(), juce::String (fileName)) << name;
    }
    // 500 characters are cut to a 100-character stem, plus the eight characters of ".vpreset".
    EXPECT_EQ (velmor::presetFileForName (folder, juce::String::repeatedString ("x", 500)).getFileName().length(), 100 + 8);

    // A preset name restored from a host block goes through the same mapping.
    VelmorAudioProcessor p;
    // A restored name is stored exactly as given; the mapping applies only when a file is chosen
    // from it.
    restoreState (p, blockFromXmlText ("<STATE presetName=\"../../../../tmp/evil\"/>"));
    ASSERT_EQ (velmor::state::readPresetName (p.getSession().tree().state), "../../../../tmp/evil");
    const auto suggested = velmor::presetFileForName (folder, velmor::state::readPresetName (p.getSession().tree().state));
    EXPECT_EQ (suggested.getParentDirectory(), folder);
    ASSERT_TRUE (velmor::savePresetFile (p.getSession().tree(), suggested).wasOk());
    // The folder holds exactly that one file afterwards, so nothing was written under the path the
    // name describes.
    EXPECT_EQ (velmor::findPresetFiles (folder), juce::Array<juce::File> { suggested });
}

TEST (PresetDialog, ChosenFilesTakeThePresetExtension)
{
    // The existing extension is replaced, not appended to, so "My.kick" loses ".kick". An
    // upper-case ".VPRESET" is kept as it is.
    const std::pair<const char*, const char*> cases[] = {
        { "/p/Kick", "/p/Kick.vpreset" },
        { "/p/Kick.txt", "/p/Kick.vpreset" },
        { "/p/Kick.vpreset", "/p/Kick.vpreset" },
        { "/p/Kick.VPRESET", "/p/Kick.VPRESET" },
        { "/p/My.kick", "/p/My.vpreset" },
    };
    for (const auto& [chosen, expected] : cases)
        EXPECT_EQ (velmor::withPresetExtension (juce::File (chosen)).getFullPathName(), juce::String (expected)) << chosen;
}

TEST_F (PresetTest, SaveWritesTheWholeTreeAndNamesThePreset)
{
    VelmorAudioProcessor p;
    setRealValue (p, "drive", 20.0f);
    setRealValue (p, "bypass", 1.0f);
    p.getSession().tree().state.setProperty (ids::scopeTab, 1, nullptr);

    const auto file = velmor::withPresetExtension (folder.getChildFile ("Kick.txt"));
    // The folder does not exist yet, so saving must create it.
    ASSERT_FALSE (folder.exists());
    ASSERT_TRUE (velmor::savePresetFile (p.getSession().tree(), file).wasOk());
    // The preset name comes from the file name "Kick", not from any property in the tree.
    EXPECT_EQ (velmor::state::readPresetName (p.getSession().tree().state), "Kick");
    EXPECT_EQ (file.getFileName(), "Kick.vpreset");

    const auto text = file.loadFileAsString();
    // The exact declaration, with its CRLF line endings, is the one juce::XmlElement writes by
    // default.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<STATE"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 1);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Kick");
    EXPECT_EQ (xml->getIntAttribute ("scopeTab"), 1);
    EXPECT_TRUE (xml->hasAttribute ("expanded") && xml->hasAttribute ("uiScale"));
    // One child element per parameter and no others, monitoring parameters included.
    EXPECT_EQ (xml->getNumChildElements(), (int) velmor::parameterIds.size());
    for (const char* id : velmor::parameterIds)
        EXPECT_NE (xml->getChildByAttribute ("id", id), nullptr) << id;
    EXPECT_EQ (xml->getChildByAttribute ("id", "drive")->getDoubleAttribute ("value"), 20.0);
    EXPECT_EQ (xml->getChildByAttribute ("id", "bypass")->getDoubleAttribute ("value"), 1.0);

    // The live tree is never stamped with the version; saving is not an undo step.
    EXPECT_FALSE (p.getSession().tree().state.hasProperty (ids::stateVersion));
}

TEST_F (PresetTest, FailedSaveChangesNothing)
{
    VelmorAudioProcessor p;
    p.getSession().tree().state.setProperty (ids::presetName, "Before", nullptr);
    folder.createDirectory();
    // A folder, not empty, where the file should go.
    folder.getChildFile ("Taken.vpreset").getChildFile ("keep").create();
    // outside() is now a file, so a file inside it cannot be created.
    user.outside().replaceWithText ("a file, not a folder");

    EXPECT_FALSE (velmor::savePresetFile (p.getSession().tree(), folder.getChildFile ("Taken.vpreset")).wasOk());
    EXPECT_FALSE (velmor::savePresetFile (p.getSession().tree(), user.outside().getChildFile ("Inside.vpreset")).wasOk());
    EXPECT_EQ (velmor::state::readPresetName (p.getSession().tree().state), "Before");
}

TEST_F (PresetTest, LoadingNeverTouchesMonitoringOrViewAndIsOneUndoStep)
{
    VelmorAudioProcessor saver;
    setEveryParameterAwayFromDefault (saver);
    // View properties are set on the saver only so that the test can show that loading does not
    // carry them over.
    saver.getSession().tree().state.setProperty (ids::expanded, true, nullptr);
    saver.getSession().tree().state.setProperty (ids::uiScale, 2.0, nullptr);
    saver.getSession().tree().state.setProperty (ids::scopeTab, 0, nullptr);
    const auto file = folder.getChildFile ("Everything.vpreset");
    ASSERT_TRUE (velmor::savePresetFile (saver.getSession().tree(), file).wasOk());

    VelmorAudioProcessor p;
    const auto before = allValues (p);
    ASSERT_TRUE (velmor::loadPresetFile (p.getSession().tree(), file));

    for (size_t i = 0; i < velmor::parameterIds.size(); ++i)
    {
        const char* id = velmor::parameterIds[i];
        // Monitoring parameters keep the loading processor's own values, while every other
        // parameter takes the saved one.
        if (velmor::isMonitoringParameter (id))
            EXPECT_EQ (realValue (p, id), before[i]) << id;
        else
            EXPECT_EQ (realValue (p, id), realValue (saver, id)) << id;
    }
    EXPECT_EQ (velmor::state::readPresetName (p.getSession().tree().state), "Everything");
    EXPECT_FALSE (p.getSession().view().isExpanded());
    EXPECT_DOUBLE_EQ (p.getSession().view().getScale(), 1.0);
    // scopeTab is in the file but is not copied into the live tree.
    EXPECT_FALSE (p.getSession().tree().state.hasProperty (ids::scopeTab));
    EXPECT_FALSE (p.getSession().tree().state.hasProperty (ids::stateVersion));

    // A single undo reverses the whole load, and nothing remains to undo before it.
    ASSERT_TRUE (velmor::undo (p.getSession().tree()));
    EXPECT_EQ (allValues (p), before);
    EXPECT_FALSE (velmor::canUndo (p.getSession().tree()));
    ASSERT_TRUE (velmor::redo (p.getSession().tree()));
    EXPECT_FLOAT_EQ (realValue (p, "drive"), realValue (saver, "drive"));
}

TEST_F (PresetTest, PartialPresetResetsTheRestAndLegalValuesApply)
{
    VelmorAudioProcessor p;
    setEveryParameterAwayFromDefault (p);
    const auto monitoring = std::vector<float> { realValue (p, "bypass"), realValue (p, "delta"), realValue (p, "guard") };

    // The presetName and expanded attributes and the bypass value in this file are all ignored.
    // lf_freq appears twice, and comp_mix and tr_shape hold values that are not numbers or are out
    // of range.
    const auto file = writePreset ("Partial.vpreset",
                                   "<STATE presetName=\"Ignored\" expanded=\"1\">"
                                   "<PARAM id=\"drive\" value=\"20\"/>"
                                   "<PARAM id=\"hpf\" value=\"12\"/>"
                                   "<PARAM id=\"lf_freq\"/>"
                                   "<PARAM id=\"lf_freq\" value=\"200\"/>"
                                   "<PARAM id=\"comp_mix\" value=\"nan\"/>"
                                   "<PARAM id=\"tr_shape\" value=\"1e30\"/>"
                                   "<PARAM id=\"bypass\" value=\"0\"/>"
                                   "</STATE>");
    ASSERT_TRUE (velmor::loadPresetFile (p.getSession().tree(), file));

    EXPECT_FLOAT_EQ (realValue (p, "drive"), 20.0f);
    // 12 lies below the range; the existing comment gives the value it is raised to.
    EXPECT_FLOAT_EQ (realValue (p, "hpf"), 20.0f);     // snapped up to the lowest frequency
    EXPECT_FLOAT_EQ (realValue (p, "lf_freq"), 30.0f); // the first child counts; no "value" reads 0
    // NaN is not applied as it stands; the test expects 100.
    EXPECT_FLOAT_EQ (realValue (p, "comp_mix"), 100.0f);
    // 1e30 ends up as 2, the value the test expects for an oversized number.
    EXPECT_FLOAT_EQ (realValue (p, "tr_shape"), 2.0f);
    for (const char* id : velmor::parameterIds)
    {
        const juce::String name (id);
        if (velmor::isMonitoringParameter (name) || name == "drive" || name == "hpf" || name == "lf_freq"
            || name == "comp_mix" || name == "tr_shape")
            continue;
        // Parameters that the file does not mention go back to their defaults instead of keeping
        // their earlier values.
        EXPECT_EQ (realValue (p, id), defaultValue (p, id)) << id;
    }
    EXPECT_EQ ((std::vector<float> { realValue (p, "bypass"), realValue (p, "delta"), realValue (p, "guard") }), monitoring);
    EXPECT_EQ (velmor::state::readPresetName (p.getSession().tree().state), "Partial");
    EXPECT_FALSE (p.getSession().view().isExpanded());
}

TEST_F (PresetTest, UnusableFilesChangeNothing)
{
    VelmorAudioProcessor p;
    setRealValue (p, "drive", 30.0f);
    p.getSession().tree().state.setProperty (ids::presetName, "Before", nullptr);

    std::string deep;
    // 200000 nested opening tags with no closing tags.
    for (int i = 0; i < 200000; ++i)
        deep += "<STATE>";

    const std::pair<const char*, juce::File> cases[] = {
        { "missing", folder.getChildFile ("Missing.vpreset") },
        { "empty", writePreset ("Empty.vpreset", "") },
        { "not XML", writePreset ("Text.vpreset", "drive = 20") },
        { "wrong root", writePreset ("Other.vpreset", "<PRESET><PARAM id=\"drive\" value=\"20\"/></PRESET>") },
        { "lower-case root", writePreset ("Lower.vpreset", "<state><PARAM id=\"drive\" value=\"20\"/></state>") },
        { "too deep", writePreset ("Deep.vpreset", deep) },
        { "external entity",
          writePreset ("Entity.vpreset", "<?xml version=\"1.0\"?><!DOCTYPE STATE SYSTEM \"/etc/passwd\">"
                                         "<STATE><PARAM id=\"drive\" value=\"&x;\"/></STATE>") },
        { "a folder", [this] { auto f = folder.getChildFile ("Dir.vpreset"); f.createDirectory(); return f; }() },
    };
    for (const auto& [name, file] : cases)
    {
        EXPECT_FALSE (velmor::loadPresetFile (p.getSession().tree(), file)) << name;
        EXPECT_FLOAT_EQ (realValue (p, "drive"), 30.0f) << name;
        EXPECT_EQ (velmor::state::readPresetName (p.getSession().tree().state), "Before") << name;
    }
}

TEST_F (PresetTest, InitResetsSoundParametersInOneUndoStep)
{
    VelmorAudioProcessor p;
    p.getSession().tree().state.setProperty (ids::expanded, true, nullptr);
    p.getSession().tree().state.setProperty (ids::presetName, "Kick", nullptr);

    // An earlier gesture that the tree has not flushed yet must stay a step of its own.
    velmor::beginEditTransaction (p.getSession().tree());
    setRealValue (p, "lf_gain", 4.0f);
    velmor::beginEditTransaction (p.getSession().tree());
    setEveryParameterAwayFromDefault (p);
    const auto edited = allValues (p);

    // resetToInit resets every non-monitoring parameter to its default, and the test expects it to
    // be one undo step.
    velmor::resetToInit (p.getSession().tree());
    for (const char* id : velmor::parameterIds)
    {
        if (velmor::isMonitoringParameter (id))
            EXPECT_NE (realValue (p, id), defaultValue (p, id)) << id;
        else
            EXPECT_EQ (realValue (p, id), defaultValue (p, id)) << id;
    }
    // The preset name property is kept but emptied, not removed.
    EXPECT_TRUE (p.getSession().tree().state.hasProperty (ids::presetName));
    EXPECT_EQ (velmor::state::readPresetName (p.getSession().tree().state), "");
    EXPECT_TRUE (p.getSession().view().isExpanded());

    ASSERT_TRUE (velmor::undo (p.getSession().tree()));
    EXPECT_EQ (allValues (p), edited);
    ASSERT_TRUE (velmor::undo (p.getSession().tree()));
    EXPECT_FLOAT_EQ (realValue (p, "lf_gain"), 4.0f);
    // A second undo returns to the state after the lf_gain gesture alone, where drive still had
    // the value 12 from before setEveryParameterAwayFromDefault.
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 12.0f);
}

TEST_F (PresetTest, MenuListsPresetsSortedIgnoringCaseWithIds)
{
    // Only files directly in the folder whose extension matches ".vpreset", ignoring case, are
    // listed; notes.txt, e.vpreset.bak and Sub/Inner.vpreset are not.
    for (const char* name : { "b.vpreset", "A.vpreset", "D.VPRESET", "c.vpreset", "notes.txt", "e.vpreset.bak" })
        writePreset (name, "<STATE/>");
    folder.getChildFile ("Sub").createDirectory();
    folder.getChildFile ("Sub/Inner.vpreset").replaceWithText ("<STATE/>");

    const velmor::PresetMenuModel model (folder);
    juce::StringArray names;
    std::vector<int> itemIds;
    // Entries below firstPresetId are the fixed menu items and headers.
    for (const auto& entry : model.entries (true))
        if (entry.id >= velmor::PresetMenuModel::firstPresetId)
        {
            names.add (entry.text);
            itemIds.push_back (entry.id);
            EXPECT_TRUE (entry.enabled);
        }
    // The extension is dropped and the names are sorted ignoring case, with IDs counting up from
    // 1000 in that order.
    EXPECT_EQ (names, juce::StringArray ({ "A", "b", "c", "D" }));
    EXPECT_EQ (itemIds, (std::vector<int> { 1000, 1001, 1002, 1003 }));

    // The captured list answers for the menu that was shown, whatever happens to the folder.
    folder.getChildFile ("A.vpreset").deleteFile();
    writePreset ("0.vpreset", "<STATE/>");
    const auto choice = model.choiceFor (1001);
    EXPECT_EQ (choice.action, velmor::PresetMenuModel::Action::load);
    EXPECT_EQ (choice.file, folder.getChildFile ("b.vpreset"));

    using Action = velmor::PresetMenuModel::Action;
    // The fixed items use IDs 1 (init), 3 (save) and 4 (open folder). 2 is the disabled "(none
    // yet)" item. 1003 is the last listed preset, and every other value, including the int limits,
    // maps to nothing.
    const std::pair<int, Action> results[] = { { 0, Action::nothing }, { 1, Action::init }, { 2, Action::nothing },
                                               { 3, Action::save }, { 4, Action::openFolder }, { 5, Action::nothing },
                                               { 999, Action::nothing }, { 1003, Action::load }, { 1004, Action::nothing },
                                               { -1, Action::nothing }, { std::numeric_limits<int>::min(), Action::nothing },
                                               { std::numeric_limits<int>::max(), Action::nothing } };
    for (auto [result, action] : results)
        EXPECT_EQ (model.choiceFor (result).action, action) << result;
}

TEST_F (PresetTest, MenuEntriesInBothLanguages)
{
    using Kind = velmor::PresetMenuModel::Entry::Kind;
    struct Expected { Kind kind; int id; const char* en; const char* es; bool enabled; };
    const Expected expected[] = {
        { Kind::item, 1, "Init (default settings)", "Init (valores por defecto)", true },
        { Kind::separator, 0, "", "", false },
        { Kind::sectionHeader, 0, "Factory", "De fábrica", false },
        { Kind::item, 500, "Kick", "Kick", true },
        { Kind::item, 501, "Warmth", "Warmth", true },
        { Kind::separator, 0, "", "", false },
        { Kind::sectionHeader, 0, "My presets", "Mis presets", false },
        { Kind::item, 2, "(none yet)", "(todavía no hay ninguno)", false },
        { Kind::separator, 0, "", "", false },
        { Kind::item, 3, "Save preset...", "Guardar preset...", true },
        { Kind::item, 4, "Open the presets folder", "Abrir la carpeta de presets", true },
    };
    const juce::StringArray factory { "Kick", "Warmth" };

    // A missing folder and an empty one both show "(none yet)".
    for (bool create : { false, true })
    {
        if (create)
            folder.createDirectory();
        const velmor::PresetMenuModel model (folder, factory);
        for (bool english : { true, false })
        {
            const auto entries = model.entries (english);
            ASSERT_EQ (entries.size(), std::size (expected));
            for (size_t i = 0; i < entries.size(); ++i)
            {
                EXPECT_EQ (entries[i].kind, expected[i].kind) << i;
                EXPECT_EQ (entries[i].id, expected[i].id) << i;
                EXPECT_EQ (entries[i].text, juce::String::fromUTF8 (english ? expected[i].en : expected[i].es)) << i;
                EXPECT_EQ (entries[i].enabled, expected[i].enabled) << i;
            }
        }
    }

    // A user preset named like a factory one is listed in both sections, each with its own ID.
    writePreset ("Kick.vpreset", "<STATE/>");
    const velmor::PresetMenuModel model (folder, factory);
    const auto entries = model.entries (true);
    // The user's Kick takes index 7, where "(none yet)" was, with ID 1000; the factory Kick keeps
    // 500.
    EXPECT_EQ (entries[7].id, 1000);
    EXPECT_EQ (entries[7].text, "Kick");
    EXPECT_EQ (entries.size(), std::size (expected));

    using Action = velmor::PresetMenuModel::Action;
    // factoryIndex is -1 for anything that is not a factory item.
    const std::tuple<int, Action, int> results[] = { { 499, Action::nothing, -1 }, { 500, Action::loadFactory, 0 },
                                                     { 501, Action::loadFactory, 1 }, { 502, Action::nothing, -1 },
                                                     { 1000, Action::load, -1 } };
    for (auto [result, action, index] : results)
    {
        EXPECT_EQ (model.choiceFor (result).action, action) << result;
        EXPECT_EQ (model.choiceFor (result).factoryIndex, index) << result;
    }

    // Without factory presets the section is left out.
    EXPECT_EQ (velmor::PresetMenuModel (folder, {}).entries (true).size(), std::size (expected) - 4);
}

TEST_F (PresetTest, FactoryPresetsAreCompleteBilingualPresets)
{
    const auto presets = velmor::factoryPresets();
    ASSERT_GE (presets.size(), 12u);
    // The one-argument constructor still includes the factory section, with its header at index 2
    // as in the table above.
    EXPECT_EQ (velmor::PresetMenuModel (folder).entries (false)[2].text, juce::String::fromUTF8 ("De fábrica"));

    juce::StringArray names;
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        names.addIfNotAlreadyThere (preset.name);
        // Written as a user's saved preset is: every parameter, monitoring ones at their defaults.
        EXPECT_EQ (preset.tree.getNumChildren(), (int) velmor::parameterIds.size());
        for (const char* id : velmor::parameterIds)
            EXPECT_TRUE (preset.tree.getChildWithProperty (ids::id, id).isValid()) << id;
        // Monitoring values are stored at their defaults: bypass 0, delta 0, guard 1.
        for (const auto& [id, value] : { std::pair { "bypass", 0.0 }, { "delta", 0.0 }, { "guard", 1.0 } })
            EXPECT_EQ ((double) preset.tree.getChildWithProperty (ids::id, id)[ids::value], value) << id;
        EXPECT_GT (preset.descriptionEn.length(), 20);
        EXPECT_GT (preset.descriptionEs.length(), 20);
        EXPECT_NE (preset.descriptionEn, preset.descriptionEs);
    }
    // addIfNotAlreadyThere adds only new names, so equal sizes mean every factory preset has a
    // distinct name.
    EXPECT_EQ (names.size(), (int) presets.size());
}

TEST_F (PresetTest, FactoryPresetsLoadLikeFilesAndSavingMakesAUserPreset)
{
    const auto presets = velmor::factoryPresets();
    ASSERT_FALSE (presets.empty());

    VelmorAudioProcessor p;
    setEveryParameterAwayFromDefault (p);
    p.getSession().tree().state.setProperty (ids::expanded, true, nullptr);
    // Each preset is loaded on top of the state left by the one before, after one undo and one
    // redo.
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto& preset = presets[(size_t) i];
        SCOPED_TRACE (preset.name);
        const auto before = allValues (p);
        ASSERT_TRUE (velmor::loadFactoryPreset (p.getSession().tree(), i));
        for (size_t k = 0; k < velmor::parameterIds.size(); ++k)
        {
            const char* id = velmor::parameterIds[k];
            // The stored value is read as a double and narrowed to float, so it compares equal to
            // the parameter's float value.
            const auto stored = (float) (double) preset.tree.getChildWithProperty (ids::id, id)[ids::value];
            EXPECT_EQ (realValue (p, id), velmor::isMonitoringParameter (id) ? before[k] : stored) << id;
        }
        EXPECT_EQ (velmor::state::readPresetName (p.getSession().tree().state), preset.name);
        // The expanded view set before the loop survives every factory load.
        EXPECT_TRUE (p.getSession().view().isExpanded());

        ASSERT_TRUE (velmor::undo (p.getSession().tree()));
        EXPECT_EQ (allValues (p), before);
        ASSERT_TRUE (velmor::redo (p.getSession().tree()));
    }
    EXPECT_FALSE (velmor::loadFactoryPreset (p.getSession().tree(), -1));
    EXPECT_FALSE (velmor::loadFactoryPreset (p.getSession().tree(), (int) presets.size()));

    // Saving under the factory name writes the user's own file; the factory preset stays as built:
    // the menu offers both, and loading the factory one gives every one of its own values back,
    // not the user's edit.
    ASSERT_TRUE (velmor::loadFactoryPreset (p.getSession().tree(), 0));
    const auto asBuilt = allValues (p);
    setRealValue (p, "output", -7.0f);
    // Picks a drive value that differs from the current one, whatever that is.
    setRealValue (p, "drive", realValue (p, "drive") > 10.0f ? 3.0f : 20.0f);
    // The file name comes from the factory preset's name, which the load just wrote into the tree.
    const auto userFile = velmor::presetFileForName (folder, velmor::state::readPresetName (p.getSession().tree().state));
    ASSERT_TRUE (velmor::savePresetFile (p.getSession().tree(), userFile).wasOk());
    EXPECT_EQ (userFile.getParentDirectory(), folder);

    int offered = 0;
    const velmor::PresetMenuModel menu (folder, velmor::factoryPresetNames());
    for (const auto& entry : menu.entries (true))
        offered += entry.kind == velmor::PresetMenuModel::Entry::Kind::item && entry.text == presets[0].name;
    EXPECT_EQ (offered, 2) << "the factory preset and the user's own, each once";

    ASSERT_TRUE (velmor::loadFactoryPreset (p.getSession().tree(), 0));
    EXPECT_EQ (allValues (p), asBuilt);
    EXPECT_FLOAT_EQ (realValue (p, "output"),
                     (float) (double) presets[0].tree.getChildWithProperty (ids::id, "output")[ids::value]);
    ASSERT_TRUE (velmor::loadPresetFile (p.getSession().tree(), userFile));
    EXPECT_FLOAT_EQ (realValue (p, "output"), -7.0f);
    EXPECT_NE (allValues (p), asBuilt);
}

TEST_F (PresetTest, OpeningTheFolderCreatesItFirst)
{
    std::vector<juce::File> opened;
    // Records each folder it is asked to open and reports success.
    const auto opener = [&opened] (const juce::File& f) { opened.push_back (f); return true; };

    ASSERT_FALSE (folder.exists());
    EXPECT_TRUE (velmor::openPresetsFolder (folder, opener));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (opened, std::vector<juce::File> { folder });

    // A folder that cannot be created (a file is in the way) is not opened.
    user.outside().replaceWithText ("in the way");
    // The parent path is a file, so the folder cannot be created, and the opener is not called
    // again.
    EXPECT_FALSE (velmor::openPresetsFolder (user.outside().getChildFile ("Presets"), opener));
    EXPECT_EQ (opened.size(), 1u);
}
