// A contact sheet of the generated artwork.

#include "Artwork.h"

namespace artwork
{
bool writeContactSheet (const LayoutFile&, const juce::File&, const juce::File&, juce::String& error)
{
    error = "contact sheet not written yet";
    return false;
}
} // namespace artwork
