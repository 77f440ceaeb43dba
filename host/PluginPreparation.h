#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace velmor::render
{

// A parameter by ID and a value as text in its own unit, as --set and the bench scenarios give them.
struct ParameterSetting
{
    juce::String id;
    juce::String text;
};

// Setting up a loaded plug-in, in the one order that holds for every format hosted here:
//   1. the channel layout (setChannelLayout);
//   2. state, presets and parameters (applySettings), so that the plug-in prepares with them
//      and starts from them: nothing glides from its defaults into the render;
//   3. prepare, then the parameters once more (prepareKeepingSettings): JUCE's LV2 hosting builds
//      a new instance in prepareToPlay and restores only what the plug-in's own state holds, so a
//      plug-in whose state leaves its controls out would otherwise run at its defaults (the bench's
//      LV2 peers once did). For a plug-in that kept them, the same values again change nothing;
//   4. read back what the plug-in took (readBack).

// A mono or stereo layout both ways, every input bus named. keyChannels (1 or 2) enables the second
// input bus, the key, with that many channels where the plug-in takes them, else stereo (a mono key
// is then fed to both); 0 leaves it off. An LV2's further buses stay enabled at their declared
// layout even so: JUCE's LV2 hosting connects a disabled bus's ports to nothing, and a JUCE-made
// LV2 reads every port it declares. The host feeds them silence. A plug-in that offers only two
// mono buses will do for stereo without a key when it has two channels each way.
bool setChannelLayout (juce::AudioPluginInstance& plugin, int numChannels, juce::String& error, int keyChannels = 0);

// How many channels a host's buffer needs for the plug-in's current layout: every enabled input
// bus's channels, one after the other, and the outputs over the first of them.
int bufferChannels (const juce::AudioPluginInstance& plugin);

// Prepares (offline unless realtime) and applies the settings again; false as applySettings.
bool prepareKeepingSettings (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, bool realtime,
                             const std::vector<ParameterSetting>& settings, juce::String& error);

// Each setting in turn; false with a one-line error naming the first one the plug-in has no
// parameter for (followed by unknownHint), or whose text it does not take.
bool applySettings (juce::AudioPluginInstance& plugin, const std::vector<ParameterSetting>& settings,
                    juce::String& error, const juce::String& unknownHint = {});

// " id=text id=text ...": the plug-in's own text for each setting's parameter.
juce::String readBack (juce::AudioPluginInstance& plugin, const std::vector<ParameterSetting>& settings);

} // namespace velmor::render
