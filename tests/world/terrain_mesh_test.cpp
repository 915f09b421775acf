// The terrain's mesh builders on generated grids: the field state under a
// vertex, the far rings beside the detailed sectors, the Z mesh's dip and
// the window of the near meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/main_game.h"
#include "player/player.h"
#include "render/camera.h"
#include "tests/world/terrain_mesh_fixture.h"
#include "world/field_mgr.h"
#include "world/terrain.h"

namespace {

using terrain_testing::CaseName;
using terrain_testing::TerrainGrid;

constexpr uint32_t kInField = PF_IN_FIELD | PF_ARABLE;

class TerrainMesh : public terrain_testing::TerrainMeshTest {
 protected:
  // A vertex over plant (column, row) of the field laid from (0, 0), white
  // in both colours.
  static TerrainVertex OverPlant(uint32_t column, uint32_t row) {
    TerrainVertex v;
    v.vPos = {0.5f * static_cast<float>(column), 0.0f, 0.5f * static_cast<float>(row)};
    v.vColour = v.vColour2 = {1.0f, 1.0f, 1.0f, 1.0f};
    return v;
  }
  static void SetFlags(uint32_t column, uint32_t row, uint32_t flags) {
    FieldMgr.m_Fields[0].pPlants[row * FieldMgr.m_Fields[0].dwColumns + column].dwFlags = flags;
  }
};

// --- the field state under a vertex ---

struct DepthCase {
  std::string name;
  uint32_t column, row;
  float l;
};
class FieldDepth : public TerrainMesh, public testing::WithParamInterface<DepthCase> {};

// A sown 10 x 10 field: l in the fourth weight, by the distance from the edge.
TEST_P(FieldDepth, TheWeightFollowsTheDistanceFromTheFieldsEdge) {
  LayField(0, 0, 10, 10, kInField | PF_SOWN);
  TerrainVertex v = OverPlant(GetParam().column, GetParam().row);
  EXPECT_FLOAT_EQ(Terrain.ComputeFieldWeights(v), 0.0f);
  EXPECT_FLOAT_EQ(v.vFieldWeights.w, GetParam().l);
  EXPECT_FLOAT_EQ(v.vFieldWeights.x + v.vFieldWeights.y + v.vFieldWeights.z, 0.0f);
  // Both colours, alpha too, lose six times l.
  EXPECT_FLOAT_EQ(v.vColour.x, 1.0f - 6.0f * GetParam().l);
  EXPECT_FLOAT_EQ(v.vColour2.w, 1.0f - 6.0f * GetParam().l);
}
INSTANTIATE_TEST_SUITE_P(Rows, FieldDepth,
                         testing::Values(DepthCase{"FirstRow", 5, 0, 0.021f}, DepthCase{"SecondRow", 5, 1, 0.075f},
                                         DepthCase{"ThirdRow", 5, 2, 0.12f}, DepthCase{"Centre", 5, 5, 0.12f},
                                         DepthCase{"LastColumn", 9, 5, 0.021f},
                                         DepthCase{"NextToLastRow", 4, 8, 0.075f}),
                         CaseName());

TEST_F(TerrainMesh, APlantOutOfTheFieldMakesItsNeighboursEdgeAndTwoAwayNear) {
  LayField(0, 0, 10, 10, kInField);
  SetFlags(5, 5, 0);  // a hole in the middle
  TerrainVertex beside = OverPlant(6, 5), twoAway = OverPlant(5, 3);
  LayField(0, 0, 10, 10, kInField | PF_PLOUGHED);
  SetFlags(5, 5, 0);
  Terrain.ComputeFieldWeights(beside);
  Terrain.ComputeFieldWeights(twoAway);
  EXPECT_FLOAT_EQ(beside.vFieldWeights.y, 0.021f);
  EXPECT_FLOAT_EQ(twoAway.vFieldWeights.y, 0.075f);
}

struct StateCase {
  std::string name;
  uint32_t flags;
  int slot;  // -1: fallow, no weight
  float mark;
};
class FieldState : public TerrainMesh, public testing::WithParamInterface<StateCase> {};

TEST_P(FieldState, TheFlagsChooseTheSlotAndTheSprayMark) {
  LayField(0, 0, 10, 10, kInField | GetParam().flags);
  TerrainVertex v = OverPlant(5, 5);  // deep: l = 0.12
  EXPECT_FLOAT_EQ(Terrain.ComputeFieldWeights(v), GetParam().mark);
  const float* w = &v.vFieldWeights.x;
  for (int slot = 0; slot < 4; ++slot) EXPECT_FLOAT_EQ(w[slot], slot == GetParam().slot ? 0.12f : 0.0f) << slot;
}
INSTANTIATE_TEST_SUITE_P(
    Flags, FieldState,
    testing::Values(StateCase{"Fallow", 0, -1, 0.0f}, StateCase{"Ploughed", PF_PLOUGHED, 1, 0.0f},
                    StateCase{"CultivatedOverPloughed", PF_CULTIVATED | PF_PLOUGHED, 2, 0.0f},
                    StateCase{"SownOverAll", PF_SOWN | PF_CULTIVATED | PF_PLOUGHED, 3, 0.0f},
                    StateCase{"SprayedOnly", PF_SPRAYED, -1, 0.12f}, StateCase{"SpreadOnly", PF_SPREAD, -1, -0.01f},
                    StateCase{"SpreadAndSprayed", PF_SPREAD | PF_SPRAYED | PF_SOWN, 3, -0.12f}),
    CaseName());

TEST_F(TerrainMesh, AVertexOutsideEveryFieldKeepsItsColoursAndHasNoWeights) {
  LayField(0, 0, 10, 10, kInField | PF_SOWN | PF_SPRAYED);
  TerrainVertex v = OverPlant(30, 30);
  EXPECT_FLOAT_EQ(Terrain.ComputeFieldWeights(v), 0.0f);
  EXPECT_FLOAT_EQ(v.vColour.x, 1.0f);
  EXPECT_FLOAT_EQ(v.vFieldWeights.w, 0.0f);
}

// The grid has 100 cells but the field only 55 plants: the cells past them
// count as out of the field and are never read.
TEST_F(TerrainMesh, AFieldWithFewerPlantsThanCellsIsNotReadPastItsPlants) {
  LayField(0, 0, 10, 10, kInField | PF_SOWN, 55);
  TerrainVertex edge = OverPlant(4, 4), deep = OverPlant(4, 2);
  Terrain.ComputeFieldWeights(edge);  // two down and two left is plant 62: out
  Terrain.ComputeFieldWeights(deep);  // two down is plant 44: in; four down is not looked at
  EXPECT_FLOAT_EQ(edge.vFieldWeights.w, 0.021f);
  EXPECT_FLOAT_EQ(deep.vFieldWeights.w, 0.12f);
}

// --- the builders ---

TEST_F(TerrainMesh, AFarQuadInsideDetailedSectorsIsLeftOutAndOneStraddlingThemIsAdded) {
  Enter(Flat(385));
  for (uint32_t i = 0; i < Terrain.m_dwTerrainPhysics; ++i) Terrain.m_pTerrainPhysics[i].bDetailed = false;
  Terrain.m_pTerrainPhysics[1 * Terrain.m_dwTerrainPhysicsW + 1].bDetailed = true;  // vertices 128..255
  Terrain.AddFarQuad(130, 130, 132, 132, 0.0f);
  EXPECT_EQ(Terrain.m_FarMesh.Build.dwVertices, 0u);
  Terrain.AddFarQuad(254, 130, 258, 134, -0.2f);
  ASSERT_EQ(Terrain.m_FarMesh.Build.dwVertices, 4u);
  EXPECT_EQ(Terrain.m_FarMesh.Build.dwElements, 2u);
  // Q1..Q4 in order, lowered by the offset, and the six indices.
  const TerrainVertex* v = Terrain.m_FarMesh.pVertices.get();
  EXPECT_FLOAT_EQ(v[1].vPos.x, 258.0f - 192.0f);
  EXPECT_FLOAT_EQ(v[2].vPos.z, 134.0f - 192.0f);
  EXPECT_FLOAT_EQ(v[3].vPos.y, -0.2f);
  const uint32_t expected[6] = {0, 2, 3, 3, 1, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Terrain.m_FarMesh.pIndices[i], expected[i]);
}

TEST_F(TerrainMesh, AnUnderlayVertexAtTheCameraLies18BelowTheGridAndFarOutLess) {
  Enter(TerrainGrid::Centred(385, 385, [](uint32_t i, uint32_t j) { return 0.01f * static_cast<float>(i + j); }));
  const math::Float3 atVertex{10.0f, 4.04f, 10.0f};  // vertex (202, 202)
  Terrain.m_BuildView.vCamera = atVertex;
  Terrain.AddZCell(202, 202, 210, 210, -1.8f, 0, 0.1f, 0, 0.1f);
  ASSERT_EQ(Terrain.m_ZMesh.Build.dwVertices, 4u);
  EXPECT_NEAR(Terrain.m_ZMesh.pVertices[0].vPos.y, 4.04f - 1.8f, 1e-5f);
  // 100 units away on flat ground: 0.45 below.
  Terrain.m_BuildView.vCamera = {10.0f, 4.04f, 10.0f - 100.0f};
  Terrain.AddZCell(202, 202, 210, 210, -1.8f, 0, 0.1f, 0, 0.1f);
  EXPECT_NEAR(Terrain.m_ZMesh.pVertices[4].vPos.y, 4.04f - 0.45f, 1e-4f);
  // Without an offset the height stays.
  Terrain.AddZCell(202, 202, 210, 210, 0.0f, 0, 0.1f, 0, 0.1f);
  EXPECT_FLOAT_EQ(Terrain.m_ZMesh.pVertices[8].vPos.y, 4.04f);
}

TEST_F(TerrainMesh, AnInnerCellSplitsIntoNineVerticesWhoseMidpointsTakeTheirOwnFieldState) {
  Enter(Flat(385));
  LayField(10.0f, 10.0f, 10, 10, kInField | PF_SOWN);  // covers x, z 10..14.5
  Terrain.AddInnerCell(202, 202, 203, 203, 0.0f, 0.5f, 0.0f, 0.5f);
  ASSERT_EQ(Terrain.m_InnerMesh.Build.dwVertices, 9u);
  ASSERT_EQ(Terrain.m_InnerMesh.Build.dwElements, 24u);
  const TerrainVertex* v = Terrain.m_InnerMesh.pVertices.get();
  EXPECT_FLOAT_EQ(v[4].vPos.x, 10.5f);
  EXPECT_FLOAT_EQ(v[4].vPos.z, 10.5f);
  EXPECT_FLOAT_EQ(v[4].vTex.x, 0.25f);
  EXPECT_FLOAT_EQ(v[4].vTex.y, 0.75f);
  // Corner 0 is on the field's first row, the centre one plant inside.
  EXPECT_FLOAT_EQ(v[0].vFieldWeights.w, 0.021f);
  EXPECT_FLOAT_EQ(v[4].vFieldWeights.w, 0.075f);
  EXPECT_EQ(Terrain.m_InnerMesh.pIndices[23], 4u);
}

TEST_F(TerrainMesh, TheNearMeshesCoverTheWindowOfThePlayersSector) {
  Enter(Flat(385));
  Terrain.m_dwCurrentSectorX = Terrain.m_dwCurrentSectorZ = 1;
  Terrain.m_BuildView.vCamera = {0.0f, 0.0f, 0.0f};  // vertex (192, 192)
  Terrain.BuildNearMeshes();
  // 103 x 103 inner cells around the camera's cell.
  EXPECT_EQ(Terrain.m_InnerMesh.Build.dwVertices, 103u * 103u * 9u);
  EXPECT_GT(Terrain.m_DetailMesh.Build.dwVertices, 0u);
  EXPECT_GT(Terrain.m_ZMesh.Build.dwVertices, 0u);
  EXPECT_FLOAT_EQ(Terrain.m_vWindowMin.x, -192.0f);
  EXPECT_FLOAT_EQ(Terrain.m_vWindowMax.z, 192.0f);
  EXPECT_FLOAT_EQ(Terrain.m_vWindowCentre.x, 0.0f);
  EXPECT_FLOAT_EQ(Terrain.m_fWindowWidth, 385.0f);
  // The underlay's vertex at the camera lies 1.8 below the ground.
  bool found = false;
  for (uint32_t k = 0; k < Terrain.m_ZMesh.Build.dwVertices; ++k) {
    const TerrainVertex& v = Terrain.m_ZMesh.pVertices[k];
    if (v.vPos.x == 0.0f && v.vPos.z == 0.0f && std::fabs(v.vPos.y + 1.8f) < 1e-5f) found = true;
  }
  EXPECT_TRUE(found);
  for (uint32_t k = 0; k < Terrain.m_ZMesh.Build.dwElements; ++k)
    ASSERT_LT(Terrain.m_ZMesh.pIndices[k], Terrain.m_ZMesh.Build.dwVertices);
}

TEST_F(TerrainMesh, TheFarRingsShrinkWithALowQualitySlider) {
  Enter(Flat(1025));
  Terrain.m_BuildView.fFar = 600.0f;
  Terrain.m_BuildView.fQualitySlider = 1.0f;
  Terrain.BuildFarMesh();
  const uint32_t high = Terrain.m_FarMesh.Build.dwVertices;
  Terrain.m_BuildView.fQualitySlider = 0.2f;
  Terrain.BuildFarMesh();
  const uint32_t low = Terrain.m_FarMesh.Build.dwVertices;
  EXPECT_GT(low, 0u);
  EXPECT_LT(low, high);
  for (uint32_t k = 0; k < 3 * Terrain.m_FarMesh.Build.dwElements; ++k)
    ASSERT_LT(Terrain.m_FarMesh.pIndices[k], low);
  Terrain.m_BuildView.vCamera = {-600.0f, 0.0f, -600.0f};  // clamped to the first vertex
  Terrain.BuildFarMesh();
  EXPECT_GT(Terrain.m_FarMesh.Build.dwVertices, 0u);
  Terrain.BuildEnvMesh();
  EXPECT_GT(Terrain.m_EnvMesh.Build.dwVertices, 0u);
}

// Positions that do not increase give no spacing to divide by.
TEST_F(TerrainMesh, AGridWithoutAPositiveSpacingBuildsNoFarOrEnvironmentMesh) {
  TerrainGrid grid = Flat(129);
  for (math::Float3& p : grid.positions) p.x = -p.x;
  Enter(grid);
  Terrain.m_BuildView.fFar = 600.0f;
  Terrain.BuildFarMesh();
  Terrain.BuildEnvMesh();
  EXPECT_EQ(Terrain.m_FarMesh.Build.dwVertices, 0u);
  EXPECT_EQ(Terrain.m_EnvMesh.Build.dwVertices, 0u);
}

}  // namespace
