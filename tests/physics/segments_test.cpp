// Segment queries through the physics world and the queries built on them:
// the hit they report, what they pass over, their debug trace, the ground
// below a point, obstruction, the vehicle looked at, and the transforms
// between objects and bodies.
#include <cmath>

#include "engine/core/console.h"
#include "physics/body_transform.h"
#include "render/camera.h"
#include "tests/physics/physics_fixture.h"

namespace {

using physics_testing::ExpectNear;
using physics_testing::PhysicsTest;

// Accepts every pair, so a query using it that still finds nothing was stopped elsewhere: by a
// plain miss, by the exclusion mode or by a check of its inputs.
bool Always(HOBJECT, HOBJECT) { return true; }

}  // namespace

class Segments : public PhysicsTest {
 protected:
  // A static box 2 across with its top at y = 1.
  HOBJECT Block() {
    HOBJECT block = Mesh("props\\block.x", {0, 0, 0}, {-1, -1, -1}, {1, 1, 1});
    Physics.AddBoxBody(block, 0.0f);
    return block;
  }
  // Fills a fresh SegmentQuery on each call, so no setting carries over. The query keeps only the
  // addresses of the two ends; callers may pass temporaries because these live until the call
  // returns.
  bool Query(const math::Float3& from, const math::Float3& to, SegmentHit* hit, ObjectFilterFn filter = Always,
             HOBJECT self = nullptr, uint8_t mode = 0, bool debug = false) {
    SegmentQuery query;
    query.from = &from;
    query.to = &to;
    query.filter = filter;
    query.self = self;
    query.exclusionMode = mode;
    query.debug = debug;
    return IntersectSegment(&query, hit);
  }
};

TEST_F(Segments, ASegmentDownOntoABoxHitsItsTop) {
  HOBJECT block = Block();
  SegmentHit hit;
  // The segment starts at y = 100 and the top is at y = 1, so the distance of 99 is a length in
  // world units, not the fraction 0.495 of the 200-long segment.
  ASSERT_TRUE(Query({0, 100, 0}, {0, -100, 0}, &hit));
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.object, block);
  EXPECT_NEAR(hit.distance, 99.0f, 1e-3f);
  ExpectNear(hit.point, {0, 1, 0}, 1e-3f, "the top");
  ExpectNear(hit.normal, {0, 1, 0}, 1e-4f, "facing up");
}

TEST_F(Segments, TheNearestAcceptedObjectWins) {
  HOBJECT low = Mesh("props\\low.x", {0, 0, 0});
  HOBJECT high = Mesh("props\\high.x", {0, 5, 0});
  Physics.AddBoxBody(low, 0.0f);
  Physics.AddBoxBody(high, 0.0f);
  SegmentHit hit;
  ASSERT_TRUE(Query({0, 100, 0}, {0, -100, 0}, &hit));
  EXPECT_EQ(hit.object, high);
  // The filter is handed the query's self object, here the higher box, so the search must go on to
  // the next one. The lower box's top is at y = 0.5, which gives 100 - 0.5 = 99.5.
  ASSERT_TRUE(Query({0, 100, 0}, {0, -100, 0}, &hit, FilterNotSelf, high));
  EXPECT_EQ(hit.object, low) << "the filter passes over what it is given";
  EXPECT_NEAR(hit.distance, 99.5f, 0.01f);
}

TEST_F(Segments, NothingIsFoundWithoutAQueryAHitAWorldOrAFilter) {
  Block();
  const math::Float3 from{0, 100, 0}, to{0, -100, 0};
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  SegmentHit hit;
  // A marker value: a failed query that wrote to the hit would overwrite it.
  hit.distance = 42.0f;
  EXPECT_FALSE(IntersectSegment(&query, &hit)) << "the default filter accepts nothing";
  EXPECT_EQ(hit.distance, 42.0f) << "a miss leaves the hit as it was";
  query.filter = Always;
  EXPECT_FALSE(IntersectSegment(nullptr, &hit));
  EXPECT_FALSE(IntersectSegment(&query, nullptr));
  query.to = nullptr;
  EXPECT_FALSE(IntersectSegment(&query, &hit));
  query.to = &to;
  // The same query has to succeed once more before the world goes, so that the failure after
  // OnLeaveWorld can only come from the missing world.
  ASSERT_TRUE(IntersectSegment(&query, &hit));
  Physics.OnLeaveWorld();
  EXPECT_FALSE(IntersectSegment(&query, &hit));
}

TEST_F(Segments, ExclusionModesPassOverTheirFlag) {
  HOBJECT block = Block();
  // Mode 0 passes over flag 0x80 and mode 1 over 0x1000, each ignoring the other's flag; mode 2
  // finds the block even with both set.
  struct Case {
    uint32_t flags;
    uint8_t mode;
    bool found;
  } cases[] = {{0x80, 0, false}, {0x80, 1, true}, {0x1000, 1, false}, {0x1000, 0, true}, {0x1080, 2, true}};
  for (const Case& c : cases) {
    block->flags = c.flags;
    SegmentHit hit;
    EXPECT_EQ(Query({0, 100, 0}, {0, -100, 0}, &hit, Always, nullptr, c.mode), c.found)
        << "flags " << c.flags << " in mode " << int(c.mode);
  }
}

// A free proxy has no engine object behind it.
TEST_F(Segments, AFreeTreeProxyIsPassedOver) {
  Physics.CreateTreeProxies();
  SegmentHit hit;
  EXPECT_FALSE(Query({0, -50, 0}, {0, -150, 0}, &hit));
  EXPECT_FALSE(Query({0, -50, 0}, {0, -150, 0}, &hit, Always, nullptr, 0, true));
  EXPECT_STREQ(Console.GetLine(0), "IntersectSegment debug: hits == 6") << "all six wait there; nothing followed";
}

TEST_F(Segments, TheDebugTraceFollowsEveryStep) {
  HOBJECT block = Block();
  SegmentHit hit;
  // At x = 50 the segment runs well clear of the block, which ends at x = 1.
  EXPECT_FALSE(Query({50, 100, 0}, {50, -100, 0}, &hit, Always, nullptr, 0, true));
  EXPECT_STREQ(Console.GetLine(0), "IntersectSegment debug: NO hits!");
  ASSERT_TRUE(Query({0, 100, 0}, {0, -100, 0}, &hit, Always, nullptr, 0, true));
  const char* expected[] = {"IntersectSegment debug: returning with props\\block.x", "  object approved.",
                            "  Passed filter test", "  object hit: props\\block.x",
                            "IntersectSegment debug: hits == 1"};
  for (int age = 0; age < 5; ++age) EXPECT_STREQ(Console.GetLine(age), expected[age]);
  // The exclusion flag is tested after the filter, so the trace stops at the filter line and never
  // reaches the approval.
  block->flags = 0x80;
  EXPECT_FALSE(Query({0, 100, 0}, {0, -100, 0}, &hit, Always, nullptr, 0, true));
  EXPECT_STREQ(Console.GetLine(0), "  Passed filter test") << "then excluded";
}

// The ground: from 50 above the point to 500 below it, ground surfaces only.
TEST_F(Segments, TheGroundPointIsTheFirstGroundSurfaceBelow) {
  HOBJECT floor = Mesh("buildings\\floor.x", {0, 10, 0}, {-5, -0.5f, -5}, {5, 0.5f, 5});
  floor->bTerrainMesh = true;
  Physics.AddStaticMeshBody(floor, nullptr);
  math::Float3 ground{7, 7, 7};
  bool water = true;
  // The point lies at y = 0, under the floor. The search starts at y = 50 and so meets the top at
  // 10 + 0.5 = 10.5, which is why the ground can be above the point asked about.
  ASSERT_TRUE(GetGroundPoint({1, 0, 2}, &ground, &water));
  ExpectNear(ground, {1, 10.5f, 2}, 1e-3f, "the floor's top, 10.5 above");
  EXPECT_FALSE(water);
  floor->bSurface = true;
  ASSERT_TRUE(GetGroundPoint({1, 0, 2}, &ground, &water));
  EXPECT_TRUE(water);
  ground = {7, 7, 7};
  // The point is at y = -49.5, so the search starts at 0.5, already below the floor's underside at
  // 9.5, and finds nothing on its way down.
  EXPECT_FALSE(GetGroundPoint({1, 10.5f - 60.0f, 2}, &ground, nullptr)) << "60 below the floor";
  ExpectNear(ground, {7, 7, 7}, 0, "untouched");
}

TEST_F(Segments, APointIsObstructedByAnythingWithinOnePointTwo) {
  const math::Float3 point{0, 0, 0};
  EXPECT_FALSE(IsPointObstructed(nullptr, point));
  HOBJECT ceiling = Mesh("buildings\\ceiling.x", {0, 1.5f, 0}, {-5, -0.5f, -5}, {5, 0.5f, 5});
  Physics.AddBoxBody(ceiling, 0.0f);
  // The ceiling's underside is at 1.5 - 0.5 = 1, inside the reach of 1.2; lowering the point by
  // 0.3 puts it out of reach.
  EXPECT_TRUE(IsPointObstructed(nullptr, point)) << "a ceiling 1 above";
  EXPECT_FALSE(IsPointObstructed(ceiling, point)) << "the ignored object";
  EXPECT_FALSE(IsPointObstructed(nullptr, {0, -0.3f, 0})) << "1.3 below it";
  HOBJECT post = Mesh("props\\post.x", {0.9f, 0, 0.9f}, {-0.1f, -1, -0.1f}, {0.1f, 1, 0.1f});
  Physics.AddBoxBody(post, 0.0f);
  // The post covers 0.8 to 1 in both x and z, so segments along the axes alone would miss it. Its
  // nearest edge is about 1.13 away on the diagonal, and ignoring the ceiling leaves only the post
  // to be found.
  EXPECT_TRUE(IsPointObstructed(ceiling, point)) << "a post on a diagonal";
  // A slab whose top is 1 below the point: the downward segment starts in
  // it and meets its top face on the way up.
  HOBJECT slab = Mesh("buildings\\slab.x", {20, -1.5f, 20}, {-5, -0.5f, -5}, {5, 0.5f, 5});
  Physics.AddStaticMeshBody(slab, nullptr);
  EXPECT_TRUE(IsPointObstructed(nullptr, {20, 0, 20}));
}

TEST_F(Segments, TheVehicleLookedAtIsAMeshWithAVehicleRecord) {
  Camera.m_vPosition = {0, 1, 0};
  Camera.m_vForward = {0, 0, 1};
  HOBJECT truck = Mesh("vehicles\\truck.x", {0, 1, 10});
  Physics.AddBoxBody(truck, 0.0f);
  truck->bVehicle = true;
  truck->flags3 = 0x800;
  // The other marks of a vehicle are already set, so the missing record alone decides this result.
  EXPECT_EQ(Physics.GetLookAtVehicle(), nullptr) << "a wheel: no vehicle record";
  HTRUCK record;
  truck->hTruck = &record;
  EXPECT_EQ(Physics.GetLookAtVehicle(), truck);
  Engine.SetObjectPosition(truck, {0, 1, 21}, false);
  EXPECT_EQ(Physics.GetLookAtVehicle(), nullptr) << "beyond 20";
  // The record is a local of this test, so the object must let go of it before it goes out of
  // scope.
  truck->hTruck = nullptr;
}

TEST_F(Segments, BodyTransformsKeepThePlacement) {
  // Three different angles, one negative, so that a swapped axis or a lost sign would show.
  const Orientation turned = Orientation::FromAngles(0.5f, 0.25f, -0.75f);
  btTransform transform;
  MakeBodyTransform(&transform, {1, 2, 3}, turned);
  // The body's axes are the orientation's.
  const btMatrix3x3& basis = transform.getBasis();
  // Multiplying the basis by a unit vector picks out one column: z is forward, x right and y up.
  ExpectNear(FromBt(basis * btVector3(0, 0, 1)), turned.forward, 1e-5f, "forward");
  ExpectNear(FromBt(basis * btVector3(1, 0, 0)), turned.right, 1e-5f, "right");
  ExpectNear(FromBt(basis * btVector3(0, 1, 0)), turned.up, 1e-5f, "up");
  math::Float3 position;
  Orientation back;
  MatrixToPosOrientation(transform, &position, &back);
  ExpectNear(position, {1, 2, 3}, 0, "the origin");
  ExpectNear(back.forward, turned.forward, 1e-5f, "forward back");
  ExpectNear(back.up, turned.up, 1e-5f, "up back");
  // A half turn has a negative trace: the quaternion comes from the largest
  // diagonal element.
  const Orientation halfTurn = Orientation::FromAngles(3.1415927f, 0, 0);
  // Turning half round the vertical gives the diagonal -1, 1, -1, with a trace of -1 and the
  // largest element in the middle.
  MakeBodyTransform(&transform, {0, 0, 0}, halfTurn);
  // The position may be null when only the orientation is wanted.
  MatrixToPosOrientation(transform, nullptr, &back);
  ExpectNear(back.forward, {0, 0, -1}, 1e-5f, "a half turn back");
}
