// The terrain's life around a world: construction, the enter and leave
// order, and the per-frame step of the main thread.
#include "world/terrain.h"

#include <cstdio>

#include "engine/main_game.h"
#include "platform/os/random.h"
#include "render/d3dmain.h"

ETerrain Terrain;

namespace {

// Adapters with less video memory get the small texture array.
constexpr uint32_t kFullTextureArrayFromMB = 1536;

}  // namespace

void ETerrain::Construct() {
  std::snprintf(m_Settings.szName, sizeof m_Settings.szName, "ter%i", os::rand() % 1000);
}

void ETerrain::ClearName() { m_szName[0] = 0; }

void ETerrain::OnEnterWorld() {
  if (m_szName[0]) LoadTerrainFile();
  if (m_dwLength && m_dwWidth) CreateBuffers();
  if (g_D3DMain.FastRender || g_D3DMain.m_nDedicatedMemoryMB < kFullTextureArrayFromMB)
    ReadTAFastRender();
  else
    ReadTA();
  m_vRequestCamera = {9999.9f, 9999.9f, 9999.9f};
  CreateStamps();
  CreateNearBuffers();
  if (g_D3DMain.FastRender) g_D3DMain.m_VideoSettings.TerrainDetail = -1;
}

void ETerrain::OnLeaveWorld() {
  ReleaseStampBuffer();
  FreeSectors();
  ReleaseTextureArray();
  FreeData();
  ReleaseBuffers();
  ReleaseNearBuffers();
}

void ETerrain::FreeData() {
  m_vPos.reset();
  m_vNormal.reset();
  m_dwColour.reset();
  m_dwColour2.reset();
  m_dwWidth = m_dwLength = 0;
}

void ETerrain::Update() {
  if (g_D3DMain.FastRender) g_D3DMain.m_VideoSettings.TerrainDetail = -1;
  if (MainGame.m_nFrame == kSettledWorldFrame) m_iRebuildResult = 0;
  if (m_iRebuildRequest != 0 || m_iRebuildResult != 0) return;
  UpdateDetailedSectors();
}
