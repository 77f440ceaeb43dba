/*
 * Implements Init, preset loading and preset saving on the parameter tree. Every change of sound
 * goes through a helper that skips monitoring parameters, wrapped in a second helper that makes it
 * a single undo step. Loading from a file and loading a factory preset both end in
 * applyPresetTree. Saving writes a version-stamped copy first, and only after that write succeeds
 * does it rename the live tree.
 */
#include "PresetRecall.h"

#include "FactoryPresets.h"
#include "ParameterEdits.h"
#include "PresetFile.h"
#include "StateTree.h"
#include "params/ParameterTable.h"

#include <cmath>

namespace velmor
{

namespace
{
    // Walks the allParameters table, skipping monitoring handles and any id the tree has no
    // parameter for, and passes each id with its parameter to setValue.
    template <typename SetValue>
    void forEachSoundParameter (juce::AudioProcessorValueTreeState& tree, SetValue&& setValue)
    {
        for (const auto& handle : allParameters)
        {
            if (handle.isMonitoring())
                continue;
            if (auto* parameter = tree.getParameter (handle.id))
                setValue (juce::String (handle.id), *parameter);
        }
    }

    // One undo step around the changes: flushed at both ends so that neither an earlier edit
    // nor a later one shares the step.
    template <typename Change>
    void asOneUndoStep (juce::AudioProcessorValueTreeState& tree, Change&& change)
    {
        beginEditTransaction (tree);
        change();
        flushParameterEdits (tree);
    }
} // namespace

void resetToInit (juce::AudioProcessorValueTreeState& tree)
{
    // Every sound parameter returns to its default normalized value, and the host is notified of
    // each change.
    asOneUndoStep (tree, [&tree]
    {
        forEachSoundParameter (tree, [] (const juce::String&, juce::RangedAudioParameter& parameter)
                               { parameter.setValueNotifyingHost (parameter.getDefaultValue()); });
    });
    // The name is cleared after the undo step closes, and without an undo manager, so undoing Init
    // does not bring the name back.
    state::writePresetName (tree.state, {});
}

bool loadPresetFile (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
{
    // A refused file returns before any edit begins, so no parameter moves and no undo step is
    // made.
    const auto preset = readPresetTree (file);
    if (! preset.isValid())
        return false;

    applyPresetTree (tree, preset, presetNameFromPath (file.getFullPathName()));
    return true;
}

bool loadFactoryPreset (juce::AudioProcessorValueTreeState& tree, int index)
{
    const auto presets = factoryPresets();
    // The index is checked against the list fetched on this call, which is in the same order the
    // menu uses.
    if (index < 0 || index >= (int) presets.size())
        return false;

    applyPresetTree (tree, presets[(size_t) index].tree, presets[(size_t) index].name);
    return true;
}

void applyPresetTree (juce::AudioProcessorValueTreeState& tree, const juce::ValueTree& preset, const juce::String& name)
{
    asOneUndoStep (tree, [&]
    {
        forEachSoundParameter (tree, [&preset] (const juce::String& id, juce::RangedAudioParameter& parameter)
        {
            // Matches any child carrying the parameter's id property, whatever its tag.
            const auto child = preset.getChildWithProperty (state::ids::id, id);
            if (! child.isValid())
            {
                // A parameter the preset does not mention is reset instead of keeping its current
                // value, so a preset always defines the whole sound.
                parameter.setValueNotifyingHost (parameter.getDefaultValue());
                return;
            }

            // A value that is not a finite number (a hand-edited "nan") takes the default
            // rather than reaching the engine.
            const auto value = static_cast<float> (static_cast<double> (child.getProperty (state::ids::value, 0.0)));
            // The stored value is in the parameter's own units and is converted to the 0..1 range
            // the host uses. A child that has an id but no value reads as 0.0 in those units.
            parameter.setValueNotifyingHost (std::isfinite (value) ? parameter.convertTo0to1 (value)
                                                                   : parameter.getDefaultValue());
        });
    });
    // As with Init, the name is written outside the undo step.
    state::writePresetName (tree.state, name);
}

juce::Result savePresetFile (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
{
    // The name is taken from the chosen path, so C:\P\My.kick.vpreset is saved under the name
    // My.kick.
    const auto name = presetNameFromPath (file.getFullPathName());

    // The stamp and the name go on a copy, so the live tree is left unchanged if the write fails.
    auto copy = tree.copyState();
    copy.setProperty (state::ids::stateVersion, state::stateVersion, nullptr);
    state::writePresetName (copy, name);
    if (const auto written = writePresetTree (copy, file); written.failed())
        return written;

    state::writePresetName (tree.state, name);
    return juce::Result::ok();
}

} // namespace velmor
