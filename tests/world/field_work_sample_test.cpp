// The sample game's seeder and combine under the real frames, read from its
// vehicle scripts with their meshes and sockets: on the sample map, with two
// fields of the test's over the flat farm yard, the sample tractor carries
// the seeder lowered over cultivated soil and sows wheat from its hopper,
// and the combine with its header hung on the feeder threshes a strip of
// ripe wheat into its tank. Neither logs a socket it cannot read.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/strings.h"
#include "engine/engine_object.h"
#include "engine/worker_handles.h"
#include "physics/physics.h"
#include "platform/os/thread.h"
#include "render/mesh_sockets.h"
#include "tests/engine/game_frame_fixture.h"
#include "tests/support/flat_terrain.h"
#include "tests/support/hud_messages.h"
#include "tests/support/sample_game.h"
#include "tests/support/player_seat.h"
#include "tests/world/field_fixture.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/terrain.h"

namespace {

using field_testing::Arable;
using field_testing::FieldSpec;
using field_testing::Sown;

constexpr const char* kSeeder = "prefabs\\implements\\seeder.x";
constexpr const char* kCombine = "prefabs\\vehicles\\combine.x";
constexpr const char* kHeader = "prefabs\\vehicles\\header.x";
constexpr uint32_t kSowingField = 0, kWheatField = 1;
// Ripe wheat: sown on day 0, more than 60 days before the day the test sets.
constexpr uint32_t kToday = 100;
constexpr uint32_t kWheatCode = 1;  // crop kind 0

btVector3 Origin(HOBJECT o) { return o->hTruck->m_carChassis->getWorldTransform().getOrigin(); }

// A log line that says a socket or an attachment could not be read.
bool IsSocketFailure(const std::string& line) {
  std::string lower = line;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A mesh's buffers fail in these frames without a device, whatever the
  // mesh (the hero's attachments lie in a folder of that name).
  if (lower.find("vertex buffer") != std::string::npos || lower.find("index buffer") != std::string::npos) return false;
  const bool failed = lower.find("fail") != std::string::npos || lower.find("can't") != std::string::npos ||
                      lower.find("cannot") != std::string::npos || lower.find("no socket") != std::string::npos;
  return failed && (lower.find("socket") != std::string::npos || lower.find("attachment") != std::string::npos);
}

}  // namespace

class SampleFieldWork : public GameFrame {
 protected:
  void SetUp() override {
    GameFrame::SetUp();
    testing_support::CopySampleGame(game, {"maps", "prefabs", "scripts"});
    // The player's two fields east of the yard, on the flat ground mesh: the
    // sample's own lie out on the hills, whose terrain these frames lack.
    // The wheat ends short of the start vehicles' row at z -8.
    FieldSpec sowing = FieldSpec::Grid(14.0f, 10.0f, 20.0f, 20.0f, Arable(PF_PLOUGHED | PF_CULTIVATED), "sowing");
    FieldSpec wheat = FieldSpec::Grid(14.0f, -30.0f, 20.0f, 20.0f, Sown(0, 0) | PF_PLOUGHED | PF_CULTIVATED, "wheat");
    sowing.owned = wheat.owned = 1;
    game.Write("maps/map1.fld", field_testing::FieldFileBytes({sowing, wheat}));
    testing_support::ReadSampleScripts();
    logBefore = game.Read("!ConsoleLog.txt").size();
    Engine.SetWorldToStart("maps\\map1.map");
    Frame();
    ASSERT_EQ(FieldMgr.m_dwFields, 2u);
    // Without a terrain grid a vehicle in use stands outside the world and
    // the rescue moves it to the origin after 2 s.
    LayFlatTerrain(200.0f);
    Env.m_dwDayOfYear = kToday;
    Env.m_fWeather = 0.2f;
    RunUntilGameFrame(60);
    TickFieldWorker();
    for (StrObject& o : Engine.m_Objects)
      if (o.bUsed && CompareNoCase(o.szFileName, "prefabs\\sky\\sky_dome.x") == 0) Physics.RemoveObjectBody(&o);
    testing_support::LoadSampleTexts();
    testing_support::ClearHudMessages();
  }
  void TearDown() override {
    for (int key : {testing_support::kKeyAccelerate, testing_support::kKeyHitch, testing_support::kKeyImplement0,
                    testing_support::kKeyImplement3})
      testing_support::HoldKey(key, false);
    if (Player.m_bDrive) Player.ExitVehicle(nullptr);
    Terrain.FreeData();
    GameFrame::TearDown();
  }
  // Frames, each with a tick of the field worker run inline after the
  // frame's hand-over: the worker thread ticks every 200 ms of real time,
  // which these frames on the virtual clock outrun.
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      Frame();
      TickFieldWorker();
      // A message stays in the box for seconds: every warning is seen.
      for (int32_t code : testing_support::QueuedWarnings()) warned.insert(code);
    }
  }
  static void TickFieldWorker() {
    os::WaitForSingleObject(g_hFUpdateMutex, os::INFINITE_WAIT);
    FieldMgr.ThreadUpdate();
    os::ReleaseMutex(g_hFUpdateMutex);
  }
  // A vehicle of the prefab facing +z whose socket stands at the point.
  static HOBJECT VehicleWithSocketAt(const char* prefab, const char* socket, const math::Float3& point) {
    HOBJECT o = Engine.CreateObject(OBJ_MESH, prefab, 13, 0, &point, nullptr, nullptr);
    if (!o) return nullptr;
    math::Float3 offset;
    EXPECT_TRUE(GetMeshSocketOffset(o, socket, &offset)) << prefab << " " << socket;
    Engine.SetObjectPosition(o, point - offset, false);
    EngineObject.SetupObject(o);
    return o;
  }
  // Drives ahead with the accelerator held until the vehicle has gone the
  // distance, then lets it roll to a stop.
  void DriveAhead(HOBJECT vehicle, float metres) {
    const btVector3 start = Origin(vehicle);
    const float gone = testing_support::AccelerateFor(
        metres, 1800, [this] { Run(1); }, [&] { return (Origin(vehicle) - start).length(); });
    EXPECT_GE(gone, metres) << "it drove " << metres << " m";
    Run(90);
  }
  void Tap(int key) {
    testing_support::TapKey(key, [this] { Run(1); });
  }
  bool Warned(int32_t code) const { return warned.count(code) > 0; }
  std::string SocketFailures() const {
    std::istringstream log(game.Read("!ConsoleLog.txt").substr(logBefore));
    std::string failures;
    for (std::string line; std::getline(log, line);)
      if (IsSocketFailure(line)) failures += line + "\n";
    return failures;
  }
  // The plants of the field whose flags pass the test.
  template <typename Test>
  static uint32_t CountPlants(uint32_t field, Test test) {
    const FieldRec& f = FieldMgr.m_Fields[field];
    uint32_t n = 0;
    for (uint32_t i = 0; i < f.dwPlants; ++i) n += test(PlantFlags(f.pPlants[i]));
    return n;
  }

  std::set<int32_t> warned;  // every warning the frames have shown
  size_t logBefore = 0;  // what the start-up logged before the sample's scripts were there
};

// The seeder takes 0.075 of seed per metre of its sowing line for every
// 1.6 m it goes: its line is the 3 m between "s0" and "s1" less 0.14 at
// either end, 2.72 m, so 0.204 a step.
TEST_F(SampleFieldWork, TheSampleSeederSowsWheatFromItsHopper) {
  HOBJECT tractor = Engine.FindObject("Tractor1");
  ASSERT_TRUE(tractor && tractor->hTruck);
  HTRUCK& t = *tractor->hTruck;
  // The tractor on the sowing field's southern edge, facing into it.
  btTransform at = t.m_carChassis->getWorldTransform();
  at.setOrigin(btVector3(24.0f, at.getOrigin().y() + 0.1f, 14.0f));
  t.m_carChassis->setWorldTransform(at);
  t.m_carChassis->activate(true);
  ASSERT_TRUE(testing_support::SeatPlayer(tractor));
  Run(90);
  math::Float3 hitch;
  ASSERT_TRUE(Engine.GetObjectSocket(tractor, "hitch", &hitch, nullptr));
  // Its hitch a little behind the tractor's, where the 3-point search looks.
  HOBJECT seeder = VehicleWithSocketAt(kSeeder, "hitch", hitch - tractor->orientation.forward * 0.2f);
  ASSERT_TRUE(seeder && seeder->hTruck) << "the sample seeder script's prefab";
  HTRUCK& s = *seeder->hTruck;
  ASSERT_TRUE(s.pDsc->siewnik && s.pDsc->zaczep3p);
  EXPECT_EQ(s.dwCargoKind, 0) << "wheat, the kind it is suitable for";
  Run(30);
  ASSERT_TRUE(s.bBuilt);
  s.dCargo = 500.0;
  s.dFill = 500.0 / s.pDsc->grain_capacity;
  ASSERT_EQ(Player.GetTrailerHitchTarget(), seeder) << "offered at the 3-point hitch";
  Tap(testing_support::kKeyHitch);
  ASSERT_EQ(t.hRearPartner, seeder) << "Q couples it";
  Run(360);
  Tap(testing_support::kKeyImplement0);
  Run(300);
  ASSERT_EQ(t.dw3PState, 1u) << "lowered";
  const double before = s.dCargo;

  const btVector3 start = Origin(tractor);
  DriveAhead(tractor, 10.0f);
  const float driven = (Origin(tractor) - start).length();
  EXPECT_FALSE(Warned(10)) << "the seed is there";
  const uint32_t sown = CountPlants(kSowingField, [](uint32_t flags) {
    return (flags & PF_SOWN) && CropCode(flags) == kWheatCode;
  });
  // At least the 2.72 m line over the 8 m driven beyond the first 1.6 m,
  // four plants a square metre.
  EXPECT_GT(sown, static_cast<uint32_t>(2.5f * (driven - 2.0f) * 4.0f)) << "wheat sown behind the drill";
  const double steps = std::floor((driven - 1.6f) / 1.6f);
  EXPECT_NEAR(before - s.dCargo, steps * 0.204, 0.204 * 1.5) << "seed spent every 1.6 m";
  EXPECT_DOUBLE_EQ(s.dFill, s.dCargo / 1000.0);
  EXPECT_EQ(SocketFailures(), "");
}

// The combine threshes the strip its header's 4.8 m cutting line passes
// over; the header is a plain one, and the wheat ripe, ploughed and
// cultivated, so every plant it finds gives grain to the tank.
TEST_F(SampleFieldWork, TheSampleCombineThreshesRipeWheatIntoItsTank) {
  ASSERT_EQ(Stage(PlantFlags(FieldMgr.m_Fields[kWheatField].pPlants[0])), 3u) << "ripe";
  HOBJECT combine = VehicleWithSocketAt(kCombine, "wysyp", {24.0f, 1.7f, -33.0f});
  ASSERT_TRUE(combine && combine->hTruck) << "the sample combine script's prefab";
  HTRUCK& c = *combine->hTruck;
  ASSERT_TRUE(c.pDsc->kombajn);
  Run(30);
  ASSERT_TRUE(c.bBuilt);
  ASSERT_TRUE(testing_support::SeatPlayer(combine));
  ASSERT_TRUE(c.hHederLift) << "the feeder, turning under command 0";
  math::Float3 hang;
  ASSERT_TRUE(Engine.GetObjectSocket(c.hHederLift, "header", &hang, nullptr));
  HOBJECT header = VehicleWithSocketAt(kHeader, "header", hang);
  ASSERT_TRUE(header && header->hTruck) << "the sample header script's prefab";
  Run(90);
  ASSERT_TRUE(header->hTruck->bBuilt);
  ASSERT_EQ(Player.GetHeaderTarget(), header) << "offered at the feeder";
  Tap(testing_support::kKeyHitch);
  ASSERT_EQ(c.hFrontPartner, header) << "Q couples it";
  ASSERT_TRUE(c.bCmd0) << "hung on, the header is lifted";
  Run(240);
  const float raised = header->position.y;
  Tap(testing_support::kKeyImplement0);
  Tap(testing_support::kKeyImplement3);
  Run(240);
  // Standing without throttle the player's combine is parked, its body held
  // still: the header comes down onto its stops below the raised height.
  EXPECT_LT(header->position.y, raised - 0.03f) << "command 0 lowers it";
  ASSERT_FALSE(c.bCmd0);
  ASSERT_TRUE(c.bCmd3) << "threshing";
  EXPECT_NEAR(math::Length(c.vCutEnd - c.vCutStart), 4.8f, 0.01f) << "the header's cutting line";

  const uint32_t ripe = CountPlants(kWheatField, [](uint32_t flags) { return !(flags & PF_HARVESTED); });
  DriveAhead(combine, 10.0f);
  const uint32_t harvested = CountPlants(kWheatField, [](uint32_t flags) { return (flags & PF_HARVESTED) != 0; });
  EXPECT_GT(harvested, 100u) << "a strip of the field";
  EXPECT_LT(harvested, ripe / 4) << "and no more than the strip";
  const float left = std::min(c.vCutStart.x, c.vCutEnd.x), right = std::max(c.vCutStart.x, c.vCutEnd.x);
  const FieldRec& field = FieldMgr.m_Fields[kWheatField];
  for (uint32_t i = 0; i < field.dwPlants; ++i) {
    math::Float3 at;
    if (!(PlantFlags(field.pPlants[i]) & PF_HARVESTED) || !FieldMgr.GetPlantPosition(kWheatField, i, &at)) continue;
    EXPECT_TRUE(at.x > left - 0.5f && at.x < right + 0.5f) << "harvested outside the header's width at x " << at.x;
  }
  EXPECT_GT(c.dCargo, 0.0) << "grain in the tank";
  EXPECT_EQ(c.dwCargoKind, 0) << "wheat";
  EXPECT_DOUBLE_EQ(c.dFill, c.dCargo / 6000.0);
  // Each find gives at most 0.025 x wheat's factor x 1.2 (the first half
  // of the year) x 0.9 (a plain header); each plant is found at most twice.
  const double most = 0.025 * 12.0 * 1.2 * 0.9;  // wheat's yield factor is 12
  EXPECT_LE(c.dCargo, 2.0 * most * harvested + 1e-9);
  EXPECT_FALSE(Warned(8) || Warned(9)) << "no header misfit on wheat";
  EXPECT_EQ(SocketFailures(), "");
}
