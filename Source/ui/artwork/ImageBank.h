#pragma once

#include "ui/artwork/Layout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>

namespace tarvelui
{

/** The four face images: surface and engravings of the front face, then of the calibration face. */
inline constexpr std::array<const char*, 4> kBackgrounds{ "matiere-facade.png", "gravures-facade.png",
                                                          "matiere-calibration.png",
                                                          "gravures-calibration.png" };

/** The panel's artwork and layout, shared by every editor of the process
    (through juce::SharedResourcePointer<ImageBank>).

    Files come from the embedded resources unless the development override folder holds a non-empty file of
    the same name. Problems are collected as French messages in errors; nothing is ever rejected.
    Strip frames are decoded and resampled lazily, cached per size and display scale; the current and the
    previous scale stay cached.

    Fields are public for the panel views, which hold lock while they read layout and generation or fill
    faceCache. useScale and frame take the lock themselves; decode, resample, devSignature and load do not. */
class ImageBank
{
public:
    /** The interface files the bank loads, in loading order (the fonts are read by the editor directly). */
    static constexpr std::array<const char*, 15> allFiles{ "disposition-pro-figee.json",
                                                           "bouton-niveau.png",
                                                           "bouton-gain.png",
                                                           "bouton-largeur.png",
                                                           "bouton-frequence.png",
                                                           "ajustable.png",
                                                           "lampe.png",
                                                           "lampe-petite.png",
                                                           "levier-eq.png",
                                                           "levier-petit.png",
                                                           "j113.png",
                                                           "matiere-facade.png",
                                                           "gravures-facade.png",
                                                           "matiere-calibration.png",
                                                           "gravures-calibration.png" };

    /** A bank with the user's override folder, loaded. */
    ImageBank();

    /** A bank with another override folder (tests), loaded. */
    explicit ImageBank (const juce::File& overrideFolder);

    /** The user's override folder: <application data>/Kelvane/TARVEL-interface, under "Application Support"
        on macOS. */
    static juce::File defaultDevFolder();

    /** "" when devFolder is not an existing folder; else "dev" and "|name:bytes:modified ms" for every
        interface file it holds. */
    juce::String devSignature() const;

    /** Reloads every file, validates it, parses the layout, empties the caches and bumps generation. */
    void load();

    /** The stored bytes of a file decoded as an ARGB image; null when absent, empty or undecodable. */
    juce::Image decode (const juce::String& file) const;

    /** Makes scale (physical px per layout px) current, keeping the caches of at most one other scale. */
    void useScale (float newScale);

    /** Frame index (clamped) of a strip as px × px physical pixels, sharing the cached strip's pixels;
        null for a file that is not a strip or does not decode. */
    juce::Image frame (const juce::String& file, int index, int px);

    /** A new premultiplied ARGB image of the given size: bilinear when a dimension grows, else an area
        average. Null for an empty size or a null source. */
    static juce::Image resample (const juce::Image& source, int width, int height);

    juce::CriticalSection lock;
    juce::File devFolder;
    juce::String signature;
    Layout layout;
    juce::StringArray errors;
    juce::StringArray overridden;
    std::map<juce::String, juce::MemoryBlock> files;
    float scale = 1.0f;
    juce::StringArray recentScales; // scale keys, most recent first
    int generation = 0;
    std::map<juce::String, juce::Image> frameCache; // "file@px@scale"
    std::map<juce::String, juce::Image> faceCache;  // "face@scale", filled by the panel views
    std::map<juce::String, juce::String> aliases;   // strip file → earlier strip file with the same bytes

    /** The cache-key form of a scale: four decimals, e.g. "2.0000". */
    static juce::String scaleKey (float s);

private:
    JUCE_DECLARE_NON_COPYABLE (ImageBank)
};

} // namespace tarvelui
