#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The parameter tree's vocabulary and the readers of its root properties.
namespace velmor::state
{
namespace ids
{
    inline const juce::Identifier stateType { "STATE" };
    inline const juce::Identifier param { "PARAM" };
    inline const juce::Identifier id { "id" };
    inline const juce::Identifier value { "value" };
    inline const juce::Identifier presetName { "presetName" };
    inline const juce::Identifier expanded { "expanded" };
    inline const juce::Identifier uiScale { "uiScale" };
    inline const juce::Identifier scopeTab { "scopeTab" };
    inline const juce::Identifier spectrum { "spectrum" };
    inline const juce::Identifier spectrumTilt { "spectrumTilt" };
    inline const juce::Identifier stateVersion { "stateVersion" };

    // The view's properties: saved with the state, but neither a preset nor Init changes them.
    inline const juce::Identifier viewProperties[] { expanded, uiScale, scopeTab, spectrum, spectrumTilt };
} // namespace ids

// There is one format; the stamp is written on every copy that leaves the processor and on
// every tree that comes in, whatever the incoming one said.
inline constexpr int stateVersion = 1;

inline constexpr double minUiScale = 0.75;
inline constexpr double maxUiScale = 2.0;

// The live spectrum behind the EQ curve: 0 off, 1 the output, 2 the input and the output.
inline constexpr int spectrumOff = 0, spectrumPost = 1, spectrumPrePost = 2;
// The spectrum's tilt in dB per octave, one of these (3: pink noise draws flat).
inline constexpr double spectrumTilts[] { 0.0, 3.0, 4.5 };
inline constexpr double defaultSpectrumTilt = 3.0;

// Readers with their defaults for absent values. The scale and the tab are clamped because
// they come from host blocks and files: a stray 1e9 must not size a window.
juce::String readPresetName (const juce::ValueTree& state);
bool readExpanded (const juce::ValueTree& state);
double readUiScale (const juce::ValueTree& state);
int readScopeTab (const juce::ValueTree& state);
// Absent values give nothing, so the caller can fall back on the user's last choice.
std::optional<int> readSpectrumMode (const juce::ValueTree& state);
std::optional<double> readSpectrumTilt (const juce::ValueTree& state);
// The allowed tilt nearest to any number (the default for one that is not finite).
double nearestSpectrumTilt (double dbPerOctave);

// Writers of the root properties. None is an edit of the sound: no undo step.
void writePresetName (juce::ValueTree& state, const juce::String& name);
void writeExpanded (juce::ValueTree& state, bool expanded);
void writeUiScale (juce::ValueTree& state, double scale);
void writeScopeTab (juce::ValueTree& state, int tab);
void writeSpectrumMode (juce::ValueTree& state, int mode);
void writeSpectrumTilt (juce::ValueTree& state, double dbPerOctave);

// Removes every "value" that is not a finite number from an incoming tree, so that the
// parameter takes its default (as it does for a missing value or a missing PARAM child)
// instead of handing NaN or infinity to the engine.
void dropUnusableValues (juce::ValueTree& state);

} // namespace velmor::state
