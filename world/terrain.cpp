#include "world/terrain.h"

ETerrain Terrain;

void ETerrain::Update() {}
void ETerrain::OnEnterWorld() {}
void ETerrain::OnLeaveWorld() {}
void ETerrain::Render(gpu::DeviceContext*) {}
