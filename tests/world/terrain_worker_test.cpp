// The terrain's rebuild hand-over: the frame asks, the worker builds, the
// render step takes the result over once, on a 385 x 385 grid whose player
// stands in sector (2, 2).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/core/settings.h"
#include "engine/main_game.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/sky_projector.h"
#include "tests/world/terrain_mesh_fixture.h"
#include "world/terrain.h"

namespace {

using terrain_testing::CaseName;

// Vertex column 320 of the centred 385 grid: sector 2.
constexpr math::Float3 kInSector22{128.0f, 0.0f, 128.0f};

class TerrainWorker : public terrain_testing::TerrainMeshTest {
 protected:
  void EnterInSector22() {
    EnterFlatAt(kInSector22, 385);
  }
  static void TakeOver() { Terrain.CheckIfRebuild(g_D3DMain.g_pImmediateContext); }
  static void ExpectRenderCountsBuilt(const TerrainMesh& mesh) {
    EXPECT_EQ(mesh.Render.dwVertices, mesh.Build.dwVertices);
    EXPECT_EQ(mesh.Render.dwElements, mesh.Build.dwElements);
  }
};

TEST_F(TerrainWorker, ALoadedWorldWaitsForFrame44ThenRebuildsEverythingAroundThePlayer) {
  EnterInSector22();
  EXPECT_EQ(Terrain.m_iRebuildResult, 1);  // set by the load
  Frame(43);
  EXPECT_EQ(Terrain.m_iRebuildRequest, 0);  // nothing asked before frame 44
  Frame(44);
  EXPECT_EQ(Terrain.m_iRebuildRequest, 0);
  ASSERT_EQ(Terrain.m_iRebuildResult, 1);
  EXPECT_GT(Terrain.m_FarMesh.Build.dwVertices, 0u);
  EXPECT_GT(Terrain.m_EnvMesh.Build.dwVertices, 0u);
  EXPECT_GT(Terrain.m_InnerMesh.Build.dwVertices, 0u);

  g_Settings.Debug = 1;
  SkyProjector.m_bUpdateFar = false;
  const uint32_t before = Uploads();
  TakeOver();
  EXPECT_EQ(Uploads() - before, 11u);  // far, environment, the six near buffers and the deformation image
  EXPECT_EQ(Terrain.m_iRebuildResult, 0);
  for (const TerrainMesh* mesh :
       {&Terrain.m_FarMesh, &Terrain.m_EnvMesh, &Terrain.m_InnerMesh, &Terrain.m_DetailMesh, &Terrain.m_ZMesh})
    ExpectRenderCountsBuilt(*mesh);
  EXPECT_EQ(Terrain.m_dwLastWindowX, 2u);
  EXPECT_EQ(Terrain.m_dwLastWindowZ, 2u);
  EXPECT_TRUE(SkyProjector.m_bUpdateFar);
  EXPECT_NE(Log().find("exit Terrain Rebuild\n"), std::string::npos);
}

// The world frame stands still under the menu, an action or a dialog: a
// world held at frame 44 settles once, and what the worker builds then is
// not dropped before the render step takes it over.
TEST_F(TerrainWorker, AWorldHeldAtFrame44RebuildsOnceAndKeepsWhatTheWorkerBuilds) {
  EnterInSector22();
  Frame(44);
  ASSERT_EQ(Terrain.m_iRebuildResult, 1);
  TakeOver();
  for (int held = 0; held < 3; ++held) {
    const uint32_t before = Uploads();
    Frame(44);
    EXPECT_EQ(Terrain.m_iRebuildRequest, 0) << "held frame " << held;
    EXPECT_EQ(Terrain.m_iRebuildResult, 0) << "held frame " << held;
    TakeOver();
    EXPECT_EQ(Uploads(), before) << "nothing rebuilt in held frame " << held;
  }
  Camera.m_vPosition = {kInSector22.x + 5.0f, kInSector22.y, kInSector22.z};
  Frame(44);
  ASSERT_EQ(Terrain.m_iRebuildResult, 2);
  MainGame.m_nFrame = 44;
  Terrain.Update();  // the next frame, still at 44, before the render step
  EXPECT_EQ(Terrain.m_iRebuildResult, 2) << "the near meshes still wait for the take-over";
}

TEST_F(TerrainWorker, ACameraMoveOfMoreThanFourUnitsAsksForTheNearMeshesOnce) {
  EnterInSector22();
  Frame(44);
  TakeOver();
  const math::Float3 start = Camera.m_vPosition;
  Camera.m_vPosition = {start.x + 3.9f, start.y, start.z};
  Frame(45);
  EXPECT_EQ(Terrain.m_iRebuildResult, 0);
  Camera.m_vPosition = {start.x + 4.1f, start.y, start.z};
  MainGame.m_nFrame = 46;
  Terrain.Update();
  EXPECT_EQ(Terrain.m_iRebuildRequest, 2);
  Terrain.ThreadUpdate();
  EXPECT_EQ(Terrain.m_iRebuildRequest, 0);
  ASSERT_EQ(Terrain.m_iRebuildResult, 2);
  // Another 3.9 from the new point asks for nothing.
  Camera.m_vPosition = {start.x + 8.0f, start.y, start.z};

  const uint32_t farRendered = Terrain.m_FarMesh.Render.dwVertices;
  Terrain.m_FarMesh.Build = {};  // a near take-over leaves the far counts alone
  const uint32_t before = Uploads();
  TakeOver();
  EXPECT_EQ(Uploads() - before, 6u);
  for (const TerrainMesh* mesh : {&Terrain.m_InnerMesh, &Terrain.m_DetailMesh, &Terrain.m_ZMesh})
    ExpectRenderCountsBuilt(*mesh);
  EXPECT_EQ(Terrain.m_FarMesh.Render.dwVertices, farRendered);
  // Taken over once: nothing waits any more.
  TakeOver();
  EXPECT_EQ(Uploads() - before, 6u);
  Frame(47);
  EXPECT_EQ(Terrain.m_iRebuildResult, 0);
}

TEST_F(TerrainWorker, APlayerInTheFirstSectorColumnGetsNoFullRebuildAndTheRequestIsCleared) {
  Player.m_vPosition = Camera.m_vPosition = {-20.0f, 0.0f, 128.0f};  // sector (1, 2)
  Enter(Flat(385));
  Frame(44);
  EXPECT_EQ(Terrain.m_iRebuildRequest, 0);
  EXPECT_EQ(Terrain.m_iRebuildResult, 0);
  EXPECT_EQ(Terrain.m_FarMesh.Build.dwVertices, 0u);
}

// The frame runs in the menu too, where a camera far from the request
// camera asks for near meshes of no world.
TEST_F(TerrainWorker, ARequestRaisedBeforeTheWorldIsDroppedWhenItIsEntered) {
  Camera.m_vPosition = kInSector22;
  Terrain.Update();
  EXPECT_EQ(Terrain.m_iRebuildRequest, 2);
  game.Write("data/terrain/test.bin", Flat(129).Bytes());
  std::snprintf(Terrain.m_szName, sizeof Terrain.m_szName, "test");
  Terrain.OnEnterWorld();
  EXPECT_EQ(Terrain.m_iRebuildRequest, 0);
  EXPECT_EQ(Terrain.m_iRebuildResult, 1);
}

TEST_F(TerrainWorker, TheWorkerBuildsFromTheSnapshotNotFromTheLiveCamera) {
  EnterInSector22();
  MainGame.m_nFrame = 44;
  Terrain.Update();  // publishes the camera in sector (2, 2)
  Camera.m_vPosition = Player.m_vPosition = {-180.0f, 0.0f, -180.0f};
  Terrain.ThreadUpdate();
  EXPECT_EQ(Terrain.m_iRebuildResult, 1);
  EXPECT_FLOAT_EQ(Terrain.m_BuildView.vCamera.x, kInSector22.x);
}

TEST_F(TerrainWorker, TheTakeOverPassesOverANearBufferThatCouldNotBeMade) {
  Player.m_vPosition = Camera.m_vPosition = kInSector22;
  ASSERT_TRUE(Load(Flat(385)));
  Terrain.CreateBuffers();
  gpu::FailNth(gpu::Fault::Buffer, 3);  // the third near buffer: m_pVB
  Terrain.CreateNearBuffers();
  EXPECT_NE(Log().find("Failed to create ETerrain m_pVB 80000\n"), std::string::npos);
  EXPECT_EQ(Terrain.m_pVB, nullptr);
  Frame(44);
  const uint32_t refused = gpu::GetRecord().refusalCount, before = Uploads();
  TakeOver();
  EXPECT_EQ(Uploads() - before, 10u);
  EXPECT_EQ(gpu::GetRecord().refusalCount, refused);
}

struct BufferFailure {
  std::string name;
  int nth;
  const char* line;
};
class TerrainBuffers : public terrain_testing::TerrainMeshTest, public testing::WithParamInterface<BufferFailure> {};

TEST_P(TerrainBuffers, AFailedBufferLogsItsTextAndStopsTheCreation) {
  ASSERT_TRUE(Load(Flat(129)));
  gpu::FailNth(gpu::Fault::Buffer, GetParam().nth);
  Terrain.CreateBuffers();
  EXPECT_NE(Log().find(std::string(GetParam().line) + "\n"), std::string::npos);
  EXPECT_EQ(Terrain.m_pCPAlbedoParams, nullptr);
  // With no far buffers the worker does nothing.
  if (GetParam().nth <= 2) {
    Terrain.m_iRebuildResult = 0;
    Terrain.m_iRebuildRequest = 1;
    Terrain.ThreadUpdate();
    EXPECT_EQ(Terrain.m_iRebuildRequest, 1);
  }
}
INSTANTIATE_TEST_SUITE_P(
    Failures, TerrainBuffers,
    testing::Values(BufferFailure{"FarVertices", 1, "FAILED  to create ETerrain vertex buffer!"},
                    BufferFailure{"FarIndices", 2, "FAILED  to create ETerrain index buffer!"},
                    BufferFailure{"EnvironmentVertices", 3, "FAILED  to create ETerrain vertexE buffer!"},
                    BufferFailure{"EnvironmentIndices", 4, "FAILED  to create ETerrain indexE buffer!"},
                    BufferFailure{"RenderParams", 5, "FAILED  to create ETerrain RenderParams buffer!"},
                    BufferFailure{"AlbedoParams", 6, "FAILED  to create ETerrain m_pCPAlbedoParams buffer!"}),
    CaseName());

TEST_F(TerrainWorker, TheBuffersHaveTheirSizesAndTheAlbedoBlockIsUploaded) {
  const uint32_t before = Uploads();
  EnterInSector22();
  EXPECT_EQ(Uploads() - before, 1u);  // the albedo block
  EXPECT_EQ(Terrain.m_FarMesh.VertexBytes(), 15120000u);
  EXPECT_EQ(Terrain.m_FarMesh.IndexBytes(), 1440000u);
  EXPECT_EQ(Terrain.m_InnerMesh.VertexBytes(), 10080000u);
  EXPECT_EQ(Terrain.m_InnerMesh.IndexBytes(), 1120000u);
  EXPECT_EQ(Terrain.m_ZMesh.VertexBytes(), 6720000u);
  EXPECT_EQ(Terrain.m_ZMesh.IndexBytes(), 480000u);
  for (gpu::Buffer* b : {Terrain.m_pVertexBuffer, Terrain.m_pIndexBuffer, Terrain.m_pVertexBufferE,
                         Terrain.m_pIndexBufferE, Terrain.m_pVBIn, Terrain.m_pIBIn, Terrain.m_pVB, Terrain.m_pIB,
                         Terrain.m_pVBZ, Terrain.m_pIBZ, Terrain.m_pRenderParams, Terrain.m_pCPAlbedoParams})
    EXPECT_NE(b, nullptr);
  Terrain.ReleaseBuffers();
  Terrain.ReleaseNearBuffers();
  EXPECT_EQ(Terrain.m_pVertexBuffer, nullptr);
  EXPECT_EQ(Terrain.m_pVBZ, nullptr);
}

}  // namespace
