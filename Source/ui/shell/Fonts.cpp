#include "Fonts.h"

#include "InterfaceData.h"

#include <cstring>

namespace tarvelui::fonts
{

juce::Typeface::Ptr load (const char* fileName)
{
    for (int i = 0; i < InterfaceData::namedResourceListSize; ++i)
    {
        const auto* original = InterfaceData::getNamedResourceOriginalFilename (InterfaceData::namedResourceList[i]);
        if (original == nullptr || std::strcmp (original, fileName) != 0)
            continue;

        int size = 0;
        const auto* data = InterfaceData::getNamedResource (InterfaceData::namedResourceList[i], size);
        if (data == nullptr || size <= 0)
            return nullptr;
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
    return nullptr;
}

static const juce::Typeface::Ptr& jostTypeface()
{
    static const juce::Typeface::Ptr typeface = load ("Jost-Regular.ttf");
    return typeface;
}

static const juce::Typeface::Ptr& monoTypeface()
{
    static const juce::Typeface::Ptr typeface = load ("IBMPlexMono-Regular.ttf");
    return typeface;
}

juce::Font jost (float height, float extraKerning)
{
    auto font = jostTypeface() != nullptr ? juce::Font (jostTypeface()).withHeight (height)
                                          : juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
    font.setExtraKerningFactor (extraKerning);
    return font;
}

juce::Font mono (float height)
{
    if (monoTypeface() != nullptr)
        return juce::Font (monoTypeface()).withHeight (height);
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), "Regular", height);
}

} // namespace tarvelui::fonts
