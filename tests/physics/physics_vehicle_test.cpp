// The raycast vehicle: its wheels and their tuning by kind, the three
// setters, its own speed, the wheels' grip by ground, weather and load, the
// player's spin, the ruts and the splash effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "engine/core/console.h"
#include "physics/body_transform.h"
#include "player/player.h"
#include "render/renderer.h"
#include "tests/physics/vehicle_fixture.h"
#include "world/env.h"

namespace {

using physics_testing::ExpectNear;
using physics_testing::VehicleTest;

// Builds vehicles from small definitions and checks what the engine's raycast vehicle hands to the
// Bullet vehicle beneath it. A test fills in a definition, adds the object, builds its wheels, and
// then compares two views of a wheel: the engine's own WheelState and the btWheelInfo that
// LibraryWheel returns. The two views differ on purpose in places, such as scaled steering or a
// holding brake, so many tests read both. Ground, weather, player and frame time are shared state
// that a test sets before it calls Update or a single step directly. The order matters: the
// definition must be complete before the vehicle is added, and locked wheels must be unlocked
// before brakes or forces take effect.
constexpr math::Float3 kBoxMin{-1.0f, -0.5f, -2.0f}, kBoxMax{1.0f, 0.5f, 2.0f};

}  // namespace

// Shared helpers for all the suites below; the parameterised suites and the rut fixture derive
// from it, so a change to a helper reaches them too.
class RaycastVehicle : public VehicleTest {
 protected:
  // A vehicle of one wheel on the definition's kind, built.
  HOBJECT OneWheeled(const char* prefab, void (*kind)(VehicleDsc&), bool traffic = false) {
    // The kind callback edits the definition before AddVehicle and Build run, because the tuning
    // and suspension under test are worked out from those flags during the build. The wheel and
    // its socket share the name "w", which is how the wheel finds its place.
    VehicleDsc& d = Define(prefab);
    kind(d);
    DefineWheel(d, 0, "w", true);
    Socket(prefab, "w", {1.0f, -0.5f, 1.0f});
    HOBJECT o = AddVehicle(prefab, {0.0f, 3.0f, 0.0f}, kBoxMin, kBoxMax, traffic);
    EXPECT_TRUE(o && o->hTruck && Build(o)) << prefab;
    return o;
  }
  // A built tractor on the ground, its wheels unlocked.
  HOBJECT BuiltTractor() {
    Ground();
    DefineTractor();
    HOBJECT tractor = AddTractor({0.0f, 1.7f, 0.0f});
    EXPECT_TRUE(tractor && Build(tractor));
    // Locked wheels ignore brakes and engine force, so the tests start from unlocked ones and lock
    // them again where locking is the subject.
    Raycast(tractor).UnlockWheels();
    return tractor;
  }
  // Samples the ground under every wheel now and takes the grip.
  static void SampleNow(HOBJECT vehicle) {
    EPhysicsVehicle& v = Raycast(vehicle);
    // A wheel asks for the ground only when its timer has run out, so zeroing the timers makes the
    // next Update sample at once instead of up to 0.4 s later. Slots without a wheel object are
    // zeroed as well, which does no harm to the count of samples.
    for (WheelState& w : v.m_wheels) w.fSampleTimer = 0.0f;
    Engine.m_fFrameTime = 1.0f / 60.0f;
    v.Update();
  }
};

// The tuning by kind: stiffness, compression and relaxation damping
// (2 x factor x sqrt(stiffness)) as the kinds' listed values give them.
struct TuningCase {
  // Doubles as the test's name suffix, so it may hold only letters and digits and must be unique
  // within the suite.
  const char* name;
  void (*kind)(VehicleDsc&);
  bool traffic;
  float stiffness, compression, relaxation;
};
// GoogleTest finds this overload by the argument's type and prints the name in a failure; without
// it the struct would be shown as raw bytes.
void PrintTo(const TuningCase& c, std::ostream* os) { *os << c.name; }

class WheelTuning : public RaycastVehicle, public testing::WithParamInterface<TuningCase> {};

TEST_P(WheelTuning, GivesEachKindItsSpringsAndDamping) {
  // One wheel is enough, since the tuning depends on the kind. The last two checks compare the
  // library's wheel with the engine's own record instead of fixed numbers, so they hold for
  // whatever radius and travel the kind gives.
  const TuningCase& c = GetParam();
  HOBJECT o = OneWheeled("vehicles\\tuned.x", c.kind, c.traffic);
  ASSERT_TRUE(o && o->hTruck && o->hTruck->pVehicle);
  ASSERT_EQ(Raycast(o).m_vehicle->getNumWheels(), 1);
  const btWheelInfo& w = LibraryWheel(o, 0);
  EXPECT_NEAR(w.m_suspensionStiffness, c.stiffness, 1e-4f);
  EXPECT_NEAR(w.m_wheelsDampingCompression, c.compression, 1e-4f);
  EXPECT_NEAR(w.m_wheelsDampingRelaxation, c.relaxation, 1e-4f);
  EXPECT_FLOAT_EQ(w.m_rollInfluence, 0.2f);
  EXPECT_FLOAT_EQ(w.m_maxSuspensionForce, 60000.0f);
  EXPECT_FLOAT_EQ(w.m_wheelsRadius, Raycast(o).m_wheels[0].fRadius);
  EXPECT_FLOAT_EQ(w.m_maxSuspensionTravelCm, Raycast(o).m_wheels[0].fTravelCm);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WheelTuning,
    testing::Values(TuningCase{"ordinary", [](VehicleDsc&) {}, false, 140.0f, 7.0993f, 11.8322f},
                    TuningCase{"combine", [](VehicleDsc& d) { d.kombajn = 1; }, false, 120.0f, 4.3818f, 6.5727f},
                    TuningCase{"orchard", [](VehicleDsc& d) { d.orchard = 1; }, false, 120.0f, 4.3818f, 6.5727f},
                    TuningCase{"mower", [](VehicleDsc& d) { d.kosiarka = 1; }, false, 860.0f, 17.5955f, 29.3258f},
                    TuningCase{"tractor", [](VehicleDsc& d) { d.traktor = 1; }, false, 60.0f, 1.2394f, 3.0674f},
                    TuningCase{"trafficCar", [](VehicleDsc&) {}, true, 64.0f, 4.8f, 8.0f},
                    TuningCase{"car", [](VehicleDsc& d) { d.car = 1; }, false, 40.0f, 3.7947f, 6.3246f},
                    TuningCase{"bale", [](VehicleDsc& d) { d.bale = 1; }, false, 140.0f, 18.9315f, 11.8322f}),
    [](const testing::TestParamInfo<TuningCase>& p) { return std::string(p.param.name); });

TEST_F(RaycastVehicle, TuningGivesOrdinaryWheelsGrip28AndInvisibleOnes01AndBrakes400) {
  // Three vehicles are needed because the flags are read from each one's own definition, and each
  // has its own prefab name so that the definitions do not mix.
  HOBJECT o = OneWheeled("vehicles\\plain.x", [](VehicleDsc&) {});
  Raycast(o).ApplyWheelTuning();  // again: the grip of every frame since has changed the slip
  EXPECT_FLOAT_EQ(LibraryWheel(o, 0).m_frictionSlip, 2.8f);
  EXPECT_FLOAT_EQ(LibraryWheel(o, 0).m_brake, 400.0f) << "the tuning brakes the library's wheel itself";
  HOBJECT hidden = OneWheeled("vehicles\\hidden.x", [](VehicleDsc& d) { d.bWheelInvisible[0] = 1; });
  Raycast(hidden).ApplyWheelTuning();
  EXPECT_FLOAT_EQ(LibraryWheel(hidden, 0).m_frictionSlip, 0.1f);
  EXPECT_EQ(hidden->hTruck->hWheels[0]->flags & FLAG_VISIBLE, 0u) << "an invisible wheel is made hidden";
  EXPECT_FLOAT_EQ(Raycast(hidden).m_wheels[0].fGrip, 0.1f);
  HOBJECT harvester = OneWheeled("vehicles\\potatoes.x", [](VehicleDsc& d) { d.potatoes_harvester = 1; });
  Raycast(harvester).ApplyWheelTuning();
  // The harvester's extra grip goes to the library's wheel alone: its slip is 28.8 while the
  // engine's own fGrip stays at the ordinary 2.8. Code that reads fGrip does not see the extra.
  EXPECT_FLOAT_EQ(LibraryWheel(harvester, 0).m_frictionSlip, 28.8f);
  EXPECT_FLOAT_EQ(Raycast(harvester).m_wheels[0].fGrip, 2.8f);
}

// Rest length half the travel between the two limits; a wheel radius above
// 0.25 loses 0.02.
TEST_F(RaycastVehicle, AWheelsSuspensionAndRadiusComeFromItsSetup) {
  VehicleDsc& d = Define("implements\\frame.x");
  d.plug = 1;  // a raycast vehicle without wheels
  HOBJECT o = AddVehicle("implements\\frame.x", {0, 3, 0}, kBoxMin, kBoxMax);
  ASSERT_TRUE(o && o->hTruck && o->hTruck->pVehicle);
  EPhysicsVehicle& v = Raycast(o);
  // The mesh box is 0.5 wide in x, from -0.25 to 0.25, and that is the source of the fWidth
  // checked below. The radius does not come from the box, which reaches 0.7, but from
  // fWheelRadius.
  HOBJECT wheel = Mesh("vehicles\\wheel.x", {0, 3, 0}, {-0.25f, -0.7f, -0.7f}, {0.25f, 0.7f, 0.7f});
  // The two radii stand on either side of the rule: 0.25 is not above the limit and stays, while
  // 0.26 loses 0.02 and becomes 0.24. They must be set before the wheels, which read them during
  // setup.
  o->hTruck->fWheelRadius[0] = 0.25f;
  o->hTruck->fWheelRadius[1] = 0.26f;
  // Wheel 0 goes through AddWheel and gets (0.15 - (-0.15)) / 2 = 0.15 m of rest length, or 15 cm
  // of travel. Wheel 1 gets the same limits through SetupWheel with the suspension flag off, so
  // the limits are ignored and it gets 0.02 m, or 2 cm.
  ASSERT_TRUE(v.AddWheel(wheel, {1, 0, 0}, 1, 0.15f, -0.15f, 1.2f));
  ASSERT_TRUE(v.SetupWheel(wheel, 1, {-1, 0, 0}, 0, false, 0.15f, -0.15f, 1.2f));
  EXPECT_FLOAT_EQ(v.m_wheels[0].fRadius, 0.25f);
  EXPECT_FLOAT_EQ(v.m_wheels[1].fRadius, 0.24f);
  EXPECT_FLOAT_EQ(LibraryWheel(o, 0).m_suspensionRestLength1, 0.15f);
  EXPECT_FLOAT_EQ(v.m_wheels[0].fTravelCm, 15.0f);
  EXPECT_FLOAT_EQ(LibraryWheel(o, 1).m_suspensionRestLength1, 0.02f) << "without the suspension flag";
  EXPECT_FLOAT_EQ(v.m_wheels[1].fTravelCm, 2.0f);
  EXPECT_EQ(v.m_wheels[0].bRightSide, 1);
  EXPECT_EQ(v.m_wheels[1].bRightSide, 0);
  EXPECT_FLOAT_EQ(v.m_wheels[0].fWidth, 0.5f);
  EXPECT_FLOAT_EQ(v.m_wheels[0].fGrip, 1.2f);
  EXPECT_EQ(v.GetNumWheels(), 1) << "only AddWheel counts wheels";
}

// The build's suspension travels and grip by kind, for a steered wheel: the
// rest length is half the span between the upper and lower travel.
struct SuspensionCase {
  // Test name suffix, under the same limits as in TuningCase: letters and digits, no duplicates.
  const char* name;
  void (*kind)(VehicleDsc&);
  bool traffic;
  float restLength, grip;
};
void PrintTo(const SuspensionCase& c, std::ostream* os) { *os << c.name; }

class BuildSuspension : public RaycastVehicle, public testing::WithParamInterface<SuspensionCase> {};

TEST_P(BuildSuspension, ComesFromTheVehiclesKind) {
  // The travel in centimetres is the rest length times 100, so one expected number covers both the
  // library's wheel and the engine's record.
  const SuspensionCase& c = GetParam();
  HOBJECT o = OneWheeled("vehicles\\sprung.x", c.kind, c.traffic);
  ASSERT_TRUE(o && o->hTruck && o->hTruck->pVehicle);
  ASSERT_EQ(Raycast(o).m_vehicle->getNumWheels(), 1);
  EXPECT_NEAR(LibraryWheel(o, 0).m_suspensionRestLength1, c.restLength, 1e-6f);
  EXPECT_NEAR(Raycast(o).m_wheels[0].fTravelCm, c.restLength * 100.0f, 1e-4f);
  EXPECT_FLOAT_EQ(Raycast(o).m_wheels[0].fGrip, c.grip);
}

// Where kinds are combined the table fixes which flag wins. A tractor that is also a mower keeps
// the tractor's 0.16, not the mower's 0.03, while orchard does change a tractor, from 0.16 to
// 0.12. The mower's lower travel is positive, so its half span is (0.15 - 0.09) / 2 = 0.03.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BuildSuspension,
    testing::Values(
        SuspensionCase{"ordinary", [](VehicleDsc&) {}, false, 0.15f, 1.2f},
        SuspensionCase{"car", [](VehicleDsc& d) { d.car = 1; }, false, 0.08f, 1.0f},
        SuspensionCase{"trafficCar", [](VehicleDsc&) {}, true, 0.08f, 1.0f},
        // Upper 0.15 and lower +0.09, as the kind's rule gives them.
        SuspensionCase{"mower", [](VehicleDsc& d) { d.kosiarka = 1; }, false, 0.03f, 1.2f},
        SuspensionCase{"tractor", [](VehicleDsc& d) { d.traktor = 1; }, false, 0.16f, 1.2f},
        SuspensionCase{"orchardTractor", [](VehicleDsc& d) { d.traktor = d.orchard = 1; }, false, 0.12f, 1.2f},
        SuspensionCase{"mowingTractor", [](VehicleDsc& d) { d.traktor = d.kosiarka = 1; }, false, 0.16f, 1.2f},
        SuspensionCase{"grain", [](VehicleDsc& d) { d.grain = 1; }, false, 0.12f, 1.2f},
        SuspensionCase{"bale", [](VehicleDsc& d) { d.bale = 1; }, false, 0.12f, 1.2f},
        SuspensionCase{"orchardTrailer", [](VehicleDsc& d) { d.przyczepa = d.orchard = 1; }, false, 0.02f, 1.2f}),
    [](const testing::TestParamInfo<SuspensionCase>& p) { return std::string(p.param.name); });

TEST_F(RaycastVehicle, AddWheelRefusesBadWheelObjectsAndASeventeenthWheel) {
  VehicleDsc& d = Define("implements\\frame.x");
  d.plug = 1;
  HOBJECT o = AddVehicle("implements\\frame.x", {0, 3, 0}, kBoxMin, kBoxMax);
  EPhysicsVehicle& v = Raycast(o);
  HOBJECT wheel = Mesh("vehicles\\wheel.x", {0, 3, 0});
  // A real object in use, so that its refusal can only come from its type.
  HOBJECT light = Engine.CreateObject(OBJ_LIGHT, "", 1, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(light, nullptr);
  EXPECT_FALSE(v.AddWheel(nullptr, {}, 0, 0.1f, -0.1f, 1.0f));
  EXPECT_FALSE(v.AddWheel(&Engine.m_Objects[FIRST_MESH_SLOT + 500], {}, 0, 0.1f, -0.1f, 1.0f)) << "not in use";
  EXPECT_FALSE(v.AddWheel(light, {}, 0, 0.1f, -0.1f, 1.0f)) << "not a mesh";
  // The same mesh is added sixteen times and accepted each time: wheels are counted by index and
  // duplicates are not looked for. The limit of sixteen holds for the engine's count and the
  // library's alike, and the refused call changes neither.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(v.AddWheel(wheel, {}, 0, 0.1f, -0.1f, 1.0f)) << i;
  EXPECT_FALSE(v.AddWheel(wheel, {}, 0, 0.1f, -0.1f, 1.0f));
  EXPECT_EQ(v.GetNumWheels(), 16);
  EXPECT_EQ(v.m_vehicle->getNumWheels(), 16);
}

// A wheel swap sets an index up again in place of adding a second library
// wheel that would push the chassis as well.
TEST_F(RaycastVehicle, SettingAWheelUpAgainKeepsTheLibraryWheelCount) {
  HOBJECT tractor = BuiltTractor();
  EPhysicsVehicle& v = Raycast(tractor);
  ASSERT_EQ(v.m_vehicle->getNumWheels(), 4);
  HOBJECT wheel = v.m_wheels[1].hWheelObject;
  // Taken as a copy, since the library's wheel is changed in place by the setup below and a
  // reference would follow it.
  const btVector3 connection = LibraryWheel(tractor, 1).m_chassisConnectionPointCS;
  // Removing a wheel only empties the engine's slot. The library's wheel stays, which is why the
  // setup that follows must reuse index 1 and the count remains 4.
  v.RemoveWheel(1);
  EXPECT_EQ(v.m_wheels[1].hWheelObject, nullptr);
  ASSERT_TRUE(v.SetupWheel(wheel, 1, {0.9f, -0.8f, 1.3f}, 1, true, 0.16f, -0.16f, 1.2f));
  EXPECT_EQ(v.m_vehicle->getNumWheels(), 4);
  EXPECT_EQ(v.GetNumWheels(), 4);
  EXPECT_EQ(v.m_wheels[1].hWheelObject, wheel);
  EXPECT_NEAR(LibraryWheel(tractor, 1).m_chassisConnectionPointCS.y(), -0.8f, 1e-6f);
  EXPECT_NE(LibraryWheel(tractor, 1).m_chassisConnectionPointCS.y(), connection.y());
  // With four library wheels, index 4 would be the next one that could be added. Index 6 would
  // leave a gap, so the setup is refused.
  EXPECT_FALSE(v.SetupWheel(wheel, 6, {}, 0, true, 0.1f, -0.1f, 1.0f)) << "past the next library wheel";
  // The engine's count drops to 0 but the library keeps its four wheels, so the next AddWheel
  // takes index 0 and overwrites the wheel there instead of making a fifth.
  v.RemoveAllWheels();
  EXPECT_EQ(v.GetNumWheels(), 0);
  EXPECT_TRUE(v.AddWheel(wheel, {}, 1, 0.16f, -0.16f, 1.2f));
  EXPECT_EQ(v.m_vehicle->getNumWheels(), 4) << "wheel 0 is set up again";
}

TEST_F(RaycastVehicle, BrakesAreScaledAndLockedWheelsKeepTheirs) {
  HOBJECT tractor = BuiltTractor();
  EPhysicsVehicle& v = Raycast(tractor);
  // The brake is scaled by 0.0095 on its way in: 100 x 0.0095 = 0.95, in both views of the wheel.
  v.SetBrake(0, 100.0f);
  EXPECT_FLOAT_EQ(v.m_wheels[0].fBrake, 0.95f);
  EXPECT_FLOAT_EQ(LibraryWheel(tractor, 0).m_brake, 0.95f);
  // Here the two views part: the engine's record still takes the scaled 0.95 while the library's
  // wheel is held with 1000. Both the player's ownership and the start state are set for this.
  Player.m_hObject = tractor;
  tractor->hTruck->fStartState = 1.0f;
  v.SetBrake(1, 100.0f);
  EXPECT_FLOAT_EQ(v.m_wheels[1].fBrake, 0.95f);
  EXPECT_FLOAT_EQ(LibraryWheel(tractor, 1).m_brake, 1000.0f) << "the player's vehicle that cannot start holds";
  Player.m_hObject = nullptr;
  v.LockWheels();
  // Had the lock been ignored, wheel 2 would hold 7 x 0.0095 = 0.0665, and the call for all wheels
  // below would have turned wheel 0's 0.95 into 0.0285.
  v.SetBrake(2, 7.0f);
  EXPECT_NE(v.m_wheels[2].fBrake, 7.0f * 0.0095f);
  v.SetBrakeAll(3.0f);
  EXPECT_FLOAT_EQ(v.m_wheels[0].fBrake, 0.95f) << "locked wheels keep their brakes";
}

TEST_F(RaycastVehicle, ATrailerHangingOnItsTowerByTheDrawbarIsNotBraked) {
  DefineTrailer();
  HOBJECT tower = Mesh("props\\tower.x", {10, 1, 0});
  HOBJECT trailer = AddVehicle("vehicles\\trailer.x", {0, 3, 0}, kBoxMin, kBoxMax);
  ASSERT_TRUE(Build(trailer));
  HTRUCK& t = *trailer->hTruck;
  EPhysicsVehicle& v = Raycast(trailer);
  // Without this the zero brake could come from the lock, since a locked wheel refuses SetBrake
  // anyway. Unlocked, it can only come from the tower and the drawbar.
  v.UnlockWheels();
  // The exception needs both the partner and the drawbar body. The result is exactly 0 rather than
  // an unchanged brake, in the engine's record and the library's wheel.
  t.hRearPartner = tower;
  t.btDrawbar = new btRigidBody(1.0f, nullptr, new btSphereShape(0.1f));  // freed with the vehicle
  v.SetBrake(0, 100.0f);
  EXPECT_EQ(v.m_wheels[0].fBrake, 0.0f);
  EXPECT_EQ(LibraryWheel(trailer, 0).m_brake, 0.0f);
  t.hRearPartner = nullptr;
}

TEST_F(RaycastVehicle, EngineForceAboveOneUnlocksEveryWheelAndSmallerForcesDoNot) {
  HOBJECT tractor = BuiltTractor();
  EPhysicsVehicle& v = Raycast(tractor);
  v.LockWheels();
  // A value other than 0, so that the check shows the refused call clearing the old force and not
  // merely leaving it alone.
  v.m_wheels[0].fEngineForce = 9.0f;
  // The lock is tested before the unlocking rule: 1.5 is above 1, yet the call on a locked wheel
  // unlocks nothing, as wheel 3 shows. To move a locked vehicle by force, at least the wheel that
  // is called must be free first.
  v.SetEngineForce(0, 1.5f);
  EXPECT_EQ(v.m_wheels[0].fEngineForce, 0.0f) << "a locked wheel takes no force";
  EXPECT_EQ(v.m_wheels[3].bLocked, 1);
  // Frees this wheel alone, so that the next two forces reach it while the others remain locked
  // and show whether the unlocking spreads.
  v.m_wheels[0].bLocked = 0;
  v.SetEngineForce(0, 0.5f);
  EXPECT_FLOAT_EQ(v.m_wheels[0].fEngineForce, 0.5f);
  EXPECT_FLOAT_EQ(LibraryWheel(tractor, 0).m_engineForce, 0.5f);
  EXPECT_EQ(v.m_wheels[3].bLocked, 1) << "0.5 unlocks nothing";
  // Put to sleep by hand, because a sleeping body is not simulated and a force on its wheels would
  // not move it. The call has to wake it.
  tractor->hTruck->m_carChassis->setActivationState(ISLAND_SLEEPING);
  v.SetEngineForce(0, 1.5f);
  EXPECT_FLOAT_EQ(v.m_wheels[0].fEngineForce, 1.5f);
  for (const WheelState& w : v.m_wheels) EXPECT_EQ(w.bLocked, 0);
  EXPECT_EQ(tractor->hTruck->m_carChassis->getActivationState(), ACTIVE_TAG) << "the chassis wakes";
}

TEST_F(RaycastVehicle, SteeringWithinTwoThousandthsOfTheLastChangesNothing) {
  HOBJECT tractor = BuiltTractor();
  EPhysicsVehicle& v = Raycast(tractor);
  // The engine keeps the unscaled 0.3, and only the library gets 0.3 x 0.5 = 0.15. The next
  // comparison therefore runs against 0.3, not against the angle really applied.
  v.SetSteering(0, 0.3f, 0.5f);
  EXPECT_FLOAT_EQ(v.m_wheels[0].fSteering, 0.3f);
  EXPECT_FLOAT_EQ(LibraryWheel(tractor, 0).m_steering, 0.15f);
  v.LockWheels();
  // 0.3015 - 0.3 = 0.0015 lies within 0.002, so the call returns without storing or unlocking.
  // 0.31 is 0.01 away, so it is stored and unlocks the other wheels too.
  v.SetSteering(0, 0.3015f, 0.5f);
  EXPECT_FLOAT_EQ(v.m_wheels[0].fSteering, 0.3f);
  EXPECT_EQ(v.m_wheels[1].bLocked, 1) << "the same steering again unlocks nothing";
  v.SetSteering(0, 0.31f, 1.0f);
  EXPECT_FLOAT_EQ(LibraryWheel(tractor, 0).m_steering, 0.31f);
  EXPECT_EQ(v.m_wheels[1].bLocked, 0);
}

// The speed from the object's last positions and frame times: nothing on
// the first frame, and a frame of stopped time measures nothing.
TEST_F(RaycastVehicle, TheOwnSpeedNeedsTwoFramesAndAStoppedClockKeepsIt) {
  HOBJECT tractor = BuiltTractor();
  EPhysicsVehicle& v = Raycast(tractor);
  // Empties the history left by the build, so that the first Update has no earlier position to
  // measure from and the speed stays 0.
  v.m_dwHistory = 0;
  v.m_fSpeed = 0.0f;
  Engine.m_fFrameTime = 0.1f;
  v.Update();
  EXPECT_EQ(v.m_fSpeed, 0.0f);
  // The object is moved directly, without a physics step, so the distance is exact: 1 m / 0.1 s =
  // 10 m/s, and 10 x 3.6 = 36 km/h.
  tractor->position.z += 1.0f;  // 1 m forward in 0.1 s
  v.Update();
  EXPECT_NEAR(v.m_fSpeed, 10.0f, 1e-4f) << "the blend's weight 10 x 0.1 takes the measure whole";
  EXPECT_NEAR(v.m_fSpeedKmh, 36.0f, 1e-3f);
  EXPECT_EQ(v.m_bForward, 1);
  Engine.m_fFrameTime = 0.1f;
  tractor->position.z -= 1.0f;
  v.Update();
  EXPECT_EQ(v.m_bForward, 0) << "moved backwards";
  // Two frames of stopped time sum to no time at all: measured, the speed
  // would be 1 / 0.
  v.m_dwHistory = 0;
  Engine.m_fFrameTime = 0.0f;
  v.Update();
  // A value no measurement here would produce. It is set after the first stopped frame, so finding
  // it unchanged shows that the second frame wrote no speed despite the 1 m move.
  v.m_fSpeed = 3.0f;
  tractor->position.z += 1.0f;
  v.Update();
  EXPECT_EQ(v.m_fSpeed, 3.0f);
}

TEST_F(RaycastVehicle, ACombineWheelOnHardTerrainInLightWeatherGetsTheListedSlip) {
  VehicleDsc& d = Define("vehicles\\combine.x");
  d.kombajn = 1;
  DefineWheel(d, 0, "w", true);
  Socket("vehicles\\combine.x", "w", {1, -0.5f, 1});
  HOBJECT combine = AddVehicle("vehicles\\combine.x", {0, 3, 0}, kBoxMin, kBoxMax);
  ASSERT_TRUE(Build(combine));
  // Terrain, no softness and weather 0.2 are the inputs of the slip. They must be in place before
  // SampleNow, because the wheel copies the surface only when it samples.
  ground.surface.bOnTerrain = true;
  ground.surface.fSoftness = 0.0f;
  Env.m_fWeather = 0.2f;
  SampleNow(combine);
  // 1.4 x 1.2 x 0.87 x 2 x 2 + 0.87 + 0.5
  EXPECT_NEAR(Raycast(combine).m_wheels[0].fFrictionSlip, 7.2164f, 1e-4f);
  // The product is 5.8464 and the two additions make 1.37, together 7.2164. The engine's record
  // and the library's wheel must agree, since the library drives on its own copy.
  EXPECT_NEAR(LibraryWheel(combine, 0).m_frictionSlip, 7.2164f, 1e-4f);
}

TEST_F(RaycastVehicle, ATrafficCarsWheelsAlwaysHaveSlip2000) {
  HOBJECT car = OneWheeled(
      "vehicles\\car.x", [](VehicleDsc& d) { d.car = 1; }, true);
  // The two rounds are as far apart as the ground allows here, hard and dry against soft and over
  // water. The comparison is exact, because the slip is a fixed value and not the result of a sum.
  for (float softness : {0.0f, 0.95f}) {
    ground.surface.fSoftness = softness;
    ground.surface.bOverWater = softness > 0.5f;
    SampleNow(car);
    EXPECT_EQ(Raycast(car).m_wheels[0].fFrictionSlip, 2000.0f) << softness;
  }
}

TEST_F(RaycastVehicle, ATractorPullingSlowlyInDryWeatherGetsMoreGripOnEveryWheel) {
  HOBJECT tractor = BuiltTractor();
  HOBJECT plough = Mesh("implements\\plough.x", {0, 1, -5});
  EPhysicsVehicle& v = Raycast(tractor);
  Env.m_fWeather = 0.0f;
  // The first sample gives each wheel's slip without a load. The extra is then checked as a
  // difference of 2.4, so the test does not depend on what the ordinary formula yields for front
  // and rear wheels.
  SampleNow(tractor);
  float alone[4];
  for (int i = 0; i < 4; ++i) alone[i] = v.m_wheels[i].fFrictionSlip;
  tractor->hTruck->hRearPartner = plough;
  v.m_fSpeedKmh = 7.9f;
  SampleNow(tractor);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(v.m_wheels[i].fFrictionSlip, alone[i] + 2.4f, 1e-4f) << i;
  // The weather itself also enters the slip, so the wet value with the plough is compared with a
  // wet value without it, not with the dry ones.
  Env.m_fWeather = 0.7f;  // wet: no extra
  SampleNow(tractor);
  const float wet = v.m_wheels[0].fFrictionSlip;
  tractor->hTruck->hRearPartner = nullptr;
  SampleNow(tractor);
  EXPECT_NEAR(v.m_wheels[0].fFrictionSlip, wet, 1e-4f);
}

TEST_F(RaycastVehicle, BetweenSamplesTheGroundIsNotAskedAgain) {
  HOBJECT tractor = BuiltTractor();
  EPhysicsVehicle& v = Raycast(tractor);
  // The build has sampled the ground already, so the list is emptied to count from zero: four
  // wheels, one entry each.
  ground.sampledAt.clear();
  SampleNow(tractor);
  ASSERT_EQ(ground.sampledAt.size(), 4u);
  for (const WheelState& w : v.m_wheels)
    if (w.hWheelObject) {
      // A sample sets the timer to between 0.2 and 0.4 s. Three frames of 0.05 s make 0.15 s,
      // under the shortest wait, and six more make 0.45 s, beyond the longest.
      EXPECT_GE(w.fSampleTimer, 0.2f);
      EXPECT_LT(w.fSampleTimer, 0.4f);
    }
  Engine.m_fFrameTime = 0.05f;
  v.Update();
  v.Update();
  v.Update();
  EXPECT_EQ(ground.sampledAt.size(), 4u) << "0.15 s later no wheel samples again";
  for (int i = 0; i < 6; ++i) v.Update();
  EXPECT_EQ(ground.sampledAt.size(), 8u) << "by 0.45 s every wheel has";
}

TEST_F(RaycastVehicle, OnlyThePlayersVehicleSpinsItsWheelsAndGetsDirtyFromIt) {
  HOBJECT tractor = BuiltTractor();
  EPhysicsVehicle& v = Raycast(tractor);
  // The force is written into the record directly, past SetEngineForce. Even with it no wheel
  // spins while the player sits elsewhere, so the force alone is not enough.
  v.m_wheels[0].fEngineForce = 500.0f;
  SampleNow(tractor);
  for (const WheelState& w : v.m_wheels) EXPECT_EQ(w.fSpin, 0.0f);
  EXPECT_EQ(tractor->fDirt, 0.0f);
  Player.m_hObject = tractor;
  Player.m_fSpeed = 0.0f;
  SampleNow(tractor);
  // Wheel 1 carries no engine force, so its spin of 1 comes from the player's speed of 0. Each of
  // the four wheels adds 0.0001 a second of dirt, for one frame of 1/60 s.
  EXPECT_EQ(v.m_wheels[1].fSpin, 1.0f) << "standing still";
  EXPECT_NEAR(tractor->fDirt, 4 * 0.0001f / 60.0f, 1e-9f);
  Player.m_hObject = nullptr;
}

TEST_F(RaycastVehicle, TheWheelSpinIsTheForceOverTheSpeedWithinTwelve) {
  HOBJECT tractor = BuiltTractor();
  EPhysicsVehicle& v = Raycast(tractor);
  Player.m_hObject = tractor;
  // The player's speed is kept in metres per second and the spin divides by km/h, hence 1 / 3.6.
  Player.m_fSpeed = 1.0f / 3.6f;        // 1 km/h
  v.m_wheels[0].fFrictionSlip = 10.0f;  // x = 1
  v.m_wheels[0].fEngineForce = 500.0f;
  Engine.m_fFrameTime = 1.0f / 60.0f;
  v.Update();
  EXPECT_NEAR(v.m_wheels[0].fSpin, 3.5f, 1e-4f);  // 0.007 / 1 x 500 / 1
  // Ten times the force would give 0.007 x 5000 = 35, which is cut to 12.
  v.m_wheels[0].fEngineForce = 5000.0f;
  v.Update();
  EXPECT_EQ(v.m_wheels[0].fSpin, 12.0f);
  // The reverse gear takes 0.6 of the spin after the cut: 0.6 x 12 = 7.2. Applied before it, 0.6 x
  // 35 = 21 would still be cut to 12.
  tractor->hTruck->bReverseGear = 1;
  v.Update();
  EXPECT_NEAR(v.m_wheels[0].fSpin, 7.2f, 1e-4f);
  Player.m_hObject = nullptr;
}

// Puts a tractor into a state in which PressGroundUnderWheel does press the ground. The tests call
// that step directly, so everything Update would normally prepare has to be set here by hand.
class Ruts : public RaycastVehicle {
 protected:
  void SetUp() override {
    RaycastVehicle::SetUp();
    tractor = BuiltTractor();
    ground.pressable = true;
    HTRUCK& t = *tractor->hTruck;
    t.bEngineOn = 1;
    t.bParked = 0;
    // The build may leave the chassis inactive, and a sleeping chassis presses nothing, so the
    // activation is forced.
    t.m_carChassis->activate(true);
    EPhysicsVehicle& v = Raycast(tractor);
    v.m_fSpeedKmh = 5.0f;
    // The vehicle's own copy of the frame time is set, not the engine's: Update is not run, and
    // the depth pressed in a call is proportional to this value.
    v.m_fFrameTime = 1.0f / 60.0f;
    // Places wheel 0 at its socket first, as the pressing works from the wheel's position.
    v.UpdateWheelTransform(0);
    v.m_wheels[0].bOnTerrain = 1;
    v.m_wheels[0].fSoftness = 1.0f;
  }
  HOBJECT tractor = nullptr;
};

// Soft ground (k = 1) in dry weather (w = 0.12): depth limit
// 0.5 x 1 x 0.5 = 0.25, amount 0.07 x 1/60 x 0.56 and each sample lowered by
// 0.6 of it, once a frame.
TEST_F(Ruts, EachSampleIsPressedOnceAFrameDownToTheDepthLimit) {
  // The step comes to 0.07 / 60 x 0.56 x 0.6, about 0.00039 m. The second call finds the samples
  // marked as touched and leaves them alone, so overlapping wheels or repeated calls cannot deepen
  // a rut twice in a frame.
  Raycast(tractor).PressGroundUnderWheel(0);
  ASSERT_FALSE(ground.cells.empty());
  const float step = 0.07f / 60.0f * 0.56f * 0.6f;
  for (const auto& [key, cell] : ground.cells) {
    EXPECT_NEAR(cell.height, -step, 1e-7f);
    EXPECT_EQ(cell.touch, 1);
  }
  EXPECT_EQ(ground.synced.size(), ground.cells.size());
  Raycast(tractor).PressGroundUnderWheel(0);
  for (const auto& [key, cell] : ground.cells) EXPECT_NEAR(cell.height, -step, 1e-7f) << "touched this frame";
  // Just above the limit: a full step from -0.2499 would reach about -0.2503, so the result of
  // -0.25 shows the cut. ClearTouches stands for the start of a new frame; without it the samples
  // would be skipped.
  for (auto& [key, cell] : ground.cells) cell.height = -0.2499f;
  ground.ClearTouches();
  Raycast(tractor).PressGroundUnderWheel(0);
  for (const auto& [key, cell] : ground.cells) EXPECT_NEAR(cell.height, -0.25f, 1e-6f) << "not below the limit";
}

TEST_F(Ruts, OneTyreStampACallAtTheFirstPointOnTheOuterHalf) {
  EPhysicsVehicle& v = Raycast(tractor);
  v.PressGroundUnderWheel(0);
  ASSERT_EQ(ground.stamps.size(), 1u);
  EXPECT_EQ(ground.stamps[0].kind, 3);
  // The ground is still at its base height when the stamp is taken, so the value is 0 + 0.5. Taken
  // after the pressing it would already be lower.
  EXPECT_NEAR(ground.stamps[0].value, 0.5f, 1e-6f) << "height less base, before the pressing, plus 0.5";
  // The rolling direction: across the wheel's axle, on the ground.
  EXPECT_NEAR(std::fabs(math::Dot(ground.stamps[0].direction, tractor->orientation.forward)), 1.0f, 1e-4f);
  EXPECT_EQ(ground.stamps[0].direction.y, 0.0f);
  const math::Float3 first = v.m_wheels[0].vLastStamp;
  // Starts a new frame for the samples. The stamp's position was copied beforehand, since the
  // second call overwrites vLastStamp.
  ground.ClearTouches();
  v.PressGroundUnderWheel(0);
  ASSERT_EQ(ground.stamps.size(), 2u) << "one stamp a call";
  const math::Float3 second = v.m_wheels[0].vLastStamp;
  const float dx = second.x - first.x, dz = second.z - first.z;
  EXPECT_GT(std::sqrt(dx * dx + dz * dz), 0.14f) << "away from the last stamp";
  EXPECT_LT(ground.stamps[1].value, 0.5f) << "over a sample the first call pressed";
}

// One way to stop the pressing. Each case changes the working state of Ruts in a single respect,
// so untouched ground can be put down to that gate alone.
struct RutGate {
  const char* name;
  void (*close)(HOBJECT vehicle);
};
void PrintTo(const RutGate& c, std::ostream* os) { *os << c.name; }

class RutGates : public Ruts, public testing::WithParamInterface<RutGate> {};

TEST_P(RutGates, KeepTheGroundUntouched) {
  // Runs after SetUp has opened every gate, and just before the call. The conditions are therefore
  // read at the time of pressing, even the definition's heavy_wheels, which is changed here long
  // after the build.
  GetParam().close(tractor);
  Raycast(tractor).PressGroundUnderWheel(0);
  EXPECT_TRUE(ground.cells.empty());
  EXPECT_TRUE(ground.stamps.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ruts, RutGates,
    testing::Values(RutGate{"standing", [](HOBJECT o) { o->hTruck->pVehicle->m_fSpeedKmh = 0.4f; }},
                    RutGate{"engineOff", [](HOBJECT o) { o->hTruck->bEngineOn = 0; }},
                    RutGate{"parked", [](HOBJECT o) { o->hTruck->bParked = 1; }},
                    RutGate{"frozen", [](HOBJECT o) { o->hTruck->bFrozen = 1; }},
                    RutGate{"asleep", [](HOBJECT o) { o->hTruck->m_carChassis->setActivationState(ISLAND_SLEEPING); }},
                    RutGate{"heavyWheels", [](HOBJECT o) { o->hTruck->pDsc->heavy_wheels = 1; }},
                    RutGate{"hardGround",
                            [](HOBJECT o) {
                              // All three flags are cleared, because any one of them could mark
                              // the ground as soft enough to press.
                              WheelState& w = o->hTruck->pVehicle->m_wheels[0];
                              w.bOnTerrain = w.bOverWater = w.bInField = 0;
                            }},
                    RutGate{"noSuchWheel", [](HOBJECT o) { o->hTruck->dwWheels = 0; }}),
    [](const testing::TestParamInfo<RutGate>& p) { return std::string(p.param.name); });

TEST_F(RaycastVehicle, WheelEffectsComeFromTheTableOfTheSurfaceSpeedAndWeather) {
  HOBJECT tractor = BuiltTractor();
  EPhysicsVehicle& v = Raycast(tractor);
  TerrainTextures& tables = Renderer.m_TerrainTextures;
  for (int c = 0; c < kTerrainRows; ++c)
    for (int k = 0; k < kTerrainKinds; ++k)
      for (int variant = 0; variant < 2; ++variant) {
        // Each entry is named after its own place: row c, kind t and e = 2 x row + variant. A
        // returned name such as "c3 t1 e7" thus tells which row, kind and variant were picked,
        // since 7 = 2 x 3 + 1.
        TerrainTextureEntry& e = tables.rows[c].kinds[k][variant];
        std::snprintf(e.name, sizeof e.name, "c%d t%d e%d", c, k, 2 * c + variant);
        e.value1 = static_cast<float>(c);
      }
  struct {
    bool field, terrain, water;
    int layer;
    float spin, speed, weather;
    int wheel;
    const char* expected;
  } cases[] = {
      {true, true, false, 3, 0, 0, 0, 0, "c9 t0 e18"},       // a field, standing: slow
      {false, true, false, 3, 0, 5, 0.2f, 2, "c3 t1 e7"},    // terrain layer 3, dry, a rear wheel
      {false, false, true, 0, 0, 5, 0.6f, 0, "c8 t2 e16"},   // water, wet, a front wheel
      {false, false, false, 0, 5, 5, 0.2f, 2, "c7 t3 e15"},  // other ground spinning dry
      {false, false, false, 0, -5, 5, 0.8f, 2, "c7 t4 e15"},
  };
  // The cases fix the choice in three steps. The surface gives the row, and field wins over
  // terrain when both are set. Speed, weather and spin give the kind: 0 slow, 1 dry, 2 wet, 3
  // spinning dry, 4 spinning wet, with a negative spin counting as well. The wheel gives the
  // variant, 0 for front wheel 0 and 1 for rear wheel 2.
  for (const auto& c : cases) {
    WheelState& w = v.m_wheels[c.wheel];
    w.bInField = c.field, w.bOnTerrain = c.terrain, w.bOverWater = c.water, w.dwLayer = c.layer;
    w.fSpin = c.spin;
    v.m_fSpeed = c.speed;
    Env.m_fWeather = c.weather;
    char name[64];
    float interval = -1.0f;
    v.PickWheelEffect(c.wheel, name, &interval);
    EXPECT_STREQ(name, c.expected);
    // value1 holds only the row number, the same for every kind and variant, so this checks the
    // row and leaves the rest to the name. The starting -1 matches no row and would reveal an
    // interval that was never written.
    EXPECT_FLOAT_EQ(interval, tables.rows[c.field ? 9 : c.terrain ? c.layer : c.water ? 8 : 7].kinds[0][0].value1);
  }
  // Filled beforehand, so that the check shows the call clearing the name for a wheel index
  // without a wheel. A null interval is passed here as well.
  char name[64] = "x";
  v.PickWheelEffect(9, name, nullptr);
  EXPECT_STREQ(name, "") << "no such wheel";
}

TEST_F(RaycastVehicle, AWheelIsPlacedAtItsSocketOrAtTheVehicle) {
  HOBJECT tractor = BuiltTractor();
  EPhysicsVehicle& v = Raycast(tractor);
  math::Float3 socket;
  ASSERT_TRUE(Engine.GetObjectSocket(tractor, "wheel_rr", &socket, nullptr));
  v.UpdateWheelTransform(3);
  ExpectNear(v.m_wheels[3].vPos, socket, 1e-5f, "at its socket");
  ExpectNear(FromBt(v.m_wheels[3].mTransform.getOrigin()), socket, 1e-5f, "the transform too");
  // The socket is looked up by name on each update, so a name the model lacks makes the wheel fall
  // back to the vehicle's own position instead of keeping its last place.
  std::strcpy(tractor->hTruck->szWheelSockets[3], "nowhere");
  v.UpdateWheelTransform(3);
  ExpectNear(v.m_wheels[3].vPos, tractor->position, 1e-5f, "at the vehicle");
  v.DrawDebug();
  EXPECT_STREQ(Console.GetLine(0), "FAILED to get socket point nowhere from vehicles\\tractor.x");
}

TEST_F(RaycastVehicle, InitLogsAMissingObjectOrRecordAndMakesNoLibraryVehicle) {
  // Init checks the object first and its truck record second, and stops at either with the library
  // vehicle still null. The calls at the end show that such a vehicle can still be asked for its
  // speed, while AddWheel refuses a perfectly good mesh.
  EPhysicsVehicle v;
  v.Init(nullptr);
  EXPECT_STREQ(Console.GetLine(0), "ERROR - no m_hObject inside EPhysicsVehicle::Init");
  HOBJECT plain = Mesh("props\\plain.x", {0, 1, 0});
  v.Init(plain);
  EXPECT_STREQ(Console.GetLine(0), "ERROR - no m_hTruck inside EPhysicsVehicle::Init");
  EXPECT_EQ(v.m_vehicle, nullptr);
  EXPECT_EQ(v.GetSpeedKmh(), 0.0f) << "the own measure stands in";
  EXPECT_FALSE(v.AddWheel(plain, {}, 0, 0.1f, -0.1f, 1.0f));
}
