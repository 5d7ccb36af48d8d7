#pragma once

#include "LayoutFile.h"
#include "Raster.h"

#include <juce_graphics/juce_graphics.h>

namespace artwork
{
constexpr int kScale = 3;            // stored pixels per layout pixel
constexpr int kFaceWidth = 1192;     // layout px, face plus both ears
constexpr int kFaceHeight = 294;
constexpr float kEar = 40.0f;        // every face x is shifted by the left ear

struct Fonts
{
    juce::Typeface::Ptr jost, mono;
};

bool loadFonts (const juce::File& folder, Fonts& fonts, juce::String& error);

/** One strip of square frames, as the plug-in's strip table describes it. */
struct StripFile
{
    const char* file;
    int frames;
    int cell;    // layout px
    int nominal; // element size of a full cell; 0 = always drawn at cell
};

/** The ten strips in the plug-in's table order. */
extern const StripFile kStripFiles[10];
const StripFile* findStrip (const juce::String& file);

Image8 renderStripFile (const StripFile& strip, const Fonts& fonts);

/** Opaque panel surface of a face, 3576 × 882. */
Image8 renderSurface (const LayoutFile& layout, bool calibration);

/** Transparent engraving layer of a face, 3576 × 882. */
Image8 renderEngravings (const LayoutFile& layout, const Fonts& fonts, bool calibration);

/** Contact sheet of a folder of generated files; `reduced`, when not empty, receives a half-size copy. */
bool writeContactSheet (const LayoutFile& layout, const Fonts& fonts, const juce::File& folder, const juce::File& sheet,
                        const juce::String& reduced, juce::String& error);
} // namespace artwork
