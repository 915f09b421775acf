// The driving input (keys and pads at the wheel), the engine model that
// turns speed and throttle into an engine force through a torque curve, and
// the controls of vehicles with an automatic gearbox.
#include <algorithm>
#include <cmath>

#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "engine/main_game.h"
#include "people/dialog.h"
#include "physics/implement_cmds.h"
#include "physics/truck_features.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "physics/vehicle_lamps.h"
#include "physics/vehicle_upkeep.h"
#include "player/player.h"
#include "ui/menu.h"
#include "ui/panel.h"

namespace {

// Game commands at the wheel.
constexpr int kCmdAccelerate = 3, kCmdBrake = 4, kCmdLeft = 5, kCmdRight = 6;
constexpr int kCmdLights = 9, kCmdCamera = 16, kCmdCruise = 32;
constexpr int kCmdImplement0 = 20, kCmdImplement1 = 21, kCmdImplement2 = 22, kCmdImplement3 = 23;

constexpr uint32_t kInputFromFrame = 15;
constexpr float kSeatedBeforeInput = 1.0f;  // seconds in the seat before the controls answer
// In radians: 36 degrees of lock, or 54 with `tight_wheel_turn`. At the key rates below, the
// smaller lock is reached from the centre in about 0.48 s and undone in 0.57 s.
constexpr float kWheelAngle = 0.628319f, kTightWheelAngle = 0.942478f;
constexpr float kSteerRate = 1.31947f, kSteerReturn = 1.09956f;
constexpr float kLowFuel = 0.01f;
constexpr float kReverseBelow = 1.2f;
constexpr int32_t kWarningNotStarted = 27;

// The torque curves (every 500 of engine speed from 500) and their scales.
constexpr float kAutomaticTorque[12] = {640, 920, 1240, 1348, 1482, 1534, 1586, 1644, 1626, 1520, 1320, 1214};
constexpr float kManualTorque[12] = {640, 900, 1100, 1288, 1382, 1444, 1546, 1584, 1546, 1420, 1220, 1114};
constexpr float kTopPoint = 2.0f;
// With these factors the engine speed leaves its 900 idle floor at about 7.05 m/s for an automatic
// and 2.1 m/s for a manual, which reaches the 5900 lookup cap near 13.8 m/s.
constexpr float kAutomaticRpmPerMs = 127.63666f, kManualRpmPerMs = 428.57242f;
constexpr float kIdleRpm = 900.0f, kLookupRpm = 5900.0f;
constexpr float kAutomaticTorqueScale = 11.871189f, kManualTorqueScale = 39.860527f;
constexpr float kAutomaticForce = 15.0f, kManualForce = 10.0f;
constexpr float kSlowCurveBelow = 3.0555556f;  // 11 km/h

constexpr float kDefaultTopSpeed = 27.777779f;  // 100 km/h
constexpr float kBackwardsLimit = 5.555556f;   // 20 km/h
constexpr float kCruiseLimit = 16.805557f;      // 60.5 km/h
constexpr float kEngineBrake = 40.0f;

HTRUCK* TruckOf(HOBJECT o) { return o ? o->hTruck : nullptr; }

bool Held(int command) { return CommandMgr.IsCommandActive(command); }

float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

}  // namespace

// Turns the active device into throttle, brake and steering, then handles cruise, implement,
// lights and camera commands, and picks the gear last. The early returns come before the pedals
// are cleared, so they leave the previous values standing.
void CPlayer::ReadDrivingInput() {
  if (Menu.m_bActive || !Engine.m_bWorldLoaded || MainGame.m_nFrame < kInputFromFrame) return;
  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  if (!t || m_fEnterProgress < kSeatedBeforeInput) return;
  const VehicleDsc* d = t->pDsc;
  const float a = d && d->tight_wheel_turn ? kTightWheelAngle : kWheelAngle;
  m_bPedal = false;
  m_fThrottle = m_fBrake = 0.0f;
  const float previousSteering = m_fSteeringInput;
  const bool starting = GetTruckStartState(vehicle) >= 1.0f;
  const bool drivable = t->fFuel >= kLowFuel && !starting && t->bEngineOn;
  const int device = GetActiveControllerKind();
  const bool pad = device == 1;

  if (device != 0) {
    const float s = g_Input.analog[ANALOG_MOVE_X];
    // The power bends the stick's response and drops the sign, which is then put back. At a
    // sensitivity of 0.5 a half-pushed stick gives 0.5 to the power 1.5 = 0.354 of the full angle.
    m_fSteeringInput = std::pow(std::fabs(s), 2.0f - g_KeySettings.MSensitivity) * Sign(s) * a;
    if (std::fabs(m_fSteeringInput) <= 0.001f) m_fSteeringInput = 0.0f;
    float throttle = -g_Input.analog[ANALOG_MOVE_Y];
    if (std::fabs(throttle) > 0.2f) m_bCruise = false;
    if (!drivable)
      throttle = 0.0f;
    else if (std::fabs(throttle) > 0.05f)
      m_bPedal = true;
    if (throttle < 0.0f)
      m_fBrake = -throttle;
    else
      m_fThrottle = std::min(throttle, 1.0f);
    if (pad && !Menu.m_bActive && !m_bCursorMode && !Dialog.IsHeroDialogActive() && m_fTimeInVehicle > 1.0f) {
      if (IsPadNextVehicleDown()) {
        // Returning at once matters after a switch, because the local vehicle and truck pointers
        // still name the one the player was in when the method began.
        SwitchToNextVehicle();
        return;
      }
      if (IsPadPreviousVehicleDown()) {
        SwitchToPreviousVehicle();
        return;
      }
    }
  } else {
    if (m_bDrive && !g_Settings.fly && drivable) {
      if (Held(kCmdAccelerate)) {
        m_fThrottle = 1.0f;
        m_bPedal = true;
        if (m_fTimeSinceEntry > 1.0f) m_bCruise = false;
      }
      if (Held(kCmdBrake)) {
        m_fBrake = 1.0f;
        m_bPedal = true;
        m_bCruise = false;
      }
    }
    const float step = m_fFrameTime * kSteerRate;
    const bool left = Held(kCmdLeft), right = Held(kCmdRight);
    if (left) m_fSteeringInput = std::max(m_fSteeringInput - step, -a);
    if (right) m_fSteeringInput = std::min(m_fSteeringInput + step, a);
    if (!left && !right) ApproachValue(&m_fSteeringInput, 0.0f, m_fFrameTime * kSteerReturn);
    WakeTruck(vehicle);
  }
  if (m_fSteeringInput != previousSteering) WakeTruck(vehicle);

  if (!pad || !IsPadAlternateHeld()) {
    // Cruise drives forwards, so holding its key also leaves reverse. On a pad the alternate
    // button keeps this command out, since that layer belongs to the implement commands below.
    if (Held(kCmdCruise)) {
      WakeTruck(vehicle);
      t->bReverseGear = 0;
    }
    if (Pressed(kCmdCruise, m_bCruiseLatch)) m_bCruise = !m_bCruise;
  }
  if (!t->bEngineOn) t->bReverseGear = 0;
  if (starting) {
    m_fThrottle = 0.0f;
    ShowPanelWarning(kWarningNotStarted);
  }

  if (t->bEngineOn && (!pad || IsPadAlternateHeld())) {
    if (Pressed(kCmdImplement0, m_bCmd0Latch)) ToggleTruckCmd0(vehicle);
    if (Pressed(kCmdImplement1, m_bCmd1Latch)) ToggleTruckCmd1(vehicle);
    if (Pressed(kCmdImplement2, m_bCmd2Latch)) {
      ToggleTruckCmd2(vehicle);
      // The implement command doubles as the tractor's range switch when the second range is
      // owned. UpdateEngine reads the flag for its torque scale and UpdateEngineLoad for how fast
      // and how high the level climbs.
      if (t->bTraktor && d && g_PlayerData.cvtSecondRange) {
        g_PlayerData.cvtSecondEngaged = !g_PlayerData.cvtSecondEngaged;
        const char* sound = g_PlayerData.cvtSecondEngaged ? d->Sound_Gear_Up : d->Sound_Gear_Down;
        if (sound[0]) PlaySound2DOnce(sound);
      }
    }
    if (Pressed(kCmdImplement3, m_bCmd3Latch)) ToggleTruckCmd3(vehicle);
    // The same command as a few lines above, read with its own latch so that the two toggles do
    // not share one press state.
    if (Pressed(kCmdImplement1, m_bFrontCmd3Latch)) ToggleFrontCmd3(vehicle);
    if (Held(kCmdLights)) WakeTruck(vehicle);
    if (Pressed(kCmdLights, m_bLightsLatch)) ToggleTruckLights(vehicle);
  }

  ReadImplementActions(!pad || IsPadAlternateHeld());

  if (Pressed(kCmdCamera, m_bCameraKeyLatch)) {
    ++m_iCameraMode;
    GetCameraTargetVehicle(true, false);
    if (m_iCameraMode == 0) m_iCameraMode = 1;
    m_bCameraSnap = true;
    if (m_iCameraMode <= 1) {
      m_fLookYaw = 0.0f;
      m_fLookPitch = 0.2f;
    }
    UpdateTruckTransform(vehicle, true, false);
    CommandMgr.SaveKeySettings();
  }

  // The gear changes only near a standstill, so braking at 10 m/s just brakes, and holding the
  // pedal selects reverse once the speed is below 1.2 m/s. The test needs the pedals as pressed
  // and must stay ahead of the swap.
  if (std::fabs(m_fSpeed) < kReverseBelow) {
    if (!t->bReverseGear && m_fBrake > 0.1f && m_fThrottle < 0.1f)
      t->bReverseGear = 1;
    else if (t->bReverseGear && m_fThrottle > 0.1f && m_fBrake < 0.1f)
      t->bReverseGear = 0;
  }
  m_bReverseGear = t->bReverseGear != 0;
  // From here on throttle means drive in the chosen gear: a full brake pedal in reverse becomes
  // throttle 1 and brake 0. The engine and drive methods rely on this and only turn the force's
  // sign.
  if (m_bReverseGear) std::swap(m_fThrottle, m_fBrake);
}

void CPlayer::ReadImplementActions(bool keysCount) {
  HTRUCK* tractor = TruckOf(m_hObject);
  HOBJECT implementObject = tractor ? tractor->hRearPartner : nullptr;
  HTRUCK* implement = TruckOf(implementObject);
  // The latch is read before `keysCount` and before the early return, so it follows the key even
  // when the press is not to count.
  const bool pressed = Pressed(kCmdImplement3, m_bImplementActionLatch) && keysCount;
  if (!tractor || !tractor->pDsc || !tractor->pDsc->traktor || !implement || !implement->pDsc) return;
  const VehicleDsc& d = *implement->pDsc;
  if (pressed) {
    if (d.tpath_left != kNoAttachment || d.tpath_right != kNoAttachment) {
      if (implement->iMarkerState == 0 || implement->iMarkerState == 2) ++implement->iMarkerState;
    }
    HOBJECT bale = Physics.m_hBaleCandidate;
    if (d.bale_wrapper && bale && !implement->dwBaleSeq) WrapperTakeBale(implementObject, bale);
    if (d.dromader && bale && !implement->dwBaleSeq) CatcherTakeBale(implementObject);
  }
  // A lifted mower, or a folded mower or rake, stops working: left on, it
  // would go on cutting and raking off the ground.
  const bool folded = implement->pDsc->bRotateCmd4Given && implement->iFoldState != 0;
  const bool mowerOff = d.kosiarka && (tractor->dw3PState != 1 || folded);
  const bool rakeOff = (d.rake || d.attachment_wheels_work_on_cmd3) && folded;
  // Checked on every call, not just on a press, so lifting or folding is enough to stop the work.
  // The command is a toggle, and the test of `bCmd3` makes sure it can only switch off here.
  if (implement->bCmd3 && (mowerOff || rakeOff)) ToggleTruckCmd3(m_hObject);
}

// Scales a torque table by power, range and cruise, looks it up by engine speed and multiplies by
// the throttle. The resulting engine force is what DriveManual and DriveAutomatic start from.
void CPlayer::UpdateEngine() {
  const HTRUCK* t = TruckOf(m_hObject);
  if (!t || !t->pDsc) return;
  const VehicleDsc& d = *t->pDsc;
  const float s = m_fSpeed;
  const bool automatic = d.automatic != 0;
  const float* table = automatic ? kAutomaticTorque : kManualTorque;
  float m = 0.0f;
  if (automatic) {
    m = std::min(d.BHP / 140.0f, 1.4f) * 0.5f;
    if (m_bCruise) {
      m_fThrottle = 1.0f;
      m *= 1.4f;
    }
  } else {
    // Power counts from 140 BHP up to 224, where the factor stops at 1.6. Owning the second range
    // changes the rule: disengaged it gives a flat 0.85, engaged 1.5 times the usual value, so 182
    // BHP yields 1.275 * 1.3 = 1.66.
    const float power = std::clamp(d.BHP / 140.0f, 1.0f, 1.6f);
    m = 0.85f * power;
    if (g_PlayerData.cvtSecondRange) m = g_PlayerData.cvtSecondEngaged ? 1.275f * power : 0.85f;
    if (d.kombajn) {
      if (m_bCruise) m *= 1.4f;
      if (m_bMovingForward ? s < 2.0f : s > -2.0f) m *= 2.0f;
    } else if (m_bCruise) {
      m *= 1.25f;
    }
    if (m_bCruise) m_fThrottle = 1.0f;
    if (!d.orchard && s > -kSlowCurveBelow && s < kSlowCurveBelow) m *= 1.5f;
  }
  float curve[13];
  for (int i = 0; i < 12; ++i) curve[i] = table[i] * m;
  curve[12] = kTopPoint;

  m_fSpeedRatio = std::fabs(s) * 0.083333336f;
  m_fEngineRpm = std::max(std::fabs(s) * (automatic ? kAutomaticRpmPerMs : kManualRpmPerMs), kIdleRpm);
  const float e = std::min(m_fEngineRpm, kLookupRpm);
  int j = 1;
  while (j < 12 && 500.0f * static_cast<float>(j) <= e) ++j;
  const float along = e - 500.0f * static_cast<float>(j - 1);
  m_fTorque = (curve[j] + along * 0.002f * (curve[j] - curve[j - 1])) * m_fThrottle *
              (automatic ? kAutomaticTorqueScale : kManualTorqueScale);
  m_fTorqueShown = m_fTorque;
  m_fEngineForce = m_fTorque * (automatic ? kAutomaticForce : kManualForce);
}

void CPlayer::DriveAutomatic() {
  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->pDsc) return;
  const VehicleDsc& d = *t->pDsc;
  const float s = m_fSpeed;
  const bool reverse = t->bReverseGear != 0;
  float force = m_fEngineForce * 3.9f;
  if (t->bTraktor) force *= 0.8f;
  force *= 0.8f;
  const float brake = m_fBrake * 1200.0f;
  // The factors multiply: a tractor starting from rest gets 0.8 * 0.8 * 3.2 = 2.05 times the
  // force, and above 0.8 m/s it falls back to 0.64.
  if (s > -0.8f && s < 0.8f) force *= 3.2f;
  if (reverse) force = -force;

  float limit = d.max_vel > 1.0f ? d.max_vel / 3.6f : kDefaultTopSpeed;
  // The direction of movement decides here, not the gear, and replaces even a given `max_vel`. The
  // kind limit is stored after this, so UpdateEngineLoad sees the backwards limit too.
  if (!m_bMovingForward) limit = kBackwardsLimit;
  m_fKindLimit = limit;
  float testLimit = limit;
  if (m_bCruise) {
    force *= 1.24f;
    const float cruise = d.max_vel > 1.0f ? std::min(d.max_vel / 3.6f, kCruiseLimit) : kCruiseLimit;
    testLimit = m_fShownLimit = std::min(limit, cruise);
  } else {
    m_fShownLimit = limit * std::clamp(m_fThrottle, 0.0f, 1.0f);
  }
  if (std::fabs(s) > testLimit) force = 0.0f;
  // Sent every frame, so pressing the throttle past 0.2 also takes back the engine brake of 40.
  // The pedal's brake and FinishDriving follow and may set another value.
  SetTruckBrake(std::fabs(m_fThrottle) <= 0.2f ? kEngineBrake : 0.0f, vehicle);
  if (m_fThrottle > 0.01f) {
    force *= 0.0021f;
    if (d.car) force *= 3.0f;
    if (d.kosiarka) force *= 2.0f;
  }
  if (!reverse) force = std::max(force, 0.0f);
  SetTruckControls(force, m_fSteeringSmoothed, vehicle, 1.0f);
  const bool braked = force <= 1.0f && brake > 0.0f;
  if (braked) SetTruckBrake(brake * 5.0f, vehicle);
  FinishDriving(force, brake, braked, true);
}
