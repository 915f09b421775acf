// Parking, freezing and waking: full damping for a parked vehicle but the
// player's own, static chains that thaw with the masses they had, the
// physics frame's idle count, and waking along a coupled chain.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "engine/core/console.h"
#include "engine/main_game.h"
#include "player/player.h"
#include "tests/physics/vehicle_fixture.h"

namespace {

using physics_testing::ExpectNear;
using physics_testing::VehicleTest;

// Bullet stores the inverse mass, which is 0 for a static body, so this is only meaningful for a
// chassis that is not frozen.
float ChassisMass(const HTRUCK& t) { return 1.0f / t.m_carChassis->getInvMass(); }

}  // namespace

// Tractor() lays the ground and defines the vehicle once per test, however many tractors are
// added. A test that does either by itself sets the matching flag, so that a later Tractor() would
// not repeat it.
class Parking : public VehicleTest {
 protected:
  // A built tractor on the ground, released from its keep-awake mark.
  HOBJECT Tractor(const math::Float3& at = {0, 1.7f, 0}) {
    if (!grounded_) Ground();
    grounded_ = true;
    if (!defined_) DefineTractor();
    defined_ = true;
    HOBJECT tractor = AddTractor(at);
    EXPECT_TRUE(tractor && Build(tractor));
    // A vehicle still marked would be parked softly, with damping 0.99 in place of 1, and the
    // tests of full parking would fail.
    tractor->hTruck->bKeepAwake = 0;
    return tractor;
  }
  // The player's object is global and would otherwise still point at this world's tractor in the
  // next test.
  void TearDown() override {
    Player.m_hObject = nullptr;
    VehicleTest::TearDown();
  }
  bool grounded_ = false, defined_ = false;
};

TEST_F(Parking, AParkedVehicleIsFullyDampedButThePlayersOwnStaysSoft) {
  HOBJECT tractor = Tractor();
  HTRUCK& t = *tractor->hTruck;
  Physics.SetTruckParked(tractor, true, false);
  EXPECT_TRUE(t.bParked);
  // Bullet scales the velocity by (1 - damping)^dt each step. Damping 1 therefore stops the
  // chassis at once, while 0.99 keeps about 0.93 of its speed over a step of 1/60 s, enough for a
  // push to show.
  EXPECT_FLOAT_EQ(t.m_carChassis->getLinearDamping(), 1.0f);
  EXPECT_FLOAT_EQ(t.m_carChassis->getAngularDamping(), 1.0f);
  // Only x and z are cut to a tenth; y stays at 1, so gravity still acts on the chassis in full.
  ExpectNear(t.m_carChassis->getLinearFactor(), btVector3(0.1f, 1, 0.1f), 0, "sideways motion suppressed");
  EXPECT_EQ(t.m_carChassis->getActivationState(), WANTS_DEACTIVATION);
  EXPECT_TRUE(t.pVehicle->m_wheels[0].bLocked);

  Player.m_hObject = tractor;
  Physics.SetTruckParked(tractor, true, false);
  EXPECT_FLOAT_EQ(t.m_carChassis->getLinearDamping(), 0.99f) << "the player's own can still be pushed";

  // With the player's claim gone, the keep-awake mark is the only reason left for the soft
  // damping. The mark then stays set for the forced call, which outranks it.
  Player.m_hObject = nullptr;
  t.bKeepAwake = 1;
  Physics.SetTruckParked(tractor, true, false);
  EXPECT_FLOAT_EQ(t.m_carChassis->getLinearDamping(), 0.99f) << "kept awake";
  Physics.SetTruckParked(tractor, true, true);
  EXPECT_FLOAT_EQ(t.m_carChassis->getLinearDamping(), 1.0f) << "forced";
}

TEST_F(Parking, InUseATractorIsLightlyDampedFreeAndTurnsLessAboutItsLevelAxes) {
  HOBJECT tractor = Tractor();
  HTRUCK& t = *tractor->hTruck;
  Physics.SetTruckParked(tractor, false, false);
  EXPECT_FALSE(t.bParked);
  // By the same power law a vehicle in use keeps 0.76 of its linear speed after one second, but
  // only 0.06 of its spin.
  EXPECT_FLOAT_EQ(t.m_carChassis->getLinearDamping(), 0.24f);
  EXPECT_FLOAT_EQ(t.m_carChassis->getAngularDamping(), 0.94f);
  EXPECT_FLOAT_EQ(t.m_carChassis->getFriction(), 0.92f);
  ExpectNear(t.m_carChassis->getLinearFactor(), btVector3(1, 1, 1), 0, "free");
  ExpectNear(t.m_carChassis->getAngularFactor(), btVector3(0.84f, 0.9f, 0.84f), 1e-6f, "a tractor");
  EXPECT_FALSE(t.pVehicle->m_wheels[0].bLocked);
  EXPECT_EQ(t.m_carChassis->getActivationState(), ACTIVE_TAG);
}

TEST_F(Parking, ATrafficCarIsParkedOnlyWhenForcedAndNeverFreezes) {
  DefineTractor();
  defined_ = true;
  Ground();
  grounded_ = true;
  HOBJECT car = AddVehicle("vehicles\\tractor.x", {0, 1.7f, 0}, {-0.75f, -1.2f, -2.0f}, {0.75f, 1.2f, 1.8f}, true);
  ASSERT_TRUE(car && car->hTruck);
  // Cleared first, so that the mark read after each call shows what that call did.
  car->hTruck->bParked = 0;
  Physics.SetTruckParked(car, true, false);
  EXPECT_FALSE(car->hTruck->bParked);
  EXPECT_FALSE(CanTruckFreeze(car));
  Physics.SetTruckParked(car, true, true);
  EXPECT_TRUE(car->hTruck->bParked);
}

// The build gives a tractor its mass with the inertia factor 0.95 and a
// bale trailer three times its `Mass`; freezing and thawing keep both.
TEST_F(Parking, AFrozenChainIsStaticAndThawsWithTheMassesItWasBuiltWith) {
  HOBJECT tractor = Tractor();
  VehicleDsc& bd = DefineTrailer();
  // Both fields are set before Build, which works out the mass from them: 3 * 500 = 1500.
  bd.bale = 1;
  bd.Mass = 500.0f;
  HOBJECT trailer = AddVehicle("vehicles\\trailer.x", {0, 1.2f, -8}, {-1, -0.5f, -2}, {1, 0.5f, 2});
  ASSERT_TRUE(trailer && Build(trailer));
  HTRUCK& t = *tractor->hTruck;
  HTRUCK& b = *trailer->hTruck;
  // Taken before the freeze, because freezing sets the inverse mass to 0 and the chassis can no
  // longer tell its mass.
  const float tractorMass = ChassisMass(t), trailerMass = ChassisMass(b);
  const btVector3 tractorInertia = t.m_carChassis->getLocalInertia();
  EXPECT_FLOAT_EQ(trailerMass, 1500.0f);
  t.hRearPartner = trailer;  // coupled, as far as the chain walk goes
  b.hFrontPartner = tractor;

  Physics.FreezeTruckChain(tractor);
  EXPECT_TRUE(t.bFrozen && b.bFrozen) << "the whole chain";
  EXPECT_EQ(t.m_carChassis->getInvMass(), 0.0f);
  EXPECT_TRUE(b.m_carChassis->isStaticObject());
  EXPECT_TRUE(b.pVehicle->m_wheels[0].bLocked);

  // Waking starts at the trailer here and freezing started at the tractor, so the chain is walked
  // through the front link as well as the rear one.
  WakeTruck(trailer);  // any member wakes the whole chain
  EXPECT_FALSE(t.bFrozen || b.bFrozen);
  EXPECT_FLOAT_EQ(ChassisMass(t), tractorMass);
  EXPECT_FLOAT_EQ(ChassisMass(b), trailerMass) << "not Mass alone";
  ExpectNear(t.m_carChassis->getLocalInertia(), tractorInertia, 1e-3f, "the build's inertia, factor 0.95");
  EXPECT_FALSE(b.m_carChassis->isStaticObject());
  EXPECT_EQ(t.dwWakeFrames, 30);
  EXPECT_TRUE(b.bParked) << "woken vehicles are parked softly";
  // The links were set by hand with no joint behind them, so they are taken back by hand before
  // the world is torn down.
  t.hRearPartner = b.hFrontPartner = nullptr;
}

TEST_F(Parking, AnIdleParkedVehicleFreezesAfterFifteenSecondsEarlyAndTwoLater) {
  HOBJECT tractor = Tractor();
  HTRUCK& t = *tractor->hTruck;
  Physics.SetTruckParked(tractor, true, false);
  t.dwWakeFrames = 500;
  // Each direct call of UpdateTruckParking now counts as half a second of idling, without running
  // the world.
  Physics.m_fPhysicsFrameTime = 0.5f;
  UpdateTruckParking(tractor);
  EXPECT_EQ(t.dwWakeFrames, 79) << "cut to 80, then one frame less";
  // With no wake frames left, the idle time decides.
  t.dwWakeFrames = 0;
  MainGame.m_nFrame = 200;
  // The first call brings the idle time to 14.9 s, under the limit of 15, and the second to 15.4
  // s, past it.
  t.fIdleTime = 14.4f;
  UpdateTruckParking(tractor);
  EXPECT_FALSE(t.bFrozen) << "15 s is not exceeded yet";
  UpdateTruckParking(tractor);
  EXPECT_TRUE(t.bFrozen);

  WakeTruck(tractor);
  ASSERT_FALSE(t.bFrozen);
  MainGame.m_nFrame = 400;
  Physics.SetTruckParked(tractor, true, false);
  // These calls stand for 15 s, far more than the 2 s limit, and still nothing freezes: a vehicle
  // cannot freeze until its wake frames are used up.
  for (int i = 0; i < 30; ++i) UpdateTruckParking(tractor);  // the thaw's 30 frames
  EXPECT_FALSE(t.bFrozen);
  // One more call makes 2.1 s, just past the shorter limit that holds at world frame 400.
  t.fIdleTime = 1.6f;
  UpdateTruckParking(tractor);
  EXPECT_TRUE(t.bFrozen) << "past 2 s later in a world";

  WakeTruck(tractor);
  Physics.SetTruckParked(tractor, false, false);
  t.dwWakeFrames = 5;
  UpdateTruckParking(tractor);
  EXPECT_EQ(t.dwWakeFrames, 5) << "in use: the count stands";
}

// The physics frame counts a parked vehicle among the active objects while
// its chassis is awake, and no more once it sleeps or is frozen.
TEST_F(Parking, AParkedVehicleCountsAsActiveWhileItsChassisIsAwake) {
  const auto active = [] {
    // Starts at -1, which no count of objects can be.
    float value = -1.0f;
    Console.GetVariable("NumActivePhysicsObjects", value);
    return value;
  };
  HOBJECT tractor = Tractor();
  HTRUCK& t = *tractor->hTruck;
  Physics.SetTruckParked(tractor, true, false);
  // Parking left the chassis wanting deactivation, so the state is forced. Bullet's
  // forceActivationState also overrides the states that setActivationState refuses to leave.
  t.m_carChassis->forceActivationState(ACTIVE_TAG);
  Frames(1);
  EXPECT_EQ(active(), 1.0f) << "parked and awake";
  t.m_carChassis->forceActivationState(ISLAND_SLEEPING);
  Frames(1);
  EXPECT_EQ(active(), 0.0f) << "asleep";
  t.m_carChassis->forceActivationState(ACTIVE_TAG);
  Physics.FreezeTruckChain(tractor);
  t.m_carChassis->forceActivationState(DISABLE_SIMULATION);
  Frames(1);
  EXPECT_EQ(active(), 0.0f) << "frozen, its simulation disabled";
}

TEST_F(Parking, AnUpsideDownOrFoldingVehicleCannotFreeze) {
  HOBJECT tractor = Tractor();
  HTRUCK& t = *tractor->hTruck;
  EXPECT_TRUE(CanTruckFreeze(tractor));
  btTransform flipped = t.m_carChassis->getWorldTransform();
  // 2 radians about the z axis is some 115 degrees, which tips the chassis' up axis below the
  // horizon (cos 2 is about -0.42).
  flipped.setRotation(btQuaternion(btVector3(0, 0, 1), 2.0f));
  t.m_carChassis->setWorldTransform(flipped);
  EXPECT_FALSE(CanTruckFreeze(tractor));
  // Upright again, so that the fold state alone decides the checks that follow.
  flipped.setRotation(btQuaternion::getIdentity());
  t.m_carChassis->setWorldTransform(flipped);
  t.pDsc->sprayer = 1;
  t.iFoldState = 3;
  EXPECT_FALSE(CanTruckFreeze(tractor));
  t.iFoldState = 2;
  EXPECT_TRUE(CanTruckFreeze(tractor));
  // The flag sits in the vehicle's description, not in this one tractor, so it is put back.
  t.pDsc->sprayer = 0;
}

TEST_F(Parking, AHitchedVehicleIsKeptAwakeForTwoSecondsThenParkedInFull) {
  HOBJECT tractor = Tractor();
  HTRUCK& t = *tractor->hTruck;
  t.bUsable = 1;
  WakeHitchedTruck(tractor);
  EXPECT_TRUE(t.bKeepAwake);
  EXPECT_FLOAT_EQ(t.m_carChassis->getLinearDamping(), 0.99f) << "parked softly meanwhile";
  Frames(100);  // 1.67 s
  EXPECT_TRUE(t.bKeepAwake);
  // At 60 frames a second the two seconds end at frame 120. The checks lie on both sides of it, at
  // 100 and at 130 frames.
  Frames(30);
  EXPECT_FALSE(t.bKeepAwake);
  EXPECT_FLOAT_EQ(t.m_carChassis->getLinearDamping(), 1.0f);
}

TEST_F(Parking, UnlockAllTractorsMakesEveryVehicleUsable) {
  HOBJECT a = Tractor();
  // Six units to the side, so that the two chassis do not overlap.
  HOBJECT b = Tractor({6, 1.7f, 0});
  a->hTruck->bUsable = b->hTruck->bUsable = 0;
  UnlockAllTrucks();
  EXPECT_TRUE(a->hTruck->bUsable && b->hTruck->bUsable);
}
