#pragma once
// The in-game HUD.
#include <cstdint>
#include <string>
#include <vector>

class CPanel {
 public:
  void Update();
  // Loads the HUD textures.
  void OnEnterWorld();

  float m_fFadeIn = 0.0f;  // the HUD's fade-in value
  // The screen fade: its black's alpha and how fast it changes per second
  // (falling from black, rising to it).
  float m_fFadeAlpha = 0.0f;
  float m_fFadeRate = 0.0f;
  // The engine's camera sits at an object pair in this frame (set and
  // cleared with its own byte).
  bool m_bCameraTied = false;
};

extern CPanel Panel;

// Fades from black (alpha 1.2 falling) or to black (alpha 0 rising) at the
// rate per second.
void PanelFadeFromBlack(float rate);
void PanelFadeToBlack(float rate);

void UpdatePanel();
void ClearPanelHints();
void RenderPanel();
// Frees what the HUD drew with.
void ReleasePanel();
// The HUD's fill colour (bars, gauges).
constexpr uint32_t kPanelFillColour = 0xe040a040;
// A filled rectangle of the colour, in back-buffer pixels, in the 2D mode
// of the caller.
void DrawPanelRect(float left, float top, float right, float bottom, uint32_t colour);
// An information message on the HUD (at most 7 at a time, the oldest goes
// first); a text key without its ">" shows the key's text.
void AddPanelInfo(const char* text, uint32_t colour);
// The same with a literal text (1) or a key (0), a title (null: the text of
// ">MInfo"), the key prompt and the item whose icon is shown.
void AddPanelInfo(const char* text, bool literal, const char* title, bool keyPrompt, int32_t item, uint32_t colour);
// The messages shown, oldest first.
const std::vector<std::string>& PanelInfos();
// A numbered warning on the HUD. Until the warnings' texts arrive with the
// HUD, only the codes shown are kept, oldest first.
void ShowPanelWarning(int32_t code);
const std::vector<int32_t>& PanelWarnings();

// Set when the HUD was drawn this frame; cleared at the start of a frame.
extern bool g_bPanelDrawn;

// The device kind input last came from (0 keyboard and mouse, 1 pad, 2
// controller), shown as an icon on the HUD.
void SetPanelInputDevice(int kind);
extern int g_nPanelInputDevice;
