// A contact sheet of the generated artwork: both faces composed as the panel composes them, close-ups at
// 300 %, and every frame of every strip at 100 %.

#include "Artwork.h"
#include "PngWriter.h"
#include "Resample.h"

#include <map>

namespace artwork
{
namespace
{
    // Pixels go through setPixelColour because an ARGB image stores premultiplied colour, while
    // the values passed here are plain red, green, blue and alpha.
    juce::Image toJuce (const Image8& image)
    {
        juce::Image out (juce::Image::ARGB, image.width, image.height, true, juce::SoftwareImageType());
        juce::Image::BitmapData data (out, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                auto* p = image.at (x, y);
                data.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2], p[3]));
            }
        return out;
    }

    // Alpha is forced to 255, so this suits opaque pictures only; both uses pass the finished
    // canvas or its reduced copy.
    Image8 fromJuce (const juce::Image& image)
    {
        Image8 out;
        out.width = image.getWidth();
        out.height = image.getHeight();
        out.rgba.assign ((size_t) out.width * (size_t) out.height * 4, 0);
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
            {
                auto c = data.getPixelColour (x, y);
                auto* p = out.at (x, y);
                p[0] = c.getRed();
                p[1] = c.getGreen();
                p[2] = c.getBlue();
                p[3] = 255;
            }
        return out;
    }

    // x and y are the sprite's centre in face px, left ear included; size is the side of the whole
    // cell, which can be larger than the element itself.
    struct Sprite
    {
        juce::String file;
        float x, y, size;
        int frame;
    };

    // Enlarges an element size to its full cell: with cell 80 and nominal 60, a length of 30 gives
    // 40. A nominal of 0 ignores the length and returns the cell.
    float scaled (const StripFile& s, float length) { return s.nominal >= 1 ? length * (float) s.cell / (float) s.nominal : (float) s.cell; }

    /** The sprites the panel draws for an element, with the frames its layout defaults show. */
    std::vector<Sprite> spritesOf (const LayoutElement& e)
    {
        auto X = e.x + kEar, Y = e.y;
        std::vector<Sprite> out;
        if (e.type == "knob")
        {
            // The order of the tests matters: style decides first, then size, and the id only
            // among the smaller plain knobs. The name must be in the strip table, since the result
            // of findStrip is used without a test.
            juce::String file = e.style == "chicken" ? "bouton-frequence.png"
                              : e.style == "trimmer" ? "ajustable.png"
                              : e.size >= 60 ? "bouton-niveau.png"
                              : e.id == "mid_width" ? "bouton-largeur.png" : "bouton-gain.png";
            auto* s = findStrip (file);
            // A value from 0 to 1 maps to frames 0 to 127; 0.5 gives 63.5, which rounds to 64, the
            // same frame as an element without a value.
            int frame = e.hasValue ? (int) std::lround (e.value * 127) : 64;
            // Selector frames are positions and take sel directly. A trimmer spreads its marks
            // over the 128 frames: sel 2 of five marks gives 2 / 4 * 127, so frame 64. The minimum
            // of two marks prevents a division by zero.
            if (e.style == "chicken")
                frame = e.hasSel ? e.sel : 0;
            else if (e.style == "trimmer" && e.hasSel)
                frame = (int) std::lround ((float) e.sel / (float) (std::max (e.marks.size(), 2) - 1) * 127);
            out.push_back ({ file, X, Y, e.size > 0 ? scaled (*s, e.size) : (float) s->cell, frame });
        }
        else if (e.type == "lamp")
            out.push_back ({ "lampe.png", X, Y, 40, 1 });
        else if (e.type == "lever")
            out.push_back ({ "levier-eq.png", X, Y, scaled (*findStrip ("levier-eq.png"), e.size > 0 ? e.size : 70), 0 });
        else if (e.type == "toggle")
        {
            auto S = e.size > 0 ? e.size : 30.0f;
            // The lamp's distance follows the lever's size, 25 px at size 30, but the lamp itself
            // stays at 20 px.
            if (e.lamp)
                out.push_back ({ "lampe-petite.png", X - 25 * S / 30, Y, 20, 1 });
            out.push_back ({ "levier-petit.png", X, Y, scaled (*findStrip ("levier-petit.png"), S), 0 });
        }
        else if (e.type == "xfmr")
        {
            // The two strips count in opposite directions: on picks frame 1 of the lamp and frame
            // 0 of the lever.
            out.push_back ({ "lampe-petite.png", X - 18, Y - 6, 20, e.on ? 1 : 0 });
            out.push_back ({ "levier-petit.png", X + 10, Y - 6, 30, e.on ? 0 : 1 });
        }
        else if (e.type == "trio")
            for (int i = 0; i < 3; ++i)
                out.push_back ({ "j113.png", X + 33.0f * (float) (i - 1), Y - 6, 40, 2 * i + ((e.hasSel ? e.sel : 1) == i ? 1 : 0) });
        return out;
    }

    // Reads the generated files from one folder. Strips are kept after their first use because
    // many frames are cut from each; face images are read anew for every face.
    struct Sheet
    {
        const juce::File folder;
        std::map<juce::String, juce::Image> strips;

        juce::Image load (const juce::String& file)
        {
            Image8 image;
            if (! decodePng (folder.getChildFile (file), image))
                return {};
            return toJuce (image);
        }

        juce::Image frameOf (const juce::String& file, int frame, int px)
        {
            // The entry is made even when loading fails, so an unreadable strip is not tried
            // again.
            if (strips.count (file) == 0)
                strips[file] = load (file);
            auto& strip = strips[file];
            // Frames are square and stacked downwards, so the strip's width gives the frame side
            // and frame 2 starts at y = 2 * side.
            auto side = strip.getWidth();
            return resampleImage (strip.getClippedImage ({ 0, frame * side, side, side }), px, px);
        }

        /** A face as the panel shows it at `scale` physical px per layout px. */
        juce::Image face (const LayoutFile& layout, bool calibration, float scale)
        {
            juce::String name = calibration ? "calibration.png" : "facade.png";
            auto surface = load ("matiere-" + name);
            {
                // Surface and engravings are joined at stored resolution and then resampled
                // together. The inner block ends the drawing before the pixels are read.
                juce::Graphics g (surface);
                g.drawImageAt (load ("gravures-" + name), 0, 0);
            }
            auto w = (int) std::lround (kFaceWidth * scale), h = (int) std::lround (kFaceHeight * scale);
            auto out = resampleImage (surface, w, h);
            juce::Graphics g (out);
            for (auto& e : calibration ? layout.calib : layout.front)
                for (auto& s : spritesOf (e))
                {
                    // Each sprite is resampled straight from its stored frame to its final size,
                    // then drawn unscaled on whole pixels. The corner is rounded after half the
                    // side is taken off: centre 100 with 41 px gives 79.5, so 80.
                    auto px = (int) std::lround (s.size * scale);
                    auto img = frameOf (s.file, s.frame, px);
                    g.drawImageAt (img, (int) std::lround (s.x * scale - (float) px / 2), (int) std::lround (s.y * scale - (float) px / 2));
                }
            return out;
        }
    };
} // namespace

// Gathers captioned pictures in blocks, adds up their heights, then paints them on one canvas. The
// reduced copy is written before the full sheet, so a failure there leaves the full sheet
// unwritten.
bool writeContactSheet (const LayoutFile& layout, const Fonts& fonts, const juce::File& folder, const juce::File& sheetFile,
                        const juce::String& reduced, juce::String& error)
{
    Sheet sheet { folder, {} };
    auto front1 = sheet.face (layout, false, 1.0f), calib1 = sheet.face (layout, true, 1.0f);
    auto front3 = sheet.face (layout, false, 3.0f), calib3 = sheet.face (layout, true, 3.0f);
    // The 300 % faces are made from the same files, so testing the 100 % pair covers them too.
    if (! front1.isValid() || ! calib1.isValid())
    {
        error = "cannot read the face images in " + folder.getFullPathName();
        return false;
    }

    const int margin = 24, width = 1800;
    std::vector<std::pair<juce::String, juce::Image>> blocks;
    blocks.push_back ({ "front face, 100 %", front1 });
    blocks.push_back ({ "calibration face, 100 %", calib1 });
    blocks.push_back ({ "front face, 300 %: low frequency", front3.getClippedImage ({ 420, 0, width - 2 * margin, 882 }) });
    // Crops are in stored pixels and 1800 - 48 = 1752 wide; this one starts at 3576 - 1752 = 1824
    // and so ends at the right edge.
    blocks.push_back ({ "front face, 300 %: right-hand group", front3.getClippedImage ({ 3576 - (width - 2 * margin), 0, width - 2 * margin, 882 }) });
    blocks.push_back ({ "calibration face, 300 %: input and stages", calib3.getClippedImage ({ 500, 0, width - 2 * margin, 882 }) });

    // a few frames of every strip at 300 %: the stored pixels, one for one
    {
        const std::pair<const char*, std::vector<int>> picks[] = {
            { "bouton-niveau.png", { 0, 64, 127 } }, { "bouton-gain.png", { 32 } },  { "bouton-frequence.png", { 0, 2, 5 } },
            { "ajustable.png", { 0, 64, 127 } },      { "lampe.png", { 0, 1, 2, 3 } }, { "lampe-petite.png", { 0, 1 } },
            { "levier-eq.png", { 0, 1 } },            { "levier-petit.png", { 0, 1 } }, { "j113.png", { 0, 1, 2, 3, 4, 5 } },
        };
        std::vector<juce::Image> frames;
        for (auto& [file, indices] : picks)
            for (auto i : indices)
            {
                auto side = findStrip (file)->cell * kScale;
                frames.push_back (sheet.frameOf (file, i, side));
            }
        std::vector<juce::Image> rows;
        int rowWidth = 0, rowHeight = 0;
        std::vector<juce::Image> current;
        // Turns the frames gathered so far into one picture, with lower frames centred vertically,
        // and resets the sums for the next row. It relies on rowWidth and rowHeight describing
        // exactly what is in current.
        auto flush = [&]
        {
            juce::Image row (juce::Image::ARGB, rowWidth, rowHeight, true, juce::SoftwareImageType());
            juce::Graphics g (row);
            g.fillAll (juce::Colour (0xff1c1e21));
            int x = 0;
            for (auto& f : current)
            {
                g.drawImageAt (f, x, (rowHeight - f.getHeight()) / 2);
                x += f.getWidth();
            }
            rows.push_back (row);
            current.clear();
            rowWidth = rowHeight = 0;
        };
        for (auto& f : frames)
        {
            // Tested before the frame is added, so the row closes without it and the frame opens
            // the next one.
            if (rowWidth + f.getWidth() > width - 2 * margin)
                flush();
            current.push_back (f);
            rowWidth += f.getWidth();
            rowHeight = std::max (rowHeight, f.getHeight());
        }
        // The last row has not reached the limit and would be lost without this call.
        flush();
        for (size_t i = 0; i < rows.size(); ++i)
            blocks.push_back ({ i == 0 ? "selected frames, 300 %" : "", rows[i] });
    }

    for (auto& strip : kStripFiles)
    {
        // As many columns as fit, with the row count rounded up: 128 frames of 80 px give 1752 /
        // 80 = 21 columns and (128 + 20) / 21 = 7 rows.
        auto px = strip.cell, columns = std::min (strip.frames, (width - 2 * margin) / px);
        auto rows = (strip.frames + columns - 1) / columns;
        juce::Image grid (juce::Image::ARGB, columns * px, rows * px, true, juce::SoftwareImageType());
        {
            juce::Graphics g (grid);
            g.fillAll (juce::Colour (0xff1c1e21));
            for (int f = 0; f < strip.frames; ++f)
                g.drawImageAt (sheet.frameOf (strip.file, f, px), (f % columns) * px, (f / columns) * px);
        }
        blocks.push_back ({ juce::String (strip.file) + ", " + juce::String (strip.frames) + " frames, 100 %", grid });
    }

    int height = margin;
    // Must match the steps of the painting loop below, 22 px of caption, the picture and a margin;
    // otherwise the last blocks are cut off or space is left over.
    for (auto& b : blocks)
        height += 22 + b.second.getHeight() + margin;
    juce::Image canvas (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        g.fillAll (juce::Colour (0xff101113));
        int y = margin;
        for (auto& b : blocks)
        {
            g.setColour (juce::Colour (0xffa49d8e));
            // Without the typeface the captions are still drawn, in the default font.
            if (fonts.jost != nullptr)
                g.setFont (juce::Font (fonts.jost).withHeight (15.0f));
            g.drawText (b.first, margin, y, width - 2 * margin, 18, juce::Justification::left);
            y += 22;
            g.drawImageAt (b.second, margin, y);
            y += b.second.getHeight() + margin;
        }
    }
    // An empty path skips the half-size copy. Both files come from the same canvas, 1800 px wide
    // in full and 900 px reduced.
    if (reduced.isNotEmpty()
        && ! writeFile (juce::File (reduced), encodePng (fromJuce (resampleImage (canvas, width / 2, height / 2)), false)))
    {
        error = "cannot write " + reduced;
        return false;
    }
    if (! writeFile (sheetFile, encodePng (fromJuce (canvas), false)))
    {
        error = "cannot write " + sheetFile.getFullPathName();
        return false;
    }
    return true;
}
} // namespace artwork
