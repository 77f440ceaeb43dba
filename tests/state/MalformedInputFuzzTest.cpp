// Seeded random mutations of good state blocks and preset files: whatever the bytes, nothing
// crashes, a refused input changes nothing, and an accepted one leaves every parameter finite
// and inside its range.
#include "StateTestSupport.h"
#include "TemporaryUser.h"
#include "state/StateBlock.h"
#include "state/PresetRecall.h"
#include "state/StateTree.h"

#include <gtest/gtest.h>

#include <random>

using namespace velmor::test;

namespace
{
// Number of mutated state blocks fed to one processor; each one needs an XML copy of the tree
// before and after, so this count largely sets the test's run time.
constexpr int blockInputs = 20000;
constexpr int presetInputs = 3000;

// Fragments that are inserted whole, so that mutations reach the parser's markup, entity, number
// and attribute handling rather than only producing random bytes.
const char* const tokens[] = {
    "<", ">", "/>", "</", "\"", "'", "=", "&", ";", "&amp;", "&#0;", "&#x110000;", "&unknown;",
    "<STATE", "</STATE>", "<PARAM", "<PARAM id=\"drive\" value=\"", "id=\"hpf\"", "value=\"",
    "nan", "-inf", "1e999", "-1e-999", "0x10", "  ", "\n", "\r\n", "<!--", "-->", "<![CDATA[", "]]>",
    "<!DOCTYPE STATE [<!ENTITY a \"&a;\">]>", "<?xml version=\"1.0\"?>", "base64:AAAA", "\xc3", "\xf0\x9f",
    "\xff", "presetName=\"../../x\"", "uiScale=\"1e300\"", "scopeTab=\"-9\"", "stateVersion=\"999\"",
};

// Deterministic byte mutator. With the same seed and the same standard library it yields the same
// sequence of inputs, so the index printed with a failing assertion identifies the input that
// failed.
class Mutator
{
public:
    explicit Mutator (unsigned seed) : rng (seed) {}

    std::string mutate (std::string data)
    {
        // Applies between one and four edits, each chosen independently, so the damage is
        // sometimes a single byte and sometimes several overlapping changes.
        const int rounds = 1 + pick (4);
        for (int r = 0; r < rounds; ++r)
        {
            // When the string is not empty, the position is in [0, size - 1]; when it is empty, it
            // is 0, which is still a valid place to insert.
            const size_t at = data.empty() ? 0 : (size_t) pick ((int) data.size());
            switch (pick (7))
            {
                case 0: if (! data.empty()) data[at] = (char) pick (256); break;
                case 1: data.insert (at, 1, (char) pick (256)); break;
                // std::string::erase clamps the count, so erasing up to 63 characters near the end
                // simply removes the tail.
                case 2: data.erase (at, (size_t) pick (64)); break;
                case 3: data.insert (at, tokens[pick ((int) std::size (tokens))]); break;
                // For a non-empty string the position is below the size, so this always cuts off
                // at least the last character; an empty string stays empty.
                case 4: data.resize (at); break;
                case 5:
                {
                    // from may equal the size, and substr then returns an empty string; substr
                    // also clamps the length, so this never reads past the end.
                    const size_t from = (size_t) pick ((int) data.size() + 1);
                    // substr builds a temporary string before insert runs, so copying part of data
                    // back into data does not read from memory that is being moved.
                    data.insert (at, data.substr (from, (size_t) pick (128)));
                    break;
                }
                // Covers case 6: flips one randomly chosen bit of one byte.
                default: if (! data.empty()) data[at] = (char) (data[at] ^ (1 << pick (8))); break;
            }
        }
        return data;
    }

    // Returns a uniform value in [0, n - 1]. When n is zero or negative it returns 0 and draws
    // nothing, so the random sequence does not advance.
    int pick (int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int> (0, n - 1) (rng); }

private:
    std::mt19937 rng;
};

// Every parameter holds a finite value inside its range.
testing::AssertionResult allParametersLegal (VelmorAudioProcessor& p)
{
    for (const char* id : velmor::parameterIds)
    {
        const float v = realValue (p, id);
        const auto& range = p.getSession().tree().getParameter (id)->getNormalisableRange();
        // The isfinite test has to come first: every comparison with NaN is false, so a NaN value
        // would pass the range check.
        if (! std::isfinite (v) || v < range.start || v > range.end)
            return testing::AssertionFailure() << id << " = " << v;
    }
    return testing::AssertionSuccess();
}

std::string asString (const juce::MemoryBlock& block)
{
    // Copies by size rather than stopping at the first zero byte, so a binary block survives
    // unchanged.
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace

TEST (MalformedInput, MutatedStateBlocks)
{
    VelmorAudioProcessor source;
    // Every parameter away from its default, plus a preset name, means mutations can hit parameter
    // values and tree properties as well as markup.
    setEveryParameterAwayFromDefault (source);
    source.getSession().tree().state.setProperty (velmor::state::ids::presetName, "Seed", nullptr);
    const auto seedBlock = asString (saveState (source));

    // One processor is reused for every input, so each input starts from the state the last
    // accepted input left behind.
    VelmorAudioProcessor p;
    Mutator mutator (20240611u);
    int accepted = 0;
    for (int i = 0; i < blockInputs; ++i)
    {
        const auto input = mutator.mutate (seedBlock);
        const auto before = allValues (p);
        const auto beforeXml = p.getSession().tree().copyState().toXmlString();

        // readStateBlock decides on its own whether the input is acceptable. The assertions below
        // rely on setStateInformation applying exactly the blocks that readStateBlock accepts.
        const bool acceptable = velmor::state::readStateBlock (input.data(), (int) input.size()).isValid();
        p.setStateInformation (input.data(), (int) input.size());

        if (acceptable)
        {
            ++accepted;
            ASSERT_TRUE (allParametersLegal (p)) << "input " << i;
        }
        else
        {
            // A refused block must leave both the parameter values and the whole serialised tree
            // unchanged, including properties that are not parameters.
            ASSERT_EQ (allValues (p), before) << "input " << i;
            ASSERT_EQ (p.getSession().tree().copyState().toXmlString(), beforeXml) << "input " << i;
        }
    }
    // Both outcomes are exercised, so the mutations are neither all harmless nor all fatal.
    EXPECT_GT (accepted, blockInputs / 50);
    // With 20000 inputs, blockInputs / 50 is 400, so the acceptance count must fall strictly
    // between 400 and 19600.
    EXPECT_LT (accepted, blockInputs - blockInputs / 50);
    std::cout << blockInputs << " mutated blocks, " << accepted << " accepted\n";
}

TEST (MalformedInput, MutatedPresetFiles)
{
    TemporaryUser user;
    VelmorAudioProcessor source;
    setEveryParameterAwayFromDefault (source);
    const auto seedFile = user.outside().getChildFile ("Seed.vpreset");
    ASSERT_TRUE (velmor::savePresetFile (source.getSession().tree(), seedFile).wasOk());
    const auto seedText = seedFile.loadFileAsString().toStdString();

    VelmorAudioProcessor p;
    // Gives the name a known value, so that a refused file can be shown to keep it.
    p.getSession().tree().state.setProperty (velmor::state::ids::presetName, "Before", nullptr);
    // bypass, delta and guard are the parameters that no preset may change, whether the load is
    // accepted or refused.
    const auto monitoring = [&p] { return std::vector<float> { realValue (p, "bypass"), realValue (p, "delta"), realValue (p, "guard") }; };
    const auto monitoringBefore = monitoring();

    Mutator mutator (977u);
    const auto file = user.outside().getChildFile ("Mutant.vpreset");
    int loaded = 0;
    for (int i = 0; i < presetInputs; ++i)
    {
        const auto input = mutator.mutate (seedText);
        // Every input is written to the same Mutant.vpreset, so an accepted load must take its
        // name from the file name and not from any presetName attribute left in the mutated text.
        ASSERT_TRUE (file.replaceWithData (input.data(), input.size()));
        const auto before = allValues (p);
        const auto nameBefore = velmor::state::readPresetName (p.getSession().tree().state);

        if (velmor::loadPresetFile (p.getSession().tree(), file))
        {
            ++loaded;
            ASSERT_TRUE (allParametersLegal (p)) << "input " << i;
            ASSERT_EQ (velmor::state::readPresetName (p.getSession().tree().state), "Mutant");
            // Restores "Before" after each load; otherwise a later load that failed to set the
            // name would still show "Mutant" and pass the check.
            p.getSession().tree().state.setProperty (velmor::state::ids::presetName, "Before", nullptr);
        }
        else
        {
            ASSERT_EQ (allValues (p), before) << "input " << i;
            ASSERT_EQ (velmor::state::readPresetName (p.getSession().tree().state), nameBefore) << "input " << i;
        }
        ASSERT_EQ (monitoring(), monitoringBefore) << "input " << i;
    }
    // With 3000 inputs the bounds are 60 and 2940.
    EXPECT_GT (loaded, presetInputs / 50);
    EXPECT_LT (loaded, presetInputs - presetInputs / 50);
    std::cout << presetInputs << " mutated preset files, " << loaded << " loaded\n";
}
