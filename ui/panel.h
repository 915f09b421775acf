#pragma once
// The in-game HUD.

class CPanel {
 public:
  void Update();
};

extern CPanel Panel;

// Set when the HUD was drawn this frame; cleared at the start of a frame.
extern bool g_bPanelDrawn;

// The device kind input last came from (0 keyboard and mouse, 1 pad, 2
// controller), shown as an icon on the HUD.
void SetPanelInputDevice(int kind);
extern int g_nPanelInputDevice;
