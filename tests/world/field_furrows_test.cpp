// Furrows in the pressed ground of a 385 x 385 grid whose player stands in
// sector (2, 2): the 9 x 8 grid of samples a furrow stamp sets about its
// point with its coverage stamp, and the working effect that stamps once
// its socket has moved half a metre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/core/program.h"
#include "engine/engine.h"
#include "physics/truck.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/mesh_sockets.h"
#include "tests/support/mesh_socket_table.h"
#include "tests/support/x_meshes.h"
#include "tests/world/terrain_mesh_fixture.h"
#include "world/field_mgr.h"
#include "world/terrain.h"

namespace {

constexpr math::Float3 kInSector22{128.0f, 0.0f, 128.0f};
// Between the detailed samples (0.25 apart), so that each point of the
// grid falls on a sample of its own.
constexpr math::Float3 kStampAt{128.1f, 0.0f, 128.1f};

// The sample's height above its base under the point.
float Deformation(const math::Float3& point) {
  uint32_t column = 0, row = 0, index = 0, sample = 0;
  Terrain.GetSector(&point, &column, &row, &index, &sample);
  const TerrainSector& s = Terrain.m_pTerrainPhysics[index];
  return s.pHeights[sample] - s.pBase[sample];
}

class FieldFurrows : public terrain_testing::TerrainMeshTest {
 protected:
  void SetUp() override {
    TerrainMeshTest::SetUp();
    EnterFlatAt(kInSector22, 385);
    Frame(44);  // the sectors around the player are detailed
    ClearTouches();
    g_D3DMain.m_VideoSettings.TerrainDetail = 0;
    Terrain.m_dwCoverageCount = 0;
  }
  void TearDown() override {
    if (implement) {
      DeleteTruck(implement->hTruck);
      implement->hTruck = nullptr;
    }
    MeshSockets.m_nFiles = 0;
    MeshSocketsChanged();
    g_D3DMain.m_VideoSettings.TerrainDetail = 0;
    Engine.m_bWorldLoaded = false;
    g_UserFolder.clear();
    TerrainMeshTest::TearDown();
  }
  // A new frame's touch maps, as the terrain's update clears them.
  static void ClearTouches() {
    for (uint32_t i = 0; i < Terrain.m_dwTerrainPhysics; ++i)
      if (TerrainSector& s = Terrain.m_pTerrainPhysics[i]; s.pTouch) std::fill_n(s.pTouch.get(), s.dwSamples, 0);
  }
  // An implement at the point, facing +z, with one working effect at its
  // socket "share" 0.3 below its origin.
  void AddImplement(const math::Float3& at) {
    game.Write("vehicles/share.x", std::string(testing_support::kTriangleX));
    const math::Float3 scale{1.0f, 1.0f, 1.0f};
    implement = Engine.CreateObject(OBJ_MESH, "vehicles\\share.x", 13, 0, &at, &scale, nullptr);
    ASSERT_NE(implement, nullptr);
    testing_support::AddMeshSocket("vehicles\\share.x", "share", {0.0f, -0.3f, 0.0f});
    implement->hTruck = NewTruck();
    dsc.dwWorkingFx = 1;
    std::strcpy(dsc.szWorkingFxSocket[0], "share");
    implement->hTruck->pDsc = &dsc;
  }

  HOBJECT implement = nullptr;
  VehicleDsc dsc;
};

// The grid is centred on the point: rows h = -1 .. 1 along the direction,
// columns t = -1 .. 0.75 across it, each sample at its rest height plus v.
// A plough (kind 0) presses -0.16 under 0.1 < t < 0.5 and -0.09 elsewhere
// in -0.2 < t < 0.9; a flat groove (kind 9) -0.1 at its sides and 0.15 in
// its middle within -0.6 < t < 0.6; elsewhere v is random in [0, 0.04).
struct FurrowCase {
  const char* name;
  int32_t kind;
  float (*expected)(float t);  // NaN where v is random
};

float PloughFurrow(float t) {
  if (t > -0.2f && t < 0.9f) return t > 0.1f && t < 0.5f ? -0.16f : -0.09f;
  return NAN;
}
float FlatGroove(float t) {
  if (t > -0.6f && t < 0.6f) return t < -0.3f || t > 0.2f ? -0.1f : 0.15f;
  return NAN;
}

class FurrowShapes : public FieldFurrows, public testing::WithParamInterface<FurrowCase> {};

TEST_P(FurrowShapes, AFurrowSetsItsGridOfSamplesAboutThePoint) {
  const FurrowCase& c = GetParam();
  const math::Float3 along{0.0f, 0.0f, 1.0f};
  FieldMgr.StampFurrows(c.kind, kStampAt, along);
  const math::Float3 across = Orientation::LookAlong(along).right;
  ASSERT_NEAR(std::fabs(across.x), 1.0f, 1e-5f);
  for (int row = 0; row < 9; ++row)
    for (int column = 0; column < 8; ++column) {
      const float h = -1.0f + 0.25f * row, t = -1.0f + 0.25f * column;
      const float v = Deformation(kStampAt + along * h + across * t);
      const float want = c.expected(t);
      if (std::isnan(want)) {
        EXPECT_GE(v, -1e-6f) << "h " << h << " t " << t;
        EXPECT_LT(v, 0.04f + 1e-6f) << "h " << h << " t " << t;
      } else {
        EXPECT_NEAR(v, want, 1e-5f) << "h " << h << " t " << t;
      }
    }
  EXPECT_NEAR(Deformation(kStampAt + along * 1.5f), 0.0f, 1e-6f) << "beyond the grid";
  ASSERT_EQ(Terrain.m_dwCoverageCount, 1u);
  const CoverageStamp& stamp = Terrain.m_CoverageQueue[0];
  EXPECT_EQ(stamp.kind, c.kind);
  EXPECT_GE(stamp.value, 0.0f);
  EXPECT_LT(stamp.value, 0.1f);
  const math::Float3 corner = kStampAt - math::Float3{0.55f, 0.0f, 0.55f} - across * 0.32f;
  EXPECT_NEAR(stamp.position.x, corner.x, 1e-4f);
  EXPECT_NEAR(stamp.position.z, corner.z, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FurrowShapes,
                         testing::Values(FurrowCase{"Plough", 0, PloughFurrow}, FurrowCase{"FlatGroove", 9, FlatGroove}),
                         [](const testing::TestParamInfo<FurrowCase>& c) { return c.param.name; });

TEST_F(FieldFurrows, NoFurrowIsStampedAtTheLowestTerrainDetail) {
  g_D3DMain.m_VideoSettings.TerrainDetail = -1;
  FieldMgr.StampFurrows(0, kStampAt, {0.0f, 0.0f, 1.0f});
  EXPECT_EQ(Terrain.m_dwCoverageCount, 0u);
  EXPECT_NEAR(Deformation(kStampAt), 0.0f, 1e-6f);
}

// A working effect stamps once its socket has moved more than 0.5 m: a
// long way along the implement's forward, a short move along the move
// itself (reversed when asked), a plough's (kind 1) 0.15 behind the socket.
TEST_F(FieldFurrows, AWorkingEffectStampsEveryHalfMetreOfItsSocket) {
  AddImplement({128.0f, 0.0f, 128.0f});
  FieldMgr.UpdateWorkingFX(implement, 0, 2, false, false, true);
  ASSERT_EQ(Terrain.m_dwCoverageCount, 1u) << "the first stamp, far from the origin";
  EXPECT_EQ(Terrain.m_CoverageQueue[0].kind, 1);
  EXPECT_NEAR(Terrain.m_CoverageQueue[0].direction.z, 1.0f, 1e-5f);
  FieldMgr.UpdateWorkingFX(implement, 0, 2, false, false, true);
  EXPECT_EQ(Terrain.m_dwCoverageCount, 1u) << "not moved";

  Engine.SetObjectPosition(implement, {128.6f, 0.0f, 128.0f}, false);
  ClearTouches();
  FieldMgr.UpdateWorkingFX(implement, 0, 1, true, false, true);
  ASSERT_EQ(Terrain.m_dwCoverageCount, 2u);
  const CoverageStamp& stamp = Terrain.m_CoverageQueue[1];
  EXPECT_EQ(stamp.kind, 0);
  EXPECT_NEAR(stamp.direction.x, -1.0f, 1e-5f) << "along the move, reversed";
  // The grid's middle row lies 0.15 behind the socket: at t 0.25 a plough
  // presses -0.16 (the direction is -x, so its right is -z or +z).
  const math::Float3 middle{128.6f, 0.0f, 128.0f - 0.15f};
  const math::Float3 across = Orientation::LookAlong({-1.0f, 0.0f, 0.0f}).right;
  EXPECT_NEAR(Deformation(middle + across * 0.25f), -0.16f, 1e-5f);
}

// Only below the ground: a socket above the terrain stamps nothing.
TEST_F(FieldFurrows, AnEffectOnlyBelowTheGroundDoesNothingAboveIt) {
  AddImplement({128.0f, 1.0f, 128.0f});
  FieldMgr.UpdateWorkingFX(implement, 0, 2, false, false, true);
  EXPECT_EQ(Terrain.m_dwCoverageCount, 0u);
  FieldMgr.UpdateWorkingFX(implement, 0, 2, false, false, false);
  EXPECT_EQ(Terrain.m_dwCoverageCount, 1u) << "without the rule it stamps";
}

}  // namespace
