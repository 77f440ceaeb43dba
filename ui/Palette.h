/*
 * Holds the shared colour constants, one per name. Being inline variables, each is a single object
 * across every file that includes this header, so views that compare or reuse a colour all see the
 * same value.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The named colours every view draws with.
namespace Palette
{
inline const juce::Colour ink         { 0xffece6da };
inline const juce::Colour muted       { 0xff8a948e };
inline const juce::Colour panel       { 0xff232a26 };
inline const juce::Colour track       { 0xff2b332f };
inline const juce::Colour deep        { 0xff121614 };
inline const juce::Colour shade       { 0xff1a201d };
inline const juce::Colour sage        { 0xff93c9a0 };
inline const juce::Colour brass       { 0xffd9b45a };
inline const juce::Colour copper      { 0xffc9905e };
inline const juce::Colour sand        { 0xffcbb79a };
inline const juce::Colour steel       { 0xff8fb0c8 };
inline const juce::Colour terracotta  { 0xffc98a72 };
inline const juce::Colour lilac       { 0xffb7a6d9 };
inline const juce::Colour alarm       { 0xffe5534b };
inline const juce::Colour transparent { 0x00000000 };
} // namespace Palette
