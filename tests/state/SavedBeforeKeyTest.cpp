// A session, a preset and an A/B slot saved by the build before the key input existed: they
// restore every value they name, with both key switches on Internal whatever the instance had.

#include "StateTestSupport.h"
#include "TemporaryUser.h"
#include "state/PresetRecall.h"
#include "state/PresetsFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace velmor::test;

namespace
{
juce::File fixture (const char* name)
{
    return juce::File (VELMOR_STATE_FIXTURES).getChildFile (name);
}

juce::MemoryBlock savedSession()
{
    juce::MemoryBlock block;
    EXPECT_TRUE (fixture ("saved-before-key.state").loadFileAsData (block));
    return block;
}

// The XML text of a state block, by the length its header gives (the block need not end in a
// zero byte).
juce::String textOfBlock (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    return juce::String::fromUTF8 (bytes + 8, juce::jmin (length, (int) block.getSize() - 8));
}

// The parameters a saved tree names, with their values.
std::map<juce::String, float> namedValues (const juce::ValueTree& tree)
{
    std::map<juce::String, float> values;
    for (const auto& child : tree)
        if (child.hasType ("PARAM"))
            values[child.getProperty ("id").toString()] = (float) (double) child.getProperty ("value");
    return values;
}

// Every parameter away from its default, both keys External among them.
void awayFromTheFixture (VelmorAudioProcessor& p)
{
    setEveryParameterAwayFromDefault (p);
    ASSERT_EQ (realValue (p, "gate_key"), 1.0f);
    ASSERT_EQ (realValue (p, "comp_key"), 1.0f);
}

struct Route
{
    const char* name;
    std::function<void (VelmorAudioProcessor&)> load;
    bool monitoringToo;  // presets leave bypass, delta and the safety alone
};
} // namespace

TEST (SavedBeforeKey, SessionPresetAndSlotRestoreEveryValueWithBothKeysInternal)
{
    TemporaryUser user;
    const auto session = savedSession();
    const auto saved = namedValues (juce::ValueTree::fromXml (textOfBlock (session)));
    const auto preset = namedValues (juce::ValueTree::fromXml (fixture ("saved-before-key.vpreset").loadFileAsString()));
    // Everything but the two switches, as the build before them saved it.
    ASSERT_EQ (saved.size(), velmor::parameterIds.size() - 2);
    ASSERT_EQ (saved.count ("gate_key") + saved.count ("comp_key"), 0u);
    ASSERT_EQ (preset, saved);

    auto presetFile = velmor::getPresetsFolder().getChildFile ("Before the key.vpreset");
    ASSERT_TRUE (presetFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (fixture ("saved-before-key.vpreset").copyFileTo (presetFile));

    const Route routes[] = {
        { "host session", [&] (VelmorAudioProcessor& p) { restoreState (p, session); }, true },
        { "user preset", [&] (VelmorAudioProcessor& p) { ASSERT_TRUE (velmor::loadPresetFile (p.getSession().tree(), presetFile)); }, false },
        // The saved session lands in slot B; A, all External, is visited and left again.
        { "A/B slot", [&] (VelmorAudioProcessor& p)
          {
              auto& slots = p.getSession().abSlots();
              slots.selectSlot (p.getSession().tree(), 1);
              restoreState (p, session);
              slots.selectSlot (p.getSession().tree(), 0);
              ASSERT_EQ (realValue (p, "comp_key"), 1.0f);
              slots.selectSlot (p.getSession().tree(), 1);
          },
          true },
    };

    for (const auto& route : routes)
    {
        SCOPED_TRACE (route.name);
        VelmorAudioProcessor p;
        awayFromTheFixture (p);
        const auto before = allValues (p);
        route.load (p);

        for (size_t i = 0; i < velmor::parameterIds.size(); ++i)
        {
            const juce::String id (velmor::parameterIds[i]);
            const auto* handle = velmor::findParameter (velmor::parameterIds[i]);
            if (id == "gate_key" || id == "comp_key")
                EXPECT_EQ (realValue (p, id.toRawUTF8()), 0.0f) << id << " is not Internal";
            else if (handle->isMonitoring() && ! route.monitoringToo)
                EXPECT_EQ (realValue (p, id.toRawUTF8()), before[i]) << id << " moved";
            else
                EXPECT_EQ (realValue (p, id.toRawUTF8()), saved.at (id)) << id;
        }
    }
}

TEST (SavedBeforeKey, ExternalWithTheKeyBusDisabledLoadsAndRendersAsInternal)
{
    const auto internalSession = savedSession();
    auto xml = textOfBlock (internalSession);
    ASSERT_TRUE (xml.endsWith ("</STATE>"));
    xml = xml.replace ("</STATE>", "<PARAM id=\"gate_key\" value=\"1.0\"/><PARAM id=\"comp_key\" value=\"1.0\"/></STATE>");
    const auto externalSession = blockFromXmlText (xml);

    VelmorAudioProcessor internal, external;
    restoreState (internal, internalSession);
    restoreState (external, externalSession);
    EXPECT_EQ (realValue (external, "gate_key"), 1.0f);
    EXPECT_EQ (realValue (external, "comp_key"), 1.0f);
    ASSERT_FALSE (external.getSession().isKeyConnected());
    ASSERT_EQ (realValue (internal, "gate_on") + realValue (internal, "comp_on"), 2.0f) << "the fixture should key both stages";

    // A bass that swells and fades through the gate's and the compressor's thresholds; beside it,
    // in channels no enabled bus owns, loud kicks that a key would have made heard.
    constexpr int length = 48000, block = 480;
    juce::AudioBuffer<float> input (4, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / 48000.0;
        const auto bass = (float) (0.5 * std::sin (juce::MathConstants<double>::pi * 2.0 * t) * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t));
        const auto kick = (float) (0.9 * std::exp (-std::fmod (t, 0.25) / 0.05) * std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * t));
        input.setSample (0, i, bass);
        input.setSample (1, i, bass);
        input.setSample (2, i, kick);
        input.setSample (3, i, kick);
    }

    std::vector<juce::AudioBuffer<float>> outputs;
    for (auto* p : { &internal, &external })
    {
        p->prepareToPlay (48000.0, block);
        auto output = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += block)
        {
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 4, start, block);
            p->processBlock (view, midi);
        }
        outputs.push_back (output);
    }

    long differing = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            differing += outputs[0].getSample (ch, i) != outputs[1].getSample (ch, i) ? 1 : 0;
    EXPECT_EQ (differing, 0) << "samples where External without a key bus differs from Internal";

    // The stages did act: the output is not the input delayed.
    const int latency = internal.getLatencySamples();
    double change = 0.0;
    for (int i = latency; i < length; ++i)
        change = std::max (change, (double) std::abs (outputs[0].getSample (0, i) - input.getSample (0, i - latency)));
    EXPECT_GT (change, 0.01);
}
