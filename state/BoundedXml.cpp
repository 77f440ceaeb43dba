/*
 * Checks text against a narrow XML subset before handing it to the framework parser.
 * PlainXmlChecker walks the UTF-8 bytes once with a cursor. It skips the prolog, then reads start
 * tags, end tags, comments and character data, while a stack of open tag names makes each close
 * match and enforces the nesting limit. parseBoundedXml runs a UTF-8 validity check, then the
 * checker, and parses the original text only when both pass.
 */
#include "BoundedXml.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmor::state
{

namespace
{
    // A single pass over the UTF-8 bytes; it never recurses, so its own depth is not a risk.
    class PlainXmlChecker
    {
    public:
        explicit PlainXmlChecker (std::string_view textToCheck) : text (textToCheck) {}

        // Empty input gets through the prolog step and then fails in startTag, whose peek sees the
        // end and returns the null character.
        bool isAcceptable()
        {
            if (! skipProlog() || ! startTag())
                return false;

            // Runs until the root's close tag pops the last name; a self-closing root never
            // pushes, so the loop is skipped. Reaching the end with tags still open refuses the
            // text.
            while (! open.empty())
            {
                if (atEnd())
                    return false;
                if (peek() != '<')
                {
                    if (! characterData())
                        return false;
                }
                else if (startsWith ("<!--"))
                {
                    if (! comment())
                        return false;
                }
                else if (startsWith ("</"))
                {
                    if (! endTag())
                        return false;
                }
                else if (! startTag())
                {
                    return false;
                }
            }

            // After the root: only whitespace and comments.
            for (;;)
            {
                skipWhitespace();
                if (atEnd())
                    return true;
                // A second element, text or a processing instruction after the root is refused
                // here.
                if (! startsWith ("<!--") || ! comment())
                    return false;
            }
        }

    private:
        std::string_view text;
        size_t pos = 0;
        // Views into text, so the checker must not outlive the string it was given.
        std::vector<std::string_view> open;

        bool atEnd() const { return pos >= text.size(); }
        char peek() const { return atEnd() ? '\0' : text[pos]; }
        // substr clamps at the end, so a prefix longer than the rest of the text simply compares
        // unequal.
        bool startsWith (std::string_view s) const { return text.substr (pos, s.size()) == s; }

        static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
        static bool isNameStart (char c)
        {
            // ASCII only: a name starting with a byte of 128 or above is refused, as is the '!'
            // that opens a DOCTYPE or CDATA section.
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        }
        static bool isNameChar (char c)
        {
            return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
        }

        void skipWhitespace()
        {
            while (! atEnd() && isSpace (text[pos]))
                ++pos;
        }

        bool skipPast (std::string_view terminator)
        {
            const auto found = text.find (terminator, pos);
            if (found == std::string_view::npos)
                return false;
            pos = found + terminator.size();
            return true;
        }

        bool comment()
        {
            // Callers have already matched the four-character opener; the comment ends at the
            // first closing marker found.
            pos += 4;
            return skipPast ("-->");
        }

        bool skipProlog()
        {
            if (startsWith ("\xEF\xBB\xBF"))
                pos += 3;
            for (;;)
            {
                skipWhitespace();
                if (startsWith ("<?"))
                {
                    if (! skipPast ("?>"))
                        return false;
                }
                else if (startsWith ("<!--"))
                {
                    if (! comment())
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        std::string_view name()
        {
            const size_t start = pos;
            // Returns an empty view without moving the cursor when no name starts here.
            if (! isNameStart (peek()))
                return {};
            while (! atEnd() && isNameChar (text[pos]))
                ++pos;
            return text.substr (start, pos - start);
        }

        // "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#123;" or "&#x1F;" (a Unicode scalar).
        bool reference()
        {
            ++pos;
            for (std::string_view entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                if (startsWith (entity))
                {
                    pos += entity.size();
                    return true;
                }

            if (peek() != '#')
                return false;
            ++pos;
            const bool hex = peek() == 'x';
            if (hex)
                ++pos;

            long code = 0;
            int digits = 0;
            for (; ! atEnd() && text[pos] != ';'; ++pos, ++digits)
            {
                const char c = text[pos];
                int value = -1;
                if (c >= '0' && c <= '9')
                    value = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    value = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    value = c - 'A' + 10;
                // At most eight digits are read; a ninth refuses the reference.
                if (value < 0 || digits >= 8)
                    return false;
                code = code * (hex ? 16 : 10) + value;
            }
            // For example "&#x1F600;" gives code 0x1F600 and passes, while "&#0;", "&#xD800;" and
            // "&#x110000;" are refused, as is a reference with no digits or no closing semicolon.
            if (atEnd() || digits == 0 || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            ++pos; // ';'
            return true;
        }

        bool characterData()
        {
            while (! atEnd() && text[pos] != '<')
            {
                if (text[pos] == '&')
                {
                    if (! reference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }
            return true;
        }

        bool attributeValue()
        {
            const char quote = peek();
            if (quote != '"' && quote != '\'')
                return false;
            ++pos;
            while (! atEnd() && text[pos] != quote)
            {
                // A raw '<' inside a quoted value is refused; the value ends only at a quote
                // matching the opening one.
                if (text[pos] == '<')
                    return false;
                if (text[pos] == '&')
                {
                    if (! reference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }
            if (atEnd())
                return false;
            ++pos;
            return true;
        }

        bool startTag()
        {
            if (peek() != '<')
                return false;
            ++pos;
            const auto tagName = name();
            if (tagName.empty())
                return false;

            for (;;)
            {
                // Remembered so that an attribute glued to the tag name or to the previous value,
                // as in <a x='1'y='2'>, is refused.
                const size_t beforeSpace = pos;
                skipWhitespace();
                if (startsWith ("/>"))
                {
                    pos += 2;
                    return true;
                }
                if (peek() == '>')
                {
                    ++pos;
                    // Only elements left open count toward the depth: with maxXmlNesting at 32, a
                    // 33rd nested open tag fails, while self-closing tags never do.
                    if ((int) open.size() >= maxXmlNesting)
                        return false;
                    open.push_back (tagName);
                    return true;
                }
                if (pos == beforeSpace || name().empty())
                    return false;
                skipWhitespace();
                if (peek() != '=')
                    return false;
                ++pos;
                skipWhitespace();
                if (! attributeValue())
                    return false;
            }
        }

        bool endTag()
        {
            pos += 2;
            const auto tagName = name();
            skipWhitespace();
            // isAcceptable calls endTag only while some tag is open, so open has a last entry; the
            // name must equal the innermost open one, and whitespace may come before the '>'.
            if (tagName.empty() || tagName != open.back() || peek() != '>')
                return false;
            ++pos;
            open.pop_back();
            return true;
        }
    };
} // namespace

std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text)
{
    // toStdString gives the UTF-8 bytes that both checks read.
    const auto utf8 = text.toStdString();
    // JUCE's UTF-8 decoder trusts lead bytes: an invalid one makes the parser step past the
    // end of the text.
    if (! juce::CharPointer_UTF8::isValidString (utf8.data(), (int) utf8.size()))
        return {};
    if (! PlainXmlChecker (utf8).isAcceptable())
        return {};
    // The original text is parsed, not the byte copy, and only after both checks have passed.
    return juce::parseXML (text);
}

} // namespace velmor::state
