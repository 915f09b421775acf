// The per-frame vehicle upkeep: dirt and wetness in the rain, cooling
// engines, the odometer of a driven tractor, the axle steering of a towed
// trailer, the crane hook's pull, and the work effects rising behind a
// working point and sinking away when it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/main_game.h"
#include "physics/physics_vehicle.h"
#include "physics/vehicle_upkeep.h"
#include "physics/work_effects.h"
#include "platform/gpu/record.h"
#include "player/player.h"
#include "render/renderer.h"
#include "tests/physics/cab_fixture.h"
#include "tests/support/truck_driver.h"
#include "world/env.h"

namespace {

using physics_testing::ExpectNear;

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kHalfPi = 1.5707963f;
const float kSteerLimit = std::acos(0.6f);  // the widest trailer steering

}  // namespace

class VehicleUpkeep : public physics_testing::CabTest {
 protected:
  void SetUp() override {
    CabTest::SetUp();
    Ground();
    Env.m_fWeather = 0.2f;
  }
  void TearDown() override {
    driver.Exit();
    Player.m_hObject = nullptr;
    Env.m_fWeather = 0.2f;
    CabTest::TearDown();
  }
  HOBJECT BuiltTractor(const math::Float3& at = {0.0f, 1.7f, 0.0f}) {
    HOBJECT t = AddTractor(at);
    EXPECT_TRUE(t && t->hTruck && Build(t));
    Frames(120);  // settled on its wheels
    return t;
  }

  testing_support::TruckDriver driver;
};

// In weather 0.8 (wet) a standing player vehicle loses 1/30 of dirt per
// second and gets wetter by 4/30 per second up to 0.5, where it stays.
TEST_F(VehicleUpkeep, AParkedPlayerVehicleInTheRainGetsCleanerAndWetUpToAHalf) {
  DefineTractor();
  HOBJECT t = BuiltTractor();
  Player.m_hObject = t;
  t->fDirt = 0.6f;
  t->fWetness = 0.0f;
  t->paintColour = {0.3f, 0.4f, 0.5f};
  Env.m_fWeather = 0.8f;
  // Parked for good: the wheels' grip, whose spin also dirties the
  // player's wheels, rests with the frozen chain.
  Physics.FreezeTruckChain(t);
  ASSERT_EQ(t->hTruck->bFrozen, 1);
  Frames(60);
  EXPECT_NEAR(t->fDirt, 0.6f - 1.0f / 30.0f, 1e-5f);
  EXPECT_NEAR(t->fWetness, 4.0f / 30.0f, 1e-5f);
  Frames(240);
  EXPECT_NEAR(t->fDirt, 0.6f - 5.0f / 30.0f, 1e-4f);
  EXPECT_FLOAT_EQ(t->fWetness, 0.5f) << "wetness stops at a half";
  HOBJECT wheel = t->hTruck->hWheels[2];
  ASSERT_TRUE(wheel);
  EXPECT_FLOAT_EQ(wheel->paintColour.x, t->paintColour.x) << "the parts take the colour";

  Env.m_fWeather = 0.5f;  // dry: it dries by 1/30 per second and, standing, gets no dirtier
  const float dirt = t->fDirt;
  Frames(60);
  EXPECT_NEAR(t->fWetness, 0.5f - 1.0f / 30.0f, 1e-5f);
  EXPECT_FLOAT_EQ(t->fDirt, dirt);
}

// Only the player's vehicle and traffic cars get dirty or clean; every
// vehicle but the player's cools by 1/120 per second.
TEST_F(VehicleUpkeep, OtherVehiclesKeepTheirDirtAndOnlyThePlayersEngineStaysWarm) {
  DefineTractor();
  HOBJECT mine = BuiltTractor({0.0f, 1.7f, 0.0f});
  HOBJECT other = BuiltTractor({10.0f, 1.7f, 0.0f});
  Player.m_hObject = mine;
  Env.m_fWeather = 1.0f;
  other->fDirt = 0.5f;
  mine->hTruck->fEngineTemp = other->hTruck->fEngineTemp = 1.0f;
  Frames(60);
  EXPECT_FLOAT_EQ(other->fDirt, 0.5f);
  EXPECT_FLOAT_EQ(mine->hTruck->fEngineTemp, 1.0f);
  EXPECT_NEAR(other->hTruck->fEngineTemp, 1.0f - 1.0f / 120.0f, 1e-4f);
  other->hTruck->fEngineTemp = 0.001f;
  Frames(10);
  EXPECT_EQ(other->hTruck->fEngineTemp, 0.0f) << "not below cold";
}

// Driving forward counts kilometres, reversing counts them back; engine
// hours run by the frame time.
TEST_F(VehicleUpkeep, TheOdometerCountsTheDistanceDrivenAndReversingTakesItBack) {
  DefineTractor();
  HOBJECT t = BuiltTractor();
  driver.Enter(t);
  const math::Float3 start = t->position;
  const double hours = t->hTruck->dEngineHours;
  driver.SetThrottle(1.0f);
  for (int i = 0; i < 300; ++i) driver.Frame(kFrame);
  const float driven = math::Length(t->position - start);
  ASSERT_GT(driven, 5.0f);
  EXPECT_NEAR(t->hTruck->dOdometer * 1000.0, driven, 0.1 * driven);
  EXPECT_NEAR(t->hTruck->dEngineHours - hours, 300 * kFrame / 3600.0, 1e-6);
  EXPECT_NEAR(t->hTruck->fSpeedMs, t->hTruck->fSpeedKmh * 0.2777778f, 1e-4f);
  EXPECT_GT(t->hTruck->fSpeedKmh, 5.0f);

  driver.SetThrottle(0.0f);
  driver.SetBrake(1.0f);
  for (int i = 0; i < 600 && std::fabs(t->hTruck->fSpeedKmh) > 0.1f; ++i) driver.Frame(kFrame);
  const double stopped = t->hTruck->dOdometer;
  const math::Float3 turned = t->position;
  driver.SetBrake(0.0f);
  driver.SetReverse(true);
  driver.SetThrottle(1.0f);
  for (int i = 0; i < 240; ++i) driver.Frame(kFrame);
  const float reversed = math::Length(t->position - turned);
  ASSERT_GT(reversed, 2.0f);
  EXPECT_NEAR((stopped - t->hTruck->dOdometer) * 1000.0, reversed, 0.1 * reversed) << "reversing counts back";
}

struct TrailerSteerCase {
  const char* name;
  float towerYaw;  // radians from the trailer's heading
  float expected;  // on the front wheel; the rear wheel gets the opposite
};

class TrailerSteering : public VehicleUpkeep, public testing::WithParamInterface<TrailerSteerCase> {};

// The angle to the tower is acos of the heading's dot product, held to at
// most acos 0.6; to the trailer's left it is negative.
TEST_P(TrailerSteering, ATowedTrailerSteersItsAxlesByTheAngleToItsTower) {
  VehicleDsc& d = DefineTrailer();
  d.bWheelFront[0] = 1;
  d.bWheelRear[0] = 0;
  HOBJECT trailer = AddVehicle("vehicles\\trailer.x", {0.0f, 1.0f, 0.0f}, {-1, -0.5f, -2}, {1, 0.5f, 2});
  ASSERT_TRUE(trailer && Build(trailer));
  HOBJECT tower = Mesh("vehicles\\tower.x", {0.0f, 1.0f, 5.0f});
  Engine.SetObjectOrientation(tower, Orientation::FromAngles(GetParam().towerYaw, 0.0f, 0.0f));
  HTRUCK& t = *trailer->hTruck;
  t.hRearPartner = tower;
  t.bTippingAllowed = 0;
  Physics.m_fTrailerSteerTimer = 0.0f;
  Physics.m_fPhysicsFrameTime = kFrame;
  UpdateTrailerAxleSteering();
  const EPhysicsVehicle& v = *t.pVehicle;
  EXPECT_NEAR(v.m_wheels[0].fSteering, GetParam().expected, 1e-3f) << "the front wheel";
  EXPECT_NEAR(v.m_wheels[1].fSteering, -GetParam().expected, 1e-3f) << "the rear wheel";
  EXPECT_EQ(t.bTippingAllowed, 1);
  EXPECT_GE(Physics.m_fTrailerSteerTimer, 0.2f);
  EXPECT_LT(Physics.m_fTrailerSteerTimer, 0.45f);
}

INSTANTIATE_TEST_SUITE_P(Towers, TrailerSteering,
                         testing::Values(TrailerSteerCase{"AtRightAnglesToTheRight", kHalfPi, kSteerLimit},
                                         TrailerSteerCase{"AtRightAnglesToTheLeft", -kHalfPi, -kSteerLimit},
                                         TrailerSteerCase{"ATenthOfARadianRight", 0.1f, 0.1f},
                                         TrailerSteerCase{"StraightAhead", 0.0f, 0.0f}),
                         [](const testing::TestParamInfo<TrailerSteerCase>& c) { return c.param.name; });

// A hook 3 m from its target first snaps to 0.4 m, then closes at 2 m/s,
// hanging from the rope point.
TEST_F(VehicleUpkeep, ACraneHookSnapsToFourTenthsOfItsTargetThenMovesTwoMetresASecond) {
  game.Write("vehicles/arm.x", physics_testing::BoxMeshX({-0.2f, -0.2f, -1.0f}, {0.2f, 0.2f, 1.0f}));
  VehicleDsc& d = Define("vehicles\\crane.x");
  d.HDS = 1;
  std::strcpy(d.szAttachmentMesh[0], "vehicles\\arm.x");
  std::strcpy(d.szAttachmentSocket[0], "arm");
  d.dwAttachments = 1;
  d.iCraneAttachment = 0;
  Socket("vehicles\\crane.x", "arm", {0.0f, 2.0f, 0.0f});
  Socket("vehicles\\arm.x", "line", {0.0f, 1.0f, 0.0f});
  for (int i = 1; i <= 9; ++i) Socket("vehicles\\crane.x", ("x" + std::to_string(i)).c_str(), {float(i), 0.5f, -2});
  HOBJECT crane = AddVehicle("vehicles\\crane.x", {0.0f, 1.0f, 0.0f}, {-1, -0.5f, -3}, {1, 0.5f, 3});
  ASSERT_TRUE(crane && crane->hTruck);
  HTRUCK& t = *crane->hTruck;
  HOBJECT arm = t.hAttachments[0];
  ASSERT_TRUE(arm);
  Engine.SetObjectPosition(arm, {0.0f, 3.0f, 0.0f}, false);
  HOBJECT hook = Mesh("vehicles\\hook.x", {3.0f, 2.4f, 0.0f});
  t.hCraneHook = hook;
  Physics.m_fPhysicsFrameTime = 0.1f;
  UpdateCraneHook(crane);
  ExpectNear(t.vCraneRopePoint, {0.0f, 4.0f, 0.0f}, 1e-4f, "the rope point");
  ExpectNear(t.vCraneSlots[0], {1.0f, 1.5f, -2.0f}, 1e-4f, "load slot 1");
  // Target (0, 2.4, 0): snapped to 0.4 from it, then 0.2 closer.
  ExpectNear(hook->position, {0.2f, 2.4f, 0.0f}, 1e-4f, "after one update");
  ExpectNear(hook->orientation.up, math::Normalize(math::Float3{-0.2f, 1.6f, 0.0f}), 1e-4f, "hanging from the rope");
  UpdateCraneHook(crane);
  // 1.4 x 0.2 = 0.28 > 0.2: the step is 0.2 and the hook is there.
  ExpectNear(hook->position, {0.0f, 2.4f, 0.0f}, 1e-4f, "at the target");

  math::Float3 slot;
  int32_t index = -1;
  EXPECT_TRUE(FindFreeCraneSlot(crane, {2.2f, 0.0f, -2.5f}, &slot, &index));
  EXPECT_EQ(index, 1) << "slot 2 is nearest";
  t.hCraneSlotObjects[1] = hook;
  EXPECT_TRUE(FindFreeCraneSlot(crane, {2.2f, 0.0f, -2.5f}, &slot, &index));
  EXPECT_NE(index, 1) << "a full slot is passed over";
  EXPECT_FALSE(FindFreeCraneSlot(crane, {20.0f, 0.0f, 0.0f}, &slot, &index)) << "none within 2 m";
  t.hCraneSlotObjects[1] = nullptr;
}

// A vehicle that fell through the ground is brought back (from world frame
// 140, after 2 s) standing on its wheels, their springs at rest, not with
// its origin on the ground and its chassis box wedged in it.
TEST_F(VehicleUpkeep, AVehicleFallenThroughTheGroundComesBackStandingOnItsWheels) {
  DefineTractor();
  HOBJECT t = BuiltTractor({30.0f, 1.7f, 20.0f});
  while (MainGame.m_nFrame < 140) Frames(1);
  Orientation facing;
  facing.SetIdentity();
  TeleportTruck(t, {30.0f, -80.0f, 20.0f}, facing);  // under the ground mesh
  int frames = 0;
  while (std::hypot(t->position.x, t->position.z) > 1.0f && frames++ < 200) Frames(1);
  ASSERT_LT(frames, 200) << "moved to the ground under the world's centre";
  // The ground's top is y = 0; the teleport lifts by 0.1.
  const btRaycastVehicle& library = *Raycast(t).m_vehicle;
  float lowest = 1e9f;
  for (int i = 0; i < library.getNumWheels(); ++i) {
    const btWheelInfo& w = library.getWheelInfo(i);
    const float bottom = w.m_raycastInfo.m_hardPointWS.y() - w.getSuspensionRestLength() - w.m_wheelsRadius;
    EXPECT_GT(bottom, 0.08f) << "wheel " << i << " in the ground with its spring at rest";
    lowest = std::min(lowest, bottom);
  }
  EXPECT_NEAR(lowest, 0.1f, 0.02f) << "the lowest wheel just above the ground, its spring at rest";
  btVector3 min, max;
  t->hTruck->m_carChassis->getAabb(min, max);
  EXPECT_GT(min.y(), 0.2f) << "the chassis box clear of the ground";
}

class WorkEffects : public VehicleUpkeep {
 protected:
  HOBJECT Implement() {
    game.Write("fx/soil.x", physics_testing::BoxMeshX({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}));
    VehicleDsc& d = Define("vehicles\\plough.x");
    d.plug = 1;
    std::strcpy(d.szWorkingFxText[0], "fx\\soil.x");
    d.fWorkingFxValue[0] = 2.0f;
    std::strcpy(d.szWorkingFxText[2], "fx\\soil.x");
    d.dwWorkingFx = 3;  // the second entry names no mesh
    return AddVehicle("vehicles\\plough.x", {0.0f, 1.0f, 0.0f}, {-1, -0.5f, -1}, {1, 0.5f, 1});
  }
};

// The effects are made with the vehicle, far below the world, one per
// entry with a mesh, and go with it.
TEST_F(WorkEffects, EachEntryWithAMeshGetsAnEffectObjectFarBelowTheWorld) {
  HOBJECT v = Implement();
  ASSERT_TRUE(v && v->hTruck);
  HTRUCK& t = *v->hTruck;
  ASSERT_TRUE(t.hWorkEffects[0] && t.hWorkEffects[2]);
  EXPECT_FALSE(t.hWorkEffects[1]);
  EXPECT_EQ(t.bWorkEffects, 1);
  HOBJECT e = t.hWorkEffects[0];
  ExpectNear(e->position, {0.0f, -9999.0f, 0.0f}, 1e-3f, "hidden below");
  EXPECT_TRUE(e->bRash);
  EXPECT_EQ(e->fRashIntensity, 0.0f);
  EXPECT_EQ(e->fRashRate, 2.0f);
  EXPECT_EQ(e->fRashSpeed, 1.0f);
  EXPECT_TRUE(e->flags & 0x80);
  EXPECT_EQ(e->flags2 & 0x18000000u, 0x18000000u);
  RemoveTruck(v);
  EXPECT_FALSE(e->bUsed) << "deleted with the vehicle";
}

// Working, it rises to P.y - 1 + sqrt(i) + 0.25 as its intensity climbs
// over a second; not placed, it sinks 1 m per second and is hidden when
// its intensity runs out; an index of 32 is ignored.
TEST_F(WorkEffects, AWorkEffectRisesOverASecondAndSinksAwayWhenNoLongerPlaced) {
  HOBJECT v = Implement();
  ASSERT_TRUE(v && v->hTruck);
  HOBJECT e = v->hTruck->hWorkEffects[0];
  const math::Float3 p{2.0f, 3.0f, 4.0f};
  Engine.m_fFrameTime = Physics.m_fPhysicsFrameTime = 0.25f;
  for (int i = 1; i <= 5; ++i) {
    ClearRashPlacedMarks();
    EXPECT_FALSE(e->bRashPlaced);
    UpdateTruckWorkEffect(v, 0, p, true);
    const float intensity = std::min(0.25f * i, 1.0f);
    EXPECT_FLOAT_EQ(e->fRashIntensity, intensity);
    ExpectNear(e->position, {2.0f, 3.0f - 1.0f + std::sqrt(intensity) + 0.25f, 4.0f}, 1e-4f, "rising");
    EXPECT_TRUE(e->bRashPlaced);
    EXPECT_TRUE(e->flags & FLAG_VISIBLE);
    Physics.UpdateRashObjects();
  }
  EXPECT_EQ(e->fRashSpeed, 0.5f) << "a standstill's speed factor";
  ASSERT_TRUE(e->pCBRash) << "made on its first visible frame";
  Renderer.m_bRashObjects = false;
  const float scroll = e->fScroll;
  ClearRashPlacedMarks();
  Physics.UpdateRashObjects();
  EXPECT_TRUE(Renderer.m_bRashObjects);
  EXPECT_FLOAT_EQ(e->fScroll, scroll + 2.0f * 0.25f * 0.5f) << "rate x frame time x speed factor";
  const float top = 3.0f - 1.0f + 1.0f + 0.25f;
  EXPECT_NEAR(e->position.y, top - 0.25f, 1e-4f) << "sinks by the physics frame time";
  EXPECT_FLOAT_EQ(e->fRashIntensity, 0.75f);
  for (int i = 0; i < 3; ++i) {
    ClearRashPlacedMarks();
    Physics.UpdateRashObjects();
  }
  EXPECT_NEAR(e->position.y, top - 1.0f, 1e-4f) << "a metre in a second";
  EXPECT_EQ(e->fRashIntensity, 0.0f);
  EXPECT_FALSE(e->flags & FLAG_VISIBLE) << "hidden when it runs out";

  UpdateTruckWorkEffect(v, 32, p, true);
  UpdateTruckWorkEffect(v, 1, p, true);  // no mesh, no object
  UpdateTruckWorkEffect(v, 0, p, false);
  EXPECT_EQ(e->fRashIntensity, 0.0f);
  EXPECT_FALSE(e->flags & FLAG_VISIBLE) << "not working keeps it hidden";
}
