#pragma once
// A driver for the tests and benchmarks of the vehicles' physics alone: it
// takes a vehicle's wheel, gives it its controls and runs the physics frame
// once itself. It is never the player and writes nothing of his: a test of
// what the physics does for the player's vehicle seats the player by his
// own entry (tests/support/player_seat.h) and lets the driver steer. Test
// code only.
#include "engine/object.h"

namespace testing_support {

class TruckDriver {
 public:
  // The engine started and the wheels the driver's.
  void Enter(HOBJECT vehicle);
  // Engine off, the wheels given back, the vehicle parked.
  void Exit();
  HOBJECT Vehicle() const { return vehicle_; }

  // The inputs held until changed: throttle and brake 0..1, steering -1..1
  // (left negative), and the reverse gear.
  void SetThrottle(float throttle) { throttle_ = throttle; }
  void SetBrake(float brake) { brake_ = brake; }
  void SetSteering(float steering) { steering_ = steering; }
  void SetReverse(bool reverse) { reverse_ = reverse; }

  // Couples `implement` behind the vehicle: by the three-point hitch when
  // both have one, else by drawbar or hook.
  void Hitch(HOBJECT implement);
  // Uncouples what hangs behind the vehicle.
  void Unhitch();
  // Command 0, as the pad's button gives it: raises or lowers the linkage.
  void PressCommand0();
  // The light switch, as the player's key gives it.
  void ToggleLights();

  // The controls and the wheel drive of this frame.
  void Control();
  // One game frame of `dt` seconds: Control, then one physics frame; the
  // world frame counter advances as the game frame's would.
  void Frame(float dt);

  // Our own mapping, not the game's: full throttle gives this engine force,
  // full brake this brake input, full steering this steering value.
  static constexpr float kFullForce = 800.0f;
  static constexpr float kFullBrake = 1000.0f;
  static constexpr float kFullSteering = 0.4f;
  static constexpr float kSteeringLimit = 1.0f;

 private:
  HOBJECT vehicle_ = nullptr;
  float throttle_ = 0.0f, brake_ = 0.0f, steering_ = 0.0f;
  bool reverse_ = false;
};

}  // namespace testing_support
