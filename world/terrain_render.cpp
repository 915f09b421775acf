// The terrain's texture array and its draws.
#include "render/d3dmain.h"
#include "world/terrain.h"

namespace {

// The pixel shader's albedo block: the world file's ten values, two zeros.
struct TerrainAlbedo {
  float values[ETerrain::kAlbedoParams];
  float zero[2];
};
static_assert(sizeof(TerrainAlbedo) == 48);

}  // namespace

void ETerrain::UpdateAlbedoParams() {
  if (!m_pCPAlbedoParams || !g_D3DMain.g_pImmediateContext) return;
  TerrainAlbedo albedo{};
  for (int i = 0; i < kAlbedoParams; ++i) albedo.values[i] = m_AlbedoParams[i];
  g_D3DMain.g_pImmediateContext->UpdateSubresource(m_pCPAlbedoParams, 0, nullptr, &albedo, 0, 0);
}

void ETerrain::ReadTA() {}
void ETerrain::ReadTAFastRender() {}
void ETerrain::ReleaseTextureArray() {}
void ETerrain::Render(gpu::DeviceContext*) {}
void ETerrain::RenderEnvProbe(gpu::DeviceContext*) {}
