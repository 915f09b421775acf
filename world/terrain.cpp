#include "world/terrain.h"

ETerrain Terrain;

void ETerrain::Update() {}
void ETerrain::OnEnterWorld() {}
void ETerrain::OnLeaveWorld() {}
void ETerrain::Render(gpu::DeviceContext*) {}
void ETerrain::RenderEnvProbe(gpu::DeviceContext*) {}
void ETerrain::ThreadUpdate() { ++m_nThreadTicks; }
void ETerrain::Save() {}
void ETerrain::Load() {}
