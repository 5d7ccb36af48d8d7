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

namespace
{
/** The two typefaces, created on first use and released when the framework shuts down with the plug-in's
    last instance: held until static destruction, their cached glyphs would outlive the framework's leak
    counters and be reported as leaked. */
class Typefaces : private juce::DeletedAtShutdown
{
public:
    Typefaces()
        : jost (load ("Jost-Regular.ttf"))
        , mono (load ("IBMPlexMono-Regular.ttf"))
    {
    }

    ~Typefaces() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr jost;
    const juce::Typeface::Ptr mono;

    JUCE_DECLARE_SINGLETON (Typefaces, false)
};

JUCE_IMPLEMENT_SINGLETON (Typefaces)

const juce::Typeface::Ptr& jostTypeface()
{
    return Typefaces::getInstance()->jost;
}

const juce::Typeface::Ptr& monoTypeface()
{
    return Typefaces::getInstance()->mono;
}
} // namespace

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
