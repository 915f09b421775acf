// The markers' buffers on a device: the overlay's two triangles and the
// outline's four edges in their colours; the corners dropped onto a
// terrain; straw and hay left by "cut" on the field under the camera.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "platform/os/random.h"
#include "render/camera.h"
#include "tests/support/x_meshes.h"
#include "tests/world/field_fixture.h"
#include "tests/world/terrain_fixture.h"
#include "tests/world/world_draw_fixture.h"
#include "world/field_mgr.h"
#include "world/ground_fx.h"

namespace {

using field_testing::Arable;
using field_testing::FieldFileBytes;
using field_testing::FieldSpec;

// 40 bytes without padding (12 + 16 + 8 + 4), so the six vertices fill the 240 bytes read back.
// The layout must match the buffer's, since the bytes are copied straight into it.
struct OverlayVertex {
  math::Float3 position;
  float colour[4];
  float u, v;
  uint32_t unused;
};
// 28 bytes, so the eight ends of the four edges take 224.
struct OutlineVertex {
  math::Float3 position;
  float colour[4];
};

// A world's fields on the device of the draw tests.
class FieldDraw : public world_testing::WorldDrawTest {
 protected:
  // The world's name is set before any fields are entered, because OnEnterWorld finds
  // maps\test.fld through it.
  void SetUp() override {
    WorldDrawTest::SetUp();
    game.Write("prefabs/special/marker.x", testing_support::kTriangleX);
    std::snprintf(Engine.m_szCurrentWorld, sizeof Engine.m_szCurrentWorld, "maps\\test.map");
  }
  // FieldMgr is global and outlives the fixture, so the world is left while the base fixture's
  // device still exists.
  void TearDown() override {
    FieldMgr.OnLeaveWorld();
    WorldDrawTest::TearDown();
  }
  void Enter(const std::vector<FieldSpec>& fields) {
    game.Write("maps/test.fld", FieldFileBytes(fields));
    FieldMgr.OnEnterWorld();
    ASSERT_EQ(FieldMgr.m_dwFields, fields.size());
  }
  // The packed colour has alpha in its top byte, while the vertex holds red, green, blue, alpha.
  // 0x5020F020 becomes 32, 240, 32 and 80, each divided by 255.
  static void ExpectColour(const float* colour, uint32_t argb, const char* what) {
    const float expected[4] = {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                               (argb >> 24) / 255.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(colour[i], expected[i]) << what << " channel " << i;
  }
  static void ExpectAt(const math::Float3& p, float x, float y, float z, const char* what) {
    EXPECT_EQ(p.x, x) << what;
    EXPECT_EQ(p.y, y) << what;
    EXPECT_EQ(p.z, z) << what;
  }
};

}  // namespace

TEST_F(FieldDraw, TheOverlayAndOutlineBuffersHoldTheRectangle) {
  // The rectangle spans x 10 to 14 and z 20 to 26. The centre's height of 3 is the one the
  // overlay's corners take and the outline is measured from.
  FieldSpec f = FieldSpec::Grid(10, 20, 4, 6, Arable(), "home");
  f.centre.y = 3;
  Enter({f});
  ASSERT_NE(FieldMgr.m_pPlayerFieldVB[0], nullptr);
  ASSERT_NE(FieldMgr.m_pLineVB[0], nullptr);
  const std::vector<uint8_t> overlayBytes = ReadBuffer(FieldMgr.m_pPlayerFieldVB[0], 240);
  OverlayVertex overlay[6];
  std::memcpy(overlay, overlayBytes.data(), sizeof overlay);
  // Corners: 1 (min x, max z), 2 (max x, max z), 3 (max x, min z), 4 (min x, min z).
  const float corner[4][2] = {{10, 26}, {14, 26}, {14, 20}, {10, 20}};
  // The corner numbers here count from 0, so the triangles join corners 1, 4, 3 and 1, 3, 2 of the
  // list above. Corner 1 carries v 0 in the first triangle and v 1 in the second, so its vertices
  // cannot be shared.
  const struct {
    int corner;
    float u, v;
  } quad[6] = {{0, 0, 0}, {3, 0, 1}, {2, 1, 1}, {0, 0, 1}, {2, 1, 1}, {1, 1, 0}};
  for (int i = 0; i < 6; ++i) {
    ExpectAt(overlay[i].position, corner[quad[i].corner][0], 3, corner[quad[i].corner][1], "overlay");
    EXPECT_EQ(overlay[i].u, quad[i].u) << "vertex " << i;
    EXPECT_EQ(overlay[i].v, quad[i].v) << "vertex " << i;
    ExpectColour(overlay[i].colour, 0x5020F020, "overlay");
  }
  const std::vector<uint8_t> outlineBytes = ReadBuffer(FieldMgr.m_pLineVB[0], 224);
  OutlineVertex outline[8];
  std::memcpy(outline, outlineBytes.data(), sizeof outline);
  // Edge n runs from corner n to the next one, each with two vertices of its own; for the last
  // edge (3 + 1) % 4 = 0 closes the outline at the first corner.
  for (int edge = 0; edge < 4; ++edge)
    for (int end = 0; end < 2; ++end) {
      const int c = (edge + end) % 4;
      ExpectAt(outline[2 * edge + end].position, corner[c][0], 7, corner[c][1], "outline, 4 above the corner");
      ExpectColour(outline[2 * edge + end].colour, 0xFF20FF20, "outline");
    }
}

// The three fields lie 50 m apart and hold kinds 0, 7 and 2 at stage 3. Moving the camera over one
// of them chooses which field the next cut harvests.
TEST_F(FieldDraw, CutLeavesStrawOnWheatAndHayOnTheMeadow) {
  PGroundMgr.Init();
  PGroundMgr.OnEnterWorld();
  Enter({FieldSpec::Grid(0, 0, 10, 10, field_testing::Sown(0, 0, 0, 3)),
         FieldSpec::Grid(50, 0, 10, 10, field_testing::Sown(7, 0, 0, 3)),
         FieldSpec::Grid(100, 0, 10, 10, field_testing::Sown(2, 0, 0, 3))});
  // These are references, so the counts read below follow each cut.
  const GroundEffectType& straw = PGroundMgr.m_Types[0];
  const GroundEffectType& hay = PGroundMgr.m_Types[1];
  Camera.m_vPosition = {5, 20, 5};
  FieldMgr.DebugHarvestField();
  // The field has 400 plants, so about 20 heaps are expected; the wide bounds allow for the random
  // choice.
  EXPECT_GT(straw.count, 5u) << "about one plant in twenty";
  EXPECT_LT(straw.count, 60u);
  EXPECT_EQ(hay.count, 0u);
  for (uint32_t i = 0; i < straw.count; ++i) {
    // The plants stand from 0 to 9.5, within 5 of the middle, and a heap may be scattered by the
    // radius beyond that.
    EXPECT_NEAR(straw.items[i].position.x, 5, 5 + straw.scatterRadius);
    EXPECT_NEAR(straw.items[i].position.z, 5, 5 + straw.scatterRadius);
  }
  Camera.m_vPosition = {55, 20, 5};
  FieldMgr.DebugHarvestField();
  EXPECT_GT(hay.count, 5u);
  const uint32_t strawBefore = straw.count, hayBefore = hay.count;
  Camera.m_vPosition = {105, 20, 5};
  FieldMgr.DebugHarvestField();
  EXPECT_EQ(straw.count, strawBefore) << "oats leave nothing";
  EXPECT_EQ(hay.count, hayBefore);
  // Unchanged counts alone would also result if no cut had run; the flag shows that the oats were
  // harvested.
  EXPECT_NE(PlantFlags(FieldMgr.m_Fields[2].pPlants[0]) & PF_HARVESTED, 0u);
}

namespace {

class FieldCorners : public terrain_testing::TerrainTest {};

}  // namespace

TEST_F(FieldCorners, DropOntoTheGroundBelowThem) {
  // Flat ground at height 2, so the corners, which start at the centre's height of 10, have 8 to
  // fall.
  const auto grid = terrain_testing::TerrainGrid::Centred(9, 9, [](uint32_t, uint32_t) { return 2.0f; });
  ASSERT_TRUE(Load(grid));
  FieldSpec f = FieldSpec::Grid(-2, -3, 4, 5, Arable(), "hill");
  f.centre.y = 10;
  game.Write("maps/test.fld", FieldFileBytes({f}));
  std::snprintf(Engine.m_szCurrentWorld, sizeof Engine.m_szCurrentWorld, "maps\\test.map");
  FieldMgr.OnEnterWorld();
  ASSERT_EQ(FieldMgr.m_dwFields, 1u);
  const math::Float3* c = FieldMgr.m_FieldInfo[0].vCorner;
  const float xz[4][2] = {{-2, 2}, {2, 2}, {2, -3}, {-2, -3}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(c[i].x, xz[i][0]) << "corner " << i;
    EXPECT_NEAR(c[i].y, 2.0f, 1e-3f) << "corner " << i;
    EXPECT_FLOAT_EQ(c[i].z, xz[i][1]) << "corner " << i;
  }
  // From 90 the ground at 2 is 88 below, beyond the limit, and the point must come back unchanged.
  math::Float3 high{0, 90, 0};
  EXPECT_FALSE(EFieldMgr::DropToGround(&high)) << "the ground lies more than 80 below";
  EXPECT_EQ(high.y, 90.0f);
  // The terrain fixture is not shown the fields by anything else here, so the test itself leaves
  // the world it entered.
  FieldMgr.OnLeaveWorld();
}
