/*
 * Turns the parameter table into a JUCE parameter layout: each row's kind builder returns a small
 * struct of range, default and text format (or choices), and that struct's create makes the JUCE
 * parameter with the row's ID and name. logRange and offLogRange supply the mappings between
 * normalised positions and values for the logarithmic rows.
 */
#include "ParameterLayout.h"

#include "ParameterTable.h"
#include "ValueFormats.h"

#include <cmath>

namespace velmor
{

juce::NormalisableRange<float> logRange (float min, float max)
{
    // The value is lo·(hi/lo)^p, the second lambda is its inverse, and the third clamps to [lo,
    // hi]; for logRange (20, 20000) the middle, p 0.5, is 20·1000^0.5 ≈ 632. Needs lo above zero.
    return { min, max,
             [] (float lo, float hi, float p) { return static_cast<float> (lo * std::pow ((double) hi / lo, (double) p)); },
             [] (float lo, float hi, float x) { return static_cast<float> (std::log ((double) x / lo) / std::log ((double) hi / lo)); },
             [] (float lo, float hi, float x) { return x < lo ? lo : std::min (x, hi); } };
}

juce::NormalisableRange<float> offLogRange (float first, float second)
{
    const float lo = std::min (first, second);
    const float hi = std::max (first, second);
    // The range runs from 0 to the larger end, but positions map by first and second: for offLog
    // (12000, 3000) position 0.05 gives 12000 and position 1 gives 3000, so that control's value
    // falls as it rises.
    return { 0.0f, hi,
             [first, second] (float, float, float p)
             {
                 if (p < 0.05f)
                     return 0.0f;
                 return static_cast<float> (first * std::pow ((double) second / first, ((double) p - 0.05) / 0.95));
             },
             [first, second] (float, float, float x)
             {
                 if (x <= 0.0f)
                     return 0.0f;
                 // x equal to first maps to 0.05, the lowest position that is not OFF.
                 return static_cast<float> (0.05 + 0.95 * std::log ((double) x / first) / std::log ((double) second / first));
             },
             [lo, hi] (float, float, float x)
             {
                 // Snapping sends values below half the lower end to OFF and raises the rest of
                 // that gap to the lower end: with lo 20, 9 becomes 0 and 15 becomes 20.
                 if (x < 0.5f * lo)
                     return 0.0f;
                 if (x < lo)
                     return lo;
                 return std::min (x, hi);
             } };
}

bool isMonitoringParameter (const juce::String& parameterId)
{
    // This is the table's findParameter; an ID the table lacks is not monitoring.
    const auto* handle = findParameter (parameterId.toRawUTF8());
    return handle != nullptr && handle->isMonitoring();
}

namespace
{
using Format = juce::String (*) (float);
using Parameter = std::unique_ptr<juce::RangedAudioParameter>;

// The kinds of the parameter table's rows.
struct FloatKind
{
    juce::NormalisableRange<float> range;
    float def;
    Format format;

    Parameter create (const char* id, const char* name) const
    {
        // Only the function pointer is captured, so the lambda does not refer back to this struct.
        const auto toText = format;
        auto attributes = juce::AudioParameterFloatAttributes()
                              .withStringFromValueFunction ([toText] (float value, int) { return toText (value); })
                              .withValueFromStringFunction ([] (const juce::String& text) { return formats::parseValue (text); });
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, def, attributes);
    }
};

struct ToggleKind
{
    bool def;

    Parameter create (const char* id, const char* name) const
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, def);
    }
};

struct ChoiceKind
{
    juce::StringArray choices;
    int def;
    int version; // the release that added the parameter, for hosts that order by it

    Parameter create (const char* id, const char* name) const
    {
        // The parameter's value is the choice's position in the list.
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, version }, name, choices, def);
    }
};

FloatKind linear (float min, float max, float def, Format format) { return { { min, max }, def, format }; }
FloatKind logarithmic (float min, float max, float def, Format format) { return { logRange (min, max), def, format }; }
FloatKind offLog (float first, float second, Format format) { return { offLogRange (first, second), 0.0f, format }; }
ToggleKind toggle (bool def) { return { def }; }
ChoiceKind choice (const juce::StringArray& choices, int def, int version = 1) { return { choices, def, version }; }

const juce::StringArray hitShapeChoices { "Sharp", "Natural", "Round" };
const juce::StringArray keySourceChoices { "Internal", "External" };
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace formats;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
// #id makes the ID string from the row's bare token, and rows are added in table order, so layout
// order matches parameterIds and ParamIndex.
#define VELMOR_ADD_PARAMETER(id, name, kind, field, reading, role) layout.add (kind.create (#id, name));
    VELMOR_PARAMETERS (VELMOR_ADD_PARAMETER)
#undef VELMOR_ADD_PARAMETER
    return layout;
}

} // namespace velmor
