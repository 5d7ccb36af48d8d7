/*
 * Decides whether a text may be handed to the XML parser, without building a tree. isWellFormedXml
 * first demands strict UTF-8 and then runs Checker, a recursive descent over the bytes with one
 * cursor that only moves forward. Each parsing step leaves the cursor just behind what it
 * accepted, or on the terminator where it says so. A false result ends the whole check, since the
 * cursor is then of no further use. The grammar is narrower than full XML: document type
 * declarations and CDATA sections are refused.
 */
#include "XmlWellFormed.h"

#include <cstring>
#include <initializer_list>

namespace tarvelpro
{

namespace
{
/** Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF. The framework's decoder
    reads an overlong form as the plain character ("\xc0\xbc" as '<'), so a document must look the same
    to the checker below and to the parser. */
bool isStrictUtf8 (const unsigned char* at, const unsigned char* end) noexcept
{
    while (at < end)
    {
        const unsigned char lead = *at++;
        if (lead < 0x80)
            continue;
        int continuations;
        unsigned char low = 0x80, high = 0xbf; // allowed range of the first continuation byte
        // Leads 0xc0 and 0xc1 could only start overlong forms, and 0x80 to 0xbf are continuation
        // bytes without a lead; all of them fall through to the final refusal.
        if (lead >= 0xc2 && lead <= 0xdf)
            continuations = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            continuations = 2;
            // The narrowed first byte bounds the code point: e0 a0 80 is U+0800, the first that
            // needs three bytes, and ed 9f bf is U+D7FF, the last before the surrogates.
            if (lead == 0xe0)
                low = 0xa0;
            if (lead == 0xed)
                high = 0x9f;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            continuations = 3;
            // In the same way f0 90 80 80 is U+10000, the first that needs four bytes, and f4 8f
            // bf bf is U+10FFFF, the last one allowed.
            if (lead == 0xf0)
                low = 0x90;
            if (lead == 0xf4)
                high = 0x8f;
        }
        else
            return false;
        // The length is tested first, so the byte reads that follow stay inside the text.
        if (end - at < continuations || *at < low || *at > high)
            return false;
        for (int i = 0; i < continuations; ++i, ++at)
            if ((*at & 0xc0) != 0x80)
                return false;
    }
    return true;
}

/** Characters XML allows, also through a numeric character reference. */
bool isXmlChar (unsigned long c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

class Checker
{
public:
    Checker (const char* t, size_t n, int depthLimit) : text (t), end (t + n), maxDepth (depthLimit) {}

    bool document()
    {
        // A byte order mark and an XML declaration are optional. After the root element only white
        // space and comments may follow, so anything left before the end fails the last test.
        if (startsWith ("\xef\xbb\xbf"))
            at += 3;
        skipSpace();
        if (startsWith ("<?") && ! skipPast ("?>"))
            return false;
        if (! miscellany() || ! element (1) || ! miscellany())
            return false;
        return at == end;
    }

private:
    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    /** XML allows no control characters but tab, carriage return and line feed. */
    static bool isForbidden (char c) { return (unsigned char) c < 0x20 && ! isSpace (c); }
    static bool isNameStart (char c)
    {
        // Every byte from 0x80 up counts as a name character, so non-ASCII names pass without a
        // look at which character they spell.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (unsigned char) c >= 0x80;
    }
    static bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    bool startsWith (const char* s) const
    {
        const size_t n = std::strlen (s);
        // The remaining length is checked before memcmp, because the text need not end in a zero
        // byte.
        return (size_t) (end - at) >= n && std::memcmp (at, s, n) == 0;
    }

    bool skipPast (const char* s)
    {
        const size_t n = std::strlen (s);
        for (; (size_t) (end - at) >= n; ++at)
            if (std::memcmp (at, s, n) == 0)
            {
                at += n;
                return true;
            }
        return false;
    }

    void skipSpace()
    {
        while (at < end && isSpace (*at))
            ++at;
    }

    /** White space and comments between the parts of the document. */
    bool miscellany()
    {
        for (;;)
        {
            skipSpace();
            if (! startsWith ("<!--"))
                return true;
            // Stepping over the opening first keeps its dashes from serving as the end: "<!-->" is
            // not a closed comment.
            at += 4;
            if (! skipPast ("-->"))
                return false;
        }
    }

    bool name (const char*& start, size_t& length)
    {
        start = at;
        if (at == end || ! isNameStart (*at))
            return false;
        while (at < end && isNameChar (*at))
            ++at;
        length = (size_t) (at - start);
        return true;
    }

    /** '&' has been seen: a named or numeric entity up to ';'. */
    bool entity()
    {
        // The names include their semicolon, so "&amp" without one fails. Other names are refused,
        // as no document type can define them here.
        ++at;
        for (const char* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (startsWith (named))
            {
                at += std::strlen (named);
                return true;
            }
        if (at == end || *at != '#')
            return false;
        ++at;
        const bool hex = at < end && *at == 'x';
        if (hex)
            ++at;
        const char* digits = at;
        unsigned long code = 0;
        // At most eight digits are read, so the largest value, 0xffffffff, fits a 32-bit unsigned
        // long; a ninth digit then fails the test for ';'. For "&#x41;" the code is 4 * 16 + 1 =
        // 65.
        for (int digit; at < end && (digit = digitValue (*at, hex)) >= 0 && at - digits < 8; ++at)
            code = code * (hex ? 16 : 10) + (unsigned long) digit;
        if (at == digits || at == end || *at != ';')
            return false;
        ++at;
        return isXmlChar (code);
    }

    static int digitValue (char c, bool hex)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (hex && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool attributeValue()
    {
        if (at == end || (*at != '"' && *at != '\''))
            return false;
        const char quote = *at++;
        if (! characterData (quote))
            return false;
        // characterData succeeds only when it stops on the closing quote, so this step cannot pass
        // the end.
        ++at;
        return true;
    }

    /** Text up to `terminator` (not consumed): no '<' inside, no forbidden character, only sound entities. */
    bool characterData (char terminator)
    {
        while (at < end && *at != terminator)
        {
            if (*at == '<' || isForbidden (*at))
                return false;
            if (*at == '&')
            {
                if (! entity())
                    return false;
            }
            else
            {
                ++at;
            }
        }
        // Reaching the end without the terminator is a failure, which catches unclosed quotes and
        // elements.
        return at < end;
    }

    bool element (int depth)
    {
        // The root has depth 1, and each nested element recurses once, so maxDepth also bounds the
        // stack: with a limit of 32 the 33rd level is refused.
        if (depth > maxDepth || at == end || *at != '<')
            return false;
        ++at;
        const char* tag;
        size_t tagLength;
        if (! name (tag, tagLength))
            return false;

        for (;;) // attributes
        {
            // White space is required before an attribute but not before '>' or '/>', so
            // a="1"b="2" is refused while <a/> passes.
            const bool spaced = at < end && isSpace (*at);
            skipSpace();
            if (startsWith ("/>"))
            {
                at += 2;
                return true;
            }
            if (at < end && *at == '>')
            {
                ++at;
                break;
            }
            const char* attribute;
            size_t attributeLength;
            if (! spaced || ! name (attribute, attributeLength))
                return false;
            skipSpace();
            if (at == end || *at != '=')
                return false;
            ++at;
            skipSpace();
            if (! attributeValue())
                return false;
        }

        for (;;) // content
        {
            // Stops on a '<', which then opens a comment, a closing tag or a child. "<![CDATA["
            // and "<?" are taken for a child and fail because no name follows.
            if (! characterData ('<'))
                return false;
            if (startsWith ("<!--"))
            {
                at += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("</"))
            {
                at += 2;
                const char* closing;
                size_t closingLength;
                // Closing tags are compared byte for byte, so a difference in case is a mismatch.
                if (! name (closing, closingLength) || closingLength != tagLength
                    || std::memcmp (closing, tag, tagLength) != 0)
                    return false;
                skipSpace();
                if (at == end || *at != '>')
                    return false;
                ++at;
                return true;
            }
            else if (! element (depth + 1))
            {
                return false;
            }
        }
    }

    // Must stay declared before at, whose initialiser reads it: members are initialised in
    // declaration order.
    const char* text;
    const char* at = text;
    const char* end;
    int maxDepth;
};
} // namespace

bool isWellFormedXml (const char* text, size_t length, int maxDepth) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    // This has to come first, since Checker lets bytes from 0x80 up pass without decoding them.
    if (! isStrictUtf8 (bytes, bytes + length))
        return false;
    Checker checker (text, length, maxDepth);
    return checker.document();
}

} // namespace tarvelpro
