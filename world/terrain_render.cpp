// The terrain's texture array and its draws.
#include "world/terrain.h"

void ETerrain::ReadTA() {}
void ETerrain::ReadTAFastRender() {}
void ETerrain::ReleaseTextureArray() {}
void ETerrain::Render(gpu::DeviceContext*) {}
void ETerrain::RenderEnvProbe(gpu::DeviceContext*) {}
