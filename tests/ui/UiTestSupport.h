#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ctime>

namespace tarveltest
{

/** A string from UTF-8 source text (accents, guillemets, U+2212). */
inline juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** The embedded layout file as text. */
juce::String embeddedLayoutText();

/** A PNG made of its signature, a valid IHDR chunk and IEND, without pixels: enough for header checks. */
juce::MemoryBlock pngHeaderOnly (juce::uint32 width, juce::uint32 height, int bitDepth, int colourType);

/** A PNG of 8-bit pixels of that colour type (2 RGB, 6 RGBA) from raw rows, each led by its filter byte. */
juce::MemoryBlock pngFromRows (juce::uint32 width, juce::uint32 height, int colourType,
                               const juce::MemoryBlock& rows);

/** A real PNG of the image (RGBA for ARGB images, RGB for RGB images). */
juce::MemoryBlock pngOf (const juce::Image& image);

/** A strip image whose frame k (frames of side px stacked vertically) is filled with stripColour (k). */
juce::Image stripImage (int px, int frames);
juce::Colour stripColour (int frame);

/** Wall-clock and process CPU time since construction, in ms (CPU time stays meaningful on a busy machine).
 */
struct Stopwatch
{
    double wallMs() const;
    double cpuMs() const;
    juce::String describe() const; // "<wall> ms (CPU <cpu> ms)"

    double wallStart = juce::Time::getMillisecondCounterHiRes();
    std::clock_t cpuStart = std::clock();
};

/** A fresh, empty folder under the temporary directory, deleted with this object. */
struct TemporaryFolder
{
    TemporaryFolder();
    ~TemporaryFolder();
    void write (const char* name, const juce::MemoryBlock& bytes) const;

    juce::File folder;
};

} // namespace tarveltest
