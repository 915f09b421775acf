// The filtered ray test over the physics world's bodies: what it reports
// (the kind of object, the hit point, the surface normal), the objects and
// kinds it passes through, the segments too short to test, and the segment
// query beneath it.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "engine/engine.h"
#include "engine/object_filters.h"
#include "physics/physics.h"
#include "render/ray_test.h"

namespace {

class RayTest : public testing::Test {
 protected:
  void SetUp() override { Physics.OnEnterWorld(); }
  void TearDown() override {
    Physics.OnLeaveWorld();
    for (int i = 0; i < m_nMeshes; ++i) Engine.m_Objects[i] = StrObject{};
    for (int i = 0; i < m_nCharacters; ++i) Engine.m_Objects[FIRST_SKINNED_SLOT + i] = StrObject{};
  }

  // A mesh object with a static box body: its box is 2 x half across.
  HOBJECT Box(const math::Float3& centre, const math::Float3& half, uint32_t kind = 0,
              const Orientation& orientation = {}) {
    StrObject& o = Engine.m_Objects[m_nMeshes++];
    o.bUsed = true;
    o.type = OBJ_MESH;
    o.flags3 = kind;
    o.position = centre;
    o.scale = half;
    o.orientation = orientation;
    Engine.UpdateObjectMatrices(&o, true);
    Physics.AddBoxBody(&o, 0.0f);
    return &o;
  }
  // A skinned character with its static box: `half` across each way (the
  // half extents come at half the object's scale).
  HOBJECT Character(const math::Float3& centre, float half) {
    StrObject& o = Engine.m_Objects[FIRST_SKINNED_SLOT + m_nCharacters++];
    o.bUsed = true;
    o.type = OBJ_SKINNED;
    o.position = centre;
    o.scale = {2.0f, 2.0f, 2.0f};
    Physics.AddSkinMeshBoxBody(&o, {half, half, half});
    return &o;
  }

  int m_nMeshes = 0;
  int m_nCharacters = 0;
};

void ExpectNear(const math::Float3& a, const math::Float3& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// The segment must be at least 1 long in the sum of its axis lengths; a
// shorter one answers 0 even with an object on it.
TEST_F(RayTest, SegmentsShorterThanOneInTheAxisSumAreNotTested) {
  Box({0.25f, 0.25f, 0.05f}, {0.1f, 0.1f, 0.1f});
  math::Float3 from{0, 0, 0}, to{0.4f, 0.4f, 0.1f};  // sum 0.9
  EXPECT_EQ(RayTestFiltered(from, to, nullptr, 0, nullptr, 0, 0), 0);
  ExpectNear(to, {0.4f, 0.4f, 0.1f}, "untouched");
  to = {0.5f, 0.5f, 0.0f};  // sum 1.0
  EXPECT_EQ(RayTestFiltered(from, to, nullptr, 0, nullptr, 0, 0), 1);
}

// A static mesh answers 1, a skinned character 2; the nearer of two
// objects on the segment is the one hit. The first vector becomes the hit
// point, the second the surface normal facing the start.
TEST_F(RayTest, ReportsTheNearestHitWithItsPointAndNormal) {
  HOBJECT building = Box({0, 0, 20}, {4, 4, 2});
  HOBJECT villager = Character({0, 0, 10}, 1.0f);
  math::Float3 from{0, 0, 0}, to{0, 0, 40};
  EXPECT_EQ(RayTestFiltered(from, to, nullptr, 0, nullptr, 0, 0), 2);
  ExpectNear(from, {0, 0, 9}, "the character's box");
  ExpectNear(to, {0, 0, -1}, "its normal");

  from = {0, 0, 0}, to = {0, 0, 40};
  EXPECT_EQ(RayTestFiltered(from, to, villager, 0, nullptr, 0, 0), 1);
  ExpectNear(from, {0, 0, 18}, "the building's near face");
  ExpectNear(to, {0, 0, -1}, "its normal");

  Physics.RemoveObjectBody(building);
  from = {0, 0, 0}, to = {0, 0, 40};
  EXPECT_EQ(RayTestFiltered(from, to, villager, 0, nullptr, 0, 0), 0);
  ExpectNear(from, {0, 0, 0}, "no hit leaves both ends");
  ExpectNear(to, {0, 0, 40}, "no hit leaves both ends");
}

struct PassCase {
  const char* name;
  uint32_t kind;
  int skipKind4;
  uint8_t skipKind2, skipKind16;
  bool ignoreFirst, ignoreSecond;  // the near object as ignore1 or ignore2
  bool excluded;                   // the near object's filter-exclusion byte
  bool passes;                     // the far object is hit instead
};
void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

class PassesThrough : public RayTest, public testing::WithParamInterface<PassCase> {};

// The ignored objects, the switched-off kinds and objects with the
// filter-exclusion byte are passed through; a kind whose switch is off is
// hit like any other.
TEST_P(PassesThrough, TheObjectsItIsToldToIgnore) {
  const PassCase& c = GetParam();
  HOBJECT near = Box({0, 0, 10}, {1, 1, 1}, c.kind);
  Box({0, 0, 20}, {1, 1, 1});
  near->bLadder = c.excluded;
  math::Float3 from{0, 0, 0}, to{0, 0, 40};
  EXPECT_EQ(RayTestFiltered(from, to, c.ignoreFirst ? near : nullptr, c.skipKind4, c.ignoreSecond ? near : nullptr,
                            c.skipKind2, c.skipKind16),
            1);
  EXPECT_FLOAT_EQ(from.z, c.passes ? 19.0f : 9.0f);
  // What to ignore holds for that query only.
  EXPECT_TRUE(FilterRayTest(near, nullptr) || c.excluded);
}

INSTANTIATE_TEST_SUITE_P(
    RayTest, PassesThrough,
    testing::Values(PassCase{"NothingIgnored", 0, 0, 0, 0, false, false, false, false},
                    PassCase{"FirstIgnored", 0, 0, 0, 0, true, false, false, true},
                    PassCase{"SecondIgnored", 0, 0, 0, 0, false, true, false, true},
                    PassCase{"Kind4Skipped", 4, 7, 0, 0, false, false, false, true},
                    PassCase{"Kind4NotSkipped", 4, 0, 1, 1, false, false, false, false},
                    PassCase{"Kind2Skipped", 2, 0, 1, 0, false, false, false, true},
                    PassCase{"Kind2NotSkipped", 2, 1, 0, 1, false, false, false, false},
                    PassCase{"Kind16Skipped", 16, 0, 0, 1, false, false, false, true},
                    PassCase{"Kind16NotSkipped", 16, 1, 1, 0, false, false, false, false},
                    PassCase{"Excluded", 0, 0, 0, 0, false, false, true, true}),
    [](const testing::TestParamInfo<PassCase>& p) { return p.param.name; });

// The segment query beneath: boxes turn and scale with their object,
// excluded flags do not count (the range is not the query's), and nothing
// is hit without the physics world.
TEST_F(RayTest, TheSegmentQueryHitsTheBodies) {
  // A box turned 45 degrees about the vertical: its corner points at the
  // start, and the segment passes 0.3 beside it.
  HOBJECT turned = Box({0, 0, 10}, {1, 1, 1}, 0, Orientation::FromAngles(0.7853982f, 0, 0));
  const math::Float3 from{0.3f, 0, 0}, to{0.3f, 0, 40};
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  query.filter = FilterNotSelf;
  SegmentHit hit;
  ASSERT_TRUE(IntersectSegment(&query, &hit));
  EXPECT_EQ(hit.object, turned);
  const float face = 10.0f - std::sqrt(2.0f) + 0.3f;
  EXPECT_NEAR(hit.point.z, face, 1e-3f);
  EXPECT_NEAR(hit.distance, face, 1e-3f);
  ExpectNear(hit.normal, {std::sqrt(0.5f), 0, -std::sqrt(0.5f)}, "a face of the turned box");

  query.maxDistance = 8.0f;
  EXPECT_TRUE(IntersectSegment(&query, &hit)) << "the range is not read";
  turned->flags |= 0x80;
  EXPECT_FALSE(IntersectSegment(&query, &hit)) << "excluded in mode 0";
  query.exclusionMode = 1;
  ASSERT_TRUE(IntersectSegment(&query, &hit));
  turned->flags |= 0x1000;
  EXPECT_FALSE(IntersectSegment(&query, &hit)) << "excluded in mode 1";

  query.exclusionMode = 0;
  turned->flags &= ~0x80u;
  query.filter = FilterNever;
  EXPECT_FALSE(IntersectSegment(&query, &hit));
  query.filter = FilterNotSelf;
  Physics.OnLeaveWorld();
  EXPECT_FALSE(IntersectSegment(&query, &hit));
}

}  // namespace
