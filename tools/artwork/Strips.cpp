// Which picture each strip file holds.

#include "Artwork.h"
#include "Controls.h"

namespace artwork
{
// Each row gives the file name, frame count, cell size and nominal body size, the last being 0
// where the picture takes no radius. The counts must suit the factories: j113.png needs 6 for
// three letters, each unlit and lit.
const StripFile kStripFiles[10] = {
    { "bouton-niveau.png", 128, 100, 70 },
    { "bouton-gain.png", 128, 60, 40 },
    { "bouton-largeur.png", 128, 60, 40 },
    { "bouton-frequence.png", 6, 80, 50 },
    { "ajustable.png", 128, 40, 26 },
    { "lampe.png", 4, 40, 0 },
    { "lampe-petite.png", 2, 20, 0 },
    { "levier-eq.png", 2, 70, 70 },
    { "levier-petit.png", 2, 30, 30 },
    { "j113.png", 6, 40, 0 },
};

// Exact name match. The result points into the static table, so it stays valid and is not to be
// freed; an unknown name gives nullptr.
const StripFile* findStrip (const juce::String& file)
{
    for (auto& s : kStripFiles)
        if (file == s.file)
            return &s;
    return nullptr;
}

Image8 renderStripFile (const StripFile& strip, const Fonts& fonts)
{
    // For example, 70 in a cell of 100 gives radius 0.7.
    const juce::String file (strip.file);
    // frame units: the frame's half side is 1, so a body of the nominal size has radius nominal ÷ cell
    auto radius = strip.nominal > 0 ? (float) strip.nominal / (float) strip.cell : 1.0f;
    FrameFactory factory;
    // The name alone picks the factory, and whatever matches no branch is drawn as a transistor,
    // so a new table row needs its own branch here.
    if (file == "bouton-niveau.png")
        factory = bakeliteKnob (radius, true);
    else if (file == "bouton-gain.png" || file == "bouton-largeur.png")
        factory = bakeliteKnob (radius, false);
    else if (file == "bouton-frequence.png")
        factory = chickenHeadKnob (radius);
    else if (file == "ajustable.png")
        factory = trimmer (radius);
    else if (file == "lampe.png")
        factory = pilotLamp();
    else if (file == "lampe-petite.png")
        factory = smallLamp();
    else if (file == "levier-eq.png")
        factory = toggleLever (true);
    else if (file == "levier-petit.png")
        factory = toggleLever (false);
    else
        factory = transistor (fonts.mono);
    return renderStrip (strip.cell * kScale, strip.frames, factory);
}

// Both files are tried even if the first fails, so error names the last one that could not be
// read, and fonts may be half filled when this returns false. An empty file counts as unreadable.
bool loadFonts (const juce::File& folder, Fonts& fonts, juce::String& error)
{
    auto load = [&] (const char* name) -> juce::Typeface::Ptr
    {
        juce::MemoryBlock data;
        if (! folder.getChildFile (name).loadFileAsData (data) || data.getSize() == 0)
        {
            error = juce::String ("cannot read font ") + folder.getChildFile (name).getFullPathName();
            return nullptr;
        }
        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    };
    fonts.jost = load ("Jost-Regular.ttf");
    fonts.mono = load ("IBMPlexMono-Regular.ttf");
    return fonts.jost != nullptr && fonts.mono != nullptr;
}
} // namespace artwork
