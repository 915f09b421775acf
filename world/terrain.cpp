// The terrain's life around a world: construction, the enter and leave
// order, and the per-frame step of the main thread.
#include "world/terrain.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/main_game.h"
#include "platform/os/random.h"
#include "render/camera.h"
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
  // A request raised before this world (the frame runs in the menu too)
  // would otherwise hold back its first sector selection.
  m_iRebuildRequest = 0;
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
  m_pDeformationImage.reset();
}

void ETerrain::FreeData() {
  m_vPos.reset();
  m_vNormal.reset();
  m_dwColour.reset();
  m_dwColour2.reset();
  m_dwWidth = m_dwLength = 0;
}

void ETerrain::ForgetCameraPosition() {
  m_vRequestCamera = {9999.9f, 9999.9f, 9999.9f};
  m_bForgetSector = true;
}

bool ETerrain::Settling() const { return MainGame.m_nFrame == kSettledWorldFrame && !m_bWorldSettled; }

void ETerrain::Update() {
  if (g_D3DMain.FastRender) g_D3DMain.m_VideoSettings.TerrainDetail = -1;
  m_View.Publish(CurrentView());
  // Once per world: held at frame 44, this would drop every result the
  // worker builds and force a new full rebuild each frame.
  const bool settling = Settling();
  if (settling) m_iRebuildResult = 0;
  if (m_iRebuildRequest != 0 || m_iRebuildResult != 0) return;
  if (m_bForgetSector) {
    m_dwCurrentSectorX = m_dwCurrentSectorZ = 9999;
    m_bForgetSector = false;
  }
  UpdateDetailedSectors();
  m_bWorldSettled |= settling;
  const math::Float3& camera = Camera.m_vPosition;
  const float dx = camera.x - m_vRequestCamera.x, dz = camera.z - m_vRequestCamera.z;
  if (std::sqrt(dx * dx + dz * dz) > kRequestMove) {
    m_vRequestCamera = camera;
    if (m_iRebuildRequest == 0) m_iRebuildRequest = 2;
  }
  // Only the maps something pressed: clearing every detailed sector's
  // 263,169 bytes each frame cost more than the rest of this update.
  if (m_pTerrainPhysics)
    for (uint32_t i = 0; i < m_dwTerrainPhysics; ++i)
      if (TerrainSector& sector = m_pTerrainPhysics[i]; sector.bTouched) {
        if (sector.pTouch) std::memset(sector.pTouch.get(), 0, sector.dwSamples);
        sector.bTouched = false;
      }
}
