#pragma once

#include "ui/access/AccessGroup.h"

class TarvelProcessor;

namespace tarvelui
{

class PanelView;
class SystemBar;
class InfoOverlay;
class CurveDrawer;

/** The accessible controls of each view, in reading order. */
void addPanelControls (AccessGroup& group, PanelView& view);
void addSystemBarControls (AccessGroup& group, SystemBar& bar, TarvelProcessor& processor);
void addOverlayControls (AccessGroup& group, InfoOverlay& overlay, TarvelProcessor& processor);
void addCurveControls (AccessGroup& group, CurveDrawer& curve, TarvelProcessor& processor);

/** "On" or "Off", as the switches' parameters say it. */
juce::String onOffText (bool on);

} // namespace tarvelui
