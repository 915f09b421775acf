// The collision sectors: their bodies and coarse heightfields, the detailed
// switch and back, the selection around the player, the edges of pressed
// samples, the sector and sample of a point, failed shapes and motion
// states, and the order in which the engine and the terrain leave a world.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>

#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "player/player.h"
#include "tests/world/terrain_fixture.h"
#include "world/terrain.h"

namespace {

using terrain_testing::TerrainGrid;
using terrain_testing::TerrainTest;

// Rolling ground without a flat piece: no two neighbouring vertices agree.
float Rolling(uint32_t i, uint32_t j) {
  return 3.0f * std::sin(0.05f * static_cast<float>(i)) + 2.0f * std::cos(0.07f * static_cast<float>(j)) +
         0.01f * static_cast<float>(i);
}

// A plane: exact in every heightfield, so a ray meets it where the file says.
float Plane(uint32_t i, uint32_t j) { return 0.05f * static_cast<float>(i) - 0.02f * static_cast<float>(j) + 5.0f; }

// Undoes the centring: vertex column width / 2, an integer division, lies at x = 0. For 257
// vertices x = 3.7 is column 131.7 and z = 5.1 is row 133.1, so the height is 5 + 0.05 * 131.7 -
// 0.02 * 133.1 = 8.923.
float PlaneAt(float x, float z, uint32_t width, uint32_t length) {
  return Plane(0, 0) + 0.05f * (x + static_cast<float>(width / 2)) - 0.02f * (z + static_cast<float>(length / 2));
}

// The y where a ray straight down meets the first body.
float GroundUnder(float x, float z) {
  // The ray covers y from 200 down to -200, so a grid used with this helper must keep its heights
  // well inside that span.
  const math::Float3 from{x, 200.0f, z}, to{x, -200.0f, z};
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  query.filter = FilterTerrainMesh;
  SegmentHit hit;
  EXPECT_TRUE(IntersectSegment(&query, &hit)) << "no ground under " << x << ", " << z;
  return hit.point.y;
}

}  // namespace

// Base of the sector tests and of the parameterised suites below. The helpers work on the global
// Terrain and Player, so VertexY, At and DetailedBase need a loaded grid first.
class TerrainSectors : public TerrainTest {
 protected:
  // The height of vertex (i, j) of the loaded grid.
  static float VertexY(uint32_t i, uint32_t j) { return Terrain.m_vPos[j * Terrain.m_dwWidth + i].y; }
  // The index is row * m_dwTerrainPhysicsW + column and is not checked here. The tests keep the
  // reference across SetSectorDetailed, which changes the sector's buffers in place; pointers into
  // those buffers must be read again after a switch.
  static TerrainSector& At(uint32_t index) { return Terrain.m_pTerrainPhysics[index]; }
  // Only moves the player. The selection follows at the next Terrain.Update(), which Select()
  // runs.
  static void StandAt(float x, float z) { Player.m_vPosition = {x, 0.0f, z}; }
  // Detailed sample (sx, sz) of the sector whose corner is vertex (x0, z0),
  // bilinear between its cell's four vertices and lowered as a detailed
  // sector is; the last sample line is the next cell's first, and a cell
  // past the grid's last one is that one again.
  static float DetailedBase(const TerrainSector& s, uint32_t x0, uint32_t z0, uint32_t sx, uint32_t sz) {
    // Half the sector's height range, as for the coarse samples, and 0.02 more. With vMin.y = 2
    // and vMax.y = 6 a detailed sample lies 2.02 below its vertex height.
    const float lowered = (s.vMax.y - s.vMin.y) * 0.5f + 0.02f;
    // Two clamps. The inner one puts sample 512 into cell 127, since 512 / 4 would be a 129th
    // cell; the outer one holds the cell at the grid's last. With 259 columns and x0 = 256, sample
    // 300 asks for cell 331 and gets 257.
    const uint32_t x = std::min(x0 + std::min(sx / 4, 127u), Terrain.m_dwWidth - 2);
    const uint32_t z = std::min(z0 + std::min(sz / 4, 127u), Terrain.m_dwLength - 2);
    // The fraction is taken from the cell before the clamp to the grid, so a repeated cell runs
    // through its whole slope again each time. Sample 258 gives (258 - 256) / 4 = 0.5, and sample
    // 512 gives (512 - 508) / 4 = 1, the far side of cell 127.
    const float s4 = static_cast<float>(sx - 4 * std::min(sx / 4, 127u)) / 4.0f;
    const float t4 = static_cast<float>(sz - 4 * std::min(sz / 4, 127u)) / 4.0f;
    // Along z first, then along x. One test compares the result with == against pBase, so another
    // order of these float operations could break it by a rounding step.
    const float a = VertexY(x, z) + (VertexY(x, z + 1) - VertexY(x, z)) * t4;
    const float b = VertexY(x + 1, z) + (VertexY(x + 1, z + 1) - VertexY(x + 1, z)) * t4;
    return a + (b - a) * s4 - lowered;
  }
  // The selection as the frame runs it once the rebuild words are clear.
  static void Select() {
    // Update() selects nothing while a rebuild request waits. Clearing the request also makes it
    // readable afterwards: a 1 after Select() means that this call selected sectors.
    Terrain.m_iRebuildRequest = 0;
    Terrain.m_iRebuildResult = 0;
    Terrain.Update();
  }
};

TEST_F(TerrainSectors, EverySectorHasAStaticCoarseBodyOfTheTerrainObject) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 300, Rolling)));
  // A sector starts at every 128th vertex. 257 columns hold the starts 0, 128 and 256, and 300
  // rows hold the same three, which makes 3 x 3.
  EXPECT_EQ(Terrain.m_dwTerrainPhysicsW, 3u);
  EXPECT_EQ(Terrain.m_dwTerrainPhysicsL, 3u);
  ASSERT_EQ(Terrain.m_dwTerrainPhysics, 9u);
  EXPECT_EQ(Bodies(), 9);
  HOBJECT object = Engine.FindObject("terrain physics");
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object, Terrain.m_hTerrainObject);
  EXPECT_TRUE(object->bTerrainMesh);
  EXPECT_TRUE(object->flags & FLAG_NO_BODY);
  EXPECT_FALSE(object->flags & FLAG_VISIBLE) << "a hidden marker";
  EXPECT_EQ(object->pbtRigidBody, nullptr) << "the bodies are the sectors', not the object's";
  for (uint32_t i = 0; i < 9; ++i) {
    const TerrainSector& s = At(i);
    ASSERT_NE(s.pBody, nullptr);
    // The user pointer is the only link from a body to the terrain object, so it is what tells a
    // terrain hit or counts the terrain's bodies.
    EXPECT_EQ(s.pBody->getUserPointer(), object);
    EXPECT_TRUE(s.pBody->isStaticObject());
    EXPECT_FLOAT_EQ(s.pBody->getFriction(), 1.3f);
    EXPECT_FALSE(s.bDetailed);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.pHeights.get()) % 16, 0u) << "aligned for the heightfield";
  }
}

TEST_F(TerrainSectors, CoarseSamplesAreEverySecondVertexShiftedByHalfTheirRange) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 300, Rolling)));
  // Row 1, column 1 of three columns, the middle sector, whose samples all lie on the grid without
  // clamping.
  const TerrainSector& s = At(1 * 3 + 1);  // vertices 128..256 both ways
  float lo = 1e9f, hi = -1e9f;
  // 65 samples at every second vertex span 128 units, and the last one is the next sector's first.
  // The range is taken over these samples alone; an odd vertex that stands higher or lower does
  // not count.
  for (uint32_t k = 0; k <= 64; ++k)
    for (uint32_t m = 0; m <= 64; ++m) {
      lo = std::min(lo, VertexY(128 + 2 * m, 128 + 2 * k));
      hi = std::max(hi, VertexY(128 + 2 * m, 128 + 2 * k));
    }
  EXPECT_EQ(s.vMin.y, lo);
  EXPECT_EQ(s.vMax.y, hi);
  // Vertex column 128 of 257 lies at x = 0, so this sector runs from 0 to 128.
  EXPECT_EQ(s.vMin.x, 0.0f);
  EXPECT_EQ(s.vMax.x, 128.0f);
  // What is subtracted is half the range, not the middle height. With lo = 2 and hi = 6 a vertex
  // at height 5 is stored as 3.
  const float half = (hi - lo) * 0.5f;
  for (uint32_t k : {0u, 17u, 64u})
    for (uint32_t m : {0u, 33u, 64u})
      EXPECT_EQ(s.pHeights[65 * k + m], VertexY(128 + 2 * m, 128 + 2 * k) - half) << m << ", " << k;
  // The last row of sectors reaches past the grid's 300 rows: clamped.
  const TerrainSector& edge = At(2 * 3 + 0);
  // Sector row 2 starts at vertex row 256, so its sample row 64 would be vertex row 384. The grid
  // ends at row 299, whose height is repeated.
  EXPECT_FLOAT_EQ(edge.pHeights[65 * 64 + 0], VertexY(0, 299) - (edge.vMax.y - edge.vMin.y) * 0.5f);
}

// 1025 = 8 * 128 + 1, so the ninth column and row start on vertex 1024, the last one, and every
// further sample is clamped to it.
TEST_F(TerrainSectors, TheBorderSectorsOfA1025GridHoldOnlyTheBorderVertex) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(1025, 1025, Rolling)));
  ASSERT_EQ(Terrain.m_dwTerrainPhysicsW, 9u);
  ASSERT_EQ(Terrain.m_dwTerrainPhysicsL, 9u);
  const TerrainSector& corner = At(80);
  // A single height has no range, so nothing is subtracted and the samples equal the vertex
  // exactly.
  EXPECT_EQ(corner.vMin.y, corner.vMax.y);
  for (uint32_t k = 0; k < 65 * 65; ++k) ASSERT_EQ(corner.pHeights[k], VertexY(1024, 1024));
  // Its rows run over vertices 512 to 640 while all 65 columns clamp to vertex 1024. Any sample
  // column, here 40, must therefore show the border's profile.
  const TerrainSector& right = At(4 * 9 + 8);  // column 8 of row 4
  for (uint32_t k = 0; k <= 64; ++k)
    ASSERT_FLOAT_EQ(right.pHeights[65 * k + 40], VertexY(1024, 512 + 2 * k) - (right.vMax.y - right.vMin.y) * 0.5f);
}

TEST_F(TerrainSectors, TheHeightfieldsStandWhereTheFileSays) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 257, Plane)));
  // The points fall into sectors 0, 4 and 1. The second one, at column 131.7 and row 133.1, is the
  // one checked again after sector 4 is switched.
  for (const math::Float3& p : {math::Float3{-100.3f, 0, -90.2f}, {3.7f, 0, 5.1f}, {60.0f, 0, -1.0f}})
    EXPECT_NEAR(GroundUnder(p.x, p.z), PlaneAt(p.x, p.z, 257, 257), 1e-3f) << p.x << ", " << p.z;
  Terrain.SetSectorDetailed(4, true);
  EXPECT_NEAR(GroundUnder(3.7f, 5.1f), PlaneAt(3.7f, 5.1f, 257, 257) - 0.02f, 1e-3f)
      << "the detailed surface lies 0.02 under the coarse one";
  Terrain.SetSectorDetailed(4, false);
  // Going coarse has to bring the body back up by the 0.02 as well, not just swap the samples.
  EXPECT_NEAR(GroundUnder(3.7f, 5.1f), PlaneAt(3.7f, 5.1f, 257, 257), 1e-3f);
}

namespace {

struct GridCase {
  const char* name;
  uint32_t width, length;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class TerrainSurface : public TerrainSectors, public testing::WithParamInterface<GridCase> {};

// Every body, the last column's and row's too (which hold only the border
// vertices or a partial strip), stands where its samples' vertices are: a
// ray straight down at a vertex meets the file's height there, coarse and
// detailed.
TEST_P(TerrainSurface, ARayDownAtAVertexMeetsItsHeightUpToTheFarEdges) {
  const uint32_t w = GetParam().width, l = GetParam().length;
  ASSERT_TRUE(Load(TerrainGrid::Centred(w, l, Plane)));
  // `below` is how far the surface lies under the vertex heights: 0 for coarse sectors and 0.02
  // for detailed ones.
  auto check = [&](float below) {
    uint32_t wrong = 0;
    // A step of 7 shares no factor with the coarse spacing of 2 or the sector size of 128, so the
    // rays meet odd vertices between coarse samples as well as sampled ones, at changing places in
    // the sectors.
    for (uint32_t j = 0; j < l; j += 7)
      for (uint32_t i = 0; i < w; i += 7) {
        const float x = static_cast<float>(i) - static_cast<float>(w / 2);
        const float z = static_cast<float>(j) - static_cast<float>(l / 2);
        const float y = GroundUnder(x, z), want = Plane(i, j) - below;
        if (std::fabs(y - want) <= 1e-3f) continue;
        // Reports the first three vertices and only counts the rest; a body out of place would
        // otherwise print thousands of failures.
        if (wrong++ < 3) ADD_FAILURE() << "vertex " << i << ", " << j << ": " << y << " for " << want;
      }
    EXPECT_EQ(wrong, 0u);
  };
  check(0.0f);
  for (uint32_t i = 0; i < Terrain.m_dwTerrainPhysics; ++i) Terrain.SetSectorDetailed(i, true);
  check(0.02f);
}

// 9 x 9 fits in one sector that is mostly clamped. 257 and 641 are multiples of 128 plus one, so
// their last sectors start on the border vertex. 301 x 201 leaves a last column of 45 vertices
// (256..300) and a last row of 73 (128..200).
INSTANTIATE_TEST_SUITE_P(Grids, TerrainSurface,
                         testing::Values(GridCase{"Nine", 9, 9}, GridCase{"OneSectorAndOneVertex", 257, 257},
                                         GridCase{"TheSampleMapsSize", 641, 641},
                                         GridCase{"PartialStrips", 301, 201}),
                         terrain_testing::CaseName());

TEST_F(TerrainSectors, ADetailedSectorInterpolatesItsCellsFourTimesOver) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 257, Rolling)));
  Terrain.SetSectorDetailed(3, true);  // column 0, row 1
  const TerrainSector& s = At(3);
  ASSERT_TRUE(s.bDetailed && s.bWanted);
  // 513 x 513: 128 cells of four samples each, and the closing line.
  ASSERT_EQ(s.dwSamples, 263169u);
  ASSERT_TRUE(s.pBase && s.pTouch && s.pDeformation);
  // The sample numbers cover a vertex (0), points inside a cell (258 is halfway through cell 64)
  // and 512, which must come from the far side of cell 127.
  for (uint32_t sz : {0u, 1u, 255u, 510u, 512u})
    for (uint32_t sx : {0u, 3u, 258u, 511u, 512u}) {
      EXPECT_NEAR(s.pBase[sz * 513 + sx], DetailedBase(s, 0, 128, sx, sz), 1e-4f) << sx << ", " << sz;
      EXPECT_EQ(s.pHeights[sz * 513 + sx], s.pBase[sz * 513 + sx]) << "nothing pressed yet";
      EXPECT_EQ(s.pDeformation[sz * 513 + sx], 0);
    }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s.pHeights.get()) % 16, 0u);
}

// 259 x 131 vertices: the third column of sectors holds vertices 256..258
// and the second row 128..130, so their cells run out after one or two.
TEST_F(TerrainSectors, DetailedSectorsPastTheGridsEdgesRepeatItsLastCell) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(259, 131, Rolling)));
  ASSERT_EQ(Terrain.m_dwTerrainPhysics, 6u);
  // Samples (77, 300), (490, 5) and (77, 301), as sz * 513 + sx. The last is the pressed sample's
  // neighbour in z and must not pick up its depression.
  const uint32_t pressed = 300 * 513 + 77, raised = 5 * 513 + 490, untouched = 301 * 513 + 77;
  // Sector 2 runs past the grid in x, sector 3 in z and sector 5 in both.
  for (uint32_t index : {2u, 3u, 5u}) {
    SCOPED_TRACE(index);
    Terrain.SetSectorDetailed(index, true);
    TerrainSector& s = At(index);
    ASSERT_TRUE(s.bDetailed && s.pBase && s.pDeformation);
    const uint32_t x0 = 128 * (index % 3), z0 = 128 * (index / 3);
    uint32_t wrong = 0;
    for (uint32_t sz = 0; sz < 513; ++sz)
      for (uint32_t sx = 0; sx < 513; ++sx) {
        const uint32_t k = sz * 513 + sx;
        // Exact comparison: the base must be the same float, and a sector that was never pressed
        // must have heights equal to its base.
        if (s.pBase[k] == DetailedBase(s, x0, z0, sx, sz) && s.pHeights[k] == s.pBase[k]) continue;
        if (wrong++ == 0) ADD_FAILURE() << "first wrong sample " << sx << ", " << sz;
      }
    EXPECT_EQ(wrong, 0u);

    // Depressions are kept as signed bytes in steps of 1/255, so 40 / 255 stands for a stored -40.
    // An int8_t reaches from -128 to 127, about half a unit either way.
    s.pHeights[pressed] = s.pBase[pressed] - 40.0f / 255.0f;
    s.pHeights[raised] = s.pBase[raised] + 12.0f / 255.0f;
    Terrain.SetSectorDetailed(index, false);
    // Height minus base is a float difference that may come out just short of 40 steps, and the
    // conversion to a byte may then give 39. The int{} makes the message show a number, as an
    // int8_t would print as a character.
    EXPECT_TRUE(s.pDeformation[pressed] == -40 || s.pDeformation[pressed] == -39) << int{s.pDeformation[pressed]};
    EXPECT_TRUE(s.pDeformation[raised] == 12 || s.pDeformation[raised] == 11) << int{s.pDeformation[raised]};
    EXPECT_EQ(s.pDeformation[untouched], 0);
    const int8_t kept = s.pDeformation[pressed];
    Terrain.SetSectorDetailed(index, true);
    EXPECT_NEAR(s.pHeights[pressed] - s.pBase[pressed], kept / 255.0f, 1e-5f);
    EXPECT_EQ(s.pHeights[untouched], s.pBase[untouched]);
    // Four sample rows on is one cell on. In sectors 3 and 5 that is the same grid cell repeated,
    // with the same base heights, yet a depression belongs to one sample and not to the cell it
    // was interpolated from.
    EXPECT_EQ(s.pHeights[pressed + 513 * 4], s.pBase[pressed + 513 * 4]) << "the repeated line is not pressed";
  }
}

TEST_F(TerrainSectors, APressedSampleIsRememberedWhileCoarseAndComesBack) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 257, Rolling)));
  Terrain.SetSectorDetailed(4, true);
  TerrainSector& s = At(4);
  // Sample (300, 200) in the middle and sample (7, 0) on the first line, one pressed and one
  // raised, so both signs are stored.
  const uint32_t pressed = 200 * 513 + 300, raised = 7;
  s.pHeights[pressed] = s.pBase[pressed] - 50.0f / 255.0f;
  s.pHeights[raised] = s.pBase[raised] + 20.0f / 255.0f;
  Terrain.SetSectorDetailed(4, false);
  EXPECT_FALSE(s.bDetailed);
  // The base can be computed again from the vertices and the touch marks are dropped; the
  // deformation bytes alone carry the ground's state through the coarse time.
  EXPECT_EQ(s.pBase, nullptr);
  EXPECT_EQ(s.pTouch, nullptr);
  ASSERT_NE(s.pDeformation, nullptr) << "kept while coarse";
  EXPECT_TRUE(s.pDeformation[pressed] == -50 || s.pDeformation[pressed] == -49) << int{s.pDeformation[pressed]};
  EXPECT_TRUE(s.pDeformation[raised] == 20 || s.pDeformation[raised] == 19) << int{s.pDeformation[raised]};
  EXPECT_EQ(s.pDeformation[pressed + 1], 0);
  const int8_t kept = s.pDeformation[pressed];

  Terrain.SetSectorDetailed(4, true);
  // The depression returns as the stored byte / 255 and not as the float that was written, so the
  // comparison uses the byte.
  EXPECT_NEAR(s.pHeights[pressed] - s.pBase[pressed], kept / 255.0f, 1e-5f);
  EXPECT_EQ(s.pHeights[pressed + 1], s.pBase[pressed + 1]);
}

TEST_F(TerrainSectors, ASectorGoingDetailedAfterAnotherWentCoarseStartsUnpressedAndUntouched) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 257, Rolling)));
  Terrain.SetSectorDetailed(4, true);  // column 1, row 1
  TerrainSector& first = At(4);
  // Presses and touches every 97th sample, so that anything carried over into the next detailed
  // sector would show up across its whole area.
  for (uint32_t k = 0; k < 263169; k += 97) {
    first.pHeights[k] = first.pBase[k] - 0.3f;
    first.pTouch[k] = 1;
  }
  Terrain.SetSectorDetailed(4, false);

  Terrain.SetSectorDetailed(3, true);  // column 0, row 1
  const TerrainSector& s = At(3);
  ASSERT_TRUE(s.bDetailed && s.pBase && s.pTouch && s.pDeformation);
  for (uint32_t sz : {0u, 2u, 129u, 511u, 512u})
    for (uint32_t sx : {0u, 1u, 300u, 509u, 512u})
      EXPECT_NEAR(s.pBase[sz * 513 + sx], DetailedBase(s, 0, 128, sx, sz), 1e-4f) << sx << ", " << sz;
  uint32_t pressed = 0, touched = 0;
  // Counts over all 263169 samples, since a leftover could sit anywhere.
  for (uint32_t k = 0; k < 263169; ++k) {
    pressed += s.pHeights[k] != s.pBase[k];
    touched += s.pTouch[k] != 0;
  }
  EXPECT_EQ(pressed, 0u) << "none of the other sector's depressions";
  EXPECT_EQ(touched, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s.pHeights.get()) % 16, 0u);

  Terrain.SetSectorDetailed(4, true);
  // -0.3 is -76.5 steps of 1/255 and comes back as a whole number of them, such as -76, or -0.298.
  // The tolerance of 1.5 steps covers the lost fraction.
  EXPECT_NEAR(first.pHeights[97] - first.pBase[97], -0.3f, 1.5f / 255.0f) << "its own come back";
  // Unlike the deformation, touch marks do not outlive the coarse state.
  EXPECT_EQ(first.pTouch[97], 0);
}

namespace {

// One way across a sector border. Adjoining sectors share a line, 512 of the one being 0 of the
// next, so a depression near it must appear in both or the ground would have a step there.
struct EdgeCase {
  const char* name;
  uint32_t sample;       // pressed in the centre sector (1, 1) of 3 x 3
  uint32_t neighbour;    // the sector whose samples follow
  uint32_t follow[2];    // its samples that take the depression
  uint32_t untouched;    // its next sample inward, which keeps its base
  uint32_t ownCopy;      // a sample of the pressed sector that takes its height, or the sample itself
};
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

// Column first, then row: S(512, 100) = 100 * 513 + 512 = 51812.
constexpr uint32_t S(uint32_t x, uint32_t z) { return z * 513 + x; }

}  // namespace

class TerrainEdges : public TerrainSectors, public testing::WithParamInterface<EdgeCase> {};

TEST_P(TerrainEdges, FollowADetailedNeighbourOnly) {
  const EdgeCase& c = GetParam();
  ASSERT_TRUE(Load(TerrainGrid::Centred(385, 385, Rolling)));  // 4 x 4 sectors
  const uint32_t centre = 1 * 4 + 1;
  Terrain.SetSectorDetailed(centre, true);
  // A copy, because it is compared after the first sync and the neighbour's samples are replaced
  // once it goes detailed.
  const std::vector<float> coarseNeighbour(At(c.neighbour).pHeights.get(), At(c.neighbour).pHeights.get() + 65 * 65);
  TerrainSector& s = At(centre);
  const float d = -0.3f;
  s.pHeights[c.sample] = s.pBase[c.sample] + d;
  // Read after the pressing: in the cases where ownCopy is the pressed sample itself, it already
  // holds the new height.
  const float ownBefore = s.pHeights[c.ownCopy];
  Terrain.SyncSectorEdges(centre, c.sample);
  EXPECT_EQ(s.pHeights[c.ownCopy], ownBefore) << "a coarse neighbour changes nothing";
  EXPECT_TRUE(std::equal(coarseNeighbour.begin(), coarseNeighbour.end(), At(c.neighbour).pHeights.get()));

  Terrain.SetSectorDetailed(c.neighbour, true);
  TerrainSector& n = At(c.neighbour);
  Terrain.SyncSectorEdges(centre, c.sample);
  // What crosses the border is the depth below the base, not the height. Each sector lowers its
  // samples by half its own range, so the same ground has different stored heights in the two.
  for (uint32_t f : c.follow) EXPECT_NEAR(n.pHeights[f] - n.pBase[f], d, 1e-6f) << f;
  EXPECT_EQ(n.pHeights[c.untouched], n.pBase[c.untouched]) << "only two lines follow";
  EXPECT_EQ(s.pHeights[c.ownCopy], s.pHeights[c.sample]);
}

INSTANTIATE_TEST_SUITE_P(
    Centre, TerrainEdges,
    testing::Values(
        EdgeCase{"LastColumnToTheRight", S(512, 100), 6, {S(0, 100), S(1, 100)}, S(2, 100), S(512, 100)},
        EdgeCase{"NextToLastColumnToTheRight", S(511, 100), 6, {S(0, 100), S(1, 100)}, S(2, 100), S(512, 100)},
        EdgeCase{"FirstColumnToTheLeft", S(0, 300), 4, {S(512, 300), S(511, 300)}, S(510, 300), S(0, 300)},
        EdgeCase{"LastRowBelow", S(40, 512), 9, {S(40, 0), S(40, 1)}, S(40, 2), S(40, 512)},
        EdgeCase{"NextToLastRowBelow", S(40, 511), 9, {S(40, 0), S(40, 1)}, S(40, 2), S(40, 512)},
        EdgeCase{"FirstRowAbove", S(77, 0), 1, {S(77, 512), S(77, 511)}, S(77, 510), S(77, 0)}),
    terrain_testing::CaseName());

TEST_F(TerrainSectors, EdgesOfTheGridAndBadArgumentsChangeNothing) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 257, Rolling)));
  Terrain.SetSectorDetailed(0, true);
  TerrainSector& s = At(0);
  s.pHeights[S(0, 5)] -= 0.1f;
  Terrain.SyncSectorEdges(0, S(0, 5));  // no sector on the left
  // One past the last sample, 263168.
  Terrain.SyncSectorEdges(0, 263169);
  // A 3 x 3 grid ends at sector 8, so 99 must be turned away before it is used as an index, here
  // and in the switch below.
  Terrain.SyncSectorEdges(99, 0);
  Terrain.SetSectorDetailed(99, true);
  // Sample 2565 would fit into the 65 * 65 = 4225 coarse samples, so the sector's state has to
  // decide and not the size of its array.
  Terrain.SyncSectorEdges(1, S(0, 5));  // a coarse sector
  EXPECT_EQ(DetailedSectors(), std::vector<uint32_t>{0});
}

namespace {

struct SelectionCase {
  const char* name;
  float x, z;  // the player on a 1025 x 1025 grid: sector 128 units from x, z = -512
  std::vector<uint32_t> detailed;
};
void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class TerrainSelection : public TerrainSectors, public testing::WithParamInterface<SelectionCase> {};

TEST_P(TerrainSelection, DetailsTheThreeByThreeBlockAroundThePlayer) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(1025, 1025, Rolling)));
  StandAt(GetParam().x, GetParam().z);
  Select();
  EXPECT_EQ(DetailedSectors(), GetParam().detailed);
  // Wanted and detailed must agree for every sector once the selection has run, including those
  // outside the block.
  for (uint32_t i = 0; i < 81; ++i) EXPECT_EQ(At(i).bWanted, At(i).bDetailed) << i;
  EXPECT_EQ(Terrain.m_iRebuildRequest, 1) << "the new sector asks for a rebuild";
}

// The column is (x + 512) / 128: -300 gives 212 / 128 = 1 and 10 gives 522 / 128 = 4, sector 40 in
// the middle. At a border the block is cut off, not shifted, so a corner leaves four sectors.
// Points outside are clamped first: (-9000, 9000) becomes column 0, row 8.
INSTANTIATE_TEST_SUITE_P(
    Grid1025, TerrainSelection,
    testing::Values(SelectionCase{"FirstSector", -500.0f, -500.0f, {0, 1, 9, 10}},
                    SelectionCase{"SecondColumnOfTheFirstRow", -300.0f, -500.0f, {0, 1, 2, 9, 10, 11}},
                    SelectionCase{"SecondColumnAndRow", -300.0f, -300.0f, {0, 1, 2, 9, 10, 11, 18, 19, 20}},
                    SelectionCase{"TheMiddle", 10.0f, 10.0f, {30, 31, 32, 39, 40, 41, 48, 49, 50}},
                    SelectionCase{"TheLastSector", 512.0f, 512.0f, {70, 71, 79, 80}},
                    SelectionCase{"FarOutside", -9000.0f, 9000.0f, {63, 64, 72, 73}}),
    terrain_testing::CaseName());

TEST_F(TerrainSectors, TheSelectionWaitsForWorldFrame44AndThenForTheRebuild) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(1025, 1025, Rolling)));
  StandAt(-500.0f, -500.0f);
  // The loop runs frames 0 to 43 and leaves m_nFrame at 44 for the call after it.
  for (MainGame.m_nFrame = 0; MainGame.m_nFrame < 44; ++MainGame.m_nFrame) Terrain.Update();
  EXPECT_TRUE(DetailedSectors().empty()) << "the load's result holds the selection";
  Terrain.Update();  // frame 44
  EXPECT_EQ(Terrain.m_iRebuildResult, 0);
  EXPECT_EQ(DetailedSectors(), (std::vector<uint32_t>{0, 1, 9, 10}));
  EXPECT_EQ(Terrain.m_iRebuildRequest, 1);

  ++MainGame.m_nFrame;
  StandAt(-300.0f, -300.0f);
  Terrain.Update();
  EXPECT_EQ(DetailedSectors().size(), 4u) << "nothing while the rebuild request waits";
  // Stands in for the rebuild being taken over, which no one does in this test.
  Terrain.m_iRebuildRequest = 0;
  Terrain.Update();
  EXPECT_EQ(DetailedSectors().size(), 9u);
  // The current sector moves together with the selection: (-300 + 512) / 128 = 1 on both axes.
  EXPECT_EQ(Terrain.m_dwCurrentSectorX, 1u);
  EXPECT_EQ(Terrain.m_dwCurrentSectorZ, 1u);
}

TEST_F(TerrainSectors, TheSameSectorIsSelectedAgainOnlyAtWorldFrame44) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 257, Rolling)));
  StandAt(0.5f, 0.5f);
  // Any frame past 44 will do: from there on only a change of sector starts a selection.
  MainGame.m_nFrame = 100;
  Select();
  ASSERT_EQ(DetailedSectors().size(), 9u);
  // Sector 4 is the player's own, so a repeated selection would have to bring it back.
  Terrain.SetSectorDetailed(4, false);  // as a loaded save would leave it
  Select();
  EXPECT_EQ(Terrain.m_iRebuildRequest, 0) << "the player did not change sector";
  EXPECT_EQ(DetailedSectors().size(), 8u);
  MainGame.m_nFrame = 44;
  Select();
  EXPECT_EQ(DetailedSectors().size(), 9u);
  EXPECT_EQ(Terrain.m_iRebuildRequest, 1);
}

TEST_F(TerrainSectors, ASectorWhoseFirstShapeFailedHasNoBodyAndStaysCoarse) {
  // Set before the load, as the sectors' first shapes are made there.
  Terrain.m_Faults.dwShapeOfSector = 4;
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 257, Rolling)));
  EXPECT_NE(Log().find("FATAL: NIE stworzono btHeightfieldTerrainShape"), std::string::npos);
  EXPECT_EQ(At(4).pBody, nullptr);
  EXPECT_EQ(Bodies(), 8);
  StandAt(0.0f, 0.0f);
  Select();
  // The block around sector 4 is the whole grid, so the eight others show that one failed sector
  // does not stop the selection.
  EXPECT_EQ(DetailedSectors(), (std::vector<uint32_t>{0, 1, 2, 3, 5, 6, 7, 8}));
  EXPECT_EQ(At(4).pShape, nullptr);
  Terrain.OnLeaveWorld();
  EXPECT_EQ(Bodies(), 0);
}

TEST_F(TerrainSectors, ASectorWithoutAMotionStateStillStandsInPlace) {
  Terrain.m_Faults.dwMotionStateOfSector = 4;
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 257, Plane)));
  EXPECT_NE(Log().find("FATAL: !p->lMotionState"), std::string::npos);
  EXPECT_EQ(At(4).pMotionState, nullptr);
  ASSERT_NE(At(4).pBody, nullptr);
  EXPECT_EQ(Bodies(), 9);
  // (20, 30) is column 148, row 158, in sector 4. The ray thus meets the very body without a
  // motion state, whose place must have come from elsewhere.
  EXPECT_NEAR(GroundUnder(20.0f, 30.0f), PlaneAt(20.0f, 30.0f, 257, 257), 1e-3f);
}

TEST_F(TerrainSectors, TheEngineDeletingEveryObjectFirstLeavesTheBodiesToTheTerrain) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 257, Rolling)));
  Terrain.SetSectorDetailed(4, true);
  Engine.DeleteAllObjects();
  EXPECT_EQ(Bodies(), 9) << "the object only lends its pointer";
  // Another object takes the free slot before the terrain leaves.
  HOBJECT other = Engine.CreateObject(OBJ_MESH, "prefabs\\special\\marker.x", 0, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  // A name of its own lets the last lookup find this object only if it outlived the terrain's
  // leaving.
  Engine.SetObjectName(other, "signpost");
  Terrain.OnLeaveWorld();
  EXPECT_EQ(Bodies(), 0);
  EXPECT_TRUE(other->bUsed) << "the handle no longer names the terrain object";
  EXPECT_EQ(Engine.FindObject("signpost"), other);
}

TEST_F(TerrainSectors, ALoadReplacesTheSectorsAndTheirObject) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 257, Rolling)));
  ASSERT_TRUE(Load(TerrainGrid::Centred(129, 129, Plane)));
  // 129 vertices hold the sector starts 0 and 128, so 2 x 2 sectors replace the nine.
  EXPECT_EQ(Terrain.m_dwTerrainPhysics, 4u);
  EXPECT_EQ(Bodies(), 4);
  int objects = 0;
  // Counts used slots only, since a freed one may still carry its old name.
  for (const StrObject& o : Engine.m_Objects) objects += o.bUsed && std::string(o.szName) == "terrain physics";
  EXPECT_EQ(objects, 1);
}

namespace {

struct SectorCase {
  const char* name;
  math::Float3 point;
  uint32_t column, row;
  bool detailed;    // the sector is made detailed first
  uint32_t sample;  // expected when detailed
};
void PrintTo(const SectorCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class TerrainSectorOfPoint : public TerrainSectors, public testing::WithParamInterface<SectorCase> {};

// On a 257 x 257 grid (3 x 3 sectors) vertex column 128 lies at x = 0.
TEST_P(TerrainSectorOfPoint, IsClampedToTheGridWithItsSampleInside) {
  const SectorCase& c = GetParam();
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 257, Rolling)));
  if (c.detailed) Terrain.SetSectorDetailed(c.row * 3 + c.column, true);
  // Values no 3 x 3 grid can return, so an output left unwritten is noticed. For a coarse sector
  // the sample must still hold its start value.
  uint32_t column = 99, row = 99, index = 99, sample = 12345678;
  Terrain.GetSector(&c.point, &column, &row, &index, &sample);
  EXPECT_EQ(column, c.column);
  EXPECT_EQ(row, c.row);
  EXPECT_EQ(index, c.row * 3 + c.column);
  EXPECT_EQ(sample, c.detailed ? c.sample : 12345678u) << "a coarse sector has no sample";
}

// The last vertex is column and row 256, where sector 2 starts, hence sample 0. The far point is
// clamped to x = -128, z = 128, the first sample of column 0, row 2. In the last case z = 3 is 3 *
// 4 = 12 sample rows into row 1, while x = -0.6 would give -2.4 and is held at 0.
INSTANTIATE_TEST_SUITE_P(
    Grid257, TerrainSectorOfPoint,
    testing::Values(
        // 128 + 10.3 -> column 1, sample (10.3 x 4); 128 - 20 -> row 0, 107.4 x 4.
        SectorCase{"InsideADetailedSector", {10.3f, 0, -20.6f}, 1, 0, true, 429 * 513 + 41},
        SectorCase{"InsideACoarseSector", {10.3f, 0, -20.6f}, 1, 0, false, 0},
        SectorCase{"OnTheLastVertex", {128.0f, 0, 128.0f}, 2, 2, true, 0},
        SectorCase{"FarOutside", {-1.0e9f, 0, 1.0e9f}, 0, 2, true, 0},
        SectorCase{"NotANumber", {std::nanf(""), 0, 5.0f}, 0, 1, false, 0},
        // Truncation puts x = -0.6 in column 1, whose first sample line is
        // at x = 0: the sample stays on that line, not a row before it.
        SectorCase{"JustBelowASectorLine", {-0.6f, 0, -0.6f}, 1, 1, true, 0},
        SectorCase{"JustBelowASectorLineAlongX", {-0.6f, 0, 3.0f}, 1, 1, true, 12 * 513 + 0}),
    terrain_testing::CaseName());
