/*
 * Cuts single frames out of cached, resampled strips and drops cached images when the display
 * scale changes. frame() builds its key from the current scale, so a new scale must go through
 * useScale() first. Both hold lock throughout, which also covers the decode() run on a cache miss.
 */
#include "ui/artwork/ImageBank.h"

#include "ui/artwork/StripTable.h"

namespace tarvelui
{

void ImageBank::useScale (float newScale)
{
    const juce::ScopedLock sl (lock);
    scale = newScale;
    const auto key = scaleKey (newScale);
    // On an empty list this reads an empty string, which equals no scale key.
    if (recentScales[0] == key)
        return;

    recentScales.removeString (key);
    recentScales.insert (0, key);

    // Only the current and the previous scale stay cached (a window moving between two screens).
    while (recentScales.size() > 2)
    {
        const auto suffix = "@" + recentScales[recentScales.size() - 1];
        for (auto* cache : { &frameCache, &faceCache })
            std::erase_if (*cache, [&suffix] (const auto& entry) { return entry.first.endsWith (suffix); });
        recentScales.remove (recentScales.size() - 1);
    }
}

juce::Image ImageBank::frame (const juce::String& file, int index, int px)
{
    const juce::ScopedLock sl (lock);
    const auto* strip = stripSpec (file.toRawUTF8());
    if (strip == nullptr)
        return {};

    px = std::max (px, 1);
    const auto alias = aliases.find (file);
    const auto source = alias != aliases.end() ? alias->second : file;
    const auto key = source + "@" + juce::String (px) + "@" + scaleKey (scale);

    auto cached = frameCache.find (key);
    if (cached == frameCache.end())
    {
        const auto decoded = decode (source);
        if (!decoded.isValid())
            return {};
        // The strip is resampled to frames * px in height, so frame 3 at 40 px starts exactly at
        // row 120.
        cached = frameCache.emplace (key, resample (decoded, px, strip->frames * px)).first;
    }

    const int clamped = std::clamp (index, 0, strip->frames - 1);
    return cached->second.getClippedImage ({ 0, clamped * px, px, px });
}

} // namespace tarvelui
