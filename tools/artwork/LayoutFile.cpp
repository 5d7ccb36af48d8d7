/*
 * Turns the JSON layout file into a LayoutFile. readLayout parses the text, passes the items of
 * the "front" and "calib" arrays through readElement, then hands the "typo" and "rack" objects to
 * their own readers. Missing keys are not errors: they leave a default in place. Face elements,
 * tick dots and rack holes are appended to what the LayoutFile already holds, so it should be
 * freshly constructed.
 */
#include "LayoutFile.h"

namespace artwork
{
namespace
{
    // The fallback applies when the key is absent or when object is not a JSON object at all,
    // which lets callers pass a missing sub-object straight in. A key that is present is
    // converted, even if it holds text.
    float number (const juce::var& object, const char* key, float fallback)
    {
        auto v = object.getProperty (key, juce::var());
        return v.isVoid() ? fallback : (float) (double) v;
    }

    juce::String text (const juce::var& object, const char* key)
    {
        return object.getProperty (key, juce::var()).toString();
    }

    LayoutElement readElement (const juce::var& o)
    {
        LayoutElement e;
        e.id = text (o, "id");
        e.type = text (o, "type");
        e.style = text (o, "style");
        e.label = text (o, "label");
        e.label2 = text (o, "label2");
        e.unit = text (o, "unit");
        e.text = text (o, "text");
        e.align = text (o, "align");
        e.x = number (o, "x", 0);
        e.y = number (o, "y", 0);
        e.size = number (o, "size", 0);
        e.w = number (o, "w", 0);
        e.h = number (o, "h", 0);
        e.fs = number (o, "fs", 0);
        e.ls = number (o, "ls", 0);
        e.len = number (o, "len", 0);
        // Splits at commas without trimming: "0,5,10" gives three marks, while "0, 5" gives a
        // second mark that starts with a space.
        if (o.hasProperty ("marks"))
            e.marks = juce::StringArray::fromTokens (text (o, "marks"), ",", "");
        // hasSel and hasValue keep "not given" apart from a real 0 or 0.5, which sel and value
        // alone could not show.
        e.hasSel = o.hasProperty ("sel");
        e.sel = e.hasSel ? (int) o["sel"] : 0;
        e.hasValue = o.hasProperty ("value");
        e.value = number (o, "value", 0.5f);
        // A missing "on" means true, whereas a missing "lamp" or "dim" means false.
        e.on = o.hasProperty ("on") ? (bool) o["on"] : true;
        e.lamp = o.hasProperty ("lamp") && (bool) o["lamp"];
        e.dim = o.hasProperty ("dim") && (bool) o["dim"];
        return e;
    }

    // Passes the current field as the fallback, so a partial "typo" object overrides the keys it
    // names and keeps the defaults of Typography for the rest.
    void readTypography (const juce::var& t, Typography& typo)
    {
        if (! t.isObject())
            return;
        // fromString reads hexadecimal alpha, red, green, blue, so the "ff" prefix makes the
        // colour opaque: "#f4f0e6" becomes "fff4f0e6".
        if (t.hasProperty ("ink"))
            typo.ink = juce::Colour::fromString ("ff" + text (t, "ink").trimCharactersAtStart ("#"));
        if (t.hasProperty ("dim"))
            typo.dim = juce::Colour::fromString ("ff" + text (t, "dim").trimCharactersAtStart ("#"));
        typo.title = number (t, "title", typo.title);
        typo.titleLs = number (t, "title_ls", typo.titleLs);
        typo.label = number (t, "label", typo.label);
        typo.labelLs = number (t, "label_ls", typo.labelLs);
        typo.marks = number (t, "marks", typo.marks);
        typo.marksTrimmer = number (t, "marks_trimmer", typo.marksTrimmer);
        typo.unit = number (t, "unit", typo.unit);
        typo.unitLs = number (t, "unit_ls", typo.unitLs);
        typo.small = number (t, "small", typo.small);
        typo.smallLs = number (t, "small_ls", typo.smallLs);
        typo.tiny = number (t, "tiny", typo.tiny);
        typo.frameTitle = number (t, "frame_title", typo.frameTitle);
        typo.frameTitleLs = number (t, "frame_title_ls", typo.frameTitleLs);
        typo.tick = number (t, "tick", typo.tick);
        typo.picto = number (t, "picto", typo.picto);
        typo.pictoStroke = number (t, "picto_stroke", typo.pictoStroke);
        typo.glowFront = number (t, "ink_glow_facade", typo.glowFront);
        typo.glowCalib = number (t, "ink_glow_calibration", typo.glowCalib);
        typo.dot = number (t, "dot", typo.dot);
        if (auto* dots = t["tick_dots"].getArray())
            for (auto& d : *dots)
                typo.tickDots.add (d.toString());
    }

    void readRack (const juce::var& r, RackEars& rack)
    {
        if (! r.isObject())
            return;
        rack.earWidth = number (r, "earWidth", rack.earWidth);
        // Without a "hole" object this is void, and both number calls below then return the
        // existing hole size.
        auto hole = r["hole"];
        rack.holeW = number (hole, "w", rack.holeW);
        rack.holeH = number (hole, "h", rack.holeH);
        if (auto* holes = r["holes"].getArray())
            for (auto& h : *holes)
                rack.holes.push_back ({ number (h, "x", 0), number (h, "y", 0) });
    }
} // namespace

// Returns the first match, or null when no id matches. The pointer refers into the caller's
// vector, so it dangles once that vector grows or is destroyed.
const LayoutElement* LayoutFile::find (const std::vector<LayoutElement>& face, const juce::String& id) const
{
    for (auto& e : face)
        if (e.id == id)
            return &e;
    return nullptr;
}

bool readLayout (const juce::File& file, LayoutFile& layout, juce::String& error)
{
    juce::var root;
    auto result = juce::JSON::parse (file.loadFileAsString(), root);
    // Valid JSON whose top level is an array or a plain value is refused too. On this path layout
    // is left untouched.
    if (result.failed() || ! root.isObject())
    {
        error = "unreadable layout file " + file.getFullPathName() + ": " + result.getErrorMessage();
        return false;
    }
    // A missing width or height becomes these constants, not the value layout held before.
    layout.width = (int) root.getProperty ("width", 1112);
    layout.height = (int) root.getProperty ("height", 294);
    // Pairs each key with its destination list, so both faces are read by the same code; a face
    // that is absent or not an array adds nothing.
    for (auto [key, list] : { std::pair { "front", &layout.front }, std::pair { "calib", &layout.calib } })
        if (auto* items = root[key].getArray())
            for (auto& item : *items)
                list->push_back (readElement (item));
    readTypography (root["typo"], layout.typo);
    readRack (root["rack"], layout.rack);
    return true;
}
} // namespace artwork
