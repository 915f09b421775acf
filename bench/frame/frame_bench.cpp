// The frame:
// - BM_Frame: frames without the render (the engine side and the game
//   side, with the object update, the visibility pass and the uploads the
//   updates make to a record-only device, as the program always has one)
//   of a world of
//   range(0) of the sample game's crates spread around the camera, every
//   tenth with a looping sound and every twentieth with a proximity action,
//   once the first frame has set them up. Arg 0 is the empty world: what a frame costs before
//   any object; frame_ns_per_object is the frame's time over its objects,
//   for the growth with their number.
// - BM_FirstFrame: that first frame, which sets every crate up (its kind,
//   its action, its body). Each body enters the sweep-and-prune broadphase
//   the physics world is made with, whose insertion walks the bodies' edges
//   already in it: this frame grows with the square of the crates.
// - BM_SampleMapFrame: the program's whole frame on the sample map, the
//   render recorded only (nothing drawn).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/bench_support.h"
#include "engine/action_params.h"
#include "engine/core/program.h"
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

constexpr int kFrames = 1000;
constexpr int kStartUpFrames = 40;
constexpr const char* kSound = "sfx\\ambient\\well_water.wav";

// One frame of a sixtieth of a second.
void Step() {
  os::AdvanceVirtualClock(1.0 / 60.0);
  RunFrame();
}

// The engine in an entered empty world in a scratch game folder, made once
// for every size and taken down at exit.
class Session {
 public:
  Session() : folder_("frame") {
    ready_ = bench::CopyCrateMesh(folder_) && folder_.CopySampleFile("sfx/ambient/well_water.wav") &&
             folder_.Write("maps/bench.map", "\n");
    if (!ready_) return;
    os::UseVirtualClock(true);
    g_hWnd = bench::OpenBenchWindow("FrameBench", 1280, 720);
    g_D3DMain.m_VideoSettings.Windowed = 1;
    ready_ = g_D3DMain.InitDevice() == S_OK;
    if (!ready_) return;
    Engine.Construct();
    Engine.Init();
    g_Settings.StartMenu = 0;
    MainGame.Init();
    ProcessStartWorld("maps\\bench.map");
    Camera.m_fFar = 1000.0f;
    // Past the world's start-up frames (the rain and the dust begin in
    // them), then without the render: the frames measured are the updates.
    for (int i = 0; i < kStartUpFrames; ++i) Step();
    Engine.m_bRenderWorld = false;
  }
  ~Session() {
    if (!ready_) return;
    StopUpdateThreads();
    Engine.DeleteAllObjects();
  }
  bool Ready() const { return ready_; }

 private:
  bench::ScratchFolder folder_;
  bool ready_ = false;
};

Session& TheSession() {
  static Session session;
  return session;
}

float Spread(float range) { return static_cast<float>(os::rand()) / os::RAND_MAX_15 * 2.0f * range - range; }

// The objects made; each is a real mesh.
int GenerateWorld(int objects) {
  int made = 0;
  for (int i = 0; i < objects; ++i) {
    const math::Float3 at{Spread(600.0f), 0.0f, Spread(600.0f)};
    HOBJECT o = Engine.CreateObject(OBJ_MESH, bench::kCrateMesh, 13, 0, &at, nullptr, nullptr);
    if (!o || !o->pStrMesh) continue;
    ++made;
    o->fRadius = 0.5f + static_cast<float>(i % 8);
    if (i % 10 == 0) Engine.SetObjectSound(o, kSound, 40.0f, nullptr);
    if (i % 20 == 0) {
      StrActionParams action;
      action.nEnabled = 1;
      action.nRadiusTrigger = 1;
      Engine.SetActionParams(o, action);
    }
  }
  return made;
}

void BM_Frame(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  if (!bench::Premise(state, TheSession().Ready(), "the scratch game folder with the sample mesh could not be made"))
    return;
  const int made = GenerateWorld(objects);
  if (!bench::Premise(state, made == objects && Engine.m_TotalObjects == objects,
                      "only " + std::to_string(made) + " of " + std::to_string(objects) + " crates were made")) {
    Engine.DeleteAllObjects();
    return;
  }
  Step();  // sets the crates up (BM_FirstFrame)
  for (auto _ : state) Step();
  const bool kept = Engine.m_TotalObjects == objects;
  Engine.DeleteAllObjects();
  if (!bench::Premise(state, kept, "objects went away during the frames")) return;
  if (objects > 0)
    state.counters["frame_ns_per_object"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * objects,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FirstFrame(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  if (!bench::Premise(state, TheSession().Ready(), "the scratch game folder with the sample mesh could not be made"))
    return;
  for (auto _ : state) {
    state.PauseTiming();
    const int made = GenerateWorld(objects);
    state.ResumeTiming();
    Step();
    state.PauseTiming();
    Engine.DeleteAllObjects();
    state.ResumeTiming();
    if (!bench::Premise(state, made == objects, std::to_string(made) + " crates were made")) return;
  }
}

}  // namespace

BENCHMARK(BM_FirstFrame)->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame)->Arg(0)->Arg(1000)->Arg(5000)->Arg(10000)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

namespace {

// Both runs start the program on the sample map alike; the longer one's
// 1000 frames more are the time measured, frame by frame, and the CPU time
// of all its threads (cpu_us_per_frame, steadier on a busy machine).
void BM_SampleMapFrame(benchmark::State& state) {
  const bench::SampleGameRuns game("frame", TILLHOLM_PROGRAM);
  if (!bench::Premise(state, game.Ok(), "the program did not run the sample map")) return;
  constexpr int kShort = 60, kLong = 1060;
  double cpu = 0;
  for (auto _ : state) {
    const bench::SampleGameRuns::Run a = game.Go(kShort, "--record-only"), b = game.Go(kLong, "--record-only");
    if (!bench::Premise(state, a.seconds >= 0 && b.seconds >= 0, "the program did not run the sample map")) return;
    state.SetIterationTime((b.seconds - a.seconds) / (kLong - kShort));
    cpu += (b.cpuSeconds - a.cpuSeconds) / (kLong - kShort);
  }
  state.counters["cpu_us_per_frame"] = cpu * 1e6 / static_cast<double>(state.iterations());
  state.SetLabel("record-only");
}

}  // namespace

BENCHMARK(BM_SampleMapFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
