#include "world/rain.h"

COpady Opady;

void COpady::Init() { m_bInitialised = true; }
void COpady::Update() {}
void COpady::Release() { m_bInitialised = false; }
void COpady::Render(gpu::DeviceContext*) {}
// No drops are shown until the rain itself is drawn.
bool COpady::IsActive() const { return false; }
void COpady::RenderDistortion(gpu::DeviceContext*) {}
