/*
 * Joins a Spanish and an English text around the separator and splits them apart again; a text
 * with no separator reads the same in either language.
 */
#include "BilingualText.h"

namespace bilingual
{
juce::String make (const char* spanishUtf8, const char* englishUtf8)
{
    return make (utf8 (spanishUtf8), utf8 (englishUtf8));
}

juce::String make (const juce::String& spanish, const juce::String& english)
{
    return spanish + juce::String::charToString (separator) + english;
}

juce::String pick (const juce::String& text, bool english)
{
    const int at = text.indexOfChar (separator);
    if (at < 0)
        return text;
    // Only the first separator splits, so for a text holding two, English gets everything after
    // the first.
    return english ? text.substring (at + 1) : text.substring (0, at);
}
} // namespace bilingual
