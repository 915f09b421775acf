/*
 * Adds a window, a graphics device and a hand-made field to the base terrain fixture. Enter loads
 * a grid and creates the mesh buffers, and Frame then runs the update and the worker's tick one
 * after the other on the calling thread. The field, camera and player are process-wide globals
 * that the helpers write directly.
 */
#include "tests/world/terrain_mesh_fixture.h"

#include "engine/core/program.h"
#include "engine/main_game.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "platform/os/window.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "world/field_mgr.h"

namespace terrain_testing {

void TerrainMeshTest::SetUp() {
  TerrainTest::SetUp();
  os::WindowClass wc;
  wc.procedure = os::DefWindowProc;
  wc.className = "TerrainMeshTest";
  os::RegisterClassEx(wc);
  g_hWnd = os::CreateWindowEx(0, "TerrainMeshTest", "TerrainMeshTest", os::WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                              nullptr, nullptr);
  g_D3DMain.m_VideoSettings.Windowed = 1;
  ASSERT_GE(g_D3DMain.InitDevice(), 0);
}

// Fields, terrain, meshes and device are released in that order, and only then is the record
// checked: any GPU object still alive fails the test.
void TerrainMeshTest::TearDown() {
  FieldMgr.m_Fields[0].pPlants.reset();
  FieldMgr.m_dwFields = 0;
  TerrainTest::TearDown();
  MeshMgr.Release();  // the marker mesh of the terrain's object
  g_D3DMain.ReleaseDevice();
  gpu::ClearFaults();
  EXPECT_EQ(gpu::GetRecord().LiveTotal(), 0u);
}

void TerrainMeshTest::Enter(const TerrainGrid& grid) {
  ASSERT_TRUE(Load(grid));
  Terrain.CreateBuffers();
  Terrain.CreateNearBuffers();
}

void TerrainMeshTest::EnterFlatAt(const math::Float3& point, uint32_t side) {
  Player.m_vPosition = Camera.m_vPosition = point;
  Camera.m_fFar = 600.0f;
  Enter(Flat(side));
}

TerrainGrid TerrainMeshTest::Flat(uint32_t side) {
  return TerrainGrid::Centred(side, side, [](uint32_t, uint32_t) { return 0.0f; });
}

// Ten columns span 4.5 units, from x to x + 4.5. Passing 0 for `plants` fills all cells. A second
// call replaces the plant array, so flags changed singly in between are lost.
void TerrainMeshTest::LayField(float x, float z, uint32_t columns, uint32_t rows, uint32_t flags, uint32_t plants) {
  FieldRec& f = FieldMgr.m_Fields[0];
  f.dwColumns = columns;
  f.dwRows = rows;
  f.vMin = {x, 0.0f, z};
  f.vMax = {x + 0.5f * static_cast<float>(columns - 1), 0.0f, z + 0.5f * static_cast<float>(rows - 1)};
  f.vCentre = f.vMin + (f.vMax - f.vMin) * 0.5f;
  f.dwPlants = plants ? plants : columns * rows;
  f.pPlants = std::make_unique<PlantRec[]>(f.dwPlants);
  for (uint32_t i = 0; i < f.dwPlants; ++i) f.pPlants[i].dwFlags = flags;
  FieldMgr.m_dwFields = 1;
}

void TerrainMeshTest::Frame(uint32_t worldFrame) {
  MainGame.m_nFrame = worldFrame;
  Terrain.Update();
  Terrain.ThreadUpdate();
}

uint32_t TerrainMeshTest::Uploads() { return gpu::GetRecord().frame.updates; }

}  // namespace terrain_testing
