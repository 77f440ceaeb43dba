/*
 * Describes a plug-in parameter's range by reading its own display text, and sets a parameter from
 * user text after checking it against that range. A stepped parameter (2 to 64 steps) is described
 * by its choice texts. Any other is sampled at 401 normalised points, each text parsed into a
 * number in a base unit, to find the minimum, maximum, unit and the first text without a number.
 * rangeText formats that description, and setParameterFromText checks the text against it before
 * handing it to the parameter's own parser.
 */
#include "ParameterText.h"

#include "PluginHost.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace velmor::render
{

namespace
{
    const juce::String infinity (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
    const juce::String ellipsis (juce::CharPointer_UTF8 (" \xe2\x80\xa6 "));

    std::optional<double> plainNumber (const juce::String& text)
    {
        const auto t = text.trim();
        char* end = nullptr;
        // The whole trimmed text must parse as one finite number: "3.5" gives 3.5, while "3.5 dB",
        // "" and "inf" give nothing.
        const double value = std::strtod (t.toRawUTF8(), &end);
        if (t.isEmpty() || end == t.toRawUTF8() || *end != '\0' || ! std::isfinite (value))
            return std::nullopt;
        return value;
    }

    // A shown value in the parameter's own unit: "3.00 kHz" is 3000 Hz, "1.50 s" is 1500 ms, as the
    // plug-in reads them back. Texts without a number ("OFF") give nothing.
    std::optional<double> shownValue (const juce::String& text, juce::String& unit)
    {
        auto t = text.trim();
        double value = 0.0;
        if (t.startsWith (infinity))
        {
            value = std::numeric_limits<double>::infinity();
            t = t.substring (infinity.length());
        }
        else
        {
            // This takes the leading run of number characters: "-12.5 dB" gives "-12.5" with unit
            // "dB". A run like "1.2.3" fails plainNumber.
            const auto number = t.initialSectionContainingOnly ("+-0123456789.");
            if (! plainNumber (number))
                return std::nullopt;
            value = number.getDoubleValue();
            t = t.substring (number.length());
        }
        unit = t.trim();
        if (unit == "kHz" || unit == "s")
        {
            value *= 1000.0;
            unit = unit == "s" ? "ms" : "Hz";
        }
        return value;
    }

    juce::String number (double x)
    {
        if (std::isinf (x))
            return (x < 0 ? "-" : "") + infinity;
        // Whole values print as integers (3000); others print with two decimals and trailing zeros
        // trimmed, so 2.5 becomes "2.5".
        if (x == std::round (x))
            return juce::String ((juce::int64) x);
        return juce::String (x, 2).trimCharactersAtEnd ("0");
    }

    bool isStepped (juce::AudioProcessorParameter& parameter)
    {
        const int steps = parameter.getNumSteps();
        // Stepped parameters with more than 64 steps are treated as continuous.
        return steps >= 2 && steps <= 64;
    }
} // namespace

ParameterRange describeRange (juce::AudioProcessorParameter& parameter)
{
    ParameterRange range;
    if (isStepped (parameter))
    {
        const int steps = parameter.getNumSteps();
        for (int i = 0; i < steps; ++i)
            range.choices.add (parameter.getText ((float) i / (float) (steps - 1), 64));
        return range;
    }

    // The shown values across the whole normalised span: a range need not be monotonic in its
    // ends (a low-pass runs from OFF through 12 kHz down to 3 kHz).
    range.min = std::numeric_limits<double>::infinity();
    // Starting min at +∞ and max at −∞ lets the first parsed value set both.
    range.max = -range.min;
    constexpr int points = 400;
    for (int i = 0; i <= points; ++i)
    {
        const auto text = parameter.getText ((float) i / points, 64);
        juce::String unit;
        if (const auto value = shownValue (text, unit))
        {
            range.min = std::min (range.min, *value);
            range.max = std::max (range.max, *value);
            // The unit reported is the one from the last point that parsed.
            range.unit = unit;
        }
        else if (range.offText.isEmpty())
            range.offText = text.trim();
    }
    return range;
}

juce::String rangeText (const ParameterRange& range)
{
    if (! range.choices.isEmpty())
        return range.choices.joinIntoString (", ");

    // An empty unit or one starting with ":" is joined without a space.
    const auto unit = range.unit.isEmpty() || range.unit.startsWith (":") ? range.unit : " " + range.unit;
    auto text = number (range.min) + ellipsis + number (range.max) + unit;
    if (range.offText.isNotEmpty())
        text << ", 0 is " << range.offText;
    return text;
}

bool setParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& text, juce::String& error)
{
    const auto t = text.trim();
    const auto id = parameterId (parameter);
    const auto range = describeRange (parameter);

    if (! range.choices.isEmpty())
    {
        const int steps = range.choices.size();
        // An exact case-sensitive choice match comes first, then the on/off words for two-step
        // parameters, then a digit-only index below the step count.
        int index = range.choices.indexOf (t, true);
        const auto lower = t.toLowerCase();
        if (index < 0 && steps == 2)
        {
            if (lower == "on" || lower == "true" || lower == "yes")
                index = 1;
            else if (lower == "off" || lower == "false" || lower == "no")
                index = 0;
        }
        if (index < 0 && t.isNotEmpty() && t.containsOnly ("0123456789") && t.getIntValue() < steps)
            index = t.getIntValue();
        if (index < 0)
        {
            error = id + ": " + t + " is not one of " + rangeText (range) + (steps == 2 ? " (or on/off)" : "");
            return false;
        }
        // The index maps back to the same normalised position that describeRange used.
        parameter.setValueNotifyingHost ((float) index / (float) (steps - 1));
        return true;
    }

    if (range.offText.isNotEmpty() && t.equalsIgnoreCase (range.offText))
    {
        parameter.setValueNotifyingHost (parameter.getValueForText (range.offText));
        return true;
    }

    const auto value = plainNumber (t);
    if (! value)
    {
        error = id + ": " + t + " is not a number (" + rangeText (range) + ")";
        return false;
    }
    // The slack is 1e-6 of the end value, and never less than 1e-6: a maximum of 20000 accepts up
    // to 20000.02. An infinite end gets none.
    const auto slack = [] (double end) { return std::isinf (end) ? 0.0 : 1.0e-6 * std::max (1.0, std::abs (end)); };
    // 0 is accepted as off even when it lies below the range.
    const bool isOff = range.offText.isNotEmpty() && *value == 0.0;
    if (! isOff && (*value < range.min - slack (range.min) || *value > range.max + slack (range.max)))
    {
        error = id + ": " + t + " is outside " + rangeText (range);
        return false;
    }
    // The plug-in parses the number in the parameter's own unit and snaps it to a legal value.
    parameter.setValueNotifyingHost (parameter.getValueForText (t));
    return true;
}

} // namespace velmor::render
