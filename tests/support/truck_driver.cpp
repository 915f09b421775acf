/*
 * Drives one vehicle through the game's own truck and physics functions. Enter takes the wheel,
 * and until then the calls on the vehicle do nothing. The inputs set on the driver are turned into
 * force, steering and brake by Control, which Frame runs before the physics update so that the
 * step works with this frame's inputs. Exit gives the vehicle back and forgets it.
 */
#include "tests/support/truck_driver.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/hitching.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "physics/vehicle_lamps.h"

namespace testing_support {

void TruckDriver::Enter(HOBJECT vehicle) {
  if (!vehicle || !vehicle->hTruck) return;
  vehicle_ = vehicle;
  StartTruckEngine(vehicle);
  TakeTruckControl(vehicle);
  DriveTruckWheels(vehicle);
}

void TruckDriver::Exit() {
  if (!vehicle_) return;
  StopTruckEngine(vehicle_);
  ReleaseTruckControl(vehicle_);
  Physics.SetTruckParked(vehicle_, true, false);
  vehicle_ = nullptr;
}

void TruckDriver::Hitch(HOBJECT implement) {
  if (!vehicle_ || !vehicle_->hTruck || !implement || !implement->hTruck) return;
  const VehicleDsc* tower = vehicle_->hTruck->pDsc;
  const VehicleDsc* tool = implement->hTruck->pDsc;
  // The three-point coupling needs the hitch on both sides; a tractor that has one still goes to
  // Physics.Attach when the implement has none.
  if (tower && tool && tower->zaczep3p && tool->zaczep3p)
    Attach3PTo3P(vehicle_, implement);
  else
    Physics.Attach(vehicle_, implement);
}

void TruckDriver::Unhitch() {
  if (vehicle_) Physics.Detach(vehicle_, true);
}

void TruckDriver::PressCommand0() {
  if (vehicle_) ToggleTruckCmd0(vehicle_);
}

void TruckDriver::ToggleLights() {
  if (vehicle_) ToggleTruckLights(vehicle_);
}

void TruckDriver::Control() {
  if (!vehicle_ || !vehicle_->hTruck) return;
  vehicle_->hTruck->bReverseGear = reverse_;
  // Throttle 0.5 in reverse gives 800 * 0.5 * -1 = -400. A negative throttle is clamped to 0, so
  // only the reverse gear turns the force round.
  const float force = kFullForce * std::clamp(throttle_, 0.0f, 1.0f) * (reverse_ ? -1.0f : 1.0f);
  SetTruckControls(force, kFullSteering * std::clamp(steering_, -1.0f, 1.0f), vehicle_, kSteeringLimit);
  SetTruckBrake(kFullBrake * std::clamp(brake_, 0.0f, 1.0f), vehicle_);
  DriveTruckWheels(vehicle_);
}

void TruckDriver::Frame(float dt) {
  Engine.m_fFrameTime = dt;
  Control();
  Physics.Update();
  // The counter advances after the physics update, so the update still sees this frame's number.
  ++MainGame.m_nFrame;
}

}  // namespace testing_support
