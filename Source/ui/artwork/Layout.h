#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace tarvelui
{

/** One element of a face as the layout file gives it. Coordinates in layout px, relative to the face
    without its left ear: the centre of round controls, the top-left corner of boxes. */
struct Element
{
    juce::String id;
    juce::String type;
    juce::String style;
    juce::String label;
    juce::String unit;
    juce::String text;
    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    juce::StringArray marks; // scale marks; their count gives a stepped control's positions
    bool hasSel = false;
    int sel = 0; // initial position of a stepped control without parameter
    bool hasValue = false;
    float value = 0.5f; // initial 0…1 position of a continuous control without parameter
    bool on = true;     // initial state of a switch without parameter
    bool lamp = false;  // a toggle with a small indicator lamp
};

/** One frame of one image strip to draw: a square centred at (x, y) in face-image layout px. */
struct Sprite
{
    juce::String file; // a file of kStrips
    float x = 0.0f;
    float y = 0.0f;
    int index = 0;     // position within its element (lamp 0 / lever 1; transistor left 0 … right 2)
    float size = 0.0f; // side of the square in layout px
};

/** The mouse-sensitive area of a control: a circle or a rectangle. */
struct HitZone
{
    bool round = false;
    float cx = 0.0f;
    float cy = 0.0f;
    float radius = 0.0f;
    juce::Rectangle<float> rect;
};

/** The element types a layout may hold. */
inline constexpr std::array<const char*, 14> kTypes{ "knob",  "text",   "vline",  "toggle", "lamp",
                                                     "lever", "logo",   "strip",  "frame",  "xfmr",
                                                     "trio",  "meters", "button", "zone" };

/** The panel's layout: the two faces of the rack unit, parsed from the layout file. */
struct Layout
{
    int version = 0;
    int width = 0;
    int height = 0;
    std::vector<Element> front;
    std::vector<Element> calib;

    /** Reads a layout file, appending one French message per problem to errors. Never throws. An unreadable
        text leaves both lists as they were; anything else replaces them, keeping every element with an id. */
    void parse (const juce::String& text, juce::StringArray& errors);

    /** The strip frames that draw an element, in drawing order (possibly none). */
    std::vector<Sprite> spritesFor (const Element& e) const;
};

} // namespace tarvelui
