// Driving control: the steering value, the drive law with its speed limits
// by vehicle kind and implement, the brake, reversing lights and parking,
// the engine level behind the engine sound and the fuel use, a combine's
// load, and the engine start ramp.
#include <algorithm>
#include <cmath>

#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "physics/vehicle_lamps.h"
#include "physics/vehicle_upkeep.h"
#include "player/player.h"
#include "ui/panel.h"
#include "world/field_mgr.h"

namespace {

constexpr uint32_t kSteeringFromFrame = 15;
constexpr float kTwoPi = 6.2831855f;
constexpr float kLowFuel = 0.01f;
constexpr float kEngineBrake = 40.0f;
constexpr float kStartBrake = 200000.0f;
constexpr float kBaleOutBrake = 80.0f;
constexpr int32_t kWarningNotStarted = 27, kWarningCombineTooFast = 14;

// Speeds in m/s, with their km/h.
constexpr float kReverseSteerRef = 15.277779f;  // 55
constexpr float kSoftSteerRef = 11.111112f;     // 40
constexpr float kCarSteerRef = 38.88889f;       // 140
constexpr float kSteerRef = 16.666668f;         // 60
constexpr float kTractorLimit = 12.222222f;     // 44
constexpr float kOrchardLimit = 8.333334f;      // 30
constexpr float kCombineLimit = 9.722222f;      // 35
constexpr float kSlowCruise = 3.4722235f;       // 12.5
constexpr float kCombineRoadCruise = 6.805557f;  // 24.5
constexpr float kCraneCruise = 16.805557f;      // 60.5
constexpr float kWorkingCruise = 4.583334f;     // 16.5
constexpr float kRoadCruise = 10.13889f;        // 36.5
constexpr float kThillLimit = 9.444445f;        // 34
constexpr float kWorkLimit = 4.166667f;         // 15
constexpr float kHarvestLimit = 5.6944447f;     // 20.5
constexpr float kBushLimit = 5.138889f;         // 18.5
constexpr float kMowerLimit = 4.5833335f;       // 16.5
constexpr float kSprayLimit = 5.555556f;        // 20
constexpr float kSprayerRoadLimit = 11.25f;     // 40.5
constexpr float kPotatoRoadLimit = 3.4722223f;  // 12.5
constexpr float kCombineFieldSpeed = 4.4444447f;  // 16
constexpr float kDefaultTopKmh = 100.0f;        // an automatic vehicle's kind limit without `max_vel`

HTRUCK* TruckOf(HOBJECT o) { return o ? o->hTruck : nullptr; }

// An implement on a 3-point hitch.
bool Is3PointImplement(const HTRUCK* t) { return t && t->bPrzyczepa && t->pDsc && t->pDsc->zaczep3p; }

bool HasFoldRule(const HTRUCK& t) { return t.pDsc && t.pDsc->bRotateCmd4Given; }
bool FoldAtRest(const HTRUCK& t) { return t.iFoldState == t.iFoldTarget; }

// The implement behind the tractor works: lowered on the 3-point hitch (its
// folding, if it folds, at rest), or a planter that works unfolded.
bool ImplementWorks(const HTRUCK& tractor, const HTRUCK& r) {
  const bool tills = r.bSiewnik || r.bPlug || r.bKultywator || (r.bNawoz && r.bPlynny);
  if (!tills || !r.pDsc) return false;
  if (tractor.dw3PState == 1 && (!HasFoldRule(r) || FoldAtRest(r))) return true;
  return !Is3PointImplement(&r) && r.pDsc->plant_on_unfold && HasFoldRule(r) && FoldAtRest(r);
}

// Unlike ImplementWorks, this lets a resting fold stand in for the hitch state of a
// `plant_on_unfold` implement. DriveManual asks it whether reversing must be blocked and whether
// the engine strains backwards.
bool ImplementLowered(const HTRUCK& tractor, const HTRUCK& r) {
  if (!r.pDsc || !r.pDsc->plant_on_unfold) return tractor.dw3PState == 1;
  return HasFoldRule(r) && FoldAtRest(r);
}

// The engine level moves towards its target: it rises ever slower as it
// nears it and falls at a fixed rate, never past it either way.
void ApproachLevel(float* level, float target, float rise, float fall, float dt) {
  // The division needs a target above 0, and both calls clamp theirs to at least 0.12. From 0.5
  // towards 1.0 with rise 3.8 and dt 0.02 the step is 0.5 * 3.8 * 0.02 = 0.038, so the level
  // becomes 0.538.
  if (*level < target)
    *level = std::min(target, *level + (1.0f - std::clamp(*level / target, 0.0f, 1.0f)) * rise * dt);
  else
    *level = std::max(target, *level - fall * dt);
}

}  // namespace

void CPlayer::UpdateSteering() {
  const HTRUCK* t = TruckOf(m_hObject);
  if (!t || !t->pDsc || MainGame.m_nFrame < kSteeringFromFrame) return;
  const VehicleDsc& d = *t->pDsc;
  float reference = kSteerRef;
  if (t->bReverseGear)
    reference = kReverseSteerRef;
  else if (d.soften_suspension1)
    reference = kSoftSteerRef;
  else if (d.tight_wheel_turn)
    reference = 1000.0f;
  else if (d.car && !d.kosiarka)
    reference = kCarSteerRef;
  // Speed narrows the steering. At 10 m/s against the 60 km/h reference the share is 6.67 / 16.67
  // = 0.4, and full input aims at 0.48 of itself. At a standstill the 0.75 cap gives 0.9; at high
  // speed the 0.2 floor still leaves 0.24.
  const float share = std::clamp((reference - std::fabs(m_fSpeed)) / reference, 0.2f, 0.75f);
  const float target = m_fSteeringInput * std::min(1.2f * share, 1.0f);
  const float value = m_fSteeringSmoothed, input = m_fSteeringInput;
  // An input of exactly 0 counts as crossing, so a released wheel comes back at the 29 rate, not
  // the 1.6 one. With share 0.4 and a 0.02 s frame that is 0.232 against 0.0128.
  const bool crossing = (value > 0.0f && input <= 0.0f) || (value < 0.0f && input >= 0.0f);
  ApproachValue(&m_fSteeringSmoothed, target, m_fFrameTime * share * (crossing ? 29.0f : 1.6f));
}

void CPlayer::DriveVehicle() {
  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->pDsc) return;
  // A start state of 1 or more means the engine has yet to be started. The early return also skips
  // FinishDriving, so reversing lights and parking stay as they were.
  if (GetTruckStartState(vehicle) >= 1.0f) {
    m_fThrottle = 0.0f;
    m_fBrake = kStartBrake;
    SetTruckControls(0.0f, 0.0f, vehicle, 1.0f);
    SetTruckBrake(kStartBrake, vehicle);
    DriveTruckWheels(vehicle);
    ShowPanelWarning(kWarningNotStarted);
    return;
  }
  if (t->pDsc->automatic)
    DriveAutomatic();
  else
    DriveManual();
  const HTRUCK* r = TruckOf(t->hRearPartner);
  // This comes after the gearbox's own control call so that zero force and the brake of 80 are the
  // last word while the baler behind has a bale-out state of 0 or above.
  if (r && r->bPrasa && !r->bKostkujaca && r->iBaleOutState >= 0) {
    SetTruckControls(0.0f, m_fSteeringSmoothed, vehicle, 1.0f);
    SetTruckBrake(kBaleOutBrake, vehicle);
  }
}

void CPlayer::DriveManual() {
  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->pDsc) return;
  const VehicleDsc& d = *t->pDsc;
  HTRUCK* r = TruckOf(t->hRearPartner);
  const float s = m_fSpeed;
  const bool reverse = t->bReverseGear != 0;
  const bool combine = t->bKombajn != 0;

  float force = m_fEngineForce * 3.9f;
  float brake = m_fBrake * 1200.0f;
  if (d.Mass >= 400.0f && s > -0.8f && s < 0.8f && !combine) force *= 1.6f;
  if (reverse) {
    // ReadDrivingInput has already swapped the pedals in reverse, so the engine force arrives
    // positive and needs its sign turned to push the vehicle backwards.
    force = -force;
    if (d.orchard && std::fabs(s) > 1.0f) force *= 0.67f;
  } else if (!d.orchard && !d.kombajn) {
    force *= 1.24f;
  }

  float limit = combine ? kCombineLimit
                        : (d.orchard ? kOrchardLimit : kTractorLimit) * std::clamp(d.BHP * 0.005f, 0.9f, 1.12f);
  // Stored before `max_vel` and the implement rules change the limit: UpdateEngineLoad divides by
  // it when it weighs how far the speed lies below the shown limit.
  m_fKindLimit = limit;
  if (d.max_vel > 1.0f) limit = d.max_vel / 3.6f;
  float cruise = 100.0f;
  if (m_bCruise) {
    if (!combine) force *= 1.24f;
    if (combine)
      cruise = t->bCmd3 ? kSlowCruise : kCombineRoadCruise;
    else if (d.HDS)
      cruise = kCraneCruise;
    else if (Is3PointImplement(r) && t->dw3PState == 1)
      cruise = d.old_tractor ? kSlowCruise : kWorkingCruise;
    else
      cruise = d.old_tractor ? kCombineRoadCruise : kRoadCruise;
    if (d.max_vel > 1.0f) cruise = std::min(cruise, d.max_vel / 3.6f);
    limit = cruise = std::min(limit, cruise);
    m_fShownLimit = limit;
  } else {
    m_fShownLimit = limit * std::clamp(m_fThrottle, 0.0f, 1.0f);
  }
  if (t->pDrawbarJoint) limit = std::min(limit, kThillLimit);
  // The implement rules below may set the limit again, but a force of 0 stays 0 through all the
  // later steps. The brake of 1 is above the 0.2 idle threshold, so it reaches SetTruckBrake as 5.
  if (t->fFuel < kLowFuel || GetTruckStartState(vehicle) >= 1.0f || !t->bEngineOn) {
    force = 0.0f;
    brake = 1.0f;
    limit = 0.0f;
  }

  float bias = 0.0f, steeringLimit = 1.0f, ploughBrake = 0.0f;
  if (r && ImplementWorks(*t, *r)) {
    if (std::fabs(s) > 0.1f) {
      r->fRollAngle += s * 2.4f * m_fFrameTime;
      if (r->fRollAngle > kTwoPi) r->fRollAngle -= kTwoPi;
      if (r->fRollAngle < -kTwoPi) r->fRollAngle += kTwoPi;
    }
    // A plough drags to one side: the bias of 0.016 takes its sign from the plough state and is
    // mirrored by `invert_groove`. The random brake is sent only when no pedal or idle brake is.
    if (r->bPlug) {
      bias = r->iPloughState < 0 ? 0.016f : -0.016f;
      if (r->pDsc->invert_groove) bias = -bias;
      steeringLimit = 0.6f;
      ploughBrake = RandomFloat(60.0f);
    }
    const bool lowered = ImplementLowered(*t, *r);
    if (reverse && lowered && !d.orchard) {
      force = 0.0f;
      limit = 1.0f;
    } else {
      limit = r->bPlug || r->bNawoz ? 3.3333335f + std::clamp(d.BHP / 180.0f, 0.0f, 1.0f) : kWorkLimit;
    }
    // Power can only raise the limit. At 225 BHP the root of 1.25 is 1.118, which lifts 4.17 m/s
    // to 4.66; the 1.2 cap is reached at about 259 BHP.
    const float power = std::min(std::sqrt(std::max(d.BHP, 0.0f) / 180.0f), 1.2f);
    if (power > 1.0f) limit *= power;
    if (r->bSadzarka) limit *= 0.75f;
    // The engine strains when it pushes back against a lowered implement or pulls within 1 m/s of
    // its working limit. In UpdateEngineLoad a load of 8 exceeds the 2.6 clamp, so it pins the
    // target level at the top.
    if (m_fThrottle > 0.5f && ((reverse && lowered) || (!reverse && std::fabs(s - limit) < 1.0f))) m_fPullLoad = 8.0f;
  }

  // These rules assign rather than take the minimum, so the last one that applies wins and their
  // order matters. They may also raise the limit, which is why the cruise cap is applied again
  // after them.
  if (r && r->bPotatoesHarvester && r->dCargo > 0.0) limit = kHarvestLimit;
  if (t->bBushHarvester && t->bCmd0) limit = kBushLimit;
  if (t->bKosiarka && t->bCmd3) limit = kMowerLimit;
  if (t->hGrabbed) limit = kHarvestLimit;
  if (d.sprayer) limit = t->bCmd3 ? kSprayLimit : kSprayerRoadLimit;
  if (d.potatoes_harvester) limit = t->bCmd0 ? kHarvestLimit : kPotatoRoadLimit;
  if (m_bCruise) {
    limit = std::min(limit, cruise);
    m_fShownLimit = limit;
  } else {
    m_fShownLimit = limit * std::clamp(m_fThrottle, 0.0f, 1.0f);
  }

  if (std::fabs(s) > limit) force = 0.0f;
  if (m_fThrottle > 0.01f) force *= 0.0009f;
  if (!reverse) force = std::max(force, 0.0f);
  if (d.potatoes_harvester) {
    const float speed = std::fabs(s), steering = std::fabs(m_fSteeringSmoothed);
    if (speed > 7.2222223f)
      force *= 1.0f - 3.0f * steering;
    else if (speed > kSprayLimit)
      force *= 1.0f - 2.0f * steering;
    else if (speed > 3.888889f)
      force *= 1.0f - steering;
  }
  // With next to no force and no pedal the vehicle is held instead of left to creep: the brake of
  // 10 makes the test below true and is sent as 50.
  if (std::fabs(force) < 0.16f && brake < 0.2f) {
    force = 0.0f;
    brake = 10.0f;
  }

  SetTruckControls(force, m_fSteeringSmoothed + bias, vehicle, steeringLimit);
  const bool braked = force <= 1.0f && brake > 0.0f;
  if (braked)
    SetTruckBrake(brake * 5.0f, vehicle);
  else if (ploughBrake > 0.0f)
    SetTruckBrake(ploughBrake, vehicle);
  FinishDriving(force, brake, braked, !m_bCruise);
}

void CPlayer::FinishDriving(float force, float brake, bool braked, bool engineBraking) {
  HOBJECT vehicle = m_hObject;
  const HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  const bool reverse = t->bReverseGear != 0;
  const float s = m_fSpeed;
  for (HOBJECT o : {vehicle, t->hRearPartner}) {
    if (!o) continue;
    if (reverse)
      AddBackLights(o);
    else
      RemoveBackLights(o);
  }
  if (!braked && engineBraking && force > -1.0f && force < 1.0f) SetTruckBrake(kEngineBrake, vehicle);
  // The vehicle still rolls against the chosen gear while the driver asks for drive, so it is
  // slowed. The brake passed in is already scaled by 1200, which makes 0.2 practically an
  // untouched pedal.
  if (((s > 0.5f && reverse) || (s < -0.5f && !reverse)) && std::fabs(m_fThrottle) > 0.2f && brake < 0.2f)
    SetTruckBrake(kEngineBrake, vehicle);
  UpdateVehicleParking();
}

// Throttle marks the vehicle and both its partners as in use; rolling without throttle only wakes
// the vehicle itself. Parking needs both to be low, and the `bParked` test keeps it from being
// ordered again every frame.
void CPlayer::UpdateVehicleParking() {
  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  if (std::fabs(m_fThrottle) > 0.06f) {
    for (HOBJECT o : {vehicle, t->hRearPartner, t->hFrontPartner})
      if (o) UseDrivenVehicle(o);
  } else if (std::fabs(m_fSpeed) > 0.4f) {
    WakeTruck(vehicle);
  } else if (!t->bParked) {
    for (HOBJECT o : {vehicle, t->hRearPartner, t->hFrontPartner})
      if (o) Physics.SetTruckParked(o, true, false);
  }
}

void CPlayer::UpdateEngineLoad() {
  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->pDsc) return;
  const VehicleDsc& d = *t->pDsc;
  const float dt = m_fFrameTime;
  const float speed = std::fabs(m_fSpeed);

  m_fWheelSpinLoad = m_fExtraFrequency = 0.0f;
  int32_t frequency = 0;
  if (const EPhysicsVehicle* v = t->pVehicle)
    for (int i = 0; i < v->GetNumWheels(); ++i)
      if (std::fabs(v->m_wheels[i].fSpin) > 6.0f) {
        m_fWheelSpinLoad += 0.4f;
        frequency += d.engine_frequency_add_during_wheel_spin;
      }
  m_fExtraFrequency = static_cast<float>(frequency);
  const int lowered = (t->hRearPartner && t->dw3PState == 1) + (t->hFrontPartner && t->dwFront3PState == 1);
  m_fImplementLoad = lowered == 0 ? 0.0f : (lowered == 1 ? 0.2f : 0.3f);
  const float loads = m_fPullLoad + m_fWheelSpinLoad + m_fImplementLoad;

  if (!d.automatic) {
    const bool secondRange = g_PlayerData.cvtSecondRange && g_PlayerData.cvtSecondEngaged;
    const bool combine = t->bKombajn != 0;
    float q = m_fSpeedRatio * 0.6f + 0.2f;
    if (combine)
      q *= m_bCruise ? 1.9f : 1.6f;
    else if (m_bCruise)
      q *= 1.6f;
    // The further the speed lies below the shown limit, the harder the engine works. At 6 m/s with
    // both limits at 12.22 this adds 6.22 / 12.22 * 1.8 = 0.92 to a base of 0.5. The test on the
    // kind limit guards the division.
    if (m_fShownLimit > speed && m_fKindLimit > 0.0f)
      q += (m_fShownLimit - speed) / m_fKindLimit * (secondRange ? 2.6f : (combine ? 1.4f : 1.8f));
    const float f = secondRange ? 2.4f : 1.8f, rise = secondRange ? 7.6f : 3.8f;
    // The cap f holds back only the share from speed and throttle; the loads are added afterwards
    // and can carry the target on to 2.6.
    ApproachLevel(&m_fEngineLoad, std::clamp(loads + std::min(f, q), 0.2f, 2.6f), rise, 2.8f, dt);
  } else {
    // Without `max_vel` the tops come from the kind limit's 100 km/h: tops
    // of 0 would give 5.4 / 0 x 0 at a standstill and put NaN into the
    // level and the fuel.
    const float top = d.max_vel > 1.0f ? d.max_vel : kDefaultTopKmh;
    float a = 0.0f;
    if (t->bReverseGear) {
      a = speed * 0.18f < 0.1f ? 0.18f : std::min(speed * 0.18f, 1.0f) * 1.8f;
    } else {
      static constexpr float kGearTops[] = {0.15f, 0.32f, 0.5f, 0.72f, 1.08f};
      float gear = top * kGearTops[4];
      // The first gear whose top lies above the speed is taken, and the level follows the speed's
      // share of that top. With a top of 100 and 10 m/s (36 km/h) the gear ends at 50, giving 5.4
      // / 50 * 10 = 1.08. Past the last top the initial gear stays.
      for (float share : kGearTops)
        if (top * share > speed * 3.6f) {
          gear = top * share;
          break;
        }
      a = 5.4f / gear * speed;
    }
    ApproachLevel(&m_fEngineLoad, std::clamp(std::min(a, 1.8f) + loads, 0.12f, 2.6f), 4.0f, 0.8f, dt);
  }

  if (t->bEngineOn) {
    float use = m_fEngineLoad * dt * 0.004f;
    if (t->dwBuildStep > 0) use *= 2.0f;
    if (!d.automatic && t->bKombajn) use *= 1.6f;
    if (d.automatic && d.orchard) use *= 0.1f;
    t->fFuel -= use;
  }
  if (t->fFuel < kLowFuel || GetTruckStartState(vehicle) >= 1.0f || !t->bEngineOn) m_fEngineLoad = 0.0f;
}

void CPlayer::UpdateCombineLoad() {
  HTRUCK* t = TruckOf(m_hObject);
  if (!t) return;
  const float dt = m_fFrameTime;
  const float speed = std::fabs(m_fSpeed);
  // Time alone brings the load from 0 to 0.4 in 60 s, whatever the vehicle does. Beyond 0.4 it
  // grows through overspeed only and otherwise sinks by 0.01 a second.
  if (t->fCombineLoad < 0.4f) t->fCombineLoad += dt / 150.0f;
  m_bOverSpeed = t->bKombajn && t->bCmd3 && !t->bCmd0 && speed > kCombineFieldSpeed &&
                 FieldMgr.m_iCurrentField < FieldMgr.m_dwFields;
  if (m_bOverSpeed) {
    ShowPanelWarning(kWarningCombineTooFast);
    // The two timers take turns, shaking and pausing, and more excess speed lengthens the first
    // and shortens the second. An excess of 2 m/s gives e = 0.4: 1.0 s on, 0.8 s off. From 5 m/s
    // it is 1.6 and 0.2.
    const float e = std::clamp((speed - kCombineFieldSpeed) * 0.2f, 0.0f, 1.0f);
    float* timers = t->fVibrationTimers;
    if (timers[0] > 0.0f) {
      timers[0] -= dt;
      if (timers[0] <= 0.0f) timers[1] = 1.2f - e;
    } else if (timers[1] > 0.0f) {
      timers[1] -= dt;
      if (timers[1] <= 0.0f) timers[0] = e + 0.6f;
    } else {
      timers[0] = e + 0.6f;
    }
    t->fCombineLoad += (speed - kCombineFieldSpeed) * dt / 60.0f;
  } else {
    t->fVibrationTimers[0] = 0.0f;
    if (t->fCombineLoad > 0.4f) t->fCombineLoad -= 0.01f * dt;
  }
  if (t->fCombineLoad > 0.75f) {
    m_fLoadBlink += dt;
    if (m_fLoadBlink > 0.26f) m_fLoadBlink = 0.0f;
  }
}

// The ramp fills in 0.8 s. Once it stands at 1 the method returns early, so the start state is set
// once per filling; LowerEngineStartRamp must bring it down before it can trigger again.
void CPlayer::RaiseEngineStartRamp() {
  if (!m_bDrive) {
    m_fStartRamp = 0.0f;
    return;
  }
  if (m_fStartRamp >= 1.0f) return;
  m_fStartRamp += 1.25f * Engine.m_fFrameTime;
  if (m_fStartRamp < 1.0f) return;
  m_fStartRamp = 1.0f;
  SetTruckStartState(m_hObject);
  ShowPanelWarning(kWarningNotStarted);
}

void CPlayer::LowerEngineStartRamp() {
  m_fStartRamp = m_bDrive ? std::max(0.0f, m_fStartRamp - 0.5f * Engine.m_fFrameTime) : 0.0f;
}
