#pragma once
// The HUD's virtual-screen measures in back-buffer pixels, for its drawing
// files (ui/panel*.cpp).
#include "render/d3dmain.h"

// n units: n x ScaleY.
inline float PanelUnits(float n) { return n * g_D3DMain.ScaleY; }
// A horizontal position of the 1024-wide screen.
inline float PanelX(float x) { return x * g_D3DMain.ScaleX; }
// `units` left of the window's right edge.
inline float PanelFromRight(float units) { return PanelX(1024.0f) - PanelUnits(units); }
inline float PanelWidth() { return static_cast<float>(g_D3DMain.ScreenWidth); }
inline float PanelHeight() { return static_cast<float>(g_D3DMain.ScreenHeight); }

// The sound of a message coming up in the box.
constexpr const char* kPanelInfoSound = "sfx\\system\\new_task.wav";

// The boxes' frame: a dark rectangle 4 units larger than the box, the same
// in yellow 2 units up and left, and the background over the box.
void DrawPanelBoxBackground(float x1, float y1, float x2, float y2);
// A vertical accent bar of the width (pixels) from x: a shadow 2 units
// right and down, then yellow.
void DrawPanelAccentBar(float x, float y1, float y2, float width, uint32_t shadow);
