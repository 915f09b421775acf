#include "ui/panel.h"

CPanel Panel;
bool g_bPanelDrawn = false;

void CPanel::Update() {}
