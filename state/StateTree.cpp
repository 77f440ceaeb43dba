/*
 * Reads and writes the root properties of the parameter tree, and each reader turns an absent,
 * non-finite or out-of-range value into a usable one. dropUnusableValues strips non-finite
 * parameter values from an incoming tree. The writers pass no undo manager, so none of their
 * changes is undoable.
 */
#include "StateTree.h"

#include <cmath>

namespace velmor::state
{

juce::String readPresetName (const juce::ValueTree& state)
{
    return state.getProperty (ids::presetName).toString();
}

bool readExpanded (const juce::ValueTree& state)
{
    return static_cast<bool> (state.getProperty (ids::expanded, false));
}

double readUiScale (const juce::ValueTree& state)
{
    const double scale = state.getProperty (ids::uiScale, 1.0);
    // Non-finite values are caught before jlimit, which would let NaN through; a finite 1e9 clamps
    // to 2.0.
    if (! std::isfinite (scale))
        return 1.0;
    return juce::jlimit (minUiScale, maxUiScale, scale);
}

int readScopeTab (const juce::ValueTree& state)
{
    // An absent tab reads as 2, and stored values are clamped, so -3 gives 0.
    return juce::jlimit (0, 2, static_cast<int> (state.getProperty (ids::scopeTab, 2)));
}

std::optional<int> readSpectrumMode (const juce::ValueTree& state)
{
    if (! state.hasProperty (ids::spectrum))
        return std::nullopt;
    // A present value is clamped, so 5 gives spectrumPrePost.
    return juce::jlimit (spectrumOff, spectrumPrePost, static_cast<int> (state.getProperty (ids::spectrum)));
}

std::optional<double> readSpectrumTilt (const juce::ValueTree& state)
{
    if (! state.hasProperty (ids::spectrumTilt))
        return std::nullopt;
    return nearestSpectrumTilt (static_cast<double> (state.getProperty (ids::spectrumTilt)));
}

double nearestSpectrumTilt (double dbPerOctave)
{
    if (! std::isfinite (dbPerOctave))
        return defaultSpectrumTilt;
    // The strict comparison keeps the earlier entry on a tie, so 3.75, which is 0.75 from both 3.0
    // and 4.5, gives 3.0. Values below the list give 0.0 and values above it give 4.5.
    double best = spectrumTilts[0];
    for (const double tilt : spectrumTilts)
        if (std::abs (tilt - dbPerOctave) < std::abs (best - dbPerOctave))
            best = tilt;
    return best;
}

void writePresetName (juce::ValueTree& state, const juce::String& name)
{
    state.setProperty (ids::presetName, name, nullptr);
}

void writeExpanded (juce::ValueTree& state, bool expanded)
{
    state.setProperty (ids::expanded, expanded, nullptr);
}

void writeUiScale (juce::ValueTree& state, double scale)
{
    state.setProperty (ids::uiScale, scale, nullptr);
}

void writeScopeTab (juce::ValueTree& state, int tab)
{
    state.setProperty (ids::scopeTab, tab, nullptr);
}

void writeSpectrumMode (juce::ValueTree& state, int mode)
{
    state.setProperty (ids::spectrum, juce::jlimit (spectrumOff, spectrumPrePost, mode), nullptr);
}

void writeSpectrumTilt (juce::ValueTree& state, double dbPerOctave)
{
    state.setProperty (ids::spectrumTilt, nearestSpectrumTilt (dbPerOctave), nullptr);
}

void dropUnusableValues (juce::ValueTree& state)
{
    // The framework connects a parameter to any child with its "id", whatever the tag.
    for (auto child : state)
    {
        // Only direct children are checked, and a child without a value is left as it is.
        if (! child.hasProperty (ids::value))
            continue;
        const double v = child.getProperty (ids::value);
        if (! std::isfinite (v))
            child.removeProperty (ids::value, nullptr);
    }
}

} // namespace velmor::state
