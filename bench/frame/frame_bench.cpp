// The frame without the render: 1,000 frames (the engine side and the game
// side, with the object update and the visibility pass) of a generated
// world of 5,000 mesh objects spread around the camera, some with looping
// sounds and proximity actions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/action_params.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/frame/main_loop.h"
#include "engine/frame/update_threads.h"
#include "engine/frame/world_entry.h"
#include "engine/main_game.h"
#include "platform/os/clock.h"
#include "platform/os/random.h"
#include "render/camera.h"
#include "render/d3dmain.h"

namespace {

constexpr int kObjects = 5000;
constexpr int kFrames = 1000;

// A scratch game folder with one empty world and a mesh file, current while
// the program runs.
class GameFolder {
 public:
  GameFolder()
      : path_(std::filesystem::temp_directory_path() / ("tillholm_bench_frame_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_ / "maps");
    std::ofstream(path_ / "maps" / "bench.map") << "\n";
    std::ofstream(path_ / "box.x") << "xof 0303txt 0032\n";
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~GameFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path path_, previous_;
};

float Spread(float range) { return static_cast<float>(os::rand()) / os::RAND_MAX_15 * 2.0f * range - range; }

void GenerateWorld() {
  for (int i = 0; i < kObjects; ++i) {
    const math::Float3 at{Spread(600.0f), 0.0f, Spread(600.0f)};
    HOBJECT o = Engine.CreateObject(OBJ_MESH, "box.x", 13, 0, &at, nullptr, nullptr);
    if (!o) continue;
    o->fRadius = 0.5f + static_cast<float>(i % 8);
    if (i % 10 == 0) Engine.SetObjectSound(o, "sfx\\ambient\\well_water.wav", 40.0f, nullptr);
    if (i % 20 == 0) {
      StrActionParams action;
      action.nEnabled = 1;
      action.nRadiusTrigger = 1;
      Engine.SetActionParams(o, action);
    }
  }
}

void BM_Frame(benchmark::State& state) {
  GameFolder folder;
  os::UseVirtualClock(true);
  Engine.Construct();
  Engine.Init();
  g_Settings.StartMenu = 0;
  MainGame.Init();
  ProcessStartWorld("maps\\bench.map");
  GenerateWorld();
  Camera.m_fFar = 1000.0f;
  for (auto _ : state) {
    os::AdvanceVirtualClock(1.0 / 60.0);
    RunFrame();
  }
  StopUpdateThreads();
  state.counters["frame_ns_per_object"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kObjects,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  Engine.DeleteAllObjects();
}

}  // namespace

BENCHMARK(BM_Frame)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
