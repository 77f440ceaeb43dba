#include "BoundedXml.h"

#include <cstring>

namespace velmor::state
{

namespace
{
    using Pointer = juce::String::CharPointerType;

    bool startsWith (Pointer p, const char* prefix)
    {
        return p.compareUpTo (juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
    }

    // Moves p past the next occurrence of terminator; false when there is none.
    bool skipPast (Pointer& p, const char* terminator)
    {
        const int index = p.indexOf (juce::CharPointer_ASCII (terminator));
        if (index < 0)
            return false;
        p += index + (int) std::strlen (terminator);
        return true;
    }

    // Moves p past the '>' that closes the tag p is in, stepping over quoted attribute values
    // (which may hold '>' and "/>"). Reports whether the tag closed itself with "/>".
    bool skipTag (Pointer& p, bool& selfClosing)
    {
        juce::juce_wchar previous = 0;
        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();
            if (c == '"' || c == '\'')
            {
                const int end = p.indexOf (c);
                if (end < 0)
                    return false;
                p += end + 1;
                previous = c;
                continue;
            }
            if (c == '>')
            {
                selfClosing = previous == '/';
                return true;
            }
            previous = c;
        }
        return false;
    }

    bool isAcceptableMarkup (const juce::String& text, int maxDepth)
    {
        int depth = 0;
        auto p = text.getCharPointer();
        while (! p.isEmpty())
        {
            if (p.getAndAdvance() != '<')
                continue;

            bool ok = true;
            if (startsWith (p, "!--"))
                ok = skipPast (p, "-->");
            else if (startsWith (p, "![CDATA["))
                ok = skipPast (p, "]]>");
            else if (*p == '!')
                return false;
            else if (*p == '?')
                ok = skipPast (p, "?>");
            else if (*p == '/')
            {
                --depth;
                ok = skipPast (p, ">");
            }
            else
            {
                if (++depth > maxDepth)
                    return false;
                bool selfClosing = false;
                ok = skipTag (p, selfClosing);
                if (selfClosing)
                    --depth;
            }

            if (! ok)
                return false; // unterminated markup: the parser would reject it anyway
        }
        return true;
    }
} // namespace

std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text)
{
    if (! isAcceptableMarkup (text, maxXmlNesting))
        return {};
    return juce::parseXML (text);
}

} // namespace velmor::state
