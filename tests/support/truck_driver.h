#pragma once
// A driver for tests and benchmarks until the player drives: it sits in a
// vehicle as `CPlayer::EnterVehicle` puts the player there, fills the
// player's driving values each frame, gives the vehicle its controls and
// runs the physics frame once itself. Test code only.
#include "engine/object.h"

namespace testing_support {

class TruckDriver {
 public:
  // The player's vehicle from now on: the engine started, the wheels the
  // driver's; `Player.m_hObject` and `m_bDrive` say so.
  void Enter(HOBJECT vehicle);
  // A driver who is not the player (a benchmark's many): the engine started
  // and the wheels the driver's, the player left as it is.
  void Sit(HOBJECT vehicle);
  // Engine off, the wheels given back, the vehicle parked; the player is on
  // foot again.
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

  // The driving values (for the player's vehicle), the controls and the
  // wheel drive of this frame.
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
  void FillDrivingValues();

  HOBJECT vehicle_ = nullptr;
  bool player_ = false;
  float throttle_ = 0.0f, brake_ = 0.0f, steering_ = 0.0f;
  bool reverse_ = false;
};

}  // namespace testing_support
