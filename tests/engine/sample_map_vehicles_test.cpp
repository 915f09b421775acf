// The sample game's map under the real frames: its tractor, plough and
// tipping trailer become vehicles of the sample scripts, are built over the
// first stepped frames and rest on the farm's ground; the world is entered
// and left again without anything of them left behind.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "tests/engine/sample_game_fixture.h"
#include "tests/support/player_seat.h"

class SampleMapVehicles : public SampleGameFrame {
 protected:
  void TearDown() override {
    for (int key : {testing_support::kKeyAccelerate, testing_support::kKeyHitch, testing_support::kKeyImplement0})
      testing_support::HoldKey(key, false);
    if (Player.m_bDrive) Player.ExitVehicle(nullptr);
    SampleGameFrame::TearDown();
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) Frame();
  }
  // The tractor backed up to the plough, its hitch over the plough's, and
  // the player in its seat.
  void BackUpToThePlough(HOBJECT tractor) {
    HTRUCK& t = *tractor->hTruck;
    btTransform at = t.m_carChassis->getWorldTransform();
    at.getOrigin() += btVector3(0.0f, 0.1f, -3.0f);
    t.m_carChassis->setWorldTransform(at);
    t.m_carChassis->activate(true);
    ASSERT_TRUE(testing_support::SeatPlayer(tractor));
    Run(90);
  }
  void Tap(int key) {
    testing_support::TapKey(key, [this] { Run(1); });
  }
  // The accelerator held until the tractor has gone the distance, each
  // frame looked at; then it rolls to a stop.
  void DriveOn(const HTRUCK& t, float metres, const std::function<void()>& eachFrame) {
    auto origin = [&t] { return t.m_carChassis->getWorldTransform().getOrigin(); };
    const btVector3 start = origin();
    const float gone = testing_support::AccelerateFor(
        metres, 1200,
        [&] {
          Run(1);
          eachFrame();
        },
        [&] { return (origin() - start).length(); });
    EXPECT_GE(gone, metres) << "it drove " << metres << " m";
    Run(120);
  }
  static btVector3 Lowest(const btRigidBody* body) {
    btVector3 min, max;
    body->getCollisionShape()->getAabb(body->getWorldTransform(), min, max);
    return min;
  }
};

TEST_F(SampleMapVehicles, TheTractorRestsOnItsFourWheelsThePloughBehindItAndTheTrailerOnItsTwo) {
  EnterSampleWorld(30);
  DropSkyDomeBody();
  HOBJECT tractor = Engine.FindObject("Tractor1");
  HOBJECT plough = Engine.FindObject("Plough1");
  ASSERT_TRUE(tractor && tractor->hTruck) << "the sample tractor script's prefab";
  ASSERT_TRUE(plough && plough->hTruck) << "the sample plough script's prefab";
  // Placed by the world file, it is set up 24 m from the player at the
  // start point (-1, 1, -14): near enough to be his to use.
  EXPECT_EQ(tractor->hTruck->bUsable, 1);
  math::Float3 tractorHitch, ploughHitch;
  ASSERT_TRUE(Engine.GetObjectSocket(tractor, "hitch", &tractorHitch, nullptr));
  ASSERT_TRUE(Engine.GetObjectSocket(plough, "hitch", &ploughHitch, nullptr));
  EXPECT_NEAR(tractorHitch.z - ploughHitch.z, 3.0f, 0.01f) << "the plough 3 m behind the tractor's hitch";
  EXPECT_NEAR(tractorHitch.x, ploughHitch.x, 0.01f);

  RunUntilGameFrame(300);
  const HTRUCK& t = *tractor->hTruck;
  ASSERT_TRUE(t.bBuilt);
  btRaycastVehicle* v = t.pVehicle->m_vehicle;
  ASSERT_EQ(v->getNumWheels(), 4);
  // The transform sync's wheel update clears the library's contact marks;
  // a step of no time casts the wheels' rays again and pushes nothing.
  v->updateVehicle(0.0f);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(v->getWheelInfo(i).m_raycastInfo.m_isInContact) << "wheel " << i;
  EXPECT_GT(Lowest(t.m_carChassis).y(), 0.2f) << "the chassis stands clear of the ground, whose top is at 0";
  EXPECT_LT(t.m_carChassis->getLinearVelocity().length(), 0.05f) << "at rest";
  EXPECT_TRUE(plough->hTruck->bBuilt);
  EXPECT_NEAR(Lowest(plough->hTruck->m_carChassis).y(), 0.0f, 0.15f) << "the plough lies on the ground";

  HOBJECT trailer = Engine.FindObject("Trailer1");
  ASSERT_TRUE(trailer && trailer->hTruck) << "the sample trailer script's prefab";
  const HTRUCK& r = *trailer->hTruck;
  ASSERT_TRUE(r.bBuilt);
  ASSERT_EQ(r.pVehicle->m_vehicle->getNumWheels(), 2);
  r.pVehicle->m_vehicle->updateVehicle(0.0f);
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(r.pVehicle->m_vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact) << "trailer wheel " << i;
  EXPECT_LT(r.m_carChassis->getLinearVelocity().length(), 0.05f) << "the trailer at rest";
  const btVector3 parked = r.m_carChassis->getWorldTransform().getOrigin();
  // On its one axle it settles onto its nose, a little forward.
  EXPECT_NEAR(parked.x(), 20.0f, 0.05f) << "parked where the world file put it";
  EXPECT_NEAR(parked.z(), 4.0f, 0.25f);
  EXPECT_EQ(Physics.m_dwTrucks, 11u)
      << "tractor, plough, trailer, seeder, combine, header, the tractor for sale and the four start vehicles";
}

// Each entry builds the seven vehicles and the four start vehicles anew and
// each exit frees them; the leak checker of the test's sanitizer build sees
// what no exit freed.
TEST_F(SampleMapVehicles, FiveEntriesAndExitsOfTheSampleWorldLeaveNoVehicleBehind) {
  for (int entry = 0; entry < 5; ++entry) {
    EnterSampleWorld(60);
    HOBJECT tractor = Engine.FindObject("Tractor1");
    ASSERT_TRUE(tractor && tractor->hTruck) << "entry " << entry;
    EXPECT_TRUE(tractor->hTruck->bBuilt) << "entry " << entry;
    EXPECT_EQ(Physics.m_dwTrucks, 11u) << "entry " << entry;
  }
  Engine.SetWorldToStart("*");
  Frame();
  EXPECT_EQ(Engine.FindObject("Tractor1"), nullptr);
  EXPECT_EQ(Physics.m_dwTrucks, 0u);
  ASSERT_TRUE(Physics.HasWorld());
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumConstraints(), 0);
}

// The sample plough on the sample tractor's three-point hitch under the
// real frames, the player in the seat: Q couples it and the coupling raises
// it, W drives the tractor 10 m carrying it, R (command 0) lowers it onto
// the ground behind the tractor, and uncoupled by Q it stays where it was
// left.
TEST_F(SampleMapVehicles, TheDriverCarriesThePloughRaisedLowersItWithCommandZeroAndLeavesIt) {
  EnterSampleWorld(300);
  DropSkyDomeBody();
  HOBJECT tractor = Engine.FindObject("Tractor1");
  HOBJECT plough = Engine.FindObject("Plough1");
  ASSERT_TRUE(tractor && tractor->hTruck && plough && plough->hTruck);
  HTRUCK& t = *tractor->hTruck;
  HTRUCK& p = *plough->hTruck;
  BackUpToThePlough(tractor);
  auto origin = [](const HTRUCK& v) { return v.m_carChassis->getWorldTransform().getOrigin(); };
  auto lowest = [](const HTRUCK& v) {
    return Lowest(v.m_carChassis).y() + v.m_carChassis->getCollisionShape()->getMargin();
  };
  ASSERT_EQ(Player.GetTrailerHitchTarget(), plough) << "offered at the 3-point hitch";
  testing_support::HoldKey(testing_support::kKeyHitch, true);
  Run(1);
  testing_support::HoldKey(testing_support::kKeyHitch, false);
  ASSERT_EQ(t.hRearPartner, plough) << "Q couples it";
  EXPECT_EQ(t.dw3PState, 2) << "the coupling raises it";
  Run(360);
  ASSERT_EQ(t.dw3PState, 3);
  EXPECT_EQ(p.iPloughState, -4);

  auto hitchGap = [&] {
    const btVector3 a = t.m_carChassis->getWorldTransform() * btVector3(t.v3PPoint.x, t.v3PPoint.y, t.v3PPoint.z);
    const btVector3 b = p.m_carChassis->getWorldTransform() * btVector3(p.v3PPoint.x, p.v3PPoint.y, p.v3PPoint.z);
    return std::hypot(a.x() - b.x(), a.z() - b.z());
  };
  // The joint gives with the pull: at full throttle the tractor passes
  // 7 m/s within the 10 m, the plough's hitch trailing the tractor's by
  // about 0.24 there.
  float worstGap = 0.0f, worstSlowGap = 0.0f, lowestRaised = 1e9f;
  DriveOn(t, 10.0f, [&] {
    worstGap = std::max(worstGap, hitchGap());
    if (std::fabs(Player.m_fSpeed) < 2.0f) worstSlowGap = std::max(worstSlowGap, hitchGap());
    lowestRaised = std::min(lowestRaised, lowest(p));
  });
  EXPECT_LT(worstSlowGap, 0.1f) << "the plough's hitch stays at the tractor's";
  EXPECT_LT(worstGap, 0.3f) << "and follows it at speed";
  EXPECT_GT(lowestRaised, 0.0f) << "the raised plough clears the ground";

  Tap(testing_support::kKeyImplement0);
  EXPECT_EQ(t.dw3PState, 4);
  Run(300);
  EXPECT_EQ(t.dw3PState, 1);
  EXPECT_EQ(p.iPloughState, -1) << "working";
  EXPECT_NEAR(lowest(p), 0.0f, 0.12f) << "lowered onto the ground";

  Tap(testing_support::kKeyHitch);
  ASSERT_EQ(t.hRearPartner, nullptr) << "lowered, Q uncouples it";
  Run(60);
  const btVector3 left = origin(p);
  DriveOn(t, 5.0f, [] {});
  EXPECT_LT((origin(p) - left).length(), 0.1f) << "the uncoupled plough stays where it was left";
}

// The sample plough's prop leg and the sample tractor's power take-off stub
// under the real frames: the leg is down while the plough stands alone, up
// 0.3 once it is hitched and down again when it is left; while the tractor
// drives, both parts stay at their sockets and the stub turns.
TEST_F(SampleMapVehicles, ThePloughsLegRisesWhenHitchedAndFallsWhenLeftAndThePartsKeepToTheirSockets) {
  EnterSampleWorld(300);
  DropSkyDomeBody();
  HOBJECT tractor = Engine.FindObject("Tractor1");
  HOBJECT plough = Engine.FindObject("Plough1");
  ASSERT_TRUE(tractor && tractor->hTruck && plough && plough->hTruck);
  HTRUCK& t = *tractor->hTruck;
  HTRUCK& p = *plough->hTruck;
  HOBJECT leg = p.hAttachments[0];
  HOBJECT pto = t.hAttachments[0];
  ASSERT_TRUE(leg && pto) << "the plough's \"stand\" and the tractor's \"pto\" attachments";
  const auto legOffset = [&] {
    math::Float3 socket;
    EXPECT_TRUE(Engine.GetObjectSocket(plough, "stand", &socket, nullptr));
    const math::Float3 d = leg->position - socket;
    const math::Float3& up = plough->orientation.up;
    return d.x * up.x + d.y * up.y + d.z * up.z;
  };
  const auto ptoGap = [&] {
    math::Float3 socket;
    EXPECT_TRUE(Engine.GetObjectSocket(tractor, "pto", &socket, nullptr));
    return math::Length(pto->position - socket);
  };
  EXPECT_NEAR(legOffset(), 0.0f, 1e-4f) << "parked, the leg is down at its socket";

  BackUpToThePlough(tractor);
  Tap(testing_support::kKeyHitch);
  ASSERT_EQ(t.hRearPartner, plough) << "Q couples it";
  Run(30);  // 0.3 at 2 per second takes 0.15 s
  EXPECT_FLOAT_EQ(p.fStandValue[0], 0.3f);
  EXPECT_NEAR(legOffset(), 0.3f, 1e-4f) << "hitched, the leg is up";

  const float turnBefore = t.fRotateAngle[0];
  float worstLeg = 0.0f, worstPto = 0.0f;
  DriveOn(t, 5.0f, [&] {
    worstLeg = std::max(worstLeg, std::fabs(legOffset() - 0.3f));
    worstPto = std::max(worstPto, ptoGap());
  });
  EXPECT_LT(worstLeg, 1e-3f) << "the leg rides with the plough";
  EXPECT_LT(worstPto, 1e-3f) << "the stub stays at its socket";
  EXPECT_NE(t.fRotateAngle[0], turnBefore) << "the stub turns with the engine";
  // Lowered, as a 3-point implement must be for Q to let it go.
  Tap(testing_support::kKeyImplement0);
  Run(300);
  Tap(testing_support::kKeyHitch);
  ASSERT_EQ(t.hRearPartner, nullptr) << "Q uncouples it";
  Run(30);
  EXPECT_FLOAT_EQ(p.fStandValue[0], 0.0f);
  EXPECT_NEAR(legOffset(), 0.0f, 1e-3f) << "left, the leg is down again";
}
