#pragma once

#include <array>

namespace tarvelui
{

/** One image strip: square frames stacked vertically, stored at three times their layout size. */
struct StripSpec
{
    const char* file;
    int frames;  // number of square frames in the strip
    int cell;    // side of one frame in layout px (the image holds 3 × cell)
    int nominal; // element size drawn at a full cell; 0 = always drawn at cell
};

extern const std::array<StripSpec, 10> kStrips;

/** The row of that strip file (exact, case-sensitive match), or null. */
const StripSpec* stripSpec (const char* file);

} // namespace tarvelui
