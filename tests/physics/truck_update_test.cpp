// The per-truck update: wheel objects on their raycast wheels or on their
// pair partners' sockets, the wheel-count warning, the frozen and forced
// cases, waking, the work timers of the animated effects with their buffer,
// the steering wheel and the driver figure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "physics/body_transform.h"
#include "physics/truck_features.h"
#include "platform/gpu/device.h"
#include "player/player.h"
#include "render/d3dmain.h"
#include "render/mesh_sockets.h"
#include "tests/physics/vehicle_fixture.h"

namespace {

using physics_testing::ExpectNear;
using physics_testing::VehicleTest;

// This must be spelled exactly like the fixture's own tractor mesh path: RenameSocket compares
// mesh file names with strcmp, so another spelling would leave the socket as it was.
constexpr const char* kTractor = "vehicles\\tractor.x";

// The mesh's socket of that name is known by another from now on.
int LoggedTimes(const std::string& line) {
  int n = 0;
  for (int i = 0; i < 40; ++i) n += Console.GetLine(i) == line;
  return n;
}

}  // namespace

class TruckUpdate : public VehicleTest {
 protected:
  // Player is a global that outlives the test, so a driven vehicle or camera mode 1 left here
  // would change the driver and camera cases of later tests. Its object pointer is cleared before
  // the base teardown, so it never points at an object of a finished test.
  void TearDown() override {
    Player.m_hObject = nullptr;
    Player.m_bDrive = false;
    Player.m_bHideDriver = false;
    Player.m_iCameraMode = 2;
    VehicleTest::TearDown();
  }
  // Adds the tractor and steps frames until its truck is built. DefineTractor has to come first,
  // with any change to the definition that the truck should be built from. The check is an EXPECT
  // because gtest's ASSERT macros cannot be used in a function that returns a value.
  HOBJECT BuiltTractor(const math::Float3& at = {0, 50, 0}) {
    HOBJECT tractor = AddTractor(at);
    EXPECT_TRUE(tractor && Build(tractor));
    return tractor;
  }
  // A part object of the vehicle (a box mesh of the file).
  HOBJECT Part(const char* file) { return Mesh(file, {0, 0, 0}, {-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f}); }
};

TEST_F(TruckUpdate, ADrivableVehicleWithThreeWheelsSaysSoOnEveryUpdateAndStillRunsItsUpdaters) {
  VehicleDsc& d = DefineTractor();
  // DefineTractor left the count at 4. It is lowered before the build, and the assertion below
  // makes sure the truck took over the 3.
  d.dwWheels = 3;
  HOBJECT tractor = BuiltTractor();
  HTRUCK& t = *tractor->hTruck;
  ASSERT_EQ(t.dwWheels, 3u);
  const std::string line = std::string(tractor->szName) + " has not enough wheels! 3";
  // Two updates of 0.25 each must bring this timer from 1.0 to 0.5, which shows that the updaters
  // run in spite of the warning.
  t.fEngineSoundTimer = 1.0f;
  t.dwWakeFrames = 0;
  Engine.m_fFrameTime = 0.25f;
  UpdateTruck(&t, tractor, 0);
  EXPECT_EQ(Console.GetLine(0), line);
  // Another line on top of the log, so that the second check cannot pass on the first update's
  // message.
  Console.Print("between");
  UpdateTruck(&t, tractor, 0);
  EXPECT_EQ(Console.GetLine(0), line) << "again";
  EXPECT_FLOAT_EQ(t.fEngineSoundTimer, 0.5f) << "the engine-sound updater ran";
  EXPECT_EQ(t.dwWakeFrames, 15) << "and the wake at the end";
}

TEST_F(TruckUpdate, EachWheelObjectTakesItsRaycastWheelsTransformAndItsScale) {
  VehicleDsc& d = DefineTractor();
  d.fWheelScale[2] = 1.5f;
  HOBJECT tractor = BuiltTractor();
  HTRUCK& t = *tractor->hTruck;
  // The chassis body is moved and turned by hand, away from its start at (0, 50, 0), so wheels
  // left at their old places would fail the comparison below.
  btTransform moved = t.m_carChassis->getWorldTransform();
  moved.setOrigin(btVector3(2, 51, 3));
  moved.setRotation(btQuaternion(btVector3(0, 1, 0), 0.7f));
  t.m_carChassis->setWorldTransform(moved);
  ASSERT_TRUE(UpdateTruckTransform(tractor, true, false));
  for (int i = 0; i < 4; ++i) {
    math::Float3 at;
    Orientation o;
    // Splits the raycast wheel's Bullet transform into the engine's position and orientation, the
    // form in which the wheel object holds them.
    MatrixToPosOrientation(t.pVehicle->m_wheels[i].mTransform, &at, &o);
    ExpectNear(t.hWheels[i]->position, at, 1e-5f, "the raycast wheel's position");
    ExpectNear(t.hWheels[i]->orientation.forward, o.forward, 1e-5f, "and orientation");
  }
  EXPECT_FLOAT_EQ(t.hWheels[2]->scale.x, 1.5f);
  // Only wheel 1 is marked; wheel 0 stays visible and shows that the update hides wheels one by
  // one.
  t.bWheelInvisible[1] = 1;
  UpdateTruck(&t, tractor, 1);
  EXPECT_FALSE(t.hWheels[1]->flags & FLAG_VISIBLE);
  EXPECT_TRUE(t.hWheels[0]->flags & FLAG_VISIBLE);
}

// The wheel marks read the wheels the update has just placed; called on
// their own they bring each wheel up to date first.
TEST_F(TruckUpdate, EveryRaycastWheelIsUpToDateAfterTheUpdateAndAfterTheWheelMarksAlone) {
  DefineTractor();
  HOBJECT tractor = BuiltTractor();
  HTRUCK& t = *tractor->hTruck;
  EPhysicsVehicle& v = *t.pVehicle;
  ASSERT_LE(tractor->fCameraDistance, 60.0f) << "near enough for the marks to run";
  // Bullet can take the chassis transform for its wheels from the body or from its motion state,
  // so both get the new place. With only one set, the result would depend on which of them is
  // read.
  auto moveChassis = [&](const btVector3& to, float yaw) {
    btTransform moved = t.m_carChassis->getWorldTransform();
    moved.setOrigin(to);
    moved.setRotation(btQuaternion(btVector3(0, 1, 0), yaw));
    t.m_carChassis->setWorldTransform(moved);
    t.m_carChassis->getMotionState()->setWorldTransform(moved);
  };
  // Each wheel as a fresh transform leaves it, against what it was.
  auto expectFresh = [&](const char* after) {
    for (int i = 0; i < v.GetNumWheels(); ++i) {
      // Both transforms are copied before UpdateWheelTransform writes them anew. If the wheel was
      // already up to date, the same input gives the same numbers, hence the exact comparison; a
      // stale wheel would jump to a new place here.
      const btTransform library = v.m_vehicle->getWheelInfo(i).m_worldTransform, ours = v.m_wheels[i].mTransform;
      v.UpdateWheelTransform(i);
      EXPECT_EQ(v.m_vehicle->getWheelInfo(i).m_worldTransform.getOrigin(), library.getOrigin()) << after << i;
      EXPECT_EQ(v.m_wheels[i].mTransform.getOrigin(), ours.getOrigin()) << after << i;
      EXPECT_EQ(v.m_wheels[i].mTransform.getRotation(), ours.getRotation()) << after << i;
    }
  };
  moveChassis(btVector3(2, 51, 3), 0.7f);
  ASSERT_TRUE(UpdateTruckTransform(tractor, true, false));
  expectFresh("after the update, wheel ");
  moveChassis(btVector3(-4, 52, 1), -0.4f);
  // UpdateTruckTransform is not called this time, so the object is put at the chassis's new place
  // by hand.
  Engine.SetObjectTransform(tractor, {-4, 52, 1}, Orientation::FromAngles(-0.4f, 0, 0), false);
  const btVector3 before = v.m_vehicle->getWheelInfo(0).m_worldTransform.getOrigin();
  UpdateWheelMarks(tractor);
  // The chassis went from (2, 51, 3) to (-4, 52, 1), about 6.4 away. The turn can take back less
  // than 2 of that for a wheel so near the centre, so a wheel that followed has moved well over 1.
  EXPECT_GT((v.m_vehicle->getWheelInfo(0).m_worldTransform.getOrigin() - before).length(), 1.0f) << "brought along";
  expectFresh("after the marks alone, wheel ");
}

TEST_F(TruckUpdate, AFrozenVehicleKeepsItsWheelsStillUnlessForcedAndForceSkipsTheWake) {
  DefineTractor();
  HOBJECT tractor = BuiltTractor();
  HTRUCK& t = *tractor->hTruck;
  t.bFrozen = 1;
  HOBJECT wheel = t.hWheels[0];
  // The wheel is parked some 40 away from the tractor at height 50, so whether the update placed
  // it shows at once.
  Engine.SetObjectPosition(wheel, {9, 9, 9}, false);
  t.dwWakeFrames = 0;
  UpdateTruck(&t, tractor, 1);
  EXPECT_GT(math::Length(wheel->position - math::Float3{9, 9, 9}), 1.0f) << "forced: placed";
  EXPECT_EQ(t.dwWakeFrames, 0) << "forced: not woken";
  Engine.SetObjectPosition(wheel, {9, 9, 9}, false);
  // The flag is set again so that the second half starts frozen whatever the forced update did
  // with it.
  t.bFrozen = 1;
  t.frozenChassis = FrozenMass{};  // nothing to give back: the chassis keeps its mass
  // The order inside the update matters here: the wheels are passed over while the truck still
  // counts as frozen, and only the wake at the end clears the flag. A wake before the wheels would
  // have moved this one.
  UpdateTruck(&t, tractor, 0);
  ExpectNear(wheel->position, {9, 9, 9}, 0, "frozen: left where it was");
  EXPECT_FALSE(t.bFrozen) << "the wake thaws it";
}

TEST_F(TruckUpdate, WithoutARaycastVehicleAWheelSitsAtItsPairPartnersSocket) {
  DefineTractor();
  HOBJECT tractor = BuiltTractor();
  HTRUCK& t = *tractor->hTruck;
  // The raycast vehicle is only set aside and is given back at the end, so the truck has it again
  // when the test is torn down.
  EPhysicsVehicle* raycast = t.pVehicle;
  t.pVehicle = nullptr;  // as a header has none
  UpdateTruck(&t, tractor, 1);
  math::Float3 fr;
  // Wheel 0's own socket is wheel_fl at x -0.9, while this one lies at x 0.9. The 1.8 between them
  // rules out a pass by the wrong socket.
  ASSERT_TRUE(Engine.GetObjectSocket(tractor, "wheel_fr", &fr, nullptr));
  ExpectNear(t.hWheels[0]->position, fr, 1e-4f, "wheel 0 at the socket of wheel 1");
  ExpectNear(t.vWheelPositions[0], fr, 1e-4f, "and its tyre mark point");
  t.pVehicle = raycast;
}

TEST_F(TruckUpdate, WakingRaisesTheVehicleAndItsPartnersToFifteenFramesNeverLower) {
  DefineTractor();
  HOBJECT a = BuiltTractor();
  HOBJECT b = BuiltTractor({8, 50, 0});
  // The link is set by hand with no real coupling behind it, and it is cleared again at the end so
  // that teardown does not follow it.
  a->hTruck->hRearPartner = b;
  a->hTruck->dwWakeFrames = 3;
  b->hTruck->dwWakeFrames = 40;
  // Each count becomes the larger of itself and 15: 3 rises to 15, and the partner's 40 stays.
  WakeTruck(a);
  EXPECT_EQ(a->hTruck->dwWakeFrames, 15);
  EXPECT_EQ(b->hTruck->dwWakeFrames, 40);
  a->hTruck->hRearPartner = nullptr;
}

TEST_F(TruckUpdate, WorkTimeIsCappedAtTwiceTheAddedTimeAndTheGrainEffectAtOneSecond) {
  DefineTractor();
  HOBJECT tractor = BuiltTractor();
  HTRUCK& t = *tractor->hTruck;
  t.hAnimFxAtt = Part("vehicles\\fx.x");
  t.hAnimGrainFxAtt = Part("vehicles\\grain.x");
  // A work time far above the cap: adding 0.1 allows at most 0.2, so 10 drops to 0.2. The next
  // call adds 0.95 under a cap of 1.9, and 0.2 + 0.95 = 1.15 stays below it.
  t.hAnimFxAtt->fWorkTime = 10.0f;
  AddTruckWorkTime(tractor, 0.1f);
  EXPECT_FLOAT_EQ(t.hAnimFxAtt->fWorkTime, 0.2f);
  AddTruckWorkTime(tractor, 0.95f);
  EXPECT_FLOAT_EQ(t.hAnimFxAtt->fWorkTime, 1.15f);
  for (int i = 0; i < 5; ++i) AddTruckGrainFxTime(tractor);
  EXPECT_FLOAT_EQ(t.hAnimGrainFxAtt->fWorkTime, 1.0f);
  // The parts were hung on the truck by the test, so the test deletes them and clears both
  // pointers; otherwise the truck would keep pointers to deleted objects.
  Engine.DeleteObject(t.hAnimFxAtt);
  Engine.DeleteObject(t.hAnimGrainFxAtt);
  t.hAnimFxAtt = t.hAnimGrainFxAtt = nullptr;
}

// The effect's buffer comes on its first update; then the work time runs
// down at half the physics time while the phase, scroll and run time run.
TEST_F(TruckUpdate, AnAnimatedEffectGetsItsRashBufferThenRunsWhileItHasWorkTime) {
  VehicleDsc& d = DefineTractor();
  d.fAnimFxValues[0] = 2.0f;  // phase rate
  d.fAnimFxValues[1] = 0.5f;  // shader value
  d.fAnimFxValues[2] = 3.0f;  // scroll rate
  HOBJECT tractor = BuiltTractor();
  HTRUCK& t = *tractor->hTruck;
  HOBJECT fx = t.hAnimFxAtt = Part("vehicles\\fx.x");
  fx->bAnimFxTurning = true;
  // A device only for the effect's buffer: the meshes above have none.
  gpu::Device* device = nullptr;
  gpu::DeviceContext* context = nullptr;
  ASSERT_EQ(gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr,
                                          &device, nullptr, &context),
            S_OK);
  g_D3DMain.g_pd3dDevice = device;
  g_D3DMain.g_pImmediateContext = context;
  // Both clocks get the same step, so the expected numbers below all follow from 0.1.
  Engine.m_fFrameTime = Physics.m_fPhysicsFrameTime = 0.1f;
  // The effect has no work time yet, so this update shows that the buffer is made even for an
  // effect at rest.
  UpdateTruck(&t, tractor, 1);
  ASSERT_TRUE(fx->pCBRash);
  gpu::BufferDesc desc;
  fx->pCBRash->GetDesc(&desc);
  EXPECT_EQ(desc.byteWidth, 32u);
  EXPECT_EQ(desc.bindFlags, static_cast<uint32_t>(gpu::BIND_CONSTANT_BUFFER));
  EXPECT_EQ(desc.usage, gpu::Usage::Dynamic);

  AddTruckWorkTime(tractor, 1.0f);
  // The count is taken after the first update, so the check below sees only the one buffer write
  // of the running update.
  const uint32_t maps = g_D3DMain.NumMapAndCopyThisFrame;
  t.dwWakeFrames = 0;
  UpdateTruck(&t, tractor, 1);
  // Half of the 0.1 step is used up: 1.0 - 0.05 = 0.95.
  EXPECT_FLOAT_EQ(fx->fWorkTime, 0.95f);
  EXPECT_FLOAT_EQ(fx->fPhase, 0.3f);   // 0.1 x 1.5 x 2
  EXPECT_FLOAT_EQ(fx->fScroll, 0.6f);  // 2 x 0.1 x 3
  EXPECT_FLOAT_EQ(fx->fRunTime, 0.1f);
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, maps + 1);
  EXPECT_EQ(t.dwWakeFrames, 15) << "a running effect wakes its vehicle, even forced";

  // Less than the 0.05 that one update uses up, so the time ends at exactly 0 instead of going
  // negative, and the effect's running values are reset with it.
  fx->fWorkTime = 0.04f;
  UpdateTruck(&t, tractor, 1);
  EXPECT_EQ(fx->fWorkTime, 0.0f);
  EXPECT_EQ(fx->fPhase + fx->fScroll + fx->fRunTime, 0.0f) << "all back to 0";

  // The order matters: the truck lets go of the part, the part gives up its buffer, and only then
  // do the context and the device go.
  t.hAnimFxAtt = nullptr;
  Engine.DeleteObject(fx);  // frees its buffer
  context->Release();
  gpu::ReleaseAndNull(device);
  g_D3DMain.g_pd3dDevice = nullptr;
  g_D3DMain.g_pImmediateContext = nullptr;
}

TEST_F(TruckUpdate, TheSteeringWheelTurnsWithTheSmoothedSteering) {
  DefineTractor();
  Socket(kTractor, "wheel_socket", {0, 0.8f, 0.6f});
  HOBJECT tractor = BuiltTractor();
  HTRUCK& t = *tractor->hTruck;
  t.hSteeringWheel = Part("vehicles\\steering.x");
  std::strcpy(t.szSteeringSocket, "wheel_socket");
  // With no correction, the angle comes from the smoothed steering and the definition's factor
  // alone.
  t.fSteeringCorrection = 0.0f;
  t.pDsc->mnoznik_obrotu_kierownicy = 2.0f;
  t.fSteeringSmoothed = 0.5f;
  UpdateTruck(&t, tractor, 1);
  ExpectNear(t.hSteeringWheel->position, tractor->position + math::Float3{0, 0.8f, 0.6f}, 1e-3f, "at its socket");
  // The tractor is not turned, so the wheel's forward vector gives its yaw directly. The 1.5
  // expected is below pi and cannot wrap round; fabs leaves the direction of the turn open.
  const float turned = std::atan2(t.hSteeringWheel->orientation.forward.x, t.hSteeringWheel->orientation.forward.z);
  EXPECT_NEAR(std::fabs(turned), 1.5f, 1e-4f) << "0.5 x 1.5 x 2 about its up axis";

  std::strcpy(t.szSteeringSocket, "gone");
  UpdateTruck(&t, tractor, 1);
  EXPECT_EQ(LoggedTimes(std::string("FAILED reading socket gone for ") + t.szDscName), 1);
}

TEST_F(TruckUpdate, TheDriverSitsTurnedAtItsSocketSinksWhenHiddenAndIsHiddenWithoutASocket) {
  DefineTractor();
  Socket(kTractor, "kierowca", {0.2f, 0.5f, -0.3f});
  HOBJECT tractor = BuiltTractor();
  HTRUCK& t = *tractor->hTruck;
  HOBJECT figure = t.hDriver = Part("people\\driver.x");
  // The flag checked below needs the player driving this very vehicle in camera mode 1; going over
  // to mode 2 further down clears it.
  Player.m_hObject = tractor;
  Player.m_bDrive = true;
  Player.m_iCameraMode = 1;
  UpdateTruck(&t, tractor, 1);
  const float seat = tractor->position.y + 0.5f;
  ExpectNear(figure->position, tractor->position + math::Float3{0.2f, 0.5f, -0.3f}, 1e-3f, "at the socket");
  ExpectNear(figure->orientation.forward, {0, 0, -1}, 1e-4f, "turned about its up axis");
  EXPECT_TRUE(figure->flags2 & 0x10000000u) << "seen from inside the cab";
  EXPECT_TRUE(figure->flags & FLAG_VISIBLE);
  Player.m_iCameraMode = 2;
  Player.m_bHideDriver = true;
  UpdateTruck(&t, tractor, 1);
  EXPECT_FALSE(figure->flags2 & 0x10000000u);
  // A hidden driver is not made invisible but put 16 below the seat.
  EXPECT_NEAR(figure->position.y, seat - 16.0f, 1e-3f);

  // From here on the name is not found, so the update has no seat position to use: it must hide
  // the figure and log the failure once.
  RenameSocket(kTractor, "kierowca", "seat");
  UpdateTruck(&t, tractor, 1);
  EXPECT_FALSE(figure->flags & FLAG_VISIBLE) << "not placed at unread values";
  EXPECT_EQ(LoggedTimes(std::string("Failed to read socket \"kierowca\" from ") + tractor->szName), 1);
  t.hDriver = nullptr;
}
