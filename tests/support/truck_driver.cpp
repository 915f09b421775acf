#include "tests/support/truck_driver.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/hitching.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/teleport.h"
#include "physics/vehicle_dsc.h"
#include "physics/vehicle_lamps.h"
#include "player/player.h"

namespace testing_support {

namespace {

constexpr float kRpmIdle = 800.0f, kRpmFull = 2200.0f;
constexpr float kTorqueFull = 400.0f;  // newton metres at full throttle

}  // namespace

void TruckDriver::Sit(HOBJECT vehicle) {
  if (!vehicle || !vehicle->hTruck) return;
  vehicle_ = vehicle;
  StartTruckEngine(vehicle);
  TakeTruckControl(vehicle);
  DriveTruckWheels(vehicle);
}

void TruckDriver::Enter(HOBJECT vehicle) {
  if (!vehicle || !vehicle->hTruck) return;
  vehicle_ = vehicle;
  player_ = true;
  Player.m_hObject = vehicle;
  Player.m_bDrive = true;
  Player.m_bInVehicle = true;
  Player.m_iCameraMode = 0;
  StartTruckEngine(vehicle);
  TakeTruckControl(vehicle);
  AddTruckDriver(vehicle);
  if (HOBJECT towed = vehicle->hTruck->hRearPartner) Physics.AttachBaleSockets(towed);
  DriveTruckWheels(vehicle);
}

void TruckDriver::Exit() {
  if (!vehicle_) return;
  StopTruckEngine(vehicle_);
  ReleaseTruckControl(vehicle_);
  RemoveTruckDriver(vehicle_);
  Physics.SetTruckParked(vehicle_, true, false);
  vehicle_ = nullptr;
  if (!player_) return;
  player_ = false;
  Player.m_hObject = nullptr;
  Player.m_bDrive = false;
  Player.m_bInVehicle = false;
  Player.m_iCameraMode = 2;
}

void TruckDriver::Hitch(HOBJECT implement) {
  if (!vehicle_ || !vehicle_->hTruck || !implement || !implement->hTruck) return;
  const VehicleDsc* tower = vehicle_->hTruck->pDsc;
  const VehicleDsc* tool = implement->hTruck->pDsc;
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

void TruckDriver::FillDrivingValues() {
  HTRUCK& t = *vehicle_->hTruck;
  t.bReverseGear = reverse_;
  const float speed = static_cast<float>(GetTruckSpeed(vehicle_));
  Player.m_fSpeed = speed;
  Player.m_fThrottle = throttle_;
  Player.m_fBrake = brake_;
  Player.m_bReverseGear = reverse_;
  Player.m_fEngineLoad = std::clamp(throttle_, 0.0f, 1.0f);
  Player.m_fEngineRpm = kRpmIdle + (kRpmFull - kRpmIdle) * Player.m_fEngineLoad;
  Player.m_fTorque = kTorqueFull * Player.m_fEngineLoad;
  Player.m_fExtraFrequency = 0.0f;  // no wheel spin modelled here
  Player.m_fSteeringSmoothed = t.fSteeringSmoothed;
  Player.m_vPosition = vehicle_->position;
}

void TruckDriver::Control() {
  if (!vehicle_ || !vehicle_->hTruck) return;
  if (player_) FillDrivingValues();
  const float force = kFullForce * std::clamp(throttle_, 0.0f, 1.0f) * (reverse_ ? -1.0f : 1.0f);
  SetTruckControls(force, kFullSteering * std::clamp(steering_, -1.0f, 1.0f), vehicle_, kSteeringLimit);
  SetTruckBrake(kFullBrake * std::clamp(brake_, 0.0f, 1.0f), vehicle_);
  DriveTruckWheels(vehicle_);
}

void TruckDriver::Frame(float dt) {
  Engine.m_fFrameTime = dt;
  Control();
  Physics.Update();
  ++MainGame.m_nFrame;
}

}  // namespace testing_support
