#include "ui/panel.h"

#include <algorithm>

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
void ReleasePanel() {}

void SetPanelInputDevice(int kind) { g_nPanelInputDevice = std::clamp(kind, 0, 2); }
