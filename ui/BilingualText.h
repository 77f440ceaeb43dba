#pragma once

#include <juce_core/juce_core.h>

// A text in both languages travels as one String: Spanish, U+001F, English. A text without
// the separator reads the same in both.
namespace bilingual
{
inline constexpr juce::juce_wchar separator = 0x1f;

// Literals are UTF-8 source text ("ñ", "−", "·"), never Latin-1.
juce::String make (const char* spanishUtf8, const char* englishUtf8);
juce::String make (const juce::String& spanish, const juce::String& english);

// The half for the given language; the whole text when it holds no separator.
juce::String pick (const juce::String& text, bool english);
} // namespace bilingual

// A UTF-8 literal as a String.
inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
