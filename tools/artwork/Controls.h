#pragma once

#include "Raster.h"

#include <juce_graphics/juce_graphics.h>

namespace artwork
{
/** Pointer angle (radians, clockwise from up) of frame f of a 128-frame knob strip: −135°…+135°. */
float sweepAngle (int frame);

/** Black fluted knob with a white pointer line; `radius` is the skirt radius in frame units
    (nominal ÷ cell), `large` selects the proportions of the big level knobs. */
FrameFactory bakeliteKnob (float radius, bool large);

/** Black chicken-head pointer knob, six positions −75°…+75°. */
FrameFactory chickenHeadKnob (float radius);

/** Metal-rimmed trimmer with a pale slot, 128 positions over 270°. */
FrameFactory trimmer (float radius);

/** Pilot lamp in a chrome bezel: unlit, green, amber, red glow. */
FrameFactory pilotLamp();

/** Small indicator lamp: unlit, green. */
FrameFactory smallLamp();

/** Toggle lever on a hexagonal nut: up, down. */
FrameFactory toggleLever (bool large);

/** Small-signal transistor marked with its type and a letter: A, B, C, each unlit then lit. */
FrameFactory transistor (juce::Typeface::Ptr marking);
} // namespace artwork
