/*
 * Checks how a plug-in instance saves, restores and displays its state: byte-identical round trips
 * on one instance and into fresh ones, random states compared parameter by parameter, value texts
 * that must parse back to the same value, restores from a second thread while audio runs, and the
 * names of its programs. State moves as a juce::MemoryBlock through saveState and restore. Before
 * a state is read, settle runs one silent block and pumps messages, so parameter changes have
 * reached the plug-in and the host has heard back from it. Random parameter values come from fixed
 * seeds, so each check sees the same states on every run.
 */
#include "Checks.h"

#include "params/ParameterTable.h"
#include "host/PluginHost.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>

#include <atomic>
#include <random>
#include <thread>

namespace velmor::validate
{

using velmor::parameterIds;

namespace
{
    void randomiseParameters (juce::AudioPluginInstance& plugin, unsigned seed)
    {
        // The same seed always gives the same sequence of uniform values in [0, 1), one value for
        // each parameter in the order the host lists them.
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> normalised (0.0f, 1.0f);
        for (auto* p : plugin.getParameters())
            p->setValue (normalised (rng));
    }

    // Lets parameter changes reach the plug-in (they travel with the next block) and the
    // host hear back from it.
    void settle (juce::AudioPluginInstance& plugin)
    {
        // 64 silent samples on as many channels as every enabled bus needs.
        juce::AudioBuffer<float> block (blockChannels (plugin, 2), 64);
        block.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (block, midi);
        // Messages are pumped after the block, so the host receives whatever the plug-in sent back
        // while processing.
        render::pumpMessages (20);
    }

    void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block)
    {
        plugin.setStateInformation (block.getData(), (int) block.getSize());
    }

    // The same number in the same unit: at 10 kHz a format switches from two decimals to one,
    // so "10.00 kHz" and "10.0 kHz" are one value.
    bool sameValueText (const juce::String& a, const juce::String& b)
    {
        // Strips a leading sign, digits and decimal points, then surrounding spaces: "-3.5 dB"
        // leaves "dB".
        const auto unit = [] (const juce::String& t) { return t.trimCharactersAtStart ("+-0123456789.").trim(); };
        // For example, "10.00 kHz" and "10.0 kHz" both leave the unit "kHz" and both parse as
        // 10.0, so they match. "10 kHz" and "10 Hz" differ in unit and do not match.
        return a == b || (unit (a) == unit (b) && a.getDoubleValue() == b.getDoubleValue());
    }

    // Returns an empty block when the bundle does not load; the caller checks for this with
    // isEmpty.
    juce::MemoryBlock randomState (const Target& target, unsigned seed, CheckLog& log)
    {
        auto plugin = loadInstance (target, log);
        if (plugin == nullptr)
            return {};
        plugin->prepareToPlay (48000.0, 64);
        randomiseParameters (*plugin, seed);
        settle (*plugin);
        return saveState (*plugin);
    }
} // namespace

void checkStateRoundTrip (const Target& target, CheckLog& log)
{
    auto plugin = loadInstance (target, log);
    if (plugin == nullptr)
        return;
    plugin->prepareToPlay (48000.0, 64);
    randomiseParameters (*plugin, 1);
    settle (*plugin);

    const auto first = saveState (*plugin);
    // A state of more than 8 bytes counts as one that holds something.
    log.expect (first.getSize() > 8, "empty state");
    restore (*plugin, first);
    settle (*plugin);
    // Saving again after restoring the instance's own state must give the same bytes, so the
    // serialisation is stable.
    log.expect (saveState (*plugin) == first, "get, set, get on one instance is not byte-identical");

    auto fresh = loadInstance (target, log);
    if (fresh == nullptr)
        return;
    // A separately loaded instance must give back the same bytes, so the saved state depends only
    // on what was restored into it.
    restore (*fresh, first);
    settle (*fresh);
    log.expect (saveState (*fresh) == first, "a fresh instance given the state does not give back the same bytes");
}

void checkRandomStates (const Target& target, CheckLog& log)
{
    constexpr int rounds = 12;
    // The loop stops after the first round that logged any failure.
    for (int round = 0; round < rounds && log.passed(); ++round)
    {
        auto source = loadInstance (target, log);
        auto copy = loadInstance (target, log);
        if (source == nullptr || copy == nullptr)
            return;
        source->prepareToPlay (48000.0, 64);
        copy->prepareToPlay (48000.0, 64);
        // Rounds use seeds 100 to 111, one distinct state for each round.
        randomiseParameters (*source, 100u + (unsigned) round);
        settle (*source);

        const auto block = saveState (*source);
        restore (*copy, block);
        settle (*copy);

        const auto& sourceParameters = source->getParameters();
        const auto& copyParameters = copy->getParameters();
        // Parameters are paired by index, so the counts are compared first.
        if (! log.expect (sourceParameters.size() == copyParameters.size(), "parameter counts differ"))
            return;
        for (int i = 0; i < sourceParameters.size(); ++i)
        {
            // The values are compared as displayed text rather than as normalised floats.
            const auto expected = sourceParameters[i]->getCurrentValueAsText();
            const auto restored = copyParameters[i]->getCurrentValueAsText();
            log.expect (expected == restored, "round " + juce::String (round) + ": " + render::parameterId (*sourceParameters[i])
                                                  + " restored as \"" + restored + "\" instead of \"" + expected + "\"");
        }
        // The copy's own saved state must also be byte-identical to the source's.
        log.expect (saveState (*copy) == block, "round " + juce::String (round) + ": the restored state saves differently");
    }
    log.note (juce::String (rounds) + " random states");
}

void checkParameterTexts (const Target& target, CheckLog& log)
{
    auto plugin = loadInstance (target, log);
    if (plugin == nullptr)
        return;

    int pairs = 0;
    for (auto* p : plugin->getParameters())
    {
        // The LV2 host adds a parameter of its own for the plug-in's enable port.
        if (! std::any_of (std::begin (parameterIds), std::end (parameterIds),
                           [p] (const char* id) { return render::parameterId (*p) == id; }))
            continue;
        juce::Array<float> values;
        // 41 points from 0 to 1 in steps of 0.025.
        for (int i = 0; i <= 40; ++i)
            values.add ((float) i / 40.0f);
        const int steps = p->getNumSteps();
        // Stepped parameters with 2 to 64 steps also get each exact step position: 3 steps add 0,
        // 0.5 and 1.
        if (steps >= 2 && steps <= 64)
            for (int i = 0; i < steps; ++i)
                values.add ((float) i / (float) (steps - 1));

        for (float v : values)
        {
            // Text to value to text: the parsed value can differ from v, because the text is
            // rounded, so only the two texts are compared.
            const auto text = p->getText (v, 64);
            const float parsed = p->getValueForText (text);
            const auto again = p->getText (parsed, 64);
            log.expect (sameValueText (text, again), render::parameterId (*p) + ": \"" + text + "\" reads back as " + juce::String (parsed, 6)
                                           + ", shown as \"" + again + "\"");
            ++pairs;
        }
    }
    log.note (juce::String (pairs) + " texts");
}

void checkStateFromOtherThread (const Target& target, CheckLog& log)
{
    // Two different states made by separate instances with seeds 41 and 42.
    const auto stateA = randomState (target, 41, log);
    const auto stateB = randomState (target, 42, log);
    auto plugin = loadInstance (target, log);
    if (plugin == nullptr || stateA.isEmpty() || stateB.isEmpty())
        return;
    plugin->prepareToPlay (48000.0, 256);

    std::atomic<bool> restored { false };
    // Audio starts at construction: 256-sample blocks of noise at amplitude 0.5.
    BackgroundAudio audio (*plugin, 256, 0.5f, 8);

    // The host's state calls wait for the message thread (this one), which keeps running.
    std::thread state ([&]
    {
        for (int i = 0; i < 40; ++i)
        {
            // Each restore waits until the audio thread has finished two more blocks than before
            // it, so audio runs between every pair of restores.
            const long before = audio.blocks();
            // Alternates A and B; the 40th restore (i = 39) is B.
            restore (*plugin, i % 2 == 0 ? stateA : stateB);
            while (audio.blocks() < before + 2)
                std::this_thread::yield();
        }
        // The 41st restore fixes the final state to B.
        restore (*plugin, stateB);
        restored = true;
    });

    // The main thread keeps dispatching messages for up to 120000 ms, because the restores on the
    // other thread wait for it.
    const bool finished = pumpUntil ([&] { return restored.load(); }, 120000);
    if (! finished)
        log.fail ("setting state from another thread did not finish in 2 minutes");
    state.join();
    // Audio is stopped before its scan is read, since the scan is only read once the audio thread
    // has ended.
    audio.stop();

    log.expect (audio.scan().clean(), "output while states changed: " + audio.scan().describe());
    log.expect (saveState (*plugin) == stateB, "after the last restore the state is not the one restored");
    log.note (juce::String (audio.blocks()) + " blocks processed during 41 restores");
}

namespace
{
    // The names in a VST3's program lists, read through its IUnitInfo as strict hosts do (the
    // framework's host lists programs only behind a program-change parameter, which a plug-in
    // with one program does not have).
    juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& plugin)
    {
        // The framework calls visitVST3Client only for a VST3 instance; for any other format names
        // stays empty.
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                using namespace Steinberg;
                auto* component = client.getIComponentPtr();
                Vst::IUnitInfo* units = nullptr;
                // queryInterface adds a reference that is released after the lists are read; the
                // function returns early when no interface is obtained.
                if (component == nullptr
                    || component->queryInterface (Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) != kResultOk
                    || units == nullptr)
                    return;
                for (int32 list = 0; list < units->getProgramListCount(); ++list)
                {
                    Vst::ProgramListInfo info {};
                    // A list whose info cannot be read is skipped.
                    if (units->getProgramListInfo (list, info) != kResultOk)
                        continue;
                    for (int32 program = 0; program < info.programCount; ++program)
                    {
                        // Zero-initialised, so a name the call does not fill arrives as an empty
                        // string and fails the later check.
                        Vst::String128 name {};
                        units->getProgramName (info.id, program, name);
                        // String128 holds UTF-16, which is converted into a juce::String.
                        names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
                    }
                }
                units->release();
            }

            juce::StringArray names;
        } visitor;
        plugin.getExtensions (visitor);
        return visitor.names;
    }
} // namespace

void checkPrograms (const Target& target, CheckLog& log)
{
    // Hosts list programs (LV2: presets) by name: strict validators fail a blank one, and a
    // host shows it as an empty entry.
    auto plugin = loadInstance (target, log);
    if (plugin == nullptr)
        return;
    juce::StringArray names;
    // VST3 programs are read through IUnitInfo; other formats are read through getNumPrograms and
    // getProgramName.
    if (target.isVst3())
        names = vst3ProgramNames (*plugin);
    else
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            names.add (plugin->getProgramName (i));
    // Expects exactly one program, named "Default"; the message lists every name that was found.
    log.expect (names == juce::StringArray ("Default"), "programs: \"" + names.joinIntoString ("\", \"") + "\" (expected one, \"Default\")");
}

} // namespace velmor::validate
