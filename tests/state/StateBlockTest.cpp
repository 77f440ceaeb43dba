/*
 * Checks the saved-state block: its byte layout, round trips of parameters and root properties,
 * and readers that clamp view properties. It also checks that any refused block leaves the live
 * state untouched, that odd values are read with tolerance, that restoring clears undo, and that
 * A/B slots are never stored. Blocks come either from getStateInformation or from
 * blockFromXmlText, which wraps any text in the same header, so each test feeds
 * setStateInformation exactly the bytes it needs.
 */
#include "StateTestSupport.h"
#include "state/StateBlock.h"
#include "state/StateTree.h"
#include "state/ParameterEdits.h"

#include <gtest/gtest.h>

using namespace velmor::test;
namespace ids = velmor::state::ids;

TEST (StateBlock, HasTheFrameworkLayoutAndStampsOnlyTheCopy)
{
    VelmorAudioProcessor p;
    const auto block = saveState (p);

    // The smallest useful block has an 8-byte header, at least one byte of text and the closing
    // zero.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length field leaves out the four tag bytes, the four length bytes and the closing zero.
    // A 1009-byte block therefore stores 1000.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = xmlOfBlock (block);
    EXPECT_TRUE (xml.startsWith ("<?xml"));
    // Neither CR nor LF appears, so the XML is written without line breaks.
    EXPECT_FALSE (xml.containsAnyOf ("\r\n"));
    EXPECT_TRUE (xml.contains ("stateVersion=\"1\""));
    // The stored length counts UTF-8 bytes, not characters, so non-ASCII text still matches.
    EXPECT_EQ (xml.getNumBytesAsUTF8(), block.getSize() - 9);

    // The live tree is never stamped.
    EXPECT_FALSE (p.getSession().tree().state.hasProperty (ids::stateVersion));
}

TEST (StateBlock, RoundTripRestoresEveryParameterAndTheRootProperties)
{
    VelmorAudioProcessor source;
    setEveryParameterAwayFromDefault (source);
    // Root properties are written directly with no undo manager, as a host-loaded state would have
    // them.
    auto& root = source.getSession().tree().state;
    root.setProperty (ids::presetName, "Snare Crack", nullptr);
    root.setProperty (ids::expanded, true, nullptr);
    root.setProperty (ids::uiScale, 1.5, nullptr);
    root.setProperty (ids::scopeTab, 0, nullptr);

    VelmorAudioProcessor restored;
    restoreState (restored, saveState (source));

    // allValues lists the values in parameterIds order, so the two vectors compare one parameter
    // to another.
    EXPECT_EQ (allValues (restored), allValues (source));
    for (const char* id : { "bypass", "delta", "guard" })
        EXPECT_NE (realValue (restored, id), defaultValue (restored, id)) << id;

    EXPECT_EQ (velmor::state::readPresetName (restored.getSession().tree().state), "Snare Crack");
    EXPECT_TRUE (restored.getSession().view().isExpanded());
    EXPECT_DOUBLE_EQ (restored.getSession().view().getScale(), 1.5);
    EXPECT_EQ (restored.getSession().view().getScopeTab(), 0);
    // The restored live tree carries the version read from the block, unlike a tree that was never
    // saved.
    EXPECT_EQ ((int) restored.getSession().tree().state[ids::stateVersion], 1);
}

TEST (StateBlock, FreshInstanceRootPropertiesAndTheirReaders)
{
    VelmorAudioProcessor p;
    const auto& root = p.getSession().tree().state;
    EXPECT_FALSE (root.hasProperty (ids::presetName));
    EXPECT_FALSE (root.hasProperty (ids::scopeTab));
    EXPECT_EQ (velmor::state::readPresetName (p.getSession().tree().state), "");
    EXPECT_FALSE (p.getSession().view().isExpanded());
    EXPECT_DOUBLE_EQ (p.getSession().view().getScale(), 1.0);
    EXPECT_EQ (p.getSession().view().getScopeTab(), 2);

    // Values from a block are brought back to what the editor can show.
    const std::pair<juce::var, int> tabs[] = { { -3, 0 }, { 1, 1 }, { 9, 2 } };
    // The scope tab reads back within 0 to 2: -3 gives 0 and 9 gives 2. Raw values are written
    // straight into the tree, so the reader alone does the clamping.
    for (const auto& [stored, expected] : tabs)
    {
        p.getSession().tree().state.setProperty (ids::scopeTab, stored, nullptr);
        EXPECT_EQ (p.getSession().view().getScopeTab(), expected);
    }
    // The scale reads back within 0.75 to 2.0, and a value that is not a number gives 1.0.
    const std::pair<juce::var, double> scales[] = { { 0.1, 0.75 }, { 1.25, 1.25 }, { 1.0e9, 2.0 }, { "nan", 1.0 } };
    for (const auto& [stored, expected] : scales)
    {
        p.getSession().tree().state.setProperty (ids::uiScale, stored, nullptr);
        EXPECT_DOUBLE_EQ (p.getSession().view().getScale(), expected) << stored.toString();
    }
}

namespace
{
// rootAttributes follows a space even when empty, giving "<STATE >", which is still well-formed.
juce::String stateXml (const juce::String& rootTag, const juce::String& rootAttributes, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + rootTag + " " + rootAttributes + ">" + children + "</" + rootTag + ">";
}

// The block is taken by value, so the caller's copy stays intact. The offsets are not checked
// against the size.
juce::MemoryBlock withBytes (juce::MemoryBlock block, std::initializer_list<std::pair<size_t, juce::uint8>> patches)
{
    for (auto [offset, byte] : patches)
        static_cast<juce::uint8*> (block.getData())[offset] = byte;
    return block;
}
} // namespace

TEST (StateBlock, RefusedBlocksLeaveTheStateExactlyAsItWas)
{
    VelmorAudioProcessor p;
    setRealValue (p, "drive", 30.0f);
    setRealValue (p, "bypass", 1.0f);
    p.getSession().tree().state.setProperty (ids::presetName, "Before", nullptr);
    // Both the values and the whole tree's XML are captured, so a refused block that changed
    // anything, even a property, shows up.
    const auto before = allValues (p);
    const auto beforeXml = p.getSession().tree().copyState().toXmlString();

    // This block differs from the current state in drive and presetName, so accepting it by
    // mistake would show.
    const auto good = blockFromXmlText (stateXml ("STATE", "presetName=\"After\"", "<PARAM id=\"drive\" value=\"3\"/>"));
    const auto goodSize = good.getSize();

    // Two hundred thousand nested, unclosed elements.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";

    // One damaged block per case. Bytes 4 to 7 hold the little-endian length, so "zero length"
    // clears all four. "negative length" sets the top bit of byte 7, the sign bit.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", withBytes (good, { { 0, 'X' } }) },
        { "zero length", withBytes (good, { { 4, 0 }, { 5, 0 }, { 6, 0 }, { 7, 0 } }) },
        { "negative length", withBytes (good, { { 7, 0x80 } }) },
        { "not XML", blockFromXmlText ("this is not xml at all") },
        { "truncated XML", juce::MemoryBlock (good.getData(), goodSize / 2) },
        { "wrong root", blockFromXmlText (stateXml ("PRESET", "", "<PARAM id=\"drive\" value=\"3\"/>")) },
        { "lower-case root", blockFromXmlText (stateXml ("state", "", "<PARAM id=\"drive\" value=\"3\"/>")) },
        { "nested far too deep", blockFromXmlText (stateXml ("STATE", "", deep)) },
        { "entity declarations",
          blockFromXmlText ("<?xml version=\"1.0\"?><!DOCTYPE STATE [<!ENTITY a \"&a;&a;\">]>"
                            "<STATE presetName=\"&a;\"><PARAM id=\"drive\" value=\"3\"/></STATE>") },
        // The framework's parser would never return from this one.
        { "processing instruction inside", blockFromXmlText (stateXml ("STATE", "", "<PARAM id=\"drive\" value=\"3\"/><?x?>text")) },
        // Invalid UTF-8 lead bytes made the framework's parser read past the end of the text.
        { "invalid UTF-8", blockFromRawText ("<?xml version=\"1.0\"?>\xff\xff<STATE><PARAM id=\"drive\" value=\"3\"/></STATE>") },
    };

    for (const auto& [name, block] : cases)
    {
        // setStateInformation is called directly, so the block's own size is passed and nothing
        // checks it first.
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (allValues (p), before) << name;
        EXPECT_EQ (p.getSession().tree().copyState().toXmlString(), beforeXml) << name;
    }

    // A null pointer with a non-zero size must also be refused.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (allValues (p), before);

    // The same fixture accepted when nothing is wrong with it.
    restoreState (p, good);
    // The same good block is accepted afterwards, so the refusals came from the damage and not
    // from the block.
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 3.0f);
    EXPECT_EQ (velmor::state::readPresetName (p.getSession().tree().state), "After");
}

TEST (StateBlock, StoredLengthLongerThanTheBlockReadsWhatIsThere)
{
    VelmorAudioProcessor p;
    auto block = blockFromXmlText (stateXml ("STATE", "", "<PARAM id=\"drive\" value=\"5\"/>"));
    // With the closing zero gone, nothing marks where the text ends except the block's size.
    block.removeSection (block.getSize() - 1, 1); // no closing zero byte either
    // Byte 6 is the third byte of the little-endian length, so 0x10 adds 0x10 << 16, which is
    // 1,048,576 bytes, to the stored length.
    static_cast<juce::uint8*> (block.getData())[6] = 0x10; // claims about a megabyte
    restoreState (p, block);
    // The reader takes the text that is actually present and still finds drive.
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 5.0f);
}

TEST (StateBlock, StoredVersionIsNotInterpretedAndReadsBackAsOne)
{
    VelmorAudioProcessor p;
    restoreState (p, blockFromXmlText (stateXml ("STATE", "stateVersion=\"7\"", "<PARAM id=\"drive\" value=\"21\"/>")));
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 21.0f);
    // A stored version of 7 does not stop the load, and the tree reads back version 1.
    EXPECT_EQ ((int) p.getSession().tree().state[ids::stateVersion], 1);
    EXPECT_TRUE (xmlOfBlock (saveState (p)).contains ("stateVersion=\"1\""));
}

TEST (StateBlock, MissingOrUnusableValuesTakeTheDefault)
{
    VelmorAudioProcessor p;
    setRealValue (p, "comp_ratio", 20.0f);
    setRealValue (p, "lf_gain", 6.0f);
    setRealValue (p, "comp_mix", 50.0f);
    setRealValue (p, "gate_thresh", -10.0f);
    setRealValue (p, "drive", 3.0f);

    // No comp_ratio child at all, lf_gain without "value", comp_mix not a number the engine
    // could use; an unknown ID and a stray element are ignored; hpf out of range is snapped.
    restoreState (p, blockFromXmlText (stateXml ("STATE", "",
                                                 "<PARAM id=\"lf_gain\"/>"
                                                 "<PARAM id=\"comp_mix\" value=\"nan\"/>"
                                                 "<PARAM id=\"gate_thresh\" value=\"-1e999\"/>"
                                                 "<PARAM id=\"no_such_parameter\" value=\"1\"/>"
                                                 "<EXTRA/>"
                                                 "<PARAM id=\"hpf\" value=\"12\"/>"
                                                 "<PARAM id=\"drive\" value=\"99\"/>")));

    // No comp_ratio child at all, so the parameter falls back to 4 rather than keeping the 20 it
    // had.
    EXPECT_FLOAT_EQ (realValue (p, "comp_ratio"), 4.0f);
    EXPECT_FLOAT_EQ (realValue (p, "lf_gain"), 0.0f);
    EXPECT_FLOAT_EQ (realValue (p, "comp_mix"), 100.0f);
    // -1e999 is beyond any double's range, so it is treated as unusable and the default applies.
    EXPECT_FLOAT_EQ (realValue (p, "gate_thresh"), defaultValue (p, "gate_thresh"));
    // 12 lies below the parameter's range and is snapped up to 20, while 99 for drive comes back
    // as 36.
    EXPECT_FLOAT_EQ (realValue (p, "hpf"), 20.0f);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 36.0f);

    // The engine snapshot holds the mix as a fraction, so 100 in the tree becomes 1.0.
    velmor::ChannelStripParams snapshot;
    p.makeParamSnapshot (snapshot);
    EXPECT_DOUBLE_EQ (snapshot.comp.mix, 1.0);

    // The unknown child stays in the tree; every parameter is connected to a child again.
    const auto& root = p.getSession().tree().state;
    // The unknown child survives, so a later save writes it back out.
    EXPECT_TRUE (root.getChildWithProperty (ids::id, "no_such_parameter").isValid());
    for (const char* id : velmor::parameterIds)
        EXPECT_TRUE (root.getChildWithProperty (ids::id, id).isValid()) << id;
}

TEST (StateBlock, RestoreClearsTheUndoHistoryAndLeavesItEmpty)
{
    VelmorAudioProcessor source;
    setRealValue (source, "hpf", 100.0f);
    const auto block = saveState (source);

    VelmorAudioProcessor p;
    // An open transaction makes the drive change an undoable step.
    velmor::beginEditTransaction (p.getSession().tree());
    setRealValue (p, "drive", 25.0f);
    ASSERT_TRUE (velmor::canUndo (p.getSession().tree()));

    restoreState (p, block);
    EXPECT_FALSE (velmor::canUndo (p.getSession().tree()));
    // Even a value the parameter had to snap leaves nothing to undo.
    restoreState (p, blockFromXmlText (stateXml ("STATE", "", "<PARAM id=\"hpf\" value=\"12\"/>")));
    // Snapping 12 up to 20 changes the value, yet this restore still leaves nothing to undo.
    EXPECT_FLOAT_EQ (realValue (p, "hpf"), 20.0f);
    EXPECT_FALSE (velmor::canUndo (p.getSession().tree()));
}

TEST (StateBlock, NeverCarriesTheAbSlotsAndRestoreLeavesThemAlone)
{
    VelmorAudioProcessor p;
    setRealValue (p, "drive", 20.0f);
    // Slot A is left holding drive 20, and slot B then gets 30.
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 1);
    setRealValue (p, "drive", 30.0f);
    const auto block = saveState (p);
    const auto saved = velmor::state::readStateBlock (block.getData(), (int) block.getSize());
    // Only one child per parameter, so nothing from slot A is in the block.
    EXPECT_EQ (saved.getNumChildren(), (int) velmor::parameterIds.size());
    EXPECT_EQ ((float) saved.getChildWithProperty (ids::id, "drive")[ids::value], 30.0f);

    VelmorAudioProcessor other;
    restoreState (other, block);
    // A restore does not move another instance off slot A.
    EXPECT_EQ (other.getSession().abSlots().currentSlot(), 0);
    other.getSession().abSlots().selectSlot (other.getSession().tree(), 1); // never filled in this instance: nothing comes from the block
    EXPECT_FLOAT_EQ (realValue (other, "drive"), 30.0f);

    // Restoring into p keeps both of its slots and its selection.
    VelmorAudioProcessor fresh;
    // Restoring a fresh state while slot B is selected replaces only the live values, giving the
    // default drive of 12.
    restoreState (p, saveState (fresh));
    EXPECT_EQ (p.getSession().abSlots().currentSlot(), 1);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 12.0f);
    // Slot A still holds the 20 it had before the restore.
    p.getSession().abSlots().selectSlot (p.getSession().tree(), 0);
    EXPECT_FLOAT_EQ (realValue (p, "drive"), 20.0f);
}
