#pragma once

#include <cstddef>

namespace tarvelpro
{

/** Whether text is a well-formed XML document of the plain kind a saved state is, in strict UTF-8: an
    optional declaration, comments, one root element with quoted attributes, nested elements and character
    data, the standard entities and numeric references to characters XML allows, nesting no deeper than
    maxDepth. Linear in the length and without
    recursion limits of its own beyond maxDepth; it lets the framework's parser see only input it
    handles (it can loop for a very long time on some malformed text). */
bool isWellFormedXml (const char* text, size_t length, int maxDepth) noexcept;

} // namespace tarvelpro
