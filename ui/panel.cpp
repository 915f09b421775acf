#include "ui/panel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "render/rect.h"

CPanel Panel;
bool g_bPanelDrawn = false;
int g_nPanelInputDevice = 0;

void CPanel::Update() {}
void CPanel::OnEnterWorld() {}

void PanelFadeFromBlack(float rate) {
  Panel.m_fFadeAlpha = 1.2f;
  Panel.m_fFadeRate = -rate;
}

void PanelFadeToBlack(float rate) {
  Panel.m_fFadeAlpha = 0.0f;
  Panel.m_fFadeRate = rate;
}

void UpdatePanel() {}
void ClearPanelHints() {}
void RenderPanel() {}

namespace {
ERect g_PanelFillRect;
}  // namespace

void ReleasePanel() { g_PanelFillRect.Release(); }

void DrawPanelRect(float left, float top, float right, float bottom, uint32_t colour) {
  if (!g_PanelFillRect.IsInit()) g_PanelFillRect.Init(left, top, "system_white.tga", right, bottom);
  g_PanelFillRect.SetPosition(left, top, right, bottom);
  g_PanelFillRect.SetColor(colour);
  g_PanelFillRect.Render(true);
}

void SetPanelInputDevice(int kind) { g_nPanelInputDevice = std::clamp(kind, 0, 2); }

namespace {

constexpr size_t kPanelInfos = 7;
std::vector<std::string> g_PanelInfos;

}  // namespace

void AddPanelInfo(const char* text, uint32_t) {
  if (!text) return;
  if (g_PanelInfos.size() == kPanelInfos) g_PanelInfos.erase(g_PanelInfos.begin());
  g_PanelInfos.emplace_back(text);
}

void AddPanelInfo(const char* text, bool, const char*, bool, int32_t, uint32_t colour) { AddPanelInfo(text, colour); }

const std::vector<std::string>& PanelInfos() { return g_PanelInfos; }

namespace {

std::vector<int32_t> g_PanelWarnings;

}  // namespace

void ShowPanelWarning(int32_t code) { g_PanelWarnings.push_back(code); }

const std::vector<int32_t>& PanelWarnings() { return g_PanelWarnings; }
