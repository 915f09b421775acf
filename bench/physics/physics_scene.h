#pragma once
// What the physics benchmarks share: a scratch game folder with a flat
// ground mesh over a flat terrain grid, the sample game's vehicles set up
// and settled on it, drivers in the tractors, and the frames each case
// compares in one run: the game's frame (the drivers and `EPhysics::Update`)
// against the bare `stepSimulation` of the same world with the same wheel
// forces, steering and brakes on the library's wheels.
#include <benchmark/benchmark.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/bench_support.h"
#include "engine/object.h"
#include "platform/math/vector.h"
#include "tests/support/truck_driver.h"

namespace bench {

constexpr float kPhysicsFrame = 1.0f / 60.0f;

// A box mesh (.x text, untextured) of the half sizes about its origin.
std::string BoxMesh(float half, float halfHeight);
// The static ground mesh "ground.x" of the scratch folder, its top at 0.
HOBJECT LayGroundMesh();

// How a frame of a driving scene runs.
enum class DrivingFrame {
  Bare,            // the bare step with the wheel forces the drivers left
  Game,            // the drivers and the game's physics frame
  BareAndWheels,   // the bare step, then the library's wheel transforms that
                   // the per-truck update asks for: the least our frame can cost
};

class DrivingScene {
 public:
  // A scratch folder with a ground mesh of the half size and the sample
  // game's `files` (relative to game/, with "/"); the vehicle definitions
  // and mesh sockets read, the world entered, the terrain grid laid.
  DrivingScene(std::string_view tag, float groundHalf, std::initializer_list<const char*> files);
  ~DrivingScene();
  DrivingScene(const DrivingScene&) = delete;
  DrivingScene& operator=(const DrivingScene&) = delete;

  // False once anything the benchmark needs is missing.
  bool Ok() const { return ok_; }
  // A vehicle of the mesh at the point, set up; null, and the scene not
  // Ok, when it has no vehicle record.
  HOBJECT AddVehicle(const char* mesh, const math::Float3& at);
  // Frames of the game's physics frame without drivers: past the gate,
  // the vehicles built and settled. False when one was not built.
  bool Settle(int frames);
  // A driver sits in the vehicle (not the player).
  testing_support::TruckDriver& Seat(HOBJECT vehicle);
  // One frame of the kind.
  void Frame(DrivingFrame how);

 private:
  void Step();

  ScratchFolder folder_;
  bool ok_ = false;
  std::vector<HOBJECT> vehicles_;
  std::deque<testing_support::TruckDriver> drivers_;  // their places stay
};

// What the library's step works on, as the world stands.
struct StepWork {
  int objects = 0, constraints = 0, pairs = 0, manifolds = 0, contacts = 0, awake = 0;
};
StepWork StepWorkNow();

// range(1) of a driving benchmark: 0 the bare step, 1 the game's frame, 2
// the bare step and the library's wheel transforms.
DrivingFrame DrivingFrameOf(int64_t argument);
// Times `frames` frames of the kind per iteration, with the label saying
// which frame it is and counters of the library's work per frame.
void TimeDrivingFrames(benchmark::State& state, DrivingScene& scene, DrivingFrame how, int frames);

}  // namespace bench
