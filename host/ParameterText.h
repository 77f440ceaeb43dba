#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor::render
{

// What a hosted parameter accepts, learnt from the texts the plug-in shows for it (a host sees
// only normalised values and texts): the choices of a stepped parameter, or the span of a
// continuous one in its own unit, with the text of an off position at the bottom if it has one.
struct ParameterRange
{
    juce::StringArray choices;  // stepped parameters only
    double min = 0.0, max = 0.0;
    juce::String unit;          // "dB", "Hz", "ms", "%", ":1" or empty
    juce::String offText;       // e.g. "OFF", set by typing 0 or the text itself
};

ParameterRange describeRange (juce::AudioProcessorParameter& parameter);

// "0 … 36 dB", "20 … 350 Hz, 0 is OFF", "Sharp, Natural, Round".
juce::String rangeText (const ParameterRange& range);

// Sets a parameter from text in its own unit. Switches take on/off/true/false/1/0, choices a
// name or an index; everything else must be a plain number inside the range. Returns false with
// a one-line error naming the range or the choices otherwise.
bool setParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& text, juce::String& error);

} // namespace velmor::render
