#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tarvelpro
{

/** Reads the XML of a saved state (the framework's binary wrapper: magic "VC2!", little-endian length,
    the text, a zero byte). Returns null for anything that is not a well-formed document of the given
    root tag (compared without regard to case). Hostile input is refused before parsing: absurd sizes,
    malformed UTF-8, documents that are not well-formed, and nesting far deeper than any saved state has. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes, const juce::String& rootTag);

/** Removes every non-finite "value" attribute of the parameter children, so the parameter falls back
    to its default instead of becoming NaN or infinite. */
void dropNonFiniteValues (juce::XmlElement& root);

} // namespace tarvelpro
