/*
 * Turns float parameter values into display text with units, and parses such text back into the
 * parameter's own unit. The formatters share two helpers: roundedInteger for whole numbers and
 * fixed for decimals. Both keep a negative zero from showing. The switch to kHz or s above 1000 is
 * mirrored by parseValue, which multiplies by 1000 when it finds those units.
 */
#include "ValueFormats.h"

#include <cmath>
#include <limits>

namespace velmor::formats
{
namespace
{
    // std::nearbyint in the default rounding mode: halves go to the even neighbour.
    juce::String roundedInteger (double x)
    {
        const double r = std::nearbyint (x);
        return juce::String (static_cast<long long> (r == 0.0 ? 0.0 : r));
    }

    juce::String fixed (double x, int decimals)
    {
        // Keep "-0.0" from appearing for values that round to zero.
        const double scale = std::pow (10.0, decimals);
        // Compares the value as it would be rounded to the shown digits: -0.04 at one decimal
        // gives -0.4, which rounds to zero, so the text is "0.0" rather than "-0.0".
        if (std::nearbyint (x * scale) == 0.0)
            x = 0.0;
        return juce::String (x, decimals);
    }
} // namespace

juce::String formatDecibels (float value)
{
    const double x = value;
    return (x > 0.05 ? "+" : "") + fixed (x, 1) + " dB";
}

juce::String formatFrequency (float value)
{
    const double x = value;
    if (x < 1000.0)
        return roundedInteger (x) + " Hz";
    // Two decimals below 10 kHz and one above: 2500 Hz reads "2.50 kHz" and 12345 Hz reads "12.3
    // kHz".
    return fixed (x / 1000.0, x < 10000.0 ? 2 : 1) + " kHz";
}

juce::String formatFrequencyOrOff (float value)
{
    return value <= 0.0f ? juce::String ("OFF") : formatFrequency (value);
}

juce::String formatQ (float value) { return fixed (value, 2); }

juce::String formatTime (float value)
{
    const double x = value;
    if (x < 1000.0)
        return roundedInteger (x) + " ms";
    return fixed (x / 1000.0, 2) + " s";
}

juce::String formatPercent (float value) { return roundedInteger (value) + " %"; }

juce::String formatSignedPercent (float value)
{
    return (value > 0.5f ? "+" : "") + roundedInteger (value) + " %";
}

juce::String formatRatio (float value)
{
    const double x = value;
    if (x >= 99.5)
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e:1"));
    return (x < 10.0 ? fixed (x, 1) : roundedInteger (x)) + ":1";
}

float parseValue (const juce::String& text)
{
    const auto t = text.trim();
    if (t.equalsIgnoreCase ("OFF"))
        return 0.0f;
    if (t.startsWith (juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"))))
        return std::numeric_limits<float>::max(); // the range's legal-value rule brings it to the top

    const double number = t.getDoubleValue();
    // Strips the leading number characters to leave the unit: "12.0 kHz" gives number 12 and unit
    // "kHz", so 12000 is returned.
    const auto unit = t.trimCharactersAtStart ("+-0123456789.eE").trim();
    const bool larger = unit.startsWithIgnoreCase ("kHz") || unit == "s";
    return static_cast<float> (larger ? number * 1000.0 : number);
}

} // namespace velmor::formats
