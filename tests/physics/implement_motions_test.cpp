// The moving parts of implements: a seeder's tramline marker unfolding,
// marking its side and folding to the other; the parts that run while a
// machine operates or unloads, with their dump effects and the load
// draining; tracks scrolling with the speed; rollers at their sockets
// turned with the steering; wheels that follow a drawbar's sockets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "physics/physics_vehicle.h"
#include "physics/truck_features.h"
#include "render/fx.h"
#include "tests/physics/vehicle_fixture.h"
#include "world/field_mgr.h"
#include "world/terrain.h"

namespace {

using physics_testing::BoxMeshX;
using physics_testing::ExpectNear;

constexpr const char* kToolMesh = "vehicles\\tool.x";
constexpr const char* kArmMesh = "vehicles\\arm.x";

// Effect instances of the definition, in the order made.
std::vector<const strFXInstance*> Effects(const char* name) {
  std::vector<const strFXInstance*> out;
  for (const strFXInstance& fx : FX.m_Instances)
    if (fx.m_bUsed && std::strcmp(fx.szName, name) == 0) out.push_back(&fx);
  return out;
}

bool Logged(const std::string& line) {
  for (int i = 0; i < EConsole::kLines; ++i)
    if (line == Console.GetLine(i)) return true;
  return false;
}

// What a custom shader parameter slot holds of a phase 0..1.
uint8_t Param(float phase) { return static_cast<uint8_t>(phase * 255.0f); }

}  // namespace

class ImplementMotions : public physics_testing::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    game.Write("vehicles/arm.x", BoxMeshX({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}));
    FX.DeleteAllInstances();
    const char* effects[] = {"afx_dump_grain", "afx_dump_potatoes", "afx_dump_beets"};
    for (int i = 0; i < 3; ++i) {
      FX.m_FXCache[i].Clear();
      std::strcpy(FX.m_FXCache[i].szName, effects[i]);
    }
    Physics.m_fPhysicsFrameTime = Engine.m_fFrameTime = 0.1f;
  }
  void TearDown() override {
    FieldRec& field = FieldMgr.m_Fields[0];
    field.pPlants.reset();
    field.dwPlants = 0;
    FieldMgr.m_dwFields = 0;
    FieldMgr.m_dwWorkQueue = 0;
    Terrain.m_dwCoverageCount = 0;
    VehicleTest::TearDown();
  }
  VehicleDsc& DefineTool() {
    VehicleDsc& d = Define(kToolMesh);
    d.przyczepa = 1;
    return d;
  }
  // Attachment slot i on the vehicle's socket of the same name.
  static void Attach(VehicleDsc& d, uint32_t i, const char* socket) {
    AttachmentSlot slot = d.Attachment(i);
    std::strcpy(slot.szMesh, kArmMesh);
    std::strcpy(slot.szSocket, socket);
    d.dwAttachments = std::max(d.dwAttachments, i + 1);
  }
  HOBJECT AddTool(const math::Float3& at = {0.0f, 10.0f, 0.0f}) {
    HOBJECT o = AddVehicle(kToolMesh, at, {-1.0f, -0.5f, -1.0f}, {1.0f, 0.5f, 1.0f});
    EXPECT_TRUE(o && o->hTruck);
    return o;
  }
  // Field 0 under x, z in -20..20: young crops (stage 1) on cultivated
  // ground, which the marker tramples.
  static void SowField() {
    FieldRec& field = FieldMgr.m_Fields[0];
    field = FieldRec{};
    field.vMin = {-20.0f, 0.0f, -20.0f};
    field.vMax = {20.0f, 0.0f, 20.0f};
    field.vCentre = {0.0f, 0.0f, 0.0f};
    field.dwColumns = field.dwRows = 81;
    field.dwPlants = 81 * 81;
    field.pPlants.reset(new PlantRec[field.dwPlants]);
    const uint32_t young = WithStage(WithCropCode(PF_IN_FIELD | PF_ARABLE | PF_SOWN | PF_CULTIVATED, 1), 1);
    for (uint32_t i = 0; i < field.dwPlants; ++i) field.pPlants[i].dwFlags = young;
    FieldMgr.m_dwFields = 1;
  }
  static bool Trampled(const math::Float3& at) {
    uint32_t field = 0;
    const PlantRec* plant = FieldMgr.FindPlantAt(at, &field);
    return plant && CropCode(PlantFlags(*plant)) == 0;
  }
};

// Unfolding at 1.1 a second to 1.7, then marking on the left arm: three
// spots across the mark point 0.25 ahead of the "marker" socket, the last
// with a path stamp along the heading, once per 0.2 of travel; folding back
// at the same rate, after which the other side marks.
TEST_F(ImplementMotions, ATramlineMarkerUnfoldsMarksItsSideAndFoldsToTheOther) {
  SowField();
  VehicleDsc& d = DefineTool();
  Attach(d, 0, "left");
  Attach(d, 1, "right");
  d.tpath_left = 0;
  d.tpath_right = 1;
  Socket(kToolMesh, "left", {-3.0f, 0.0f, 0.0f});
  Socket(kToolMesh, "right", {3.0f, 0.0f, 0.0f});
  Socket(kArmMesh, "marker", {0.0f, -1.0f, 0.0f});
  HOBJECT seeder = AddTool({0.0f, 1.0f, 0.0f});
  HOBJECT tower = AddTool({0.0f, 1.0f, 8.0f});
  HTRUCK& t = *seeder->hTruck;
  t.hRearPartner = tower;
  UpdateTruckAttachments(seeder);
  t.bMarkerSide = 0;
  t.iMarkerState = 1;
  for (int i = 0; i < 3; ++i) UpdateTramlineMarker(seeder);
  EXPECT_NEAR(t.fMarkerHeight, 3 * 0.11f, 1e-5f);
  EXPECT_EQ(t.iMarkerState, 1);
  for (int i = 0; i < 13; ++i) UpdateTramlineMarker(seeder);
  EXPECT_FLOAT_EQ(t.fMarkerHeight, 1.7f);
  EXPECT_EQ(t.iMarkerState, 2) << "out, marking";

  math::Float3 socket;
  ASSERT_TRUE(Engine.GetObjectSocket(t.hAttachments[0], "marker", &socket, nullptr));
  const math::Float3 f = seeder->orientation.forward, r = seeder->orientation.right;
  const math::Float3 p = socket + f * 0.25f;
  EXPECT_TRUE(Trampled(p));
  EXPECT_TRUE(Trampled(p + r * 0.25f));
  EXPECT_TRUE(Trampled(p - r * 0.45f));
  EXPECT_FALSE(Trampled(p + r * 1.5f));
  ExpectNear(t.vMarkerLastPoint, p, 1e-5f, "the last mark point");
  ASSERT_EQ(Terrain.m_dwCoverageCount, 1u);
  const CoverageStamp& path = Terrain.m_CoverageQueue[0];
  EXPECT_EQ(path.kind, 6);
  ExpectNear(path.position, p - r * 0.45f, 1e-5f, "the path stamp at the third spot");
  ExpectNear(path.direction, f, 1e-5f, "along the heading");
  const uint32_t queued = FieldMgr.m_dwWorkQueue;
  UpdateTramlineMarker(seeder);
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, queued) << "trampled spots are not worked again";

  t.iMarkerState = 3;
  for (int i = 0; i < 15; ++i) UpdateTramlineMarker(seeder);
  EXPECT_EQ(t.iMarkerState, 3) << "still folding after 1.5 s";
  for (int i = 0; i < 2; ++i) UpdateTramlineMarker(seeder);
  EXPECT_EQ(t.iMarkerState, 0);
  EXPECT_EQ(t.fMarkerHeight, 0.0f);
  EXPECT_EQ(t.bMarkerSide, 1) << "the other side next";
  t.iMarkerState = 2;
  UpdateTramlineMarker(seeder);
  ASSERT_TRUE(Engine.GetObjectSocket(t.hAttachments[1], "marker", &socket, nullptr));
  EXPECT_TRUE(Trampled(socket + f * 0.25f)) << "the right arm marks";

  t.hRearPartner = nullptr;
  t.vMarkerLastPoint = {};
  const uint32_t before = FieldMgr.m_dwWorkQueue;
  UpdateTramlineMarker(seeder);
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, before) << "no towing vehicle, no mark";
}

// Once operated, the parts run for 2 s of physics time at factor x 0.05 a
// second in their shader slot, with a dump effect of the cargo kind at
// "emiter" every 0.05 s.
TEST_F(ImplementMotions, AnOperatedMachineRunsItsPartsAndDumpsForTwoSeconds) {
  VehicleDsc& d = DefineTool();
  Attach(d, 0, "pipe");
  Socket(kToolMesh, "pipe", {0.0f, 1.0f, 0.0f});
  Socket(kToolMesh, "emiter", {0.0f, 2.0f, -1.0f});
  d.move_on_operate[0] = {1, 3, 4.0f};  // attachment 1, slot 3
  d.move_on_operate[1] = {0, 5, 2.0f};  // the vehicle itself, slot 5
  d.dwMoveOnOperate = 2;
  HOBJECT machine = AddTool();
  HTRUCK& t = *machine->hTruck;
  t.dwCargoKind = 8;
  UpdateMoveOnOperate(machine);
  EXPECT_EQ(t.fOperatePhases[0], 0.0f) << "not operated";
  t.bOperated = 1;
  UpdateMoveOnOperate(machine);
  EXPECT_EQ(t.bOperated, 0);
  EXPECT_NEAR(t.fOperateTimer, 1.9f, 1e-5f);
  EXPECT_NEAR(t.fOperatePhases[0], 4.0f * 0.1f * 0.05f, 1e-6f);
  EXPECT_EQ(t.hAttachments[0]->customParams[3], Param(t.fOperatePhases[0]));
  EXPECT_EQ(machine->customParams[5], Param(t.fOperatePhases[1]));
  const auto dumps = Effects("afx_dump_potatoes");
  ASSERT_EQ(dumps.size(), 1u) << "kind 8 dumps potatoes";
  math::Float3 emiter;
  ASSERT_TRUE(Engine.GetObjectSocket(machine, "emiter", &emiter, nullptr));
  ExpectNear(dumps[0]->m_vPos, emiter, 1e-4f, "at the emitter");
  for (int i = 0; i < 30; ++i) UpdateMoveOnOperate(machine);
  // Two seconds of 0.1 s updates: 19 or 20 of them, as the timer's sum
  // of tenths falls on either side of 0; a dump each, frames being longer
  // than 0.05 s.
  const float stopped = t.fOperatePhases[0];
  const int runs = static_cast<int>(std::lround(stopped / 0.02f));
  EXPECT_NEAR(stopped, runs * 0.02f, 1e-5f);
  EXPECT_TRUE(runs == 19 || runs == 20) << runs;
  EXPECT_EQ(Effects("afx_dump_potatoes").size(), static_cast<size_t>(runs));
  UpdateMoveOnOperate(machine);
  EXPECT_EQ(t.fOperatePhases[0], stopped) << "nothing after the two seconds";
}

// Unloading drains 10 a dump, two effects of the kind at "rash" each marked
// as cargo poured into storage, runs the parts while it lasts and 2 s more,
// and stops while the machine is folded.
TEST_F(ImplementMotions, UnloadingDrainsTheLoadWithTwoDumpsAtTheChuteWhileUnfolded) {
  VehicleDsc& d = DefineTool();
  d.grain_capacity = 100.0;
  Socket(kToolMesh, "rash", {1.5f, 1.0f, 0.0f});
  d.move_on_unload[0] = {0, 2, 10.0f};
  d.dwMoveOnUnload = 1;
  HOBJECT machine = AddTool();
  HTRUCK& t = *machine->hTruck;
  t.dCargo = 25.0;
  t.dwCargoKind = 9;
  t.bCmd2 = 1;
  UpdateMoveOnUnload(machine);
  EXPECT_EQ(t.dCargo, 15.0);
  EXPECT_DOUBLE_EQ(t.dFill, 0.15);
  const auto dumps = Effects("afx_dump_beets");
  ASSERT_EQ(dumps.size(), 2u) << "two beet dumps";
  math::Float3 chute;
  ASSERT_TRUE(Engine.GetObjectSocket(machine, "rash", &chute, nullptr));
  for (const strFXInstance* fx : dumps) {
    ExpectNear(fx->m_vPos, chute, 1e-4f, "at the chute");
    EXPECT_TRUE(fx->m_bPourIntoStorage);
    EXPECT_EQ(fx->m_dwCargoKind, 9);
  }
  ExpectNear(t.vDumpPoint, chute, 1e-4f, "the dump point");
  EXPECT_NEAR(t.fUnloadPhases[0], 10.0f * 0.1f * 0.05f, 1e-6f);
  EXPECT_EQ(machine->customParams[2], Param(t.fUnloadPhases[0]));
  for (int i = 0; i < 3; ++i) UpdateMoveOnUnload(machine);
  EXPECT_EQ(t.dCargo, 0.0) << "never below empty";
  for (int i = 0; i < 30; ++i) UpdateMoveOnUnload(machine);
  const float stopped = t.fUnloadPhases[0];
  UpdateMoveOnUnload(machine);
  EXPECT_EQ(t.fUnloadPhases[0], stopped) << "2 s after the load ran out";

  d.bRotateCmd4Given = 1;
  t.iFoldTarget = 2;
  t.iFoldState = 0;  // folded
  t.dCargo = 50.0;
  UpdateMoveOnUnload(machine);
  EXPECT_EQ(t.bCmd2, 0) << "folded, it does not unload";
  EXPECT_EQ(t.dCargo, 50.0);
}

// Track parts scroll by speed x time x factor x 0.05 once the vehicle
// moves at half a metre a second or more.
TEST_F(ImplementMotions, TracksScrollWithTheSpeedFromHalfAMetreASecond) {
  VehicleDsc& d = DefineTractor();
  d.track[0] = {0, 1, 2.0f};  // the vehicle itself, slot 1
  d.dwTracks = 1;
  HOBJECT tractor = AddTractor({0.0f, 10.0f, 0.0f});
  ASSERT_TRUE(tractor && tractor->hTruck && tractor->hTruck->pVehicle);
  // The library's vehicle takes its speed from the chassis's velocity.
  btRigidBody* chassis = tractor->hTruck->m_carChassis;
  btRaycastVehicle* library = tractor->hTruck->pVehicle->m_vehicle;
  const auto moveAt = [&](float metresPerSecond) {
    const math::Float3 f = tractor->orientation.forward;
    chassis->setLinearVelocity(btVector3(f.x, f.y, f.z) * metresPerSecond);
    library->updateVehicle(1e-4f);
  };
  moveAt(0.49f);
  UpdateTrackScroll(tractor);
  EXPECT_EQ(tractor->hTruck->fTrackPhases[0], 0.0f) << "standing";
  moveAt(5.0f);
  UpdateTrackScroll(tractor);
  EXPECT_NEAR(tractor->hTruck->fTrackPhases[0], 5.0f * 0.1f * 2.0f * 0.05f, 1e-6f);
  EXPECT_EQ(tractor->customParams[1], Param(tractor->hTruck->fTrackPhases[0]));
  for (int i = 0; i < 29; ++i) {
    moveAt(5.0f);
    UpdateTrackScroll(tractor);
  }
  EXPECT_NEAR(tractor->hTruck->fTrackPhases[0], 0.5f, 1e-4f) << "one and a half turns, wrapped into 0..1";
}

// A roller stands at its socket with the vehicle's look, turned by a fifth
// of the last steering about the vehicle's up axis; a missing socket is
// logged and leaves it where it was.
TEST_F(ImplementMotions, RollersStandAtTheirSocketsTurnedWithTheSteering) {
  VehicleDsc& d = DefineTool();
  std::strcpy(d.szRollerMesh[0], kArmMesh);
  std::strcpy(d.szRollerSocket[0], "roller");
  d.iRollerValue[0] = -1;  // on the vehicle
  std::strcpy(d.szRollerMesh[1], kArmMesh);
  std::strcpy(d.szRollerSocket[1], "nowhere");
  d.iRollerValue[1] = -1;
  d.dwRollers = 2;
  Socket(kToolMesh, "roller", {0.0f, -0.3f, -1.2f});
  HOBJECT tool = AddTool();
  HTRUCK& t = *tool->hTruck;
  ASSERT_TRUE(t.hRollers[0] && t.hRollers[1]);
  tool->fDirt = 0.4f;
  t.fLastSteering = 0.5f;
  const math::Float3 before = t.hRollers[1]->position;
  UpdateRollers(tool);
  ExpectNear(t.hRollers[0]->position, tool->position + math::Float3{0.0f, -0.3f, -1.2f}, 1e-4f, "at its socket");
  Orientation turned = tool->orientation;
  turned.RotateAboutUp(0.5f * 0.2f);
  ExpectNear(t.hRollers[0]->orientation.forward, turned.forward, 1e-4f, "turned with the steering");
  EXPECT_EQ(t.hRollers[0]->fDirt, 0.4f) << "the vehicle's look";
  ExpectNear(t.hRollers[1]->position, before, 0.0f, "kept where it was");
  EXPECT_TRUE(Logged(std::string(t.szDscName) + " FAILED reading roller socket nowhere dla " + tool->szFileName));
}

// A trailer whose drawbar carries its wheel sockets: each wheel stands at
// its socket on the drawbar and rolls by 1.8849558 a metre the socket moves,
// backwards when it moves along the socket's forward axis; its tyre-mark
// points are the socket's, lowered by 0.3 (front) or 0.6 (rear).
TEST_F(ImplementMotions, WheelsOnADrawbarsSocketsFollowAndRollWithThem) {
  game.Write("vehicles/drawbar.x", BoxMeshX({-0.1f, 0.5f, -0.6f}, {0.1f, 0.7f, 1.4f}));
  VehicleDsc& d = DefineTrailer();
  std::strcpy(d.szZaczepPrefab, "vehicles\\drawbar.x");
  std::strcpy(d.szZaczepHitchSocket, "drawbar");
  std::strcpy(d.szZaczepTrailerSocket, "hinge");
  std::strcpy(d.szZaczepTractorSocket, "eye");
  Socket("vehicles\\trailer.x", "drawbar", {0.0f, -0.2f, 1.8f});
  Socket("vehicles\\drawbar.x", "hinge", {0.0f, 0.6f, -0.6f});
  Socket("vehicles\\drawbar.x", "eye", {0.0f, 0.6f, 1.4f});
  Socket("vehicles\\drawbar.x", "wheel_l", {-0.8f, 0.0f, 0.0f});
  Socket("vehicles\\drawbar.x", "wheel_r", {0.8f, 0.0f, 0.0f});
  HOBJECT trailer = AddVehicle("vehicles\\trailer.x", {0.0f, 20.0f, 0.0f}, {-1.1f, -0.5f, -1.8f}, {1.1f, 0.5f, 1.8f});
  ASSERT_TRUE(trailer && trailer->hTruck && Build(trailer));
  HTRUCK& t = *trailer->hTruck;
  ASSERT_TRUE(t.hDrawbar && t.pVehicle && t.hWheels[0] && t.hWheels[1]);
  UpdateTruckWheelObjects(trailer);
  math::Float3 left;
  Orientation o;
  ASSERT_TRUE(Engine.GetObjectSocket(t.hDrawbar, "wheel_l", &left, &o));
  ExpectNear(t.hWheels[0]->position, left, 1e-4f, "on the drawbar's socket");
  ExpectNear(t.vWheelSocketPositions[0], {left.x, t.pVehicle->m_wheels[0].vPos.y, left.z}, 1e-4f, "mark point");
  EXPECT_NEAR(t.vWheelPositions[0].y, t.pVehicle->m_wheels[0].vPos.y - 0.3f, 1e-4f) << "a front wheel's";

  t.fSocketWheelRoll[0] = 0.0f;  // from the socket's first move, from nowhere
  const float roll = 0.0f;
  Engine.SetObjectPosition(t.hDrawbar, t.hDrawbar->position - o.forward * 0.5f, false);
  UpdateTruckWheelObjects(trailer);
  EXPECT_NEAR(t.fSocketWheelRoll[0] - roll, 0.5f * 1.8849558f, 1e-4f) << "half a metre back";
  Engine.SetObjectPosition(t.hDrawbar, t.hDrawbar->position + o.forward * 0.25f, false);
  UpdateTruckWheelObjects(trailer);
  EXPECT_NEAR(t.fSocketWheelRoll[0] - roll, 0.25f * 1.8849558f, 1e-4f) << "a quarter forward rolls back";
  Orientation rolled = o;
  math::Float3 axis = o.right;
  rolled.RotateAboutAxis(-t.fSocketWheelRoll[0], &axis);
  ExpectNear(t.hWheels[0]->orientation.up, rolled.up, 1e-3f, "turned by its roll about the socket's right");
}
