// The sample tractor driven by the player: its frame through the player's
// vehicle update (the driving input, engine model, drive law, hitch
// searches, exhaust, camera and `EPhysics::Update`) against the bare
// `stepSimulation` of the same world after `SetTruckControls`,
// `SetTruckBrake` and `DriveTruckWheels` with the inputs the player's frame
// gave. Both in one run: alone, with the sample trailer hitched, and among
// 1,000 mesh objects (the hitch searches walk every mesh slot).
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <string>

#include "bench/physics/physics_scene.h"
#include "bench/support/bench_support.h"
#include "engine/command_mgr.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "player/player.h"

namespace {

constexpr int kFrames = 60;
constexpr int kKeyW = 17, kKeyD = 32;
constexpr float kHookToTrailer = 2.1f + 3.65f;  // the trailer's centre behind the tractor's

enum Company { kAlone, kWithTrailer, kAmongObjects };

// The player in the tractor with W and D held, under way.
bool Drive(bench::DrivingScene& scene, Company company) {
  HOBJECT tractor = scene.AddVehicle("prefabs\\vehicles\\tractor.x", {0.0f, 1.7f, 0.0f});
  HOBJECT trailer = company == kWithTrailer ? scene.AddVehicle("prefabs\\vehicles\\trailer.x",
                                                               {0.0f, 1.0f, -kHookToTrailer})
                                            : nullptr;
  if (company == kAmongObjects) {
    if (!scene.Ok()) return false;
    for (int i = 0; i < 1000; ++i) {
      const math::Float3 at{-150.0f + static_cast<float>(i % 40) * 7.5f, -20.0f, 100.0f + static_cast<float>(i / 40)};
      if (!Engine.CreateObject(OBJ_MESH, "ground.x", 13, 0, &at, nullptr, nullptr)) return false;
    }
  }
  if (!scene.Settle(240)) return false;
  Engine.m_bWorldLoaded = true;
  Player.m_hVehicleToEnter = tractor;
  if (!Player.EnterVehicle()) return false;
  if (trailer) {
    Physics.Attach(tractor, trailer);
    if (trailer->hTruck->hRearPartner != tractor) return false;
  }
  CommandMgr.SetDefaultBindings();
  CommandMgr.SetKeyState(kKeyW, true);
  CommandMgr.SetKeyState(kKeyD, true);
  for (int frame = 0; frame < 180; ++frame) {
    Player.UpdateInVehicle();
    ++MainGame.m_nFrame;
  }
  return Player.m_bDrive && Player.m_fSpeed > 1.0f;
}

// The bare frame: the controls the player's last frame gave, then the
// library's step alone.
void BareFrame() {
  HOBJECT tractor = Player.m_hObject;
  const HTRUCK& t = *tractor->hTruck;
  const btRaycastVehicle* v = t.pVehicle ? t.pVehicle->m_vehicle : nullptr;
  const float force = v ? v->getWheelInfo(0).m_engineForce : 0.0f;
  SetTruckControls(force, Player.m_fSteeringSmoothed, tractor, 1.0f);
  SetTruckBrake(0.0f, tractor);
  DriveTruckWheels(tractor);
  Physics.m_dynamicsWorld->stepSimulation(bench::kPhysicsFrame, 1, bench::kPhysicsFrame);
}

// range(0): 0 alone, 1 with the trailer, 2 among 1,000 mesh objects;
// range(1): 1 the player's vehicle update, 0 the bare step.
void BM_DrivingThePlayersTractor(benchmark::State& state) {
  bench::DrivingScene scene(
      "player_driving", 300.0f,
      {"prefabs/vehicles/tractor.x", "prefabs/vehicles/tractor_wheel.x", "prefabs/vehicles/trailer.x",
       "prefabs/vehicles/trailer_body.x", "prefabs/vehicles/trailer_grain.x", "prefabs/vehicles/trailer_drawbar.x",
       "prefabs/vehicles/trailer_thill_nocenter.x", "scripts/vehicles/sample_tractor.txt",
       "scripts/vehicles/sample_trailer.txt", "scripts/mesh_sockets/tractor.txt", "scripts/mesh_sockets/trailer.txt",
       "scripts/mesh_sockets/trailer_body.txt", "scripts/mesh_sockets/trailer_drawbar.txt"});
  const bool ok = scene.Ok() && Drive(scene, static_cast<Company>(state.range(0)));
  if (!bench::Premise(state, ok, "the player did not drive the sample tractor")) return;
  const bool player = state.range(1) == 1;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    for (int frame = 0; frame < kFrames; ++frame) {
      if (player)
        Player.UpdateInVehicle();
      else
        BareFrame();
      ++MainGame.m_nFrame;
    }
  const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
  state.counters["frame_us"] = elapsed.count() / static_cast<double>(state.iterations() * kFrames);
  state.counters["speed"] = Player.m_fSpeed;
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.SetLabel(player ? "CPlayer::UpdateInVehicle" : "controls and bare stepSimulation");
  CommandMgr.SetKeyState(kKeyW, false);
  CommandMgr.SetKeyState(kKeyD, false);
  Player.ExitVehicle(nullptr);
  Engine.m_bWorldLoaded = false;
}
BENCHMARK(BM_DrivingThePlayersTractor)
    ->ArgsProduct({{kAlone, kWithTrailer, kAmongObjects}, {0, 1}})
    ->ArgNames({"company", "player"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
