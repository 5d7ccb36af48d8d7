#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace artwork
{
/** What the artwork needs of one layout element (the file holds more; the plug-in reads it itself). */
struct LayoutElement
{
    juce::String id, type, style, label, label2, unit, text, align;
    float x = 0, y = 0, size = 0, w = 0, h = 0, fs = 0, ls = 0, len = 0;
    juce::StringArray marks;
    bool hasSel = false, hasValue = false, on = true, lamp = false, dim = false;
    int sel = 0;
    float value = 0.5f;
};

struct Typography
{
    juce::Colour ink { 0xfff4f0e6 }, dim { 0xffbdb6a6 };
    float title = 15, titleLs = 0.2f, label = 13, labelLs = 0.16f, marks = 12.5f, marksTrimmer = 12;
    float unit = 13, unitLs = 0.16f, small = 13, smallLs = 0.16f, tiny = 10.5f;
    float frameTitle = 14, frameTitleLs = 0.2f, tick = 1.0f, picto = 1.35f, pictoStroke = 1.45f;
    float glowFront = 0.85f, glowCalib = 0.42f, dot = 2.4f;
    juce::StringArray tickDots;
};

struct RackEars
{
    float earWidth = 40, holeW = 24, holeH = 14;
    std::vector<juce::Point<float>> holes; // centres, face coordinates (x may be negative)
};

struct LayoutFile
{
    int width = 1112, height = 294;
    std::vector<LayoutElement> front, calib;
    Typography typo;
    RackEars rack;

    const LayoutElement* find (const std::vector<LayoutElement>& face, const juce::String& id) const;
};

/** Reads the layout file; returns false with a message when it cannot be used. */
bool readLayout (const juce::File& file, LayoutFile& layout, juce::String& error);
} // namespace artwork
