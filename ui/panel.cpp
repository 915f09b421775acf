#include "ui/panel.h"

#include <algorithm>

CPanel Panel;
bool g_bPanelDrawn = false;
int g_nPanelInputDevice = 0;

void CPanel::Update() {}
void CPanel::OnEnterWorld() {}

void UpdatePanel() {}
void ClearPanelHints() {}
void RenderPanel() {}
void ReleasePanel() {}

void SetPanelInputDevice(int kind) { g_nPanelInputDevice = std::clamp(kind, 0, 2); }
