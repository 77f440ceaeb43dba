#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velmor::state
{

// A state tree is two levels deep; this leaves room for hand-edited files and nothing more.
inline constexpr int maxXmlNesting = 32;

// Parses text as an XML document only after it has passed a strict well-formedness check of
// the plain subset that state blocks and presets use: an optional prolog (declaration,
// processing instructions, comments), one root element, elements with quoted attributes,
// text, comments and the predefined or numeric character references, properly nested and
// closed, at most maxXmlNesting deep. Everything else (DOCTYPE and entity declarations,
// CDATA, processing instructions inside elements, stray markup, unmatched tags) is refused.
//
// The framework's parser is forgiving where this must not be: it recurses once per nesting
// level (a crafted block could overflow the stack of the thread restoring state), expands
// DOCTYPE entities recursively, and on some malformed markup never returns (a processing
// instruction followed by text inside an element, or one inside a tag). Parse from text,
// never from a File, so no other file can be opened.
std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text);

} // namespace velmor::state
