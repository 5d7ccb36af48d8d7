/*
 * Turns the JSON layout text into the two element lists. parse() checks the root and the announced
 * numbers, then readList() walks each array while readElement() copies the keys that are present.
 * Problems are appended to errors and reading goes on wherever it can, so an element with an
 * unknown type or style is reported and still kept.
 */
#include "ui/artwork/Layout.h"

#include "ui/panel/Bindings.h"

#include <set>

namespace tarvelui
{
namespace
{

juce::String utf8 (const char* text)
{
    // The accented messages are UTF-8, while JUCE's plain char pointer constructor expects ASCII.
    return juce::String (juce::CharPointer_UTF8 (text));
}

float toFloat (const juce::var& v)
{
    return static_cast<float> (static_cast<double> (v));
}

/** Splits at every comma, keeping empty tokens: ",," gives three empty marks. */
juce::StringArray splitMarks (const juce::String& text)
{
    juce::StringArray marks;
    if (text.isEmpty())
        return marks;

    int start = 0;
    for (;;)
    {
        // "-20,,0" gives "-20", "" and "0", and a trailing comma adds one last empty mark. Empty
        // text was handled above and gives no marks at all.
        const int comma = text.indexOfChar (start, ',');
        if (comma < 0)
        {
            marks.add (text.substring (start));
            return marks;
        }
        marks.add (text.substring (start, comma));
        start = comma + 1;
    }
}

Element readElement (const juce::var& entry)
{
    Element e;
    auto* object = entry.getDynamicObject();
    // An entry that is not an object comes back with an empty id, which makes readList() report
    // and skip it.
    if (object == nullptr)
        return e;

    const auto& p = object->getProperties();
    // Presence is tested first because a missing key reads as a void value. Converting that would
    // overwrite defaults such as value 0.5 or on true with zero or false.
    auto has = [&p] (const char* key) { return p.contains (juce::Identifier (key)); };
    auto get = [&p] (const char* key) { return p[juce::Identifier (key)]; };

    if (has ("id"))
        e.id = get ("id").toString();
    if (has ("type"))
        e.type = get ("type").toString();
    if (has ("style"))
        e.style = get ("style").toString();
    if (has ("label"))
        e.label = get ("label").toString();
    if (has ("unit"))
        e.unit = get ("unit").toString();
    if (has ("text"))
        e.text = get ("text").toString();
    if (has ("x"))
        e.x = toFloat (get ("x"));
    if (has ("y"))
        e.y = toFloat (get ("y"));
    if (has ("size"))
        e.size = toFloat (get ("size"));
    if (has ("w"))
        e.w = toFloat (get ("w"));
    if (has ("h"))
        e.h = toFloat (get ("h"));
    if (has ("marks"))
        e.marks = splitMarks (get ("marks").toString());
    if (has ("sel"))
    {
        // The flag separates a given position 0 from an absent key, since sel is 0 in both cases.
        e.hasSel = true;
        e.sel = static_cast<int> (get ("sel"));
    }
    if (has ("value"))
    {
        e.hasValue = true;
        e.value = toFloat (get ("value"));
    }
    if (has ("on"))
        e.on = static_cast<bool> (get ("on"));
    if (has ("lamp"))
        e.lamp = static_cast<bool> (get ("lamp"));
    return e;
}

bool isKnownType (const juce::String& type)
{
    for (const auto* known : kTypes)
        if (type == known)
            return true;
    return false;
}

bool needsBinding (const juce::String& type)
{
    return type == "knob" || type == "toggle" || type == "lever" || type == "xfmr" || type == "trio" ||
           type == "button";
}

bool isKnobStyle (const juce::String& style)
{
    // An empty style fails too, so a knob without the key is reported.
    return style == "bakelite" || style == "chicken" || style == "trimmer";
}

void readList (const juce::var& list, const juce::String& name, std::vector<Element>& out,
               juce::StringArray& errors)
{
    const auto* entries = list.getArray();
    if (entries == nullptr)
    {
        errors.add (utf8 ("liste « ") + name + utf8 (" » absente"));
        return;
    }

    std::set<juce::String> seen;
    for (const auto& entry : *entries)
    {
        auto e = readElement (entry);
        if (e.id.isEmpty())
        {
            errors.add (utf8 ("élément sans id dans « ") + name + utf8 (" »"));
            continue;
        }

        // insert() returns false in second when the id was already there. The duplicate is only
        // reported, and both elements stay in the list.
        if (!seen.insert (e.id).second)
            errors.add ("id en double : " + e.id);
        if (!isKnownType (e.type))
            errors.add ("type inconnu : " + e.id + ", " + e.type);
        if (needsBinding (e.type) && bindingFor (e.id.toRawUTF8()) == nullptr)
            errors.add (utf8 ("élément sans paramètre : ") + e.id);
        if (e.type == "knob" && !isKnobStyle (e.style))
            errors.add ("style de bouton inconnu : " + e.id + ", " + e.style);

        out.push_back (std::move (e));
    }
}

} // namespace

void Layout::parse (const juce::String& text, juce::StringArray& errors)
{
    juce::var root;
    const auto result = juce::JSON::parse (text, root);
    auto* object = root.getDynamicObject();
    // Both tests are needed: a root array is valid JSON but has no properties to read.
    if (result.failed() || object == nullptr)
    {
        errors.add ("fichier de cotes illisible : " + result.getErrorMessage());
        return;
    }

    const auto& p = object->getProperties();
    // A missing number converts to 0 and is then reported by the comparisons below.
    version = static_cast<int> (p["version"]);
    width = static_cast<int> (p["width"]);
    height = static_cast<int> (p["height"]);

    if (version != 12)
        errors.add ("fichier de cotes en version " + juce::String (version) + ", attendu 12");
    if (width != 1112 || height != 294)
        errors.add ("dimensions " + juce::String (width) + " x " + juce::String (height) +
                    ", attendu 1112 x 294");

    // Cleared before reading, so a list missing from the new text ends up empty instead of keeping
    // its old elements.
    front.clear();
    calib.clear();
    readList (p["front"], "front", front, errors);
    readList (p["calib"], "calib", calib, errors);
}

} // namespace tarvelui
