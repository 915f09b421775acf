#pragma once
// The in-game HUD.

class CPanel {
 public:
  void Update();
};

extern CPanel Panel;

// Set when the HUD was drawn this frame; cleared at the start of a frame.
extern bool g_bPanelDrawn;
