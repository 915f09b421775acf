// The ground under a wheel: the dominant texture layer of the terrain and
// its softness, water above or under the ground, other objects, and points
// off the grid.
#include <btBulletDynamicsCommon.h>

#include <ostream>

#include "engine/engine.h"
#include "physics/physics.h"
#include "render/renderer.h"
#include "tests/world/terrain_fixture.h"
#include "world/terrain.h"

namespace {

using terrain_testing::TerrainGrid;
using terrain_testing::TerrainTest;

// The vertex under (0.5, 0.5) of a flat 9 x 9 grid at height 0.
constexpr uint32_t kUnderPoint = 4 * 9 + 4;
// Lies in the cell whose first corner is the centre vertex. At height 3 it is above every block
// the tests place and within ten units of the ground, the farthest a probe still finds it.
const math::Float3 kPoint{0.5f, 3.0f, 0.5f};

// Starts with values a probe would not return, so a test can tell a written output from an
// untouched one. EXPECT_FALSE on a flag proves the call cleared it; a layer of -1 or a top of -99
// proves nothing was stored there.
struct Ground {
  float softness = -1.0f;
  bool onTerrain = true, inField = true, onObject = true;
  int32_t field = -1, layer = -1;
  float top = -99.0f;
};

// Three of the outputs are bool pointers, so swapping them would still compile; keep their order.
Ground Probe(const math::Float3& point = kPoint) {
  Ground g;
  g.softness = Terrain.GetSurfaceSoftness(point, &g.onTerrain, &g.inField, &g.field, &g.onObject, &g.layer, &g.top);
  return g;
}

}  // namespace

class TerrainSoftness : public TerrainTest {
 protected:
  void SetUp() override {
    TerrainTest::SetUp();
    // Each layer gets its own softness, so the result names the layer: layer 3 holds 35 percent
    // and gives 0.35. None is 0, which leaves 0 to mean that no terrain layer answered.
    for (int layer = 0; layer < kTerrainBaseRows; ++layer)
      Renderer.m_TerrainTextures.rows[layer].base2 = 10.0f * static_cast<float>(layer) + 5.0f;  // percent
    // Only prepared here: each test calls Load itself, after changing weights or setting a fault.
    grid = TerrainGrid::Centred(9, 9, [](uint32_t, uint32_t) { return 0.0f; });
  }
  // A box object over the probed point: the triangle mesh's bounds (a unit
  // square about the object, thin along z) with its top at `top`.
  static HOBJECT Block(float top, bool water) {
    // The box is one unit high, so its centre goes half a unit below the top: a top of 0.5 puts it
    // at height 0.
    const math::Float3 at{kPoint.x, top - 0.5f, kPoint.z};
    HOBJECT o = Engine.CreateObject(OBJ_MESH, "prefabs\\special\\marker.x", 13, 0, &at, nullptr, nullptr);
    // This flag is all that separates water from a solid object in these tests; the box is the
    // same.
    o->bSurface = water;
    Physics.AddBoxBody(o, 0.0f);
    return o;
  }
  TerrainGrid grid;
};

namespace {

struct LayerCase {
  const char* name;
  uint32_t colour, colour2;  // w1..w3 and w4..w6 in the red, green and blue bytes
  int32_t layer;
};
// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const LayerCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class TerrainLayers : public TerrainSoftness, public testing::WithParamInterface<LayerCase> {};

// The weights must be in the grid before Load. Only the vertex under the point is changed, which
// is enough to decide the layer there.
TEST_P(TerrainLayers, GiveTheSoftnessOfTheHeaviestLayer) {
  grid.colours[kUnderPoint] = GetParam().colour;
  grid.colours2[kUnderPoint] = GetParam().colour2;
  ASSERT_TRUE(Load(grid));
  const Ground g = Probe();
  EXPECT_EQ(g.layer, GetParam().layer);
  EXPECT_FLOAT_EQ(g.softness, (10.0f * static_cast<float>(GetParam().layer) + 5.0f) * 0.01f);
  EXPECT_TRUE(g.onTerrain);
  EXPECT_FALSE(g.inField);
  EXPECT_FALSE(g.onObject);
  EXPECT_EQ(g.field, 0);
  EXPECT_EQ(g.top, -99.0f) << "no water, no top";
}

// A weight of 0x25 (37) is too light and 0x26 (38) counts. In 0xFFC80AFA the weights are 200, 10
// and 250, so layer 3 wins.
INSTANTIATE_TEST_SUITE_P(
    Weights, TerrainLayers,
    testing::Values(LayerCase{"NoWeightIsTheBase", 0xFF000000, 0xFF000000, 0},
                    LayerCase{"AllJustBelowTheThresholdIsTheBase", 0xFF252525, 0xFF252525, 0},
                    LayerCase{"ATieGoesToTheLaterLayer", 0xFF282800, 0xFF000000, 2},
                    LayerCase{"TheFirstAtTheThreshold", 0xFF260000, 0xFF000000, 1},
                    LayerCase{"TheLastAtTheThreshold", 0xFF000000, 0xFF000026, 6},
                    LayerCase{"TheHeaviest", 0xFFC80AFA, 0xFF000000, 3},
                    LayerCase{"ALaterTieInTheSecondWord", 0x00000000, 0xFF5A5A00, 5},
                    LayerCase{"AlphaPlaysNoPart", 0x30000000, 0xFF000000, 0}),
    terrain_testing::CaseName());

TEST_F(TerrainSoftness, WaterAboveTheGroundIsAnObject) {
  ASSERT_TRUE(Load(grid));
  Block(0.5f, true);
  const Ground g = Probe();
  EXPECT_FLOAT_EQ(g.softness, 0.95f);
  EXPECT_TRUE(g.onObject);
  EXPECT_FALSE(g.onTerrain);
  EXPECT_FALSE(g.inField);
  EXPECT_NEAR(g.top, 1.5f, 1e-4f) << "a unit above the water's surface";
}

// -1.05 + 1.0 + 0.08 = 0.03, just over the ground.
TEST_F(TerrainSoftness, WaterJustUnderTheGroundStillCounts) {
  ASSERT_TRUE(Load(grid));
  Block(-1.05f, true);  // its top + 1.0 + 0.08 lies above the ground at 0
  EXPECT_TRUE(Probe().onObject);
}

// -2.0 + 1.0 + 0.08 = -0.92 is below the ground, so the terrain answers, yet the top is still
// written as -2.0 + 1.0.
TEST_F(TerrainSoftness, WaterDeepUnderTheGroundLeavesTheTerrainButGivesItsTop) {
  ASSERT_TRUE(Load(grid));
  Block(-2.0f, true);
  const Ground g = Probe();
  EXPECT_TRUE(g.onTerrain);
  EXPECT_FALSE(g.onObject);
  EXPECT_EQ(g.layer, 0);
  EXPECT_NEAR(g.top, -1.0f, 1e-4f);
}

// Despite its name, the onObject output stays false for a solid box; only water sets it.
TEST_F(TerrainSoftness, AnObjectOnTheGroundIsNeitherTerrainNorWater) {
  ASSERT_TRUE(Load(grid));
  Block(0.5f, false);
  const Ground g = Probe();
  EXPECT_EQ(g.softness, 0.0f);
  EXPECT_FALSE(g.onTerrain);
  EXPECT_FALSE(g.onObject);
  EXPECT_FALSE(g.inField);
  EXPECT_EQ(g.layer, -1) << "no layer written";
}

namespace {

struct OffCase {
  const char* name;
  math::Float3 point;
};
void PrintTo(const OffCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class TerrainNoGround : public TerrainSoftness, public testing::WithParamInterface<OffCase> {};

TEST_P(TerrainNoGround, GivesNothing) {
  ASSERT_TRUE(Load(grid));
  const Ground g = Probe(GetParam().point);
  EXPECT_EQ(g.softness, 0.0f);
  EXPECT_FALSE(g.onTerrain);
  EXPECT_FALSE(g.onObject);
  EXPECT_FALSE(g.inField);
  EXPECT_EQ(g.field, 0);
  EXPECT_EQ(g.layer, -1);
}

// The grid's vertices run from -4 to 4, so x = 4 is still on its edge but gets no ground.
INSTANTIATE_TEST_SUITE_P(Points, TerrainNoGround,
                         testing::Values(OffCase{"OffTheGrid", {20.0f, 3.0f, 0.0f}},
                                         OffCase{"OnTheLastColumn", {4.0f, 3.0f, 0.0f}},
                                         OffCase{"MoreThanTenUnitsAbove", {0.5f, 10.5f, 0.5f}},
                                         OffCase{"UnderTheGround", {0.5f, -1.0f, 0.5f}}),
                         terrain_testing::CaseName());

// Load still succeeds with the second weight array missing, so the probe itself has to cope. With
// the array present this point would give the base layer's 0.05.
TEST_F(TerrainSoftness, ATerrainWithoutItsColoursGivesNothing) {
  Terrain.m_Faults.failingArray = TerrainFaults::Array::Colours2;
  ASSERT_TRUE(Load(grid));
  const Ground g = Probe();
  EXPECT_EQ(g.softness, 0.0f);
  EXPECT_FALSE(g.onTerrain);
}
