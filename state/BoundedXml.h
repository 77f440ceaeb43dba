#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velmor::state
{

// A state tree is two levels deep. The framework's XML parser recurses once per nesting level
// and expands entities declared in a DOCTYPE (recursively, and from files named by SYSTEM
// when it reads from a file), so a crafted host block or preset could overflow the stack of
// whichever thread restores state, or make the parser read other files.
inline constexpr int maxXmlNesting = 32;

// Parses text as an XML document unless its elements nest deeper than maxXmlNesting or it
// holds a declaration ("<!DOCTYPE", "<!ENTITY", ...). Comments and CDATA are allowed.
// Always parse from text, never from a File, so no other file is ever opened.
std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text);

} // namespace velmor::state
