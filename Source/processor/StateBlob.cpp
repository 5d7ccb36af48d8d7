#include "StateBlob.h"

#include <cmath>

namespace tarvelpro
{

namespace
{
constexpr juce::uint32 kMagic = 0x21324356; // "VC2!"
constexpr size_t kMaxTextBytes = 4 * 1024 * 1024; // a real state is a few kilobytes
constexpr int kMaxNesting = 32;                   // a real state is two levels deep

/** An upper bound of the element nesting depth, without parsing. */
int nestingDepth (const char* text, size_t length)
{
    int depth = 0, deepest = 0;
    for (size_t i = 0; i + 1 < length; ++i)
    {
        if (text[i] == '<')
        {
            const char next = text[i + 1];
            if (next == '/')
                depth = std::max (0, depth - 1);
            else if (next != '?' && next != '!')
                deepest = std::max (deepest, ++depth);
        }
        else if (text[i] == '/' && text[i + 1] == '>')
        {
            depth = std::max (0, depth - 1);
        }
    }
    return deepest;
}
} // namespace

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes, const juce::String& rootTag)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return nullptr;
    const auto storedLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (storedLength == 0)
        return nullptr;

    const size_t length = std::min (storedLength, (size_t) sizeInBytes - 8);
    if (length > kMaxTextBytes || nestingDepth (bytes + 8, length) > kMaxNesting)
        return nullptr;
    // the XML parser reads past the end of malformed UTF-8; a state we wrote is always valid
    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, (int) length))
        return nullptr;

    auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) length));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (rootTag))
        return nullptr;
    return xml;
}

void dropNonFiniteValues (juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
        if (child->hasAttribute ("value") && ! std::isfinite (child->getDoubleAttribute ("value")))
            child->removeAttribute ("value");
}

} // namespace tarvelpro
