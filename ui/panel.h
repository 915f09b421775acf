#pragma once
// The in-game HUD.

class CPanel {
 public:
  void Update();
  // Loads the HUD textures.
  void OnEnterWorld();

  float m_fFadeIn = 0.0f;  // the HUD's fade-in value
};

extern CPanel Panel;

void UpdatePanel();
void ClearPanelHints();
void RenderPanel();
void ReleasePanel();

// Set when the HUD was drawn this frame; cleared at the start of a frame.
extern bool g_bPanelDrawn;

// The device kind input last came from (0 keyboard and mouse, 1 pad, 2
// controller), shown as an icon on the HUD.
void SetPanelInputDevice(int kind);
extern int g_nPanelInputDevice;
