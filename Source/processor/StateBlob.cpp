#include "StateBlob.h"

#include "XmlWellFormed.h"

#include <cmath>
#include <cstring>

namespace tarvelpro
{

namespace
{
constexpr juce::uint32 kMagic = 0x21324356; // "VC2!"
constexpr size_t kMaxTextBytes = 4 * 1024 * 1024; // a real state is a few kilobytes
constexpr int kMaxNesting = 32;                   // a real state is two levels deep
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

    // the text ends at the stored length, the end of the data or a zero byte, whichever comes first
    const char* text = bytes + 8;
    const size_t length = strnlen (text, std::min (storedLength, (size_t) sizeInBytes - 8));

    // the framework's XML parser reads past the end of malformed UTF-8 and can loop for minutes on some
    // malformed documents; a state we wrote is always strict UTF-8 and well-formed XML
    if (length > kMaxTextBytes || ! isWellFormedXml (text, length, kMaxNesting))
        return nullptr;

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) length));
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
