// Attachment placement: once per update every attachment of a vehicle goes to
// its socket and turns by the rules of its slot (rolling wheels, folding
// arms, command turns, loader, crane, doors, wobble, props, mudguards, the
// header's reel and pick-up, the unloading pipe with its dump, the combine's
// lift hydraulics and the round baler's forming hay roll).
#include "physics/attachment_placement.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "physics/implement_cmds.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/truck_features.h"
#include "platform/os/random.h"
#include "player/player.h"
#include "render/fx.h"

namespace {

// Rebuilds the transform of a vehicle's attachments on each update, starting from the socket and
// adding turns and shifts, so nothing accumulates in the transform itself; what has to last, such
// as angles, progress and timers, is kept in HTRUCK. UpdateTruckAttachments drives it: shared
// speeds and wheel angles first, then PlaceSlot for the slots in index order, then the wheels, the
// hydraulics and the hay roll. The rules inside PlaceSlot build on each other's orientation, so
// their order is part of the result. Rules that move something usually wake the vehicle's physics
// through WakeTruck.
constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831853f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kStandRate = 2.0f;  // a prop leg's metres per second
constexpr float kDumpInterval = 0.05f;
constexpr double kDumpAmount = 10.0;
constexpr int32_t kCornClass = 4;  // `kombajn_id` of a corn header or combine
constexpr int32_t kCornCargo = 10;

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }

// Turns the orientation about an axis (taken before the turn).
void Turn(Orientation* o, float angle, math::Float3 axis) { o->RotateAboutAxis(angle, &axis); }

float Wrap(float angle) {
  angle = std::fmod(angle, kTwoPi);
  return angle < 0.0f ? angle + kTwoPi : angle;
}

// Lands exactly on the target instead of passing it, which lets callers test for arrival with ==
// or !=. The step must not be negative.
float MoveToward(float value, float target, float step) {
  return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

// 0 at or below `from`, 1 at or above `to`, linear between.
float Ramp(float value, float from, float to) {
  // Testing both ends first also covers from == to, where the division below would be by zero.
  if (value <= from) return 0.0f;
  if (value >= to) return 1.0f;
  return (value - from) / (to - from);
}

// The command rules' axes: right, up, forward.
math::Float3 RightUpForward(const Orientation& o, int32_t axis) {
  // Values other than 1 and 2 mean right. ApplyFolding and UpdateRotateParams number their axes
  // differently.
  return axis == 1 ? o.up : axis == 2 ? o.forward : o.right;
}

// An implement's towing vehicle: what pulls a trailer, or carries it in front.
HOBJECT TowerOf(const HTRUCK& t) {
  // The rear partner goes before the front one, which counts only when the definition has front3p.
  // Null for vehicles without bPrzyczepa.
  if (!t.bPrzyczepa) return nullptr;
  if (t.hRearPartner) return t.hRearPartner;
  return t.pDsc->front3p ? t.hFrontPartner : nullptr;
}

// An implement with no folding command counts as open.
bool FoldsOpen(const HTRUCK& t) { return !t.pDsc->bRotateCmd4Given || t.iFoldState == t.iFoldTarget; }

float SpeedKmh(const HTRUCK* t) { return t && t->pVehicle ? t->pVehicle->GetSpeedKmh() : 0.0f; }

// The null test keeps a missing vehicle from matching while the player has none.
bool IsPlayers(HOBJECT vehicle) { return vehicle && vehicle == Player.m_hObject; }

// The engine words the turning rules read, from the raycast vehicle: the
// signed speed (km/h) stands for the engine speed while the engine runs,
// and the speed value is the distance driven in this physics frame.
void UpdateEngineWords(HTRUCK& t) {
  // At 36 km/h and a frame of 0.02 s the speed value is 10 m/s * 0.02 = 0.2 m.
  const float kmh = SpeedKmh(&t);
  t.fEngineWord = t.bEngineOn ? kmh : 0.0f;
  t.fSpeedWord = kmh / 3.6f * Physics.m_fPhysicsFrameTime;
}

// The socket of a slot on its parent attachment, or on the vehicle for a
// parent out of range or not made.
void RollAttachmentWheels(HTRUCK& t, HOBJECT vehicle) {
  // Advances the stored wheel angles; PlaceAttachmentWheels applies them later in the same update.
  // A towed implement rolls by its tower's speed, a vehicle without a usable tower by its own. The
  // steps are per call, not scaled by frame time: a factor of 1 at 36 km/h turns the wheel 36 *
  // 0.007 = 0.252 rad.
  const VehicleDsc& d = *t.pDsc;
  HOBJECT tower = TowerOf(t);
  HTRUCK* tt = TruckOf(tower);
  for (uint32_t k = 0; k < t.dwAttachmentWheels && k < kMaxVehicleSlots; ++k) {
    const float r = d.fAttachmentWheelFifth[k];
    float& a = t.fAttachmentWheelAngle[k];
    if (tt && tt->pVehicle) {
      // A plough with a negative state rolls its wheels backwards, unless do_not_rotate is set.
      const float s = (t.bPlug && !d.do_not_rotate && t.iPloughState < 0) ? -1.0f : 1.0f;
      if (d.attachment_wheels_work_on_cmd3) {
        if (t.bCmd3) a -= r * 0.28f;
      } else {
        const bool threePoint = tt->p3PJoint && tt->hRearPartner == vehicle;
        // On a three-point hitch the wheel turns when the hitch state is 1 and the folds are open,
        // or when either of its two flags is set. On other hitches open folds or always_rotate are
        // enough.
        const bool turns = threePoint ? (tt->dw3PState == 1 && FoldsOpen(t)) || d.always_rotate[k] ||
                                            d.rotate_on_3p_down[k]
                                      : FoldsOpen(t) || d.always_rotate[k];
        if (turns) {
          // rotate_on_work replaces the speed by a fixed 12, so the wheel turns even when the
          // tower stands still; otherwise a frozen implement stays at 0.
          const float u = d.rotate_on_work[k] ? 12.0f : t.bFrozen ? 0.0f : tt->pVehicle->GetSpeedKmh();
          a -= r * u * 0.007f * s;
        }
      }
    } else if (t.pVehicle) {
      if (!d.attachment_wheels_work_on_cmd3)
        a -= r * t.pVehicle->GetSpeedKmh() * 0.007f;
      else if (t.bCmd3)
        a -= r * 0.28f;
    }
    a = Wrap(a);
  }
}

// Runs the lift between 0 and 1 through four states: 0 down, 1 rising, 2 up, 3 lowering. At 0.12 a
// second the full way takes about 8.3 s.
void UpdateHeaderPickup(HTRUCK& t, HOBJECT vehicle) {
  const float dt = Physics.m_fPhysicsFrameTime;
  if (t.iHeaderLiftState == 1) {
    WakeTruck(vehicle);
    t.fHeaderPickupLift += 0.12f * dt;
    if (t.fHeaderPickupLift >= 1.0f) {
      t.fHeaderPickupLift = 1.0f;
      t.iHeaderLiftState = 2;
    }
  } else if (t.iHeaderLiftState == 3) {
    WakeTruck(vehicle);
    t.fHeaderPickupLift -= 0.12f * dt;
    if (t.fHeaderPickupLift <= 0.0f) {
      t.fHeaderPickupLift = 0.0f;
      t.iHeaderLiftState = 0;
    }
  }
  HTRUCK* combine = TruckOf(t.hFrontPartner);
  // Anywhere but in state 0 the combine's command 3 is switched off again, so the header cannot
  // work while raised or moving.
  if (t.iHeaderLiftState != 0 && combine && combine->bCmd3) ToggleTruckCmd3(t.hFrontPartner);
}

void UpdateCuttingLine(HTRUCK& t, HOBJECT vehicle) {
  if (!Engine.GetObjectSocket(vehicle, "s0", &t.vCutStart, nullptr) ||
      !Engine.GetObjectSocket(vehicle, "s1", &t.vCutEnd, nullptr)) {
    const Orientation& o = vehicle->orientation;
    t.vCutStart = vehicle->position + o.forward - o.right * 3.0f;
    t.vCutEnd = vehicle->position + o.forward + o.right * 3.0f;
  }
  if (HTRUCK* front = TruckOf(t.hFrontPartner)) {
    // The front partner gets the same line, since the header is where the cut happens.
    front->vCutStart = t.vCutStart;
    front->vCutEnd = t.vCutEnd;
  }
}

// Everything a slot's rules need besides the record.
struct SlotContext {
  HOBJECT vehicle;
  HTRUCK& t;
  const VehicleDsc& d;
  HOBJECT tower;
  // Refers to a local of UpdateTruckAttachments, so a context must not outlive that call.
  const Orientation& base;
  float dt;
};

void ApplyFolding(const SlotContext& c, uint32_t w, Orientation* o) {
  HTRUCK& t = c.t;
  const VehicleDsc& d = c.d;
  // A zero angle marks a slot that does not fold. With bSpecial1 the same field belongs to
  // ApplyHeaderRules, which also uses fCmd4Value in its own way.
  const float z = t.fCmd4Angle[w];
  if (z == 0.0f || t.bSpecial1) return;
  t.bAdded = 1;
  const bool autoUnfold = d.Auto_Unfold_On_Work;
  // With Auto_Unfold_On_Work command 3 opens and its absence closes; otherwise fold state 1 opens
  // and 3 closes. Opening wins if both would apply.
  const bool opening = t.iFoldState == 1 || (autoUnfold && t.bCmd3);
  const bool closing = !opening && (t.iFoldState == 3 || (autoUnfold && !t.bCmd3));
  if (opening || closing) {
    // Moving booms cannot spray.
    if (d.sprayer && t.bCmd3) ToggleTruckCmd3(c.vehicle);
    WakeTruck(c.vehicle);
    float& progress = t.fCmd4Value[w];
    // Progress runs from 0 to 1, and the ramp below maps a part of it to the turn, so booms can
    // move one after another. At rate 0.5 and a window of 0.5 to 1.0, 1.5 s give progress 0.75,
    // ramp 0.5 and half the angle z.
    progress = std::clamp(progress + (opening ? 1.0f : -1.0f) * d.rotate_cmd4_second[w] * c.dt, 0.0f, 1.0f);
  }
  const float progress = t.fCmd4Value[w];
  const int32_t axis = d.rotate_cmd4_axis[w];
  // This numbering is 1 up, 2 right and otherwise forward, unlike RightUpForward.
  const math::Float3 about = axis == 1 ? o->up : axis == 2 ? o->right : o->forward;
  Turn(o, Ramp(progress, d.rotate_cmd4_fourth[w], d.rotate_cmd4_fifth[w]) * z, about);
  if (const float f = d.rotate_cmd4_fwd_first[w]; f != 0.0f) {
    const float angle = f * Ramp(progress, d.rotate_cmd4_fwd_second[w], d.rotate_cmd4_fwd_third[w]);
    Turn(o, angle, o->forward);
    Turn(o, angle, c.vehicle->orientation.up);
  }
}

void ApplyWobble(const SlotContext& c, uint32_t w, Orientation* o) {
  HTRUCK& t = c.t;
  float& wobble = t.fWobble[w];
  // The tilt dies away at 0.05 rad a second, and a new one is drawn below when it has reached
  // exactly 0. That needs a tower moving with its hitch at state 1 and open folds. The bound
  // passed to RandomFloat is 0.03 at 6 km/h and stays at 0.05 from 10 km/h up.
  wobble = MoveToward(wobble, 0.0f, 0.05f * c.dt);
  HTRUCK* tt = TruckOf(c.tower);
  if (tt && tt->pVehicle && tt->dw3PState == 1 && FoldsOpen(t)) {
    const float speed = tt->pVehicle->GetSpeedKmh();
    if (speed > 0.1f && wobble == 0.0f) {
      wobble = RandomFloat(std::clamp(speed * 0.005f, 0.01f, 0.05f));
      if (os::rand() & 1) wobble = -wobble;
    }
  }
  if (wobble != 0.0f) Turn(o, wobble, o->right);
}

// A run-time angle driven by a command: wrapping at a full turn, or
// stopping at `stop` (from below for a positive one, from above for a
// negative one) unless that is 0.
void AdvanceCmdAngle(float* angle, float rate, float dt, float stop) {
  *angle += rate * dt;
  // A stop within 0.01 of zero means endless turning. Otherwise it bounds one side alone, so rate
  // and stop need the same sign.
  if (std::fabs(stop) <= 0.01f) {
    if (*angle > kTwoPi) *angle -= kTwoPi;
    if (*angle < -kTwoPi) *angle += kTwoPi;
  } else if (stop > 0.0f) {
    *angle = std::min(*angle, stop);
  } else {
    *angle = std::max(*angle, stop);
  }
}

// Three kinds of header part ways here. With bSpecial1 the parts follow the pick-up lift, with
// bStandardHeder slots 0 to 2 share fixed phases, and the rest turn by their command 3 rates. What
// counts as working is command 3 of the combine in front, not the header's own.
void ApplyHeaderRules(const SlotContext& c, uint32_t w, HOBJECT parent, math::Float3* p, Orientation* o) {
  HTRUCK& t = c.t;
  const VehicleDsc& d = c.d;
  HOBJECT combineObject = t.hFrontPartner;
  HTRUCK* combine = TruckOf(combineObject);
  const bool working = combine && combine->bCmd3;
  const Orientation& vo = c.vehicle->orientation;
  if (t.bSpecial1) {
    if (const float z = t.fCmd4Angle[w]; z != 0.0f) {
      // The size of z chooses the stage. Below 1 the part moves in the first half of the lift: z
      // 0.3 ends at 0.3 * 0.5 * 9.6 = 1.44 rad. From 1 up it moves in the second half by what
      // exceeds 1: z 1.6 ends at 0.5 * 0.6 * 2.45 = 0.735 rad.
      const bool small = std::fabs(z) < 1.0f;
      const float value = small ? std::min(z, 1.0f) * std::clamp(t.fHeaderPickupLift, 0.0f, 0.5f) * 9.6f
                                : (std::clamp(t.fHeaderPickupLift, 0.5f, 1.0f) - 0.5f) *
                                      (z > 0.0f ? z - 1.0f : z + 1.0f) * 2.45f;
      // Here fCmd4Value holds the last angle, so a change of 0.01 or more can be noticed and the
      // physics kept awake for it.
      if (std::fabs(value - t.fCmd4Value[w]) >= 0.01f) t.dwWakeFrames = 2;
      t.fCmd4Value[w] = value;
      if (btGeneric6DofConstraint* joint = t.pAttachmentJoints[w]) {
        // Equal lower and upper limits lock a Bullet axis at that value, so the joint pulls the
        // body along with the lift instead of holding it at its old angle.
        const btVector3 angular(0.0f, 0.0f, value * (small ? -0.3f : -1.7f));
        joint->setAngularLowerLimit(angular);
        joint->setAngularUpperLimit(angular);
        if (!small) {
          const btVector3 linear(0.0f, std::fabs(value * 0.8f), 0.0f);
          joint->setLinearLowerLimit(linear);
          joint->setLinearUpperLimit(linear);
        }
      }
      Turn(o, value, vo.forward);
    }
    if (const float k = t.fCmd0Angle[w]; k != 0.0f) {
      // The angle is kept when work stops, so the part rests where it was and does not jump back.
      if (working) {
        WakeTruck(c.vehicle);
        t.fCmd0Value[w] = Wrap(t.fCmd0Value[w] + k * c.dt);
      }
      Turn(o, t.fCmd0Value[w], RightUpForward(parent->orientation, d.rotate_cmd0_axis[w]));
    }
    return;
  }
  if (t.bStandardHeder) {
    // Slot 0 advances the three shared phases so that they move once per update; slots 1 and 2
    // just read them and therefore have to be placed after it.
    if (working && w == 0) {
      WakeTruck(c.vehicle);
      WakeTruck(combineObject);
      // Radians a second: a turn in 4 s, a cycle in 1 s and a turn in 10 s.
      static constexpr float kRates[3] = {kHalfPi, kTwoPi, 0.2f * kPi};
      for (int i = 0; i < 3; ++i) {
        t.fReelPhase[i] += kRates[i] * c.dt;
        if (t.fReelPhase[i] > kTwoPi) t.fReelPhase[i] -= kTwoPi;
      }
    }
    if (w == 0) Turn(o, t.fReelPhase[0], vo.right);
    // Slides from side to side, 0.2 each way, instead of turning.
    if (w == 1) *p = *p + vo.right * (std::sin(t.fReelPhase[1]) * 0.2f);
    if (w == 2) Turn(o, t.fReelPhase[2], vo.right);
    return;
  }
  if (const float k = t.fCmd3Angle[w]; k != 0.0f) {
    // Without work the angle stands still, whereas ApplyOwnCmd3 runs it back to 0.
    if (working) {
      WakeTruck(c.vehicle);
      WakeTruck(combineObject);
      AdvanceCmdAngle(&t.fCmd3Value[w], k, c.dt, d.rotate_cmd3_third[w]);
    }
    Turn(o, t.fCmd3Value[w], RightUpForward(*o, d.rotate_cmd3_axis[w]));
  }
}

void ApplyOwnCmd3(const SlotContext& c, uint32_t w, Orientation* o) {
  HTRUCK& t = c.t;
  const float k = t.fCmd3Angle[w];
  if (k == 0.0f) return;
  float& angle = t.fCmd3Value[w];
  const float before = angle;
  if (t.bCmd3) {
    WakeTruck(c.vehicle);
    AdvanceCmdAngle(&angle, k, c.dt, c.d.rotate_cmd3_third[w]);
  } else {
    // Runs back at the same pace; fabs is needed because rates may be negative and MoveToward
    // takes a positive step.
    angle = MoveToward(angle, 0.0f, std::fabs(k) * c.dt);
  }
  const int32_t axis = c.d.rotate_cmd3_axis[w];
  // A changed angle about the up or forward axis keeps the vehicle awake for a further 30 frames.
  if ((axis == 1 || axis == 2) && angle != before) t.dwWakeFrames = 30;
  Turn(o, angle, RightUpForward(*o, axis));
}

// The pipe empties the tank in steps of 10 every 0.05 s while it is out far
// enough; unloading stops when it cannot go on.
void Unload(const SlotContext& c, HOBJECT a, float pipe, float k, bool cornHeader) {
  HTRUCK& t = c.t;
  if (!t.bCmd2 && !cornHeader) return;
  // A corn header in front needs neither the commands nor the pipe, just something in the tank.
  // Otherwise the pipe must be past three quarters of its way: with k = 1.6 that is 1.2 rad. When
  // the test fails, the command itself is switched off.
  if (!((t.bCmd1 || t.bStaly || cornHeader) && t.dFill > 0.0 && (pipe > 0.75f * k || cornHeader))) {
    t.bCmd2 = 0;
    return;
  }
  WakeTruck(c.vehicle);
  t.fEmitTimer += c.dt;
  if (t.fEmitTimer <= kDumpInterval) return;
  // Reset to 0 rather than reduced, so one update dumps once at most. With frames of 0.02 s the
  // limit is passed at 0.06 s, every third update.
  t.fEmitTimer = 0.0f;
  math::Float3 dump;
  HOBJECT source = a ? a : c.vehicle;
  // A missing socket costs the visible grain alone; the cargo below goes down all the same.
  if (Engine.GetObjectSocket(source, "dump", &dump, nullptr)) {
    const bool corn = c.d.kombajn_id == kCornClass;
    for (int i = 0; i < 2; ++i) {
      if (strFXInstance* fx = FX.CreateEffect(corn ? "afx_dump_corn" : "afx_dump_grain", dump)) {
        fx->m_bPourIntoStorage = true;
        fx->m_dwCargoKind = corn ? kCornCargo : t.dwCargoKind;
      }
    }
    AddTruckGrainFxTime(c.vehicle);
  }
  t.dCargo = std::max(t.dCargo - kDumpAmount, 0.0);
  // The fill is the cargo's share of the capacity: with 5000, one step of 10 lowers it by 0.002. A
  // capacity of 0 leaves it unchanged.
  if (c.d.grain_capacity > 0.0) t.dFill = t.dCargo / c.d.grain_capacity;
}

void ApplyHarvesterRules(const SlotContext& c, uint32_t w, HOBJECT a, Orientation* o) {
  HTRUCK& t = c.t;
  const VehicleDsc& d = c.d;
  const bool potatoes = t.bPotatoesHarvester;
  // Radians a second for the lift and the pipe. At 0.19 a pipe angle of 1.6 takes about 8.4 s.
  const float r0 = potatoes ? 0.03f : 0.09f, r1 = potatoes ? 0.06f : 0.19f;
  HTRUCK* header = TruckOf(t.hFrontPartner);
  // A front partner that is not a header is treated as none.
  if (header && !header->bHeder) header = nullptr;
  if (const float k = t.fCmd0Angle[w]; k != 0.0f) {
    float& lift = t.fCmd0Value[w];
    const float target = t.bCmd0 ? k : 0.0f;
    // Compared before the move, so the vehicle is woken for the last step as well and can sleep
    // once the lift has arrived.
    if (lift != target) WakeTruck(c.vehicle);
    lift = MoveToward(lift, target, r0 * c.dt);
    t.fHeaderLift = lift - (potatoes ? 0.06f : 0.0f);
    Turn(o, -t.fHeaderLift, RightUpForward(*o, d.rotate_cmd0_axis[w]));
    // With a hinged header the slot drops its own turn and takes the header's orientation, so the
    // two cannot drift apart.
    if (t.pHeaderHinge && header) *o = t.hFrontPartner->orientation;
  }
  const float k1 = t.fCmd1Angle[w];
  if (k1 == 0.0f && !t.bStaly) return;
  float& pipe = t.fCmd1Value[w];
  pipe = MoveToward(pipe, t.bCmd1 ? k1 : 0.0f, r1 * c.dt);
  Turn(o, pipe, d.kombajn_id == kCornClass ? o->right : o->up);
  if (const float m = t.fCmd1Second[w]; m != 0.0f) Turn(o, m * pipe, o->right);
  HOBJECT end = t.bStaly ? c.vehicle : a;
  // "rash" is tried when "zboze" cannot be read.
  if (end && !Engine.GetObjectSocket(end, "zboze", &t.vDumpPoint, nullptr))
    Engine.GetObjectSocket(end, "rash", &t.vDumpPoint, nullptr);
  if (!potatoes) Unload(c, a, pipe, k1, header && header->pDsc->kombajn_id == kCornClass);
}

void ApplyMudguard(const SlotContext& c, Orientation* o) {
  // Both axes are saved first because SetForward rewrites the orientation. The guard is thus
  // turned to the socket's right, set back a quarter turn, and steered about the socket's own up
  // axis.
  const math::Float3 socketUp = o->up;
  const math::Float3 along = o->right;
  o->SetForward(&along);
  Turn(o, -kHalfPi, o->up);
  Turn(o, c.d.reverse_wheels ? -c.t.fLastSteering : c.t.fLastSteering, socketUp);
}

void ApplyStand(const SlotContext& c, uint32_t w, math::Float3* p) {
  HTRUCK& t = c.t;
  // Row 1 holds the height while coupled to a tower, row 0 while standing alone. At 2 m a second a
  // difference of 0.5 m takes a quarter of a second.
  const float target = c.tower ? c.d.fStandValues[1][w] : c.d.fStandValues[0][w];
  float& stand = t.fStandValue[w];
  if (stand != target) {
    WakeTruck(c.vehicle);
    t.bAdded = 1;
    stand = MoveToward(stand, target, kStandRate * c.dt);
  }
  *p = *p + c.vehicle->orientation.up * stand;
}

bool IsShown(const SlotContext& c, uint32_t w) {
  const HTRUCK& t = c.t;
  const VehicleDsc& d = c.d;
  // The first rule that applies decides, so the order matters: an invisible vehicle shows its
  // attachments before other rules are asked, and the vehicle's own visibility counts last.
  if (d.invisible) return true;
  if (d.visible_when_attached[w]) return t.hRearPartner || t.hFrontPartner;
  if (t.iWrapperStretch != kNoAttachment && static_cast<int32_t>(w) == t.iWrapperStretch)
    return Physics.m_hHeldBale && t.dwBaleSeq == 3;
  if (d.hide_if_empty[w]) return t.dFill >= 0.02;
  if ((d.frontloader[w] || d.frontloader_ext[w] || d.frontloader_base[w]) && !t.bManureLoader) return false;
  return c.vehicle->flags & FLAG_VISIBLE;
}

// Works from the socket's transform through the slot's rules to a single SetObjectTransform at the
// end. Several rules replace the orientation instead of turning it (static_rotation, bStable), so
// what comes before them is lost and what follows builds on them. Early returns leave the object's
// transform untouched by this method.
void PlaceSlot(const SlotContext& c, uint32_t w) {
  HTRUCK& t = c.t;
  const VehicleDsc& d = c.d;
  HOBJECT vehicle = c.vehicle;
  HOBJECT parent = SlotParent(t, vehicle, t.iParentAttachment[w]);
  math::Float3 p;
  Orientation o;
  // A socket that cannot be read keeps the slot's own last placement;
  // otherwise it would stand at the previous slot's socket.
  if (!Engine.GetObjectSocket(parent, t.szAttachmentSockets[w], &t.slotSocketRefs[w], &p, &o)) return;
  HOBJECT a = t.hAttachments[w];
  if (!a) return;
  const int32_t slot = static_cast<int32_t>(w);
  if (!t.bZboze[w]) a->fDirt = vehicle->fDirt;
  // furrows_attachment counts from 1, so 0 gives -1 and matches no slot; PlaceFurrowsAttachment
  // places that one. The trolley and axle slots are likewise left alone here.
  if (slot == d.furrows_attachment - 1 || slot == d.iTrolleyAttachment || slot == d.iAxleAttachment) return;
  if (d.bAlarmLamp[w]) {
    UpdateBeacon(vehicle, slot);
    return;
  }
  const Orientation& vo = vehicle->orientation;
  if (d.dromader && w == 3) p = p - o.forward * (t.fDeckShift * 1.2f);
  if (d.tpath_left == slot && t.iMarkerState != 0 && t.bMarkerSide == 0) Turn(&o, t.fMarkerHeight, o.forward);
  if (d.tpath_right == slot && t.iMarkerState != 0 && t.bMarkerSide != 0) Turn(&o, -t.fMarkerHeight, o.forward);
  if (d.bCrane0[w]) Turn(&o, t.fCraneTurn, o.up);
  if (d.bCrane[w]) p = p - o.forward * (t.fCraneReach * 1.02f);
  if (slot == d.iAnimGrainFxAttachment) {
    // Copied first, so SetForward does not read through a pointer into the orientation it is
    // changing.
    const math::Float3 forward = o.forward;
    o.SetForward(&forward);
  }
  if (slot == d.iDoorAttachment && t.fSwingAngle != 0.0f) {
    // The door turns about the line from its socket to the second door socket, or about the
    // world's up when no second one is named.
    math::Float3 q = p + math::Float3{0.0f, 1.0f, 0.0f};
    if (d.szSecondDoor[0]) Engine.GetObjectSocket(vehicle, d.szSecondDoor, &q, nullptr);
    Turn(&o, t.fSwingAngle, math::Normalize(q - p));
  }
  if (d.frontloader[w]) {
    t.hLoaderArm = a;
    Turn(&o, t.fLoaderArmAngle, o.right);
  }
  if (d.frontloader_ext[w]) {
    t.hLoaderTool = a;
    if (d.movable_ext) {
      // Takes off 1.1 times the arm angle, so the tool counters the arm's tilt: an arm at 0.5 rad
      // turns it back by 0.55.
      Turn(&o, t.fLoaderToolAngle - 1.1f * t.fLoaderArmAngle, o.right);
      if (t.hManureFork) {
        Engine.SetObjectFlags(t.hManureFork, t.dSupply > 1.0 ? FLAG_VISIBLE : 0, FLAG_VISIBLE);
        Engine.SetObjectTransform(t.hManureFork, p, o, false);
      }
    } else {
      o = vo;
    }
  }
  if (d.static_rotation[w]) {
    // Discards the turns made so far and takes the tower's orientation when towed, else the
    // vehicle's own; the rules below may still turn it.
    o = c.base;
    if (d.invisible && !c.tower) p.y += 0.54f;
  }
  if (const float lift = d.lift_cmd4_first[w]; lift != 0.0f) {
    float& v = t.fLiftValue[w];
    if (t.iFoldState == 1 || t.iFoldState == 3) {
      WakeTruck(vehicle);
      v = std::clamp(v + (t.iFoldState == 1 ? 1.0f : -1.0f) * d.lift_cmd4_second[w] * c.dt, 0.0f, 1.0f);
    }
    // Up in the first quarter, level, and down in the last: progress 0.1 gives 0.4, 0.5 gives 1
    // and 0.9 gives 0.4. The part is thus raised during the fold and back down at both ends, while
    // the forward shift is complete after the first quarter and stays.
    const float q = v < 0.25f ? 4.0f * v : v > 0.75f ? 1.0f - (v - 0.75f) * 4.0f : 1.0f;
    p = p + o.up * (lift * q) + o.forward * (d.lift_cmd4_third[w] * std::clamp(v, 0.0f, 0.25f));
  }
  if (d.rotate[w].bEnabled) UpdateRotateParams(vehicle, slot, p, &o);
  if (d.rake && t.bCmd3 && d.bRakeRotor[w]) Turn(&o, t.fRakeRotorAngles[w], o.up);
  ApplyFolding(c, w, &o);
  // An empty tank gives the full angle, a full one none: fill 0.25 with g = 0.8 turns it 0.6 rad.
  if (const float g = d.rotate_on_fill[w]; g != 0.0f) Turn(&o, static_cast<float>(1.0 - t.dFill) * g, o.right);
  if (d.wobbly[w]) ApplyWobble(c, w, &o);
  if (const float first = d._3P_Lift_Angle[0][w]; first != 0.0f && c.tower && c.tower->hTruck)
    Turn(&o, c.tower->hTruck->f3PLift * first + d._3P_Lift_Angle[1][w], o.right);
  if ((t.bPrasa || t.bBushHarvester) && t.fCmd0Angle[w] != 0.0f) {
    if (t.bCmd0) {
      WakeTruck(vehicle);
      t.fCmd0Value[w] = Wrap(t.fCmd0Value[w] + t.fCmd0Angle[w] * c.dt);
    }
    Turn(&o, t.fCmd0Value[w], t.bPrasa ? RightUpForward(o, d.rotate_cmd0_axis[w]) : o.up);
  }
  if (t.bPrasa) {
    if (d.bBalerFlap[w]) Turn(&o, t.fBaleTilt, o.right);
    if (t.iBaleOutState >= 0) {
      if (w == 0) Turn(&o, t.fBaleOutTimer, o.right);
      if (t.fCmd1Angle[w] != 0.0f) Turn(&o, t.fBaleOutTimer * 0.8f, o.right);
    }
  }
  // Odd slots spin against even ones.
  if (d.bAtomizer[w]) Turn(&o, (w & 1) ? -t.fSpinAngle : t.fSpinAngle, o.up);
  if (t.bBaleWrapper || t.bSideBaleWrapper) {
    // The side wrapper has its arm and tilt mirrored, hence the changed signs and the other axis.
    const bool side = t.bSideBaleWrapper;
    if (slot == t.iWrapperElevator) Turn(&o, t.fWrapLift, o.forward);
    if (slot == t.iWrapperWrapper) Turn(&o, side ? -t.fWrapArm : t.fWrapArm, o.up);
    if (slot == t.iWrapperLift) Turn(&o, t.fWrapTilt, side ? -o.forward : o.right);
  }
  if (t.bHeder)
    ApplyHeaderRules(c, w, parent, &p, &o);
  else
    ApplyOwnCmd3(c, w, &o);
  if (t.bKombajn || t.bPotatoesHarvester) ApplyHarvesterRules(c, w, a, &o);
  // Overrides the turns above so that the part stays level with the tower.
  if (t.bStable[w] && c.tower) o = c.tower->orientation;
  if (t.bMudguard[w]) ApplyMudguard(c, &o);
  if (d.bStand[w]) ApplyStand(c, w, &p);
  Engine.SetObjectTransform(a, p, o, false);
  Engine.SetObjectFlags(a, IsShown(c, w) ? FLAG_VISIBLE : 0, FLAG_VISIBLE);
}

void PlaceAttachmentWheels(HTRUCK& t, HOBJECT vehicle) {
  const VehicleDsc& d = *t.pDsc;
  // Runs after the slots because a wheel may sit on an attachment that has just moved. Where the
  // socket cannot be read, the wheel is skipped and keeps its last place.
  for (uint32_t k = 0; k < t.dwAttachmentWheels && k < kMaxVehicleSlots; ++k) {
    const char* socket = d.szAttachmentWheelSocket[k];
    const int32_t parent = t.iAttachmentWheelWheel[k];
    math::Float3 p;
    Orientation o;
    if (parent >= 0 && parent < static_cast<int32_t>(kMaxVehicleSlots)) {
      HOBJECT on = t.hAttachments[parent];
      // Unlike SlotParent, a missing attachment does not fall back to the vehicle: the wheel is
      // logged and skipped.
      if (!on) {
        Console.Printf("%s cannot find attachment to attach to: %d", t.szDscName, parent);
        continue;
      }
      if (!Engine.GetObjectSocket(on, socket, &p, &o)) {
        Console.Printf("FAILED reading attachment socket W %s from %s", socket, on->szName);
        Console.Printf("Object to read from: %s", on->szFileName);
        Console.Printf("Socket to read from: %s", socket);
        continue;
      }
    } else if (!Engine.GetObjectSocket(vehicle, socket, &p, &o)) {
      Console.Printf("FAILED reading attachment socket W %s dla %s", socket, t.szDscName);
      continue;
    }
    HOBJECT wheel = t.hAttachmentWheels[k];
    if (!wheel) continue;
    float angle = d.reverse[k] ? -t.fAttachmentWheelAngle[k] : t.fAttachmentWheelAngle[k];
    math::Float3 axis = o.right;
    // Turning about up doubles the angle and leaves additional_rotation_f unused.
    if (d.Rotate_Y[k]) {
      axis = o.up;
      angle *= 2.0f;
    } else if (const float extra = d.additional_rotation_f[k]; extra != 0.0f) {
      Turn(&o, extra * kDegreesToRadians, o.forward);
      // Read again because the tilt about forward has moved the right axis.
      axis = o.right;
    }
    Turn(&o, angle, axis);
    Engine.SetObjectTransform(wheel, p, o, false);
    if (d.invisible) {
      Engine.SetObjectFlags(wheel, FLAG_VISIBLE, FLAG_VISIBLE);
    } else {
      CopyObjectAppearance(wheel, vehicle);
      CopyObjectVisibility(vehicle, wheel);
    }
  }
}

void PlaceLiftHydraulics(HTRUCK& t, HOBJECT vehicle) {
  if (!t.bKombajn || !t.hHederLift) return;
  if (t.hLiftHydraulics) {
    math::Float3 p, q;
    Orientation o;
    // Both ends must be readable, since the piston sits at the lift's socket and points along the
    // line from the vehicle's socket to it.
    if (Engine.GetObjectSocket(t.hHederLift, "hydraulic", &p, &o) &&
        Engine.GetObjectSocket(vehicle, "hydraulic", &q, nullptr)) {
      const math::Float3 along = p - q;
      o.SetForward(&along);
      Engine.SetObjectTransform(t.hLiftHydraulics, p, o, false);
    }
    CopyObjectAppearance(t.hLiftHydraulics, vehicle);
  }
  CopyObjectAppearance(t.hHederLift, vehicle);
}

void PlaceFormingHayRoll(HTRUCK& t, HOBJECT vehicle) {
  // The roll appears while a baler's fill is above 0.05 and no bale is on its way out.
  if (!t.bPrasa || t.bKostkujaca || t.pDsc->samozbierajaca || t.dBalerFill <= 0.05 || t.iBaleOutState >= 0) return;
  HOBJECT bale = GetRoundBaleObject(vehicle);
  if (!bale) return;
  const float size = std::clamp(static_cast<float>(t.dBalerFill), 0.05f, 1.0f);
  // Fill sets two axes and the third stays whole, so a fill of 0.4 gives a roll of 40 percent
  // diameter at full width.
  Engine.SetObjectScale(bale, {size, 1.0f, size});
  math::Float3 p;
  Orientation o;
  if (!Engine.GetObjectSocket(vehicle, "hay", &p, &o)) return;
  const Orientation& vo = vehicle->orientation;
  Turn(&o, kHalfPi, vo.forward);
  WakeTruck(vehicle);
  // Turns 2 rad a second up to fHayRollMax, then rests until that limit is raised.
  t.fHayRoll = std::min(t.fHayRoll + 2.0f * Physics.m_fPhysicsFrameTime, t.fHayRollMax);
  Turn(&o, t.fHayRoll, vo.right);
  SetBaleHayTexture(bale, t.bGrassHay, "haygrass.tga");
  Engine.SetObjectTransform(bale, p, o, false);
}

}  // namespace

// Falls back to the vehicle for an index out of range or a slot without an object, so callers get
// a parent whenever they pass a vehicle.
HOBJECT SlotParent(const HTRUCK& t, HOBJECT vehicle, int32_t parent) {
  if (parent < 0 || parent >= static_cast<int32_t>(kMaxVehicleSlots)) return vehicle;
  return t.hAttachments[parent] ? t.hAttachments[parent] : vehicle;
}

// Turns one slot by its rule's condition. Conditions 0 to 2 add to the stored angle on each call,
// so they spin; 3 to 6 set it from the current input, so the part follows a control like a pedal
// or lever. The fixed extra turns are added last.
void UpdateRotateParams(HOBJECT vehicle, int32_t slot, const math::Float3&, Orientation* orientation) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc || !orientation || slot < 0 || slot >= static_cast<int32_t>(kMaxVehicleSlots)) return;
  HTRUCK& t = *truck;
  const RotateParams& rule = t.pDsc->rotate[slot];
  if (!rule.bEnabled) return;
  const float dt = Physics.m_fPhysicsFrameTime;
  const bool players = IsPlayers(vehicle);
  const float e = t.fEngineWord;
  const bool running = t.bEngineOn && t.bPlayerCanDrive && !t.bFrozen && e > 1.0f;
  float& x = t.fRotateAngle[slot];
  float& b = t.fRotateBlend[slot];
  const float r = rule.rate;
  switch (rule.condition) {
    case 0:
      // Fades in over a second after the engine starts and out over a second when it stops or the
      // vehicle is frozen.
      b = std::clamp(b + (t.bEngineOn && !t.bFrozen ? dt : -dt), 0.0f, 1.0f);
      x += r * b;
      break;
    case 1:
      // The player's rate follows the rpm, 1800 giving 1.8; other vehicles use their speed, 10
      // km/h giving 2. Both have a floor of 0.2, so a part idles, except on other vehicles with
      // the engine off.
      if (players)
        b = std::clamp(std::fabs(Player.m_fEngineRpm * 0.001f), 0.2f, 100.0f);
      else
        b = t.bEngineOn ? std::clamp(std::fabs(e) * 0.2f, 0.2f, 100.0f) : 0.0f;
      x += r * b;
      break;
    case 2:
      // The speed value is a distance, so the rate acts as radians per metre and reversing turns
      // the part back.
      b = t.fSpeedWord;
      x += r * b;
      break;
    case 3:
      b = -t.fSteeringSmoothed;
      x = r * b;
      break;
    case 4:
      b = players ? Player.m_fThrottle : std::clamp(b + (running ? dt : -dt), 0.0f, 1.0f);
      x = r * b;
      break;
    case 5:
      // Opposite to the throttle rule for other vehicles: the value falls while running and rises
      // at rest.
      b = players ? Player.m_fBrake : std::clamp(b + (running ? -dt : dt), 0.0f, 1.0f);
      x = r * b;
      break;
    case 6: {
      const bool reversing = players ? Player.m_bReverseGear : e < 0.0f;
      // Goes to 0 in reverse and to 1 otherwise, taking a second from end to end.
      b = std::clamp(b + (reversing ? -dt : dt), 0.0f, 1.0f);
      x = r * b;
      break;
    }
    default:
      break;  // clutch: the angle stays
  }
  // Negative control angles are wrapped as well: -0.3 is stored as 5.983, which points the same
  // way.
  x = Wrap(x);
  Orientation& o = *orientation;
  if (std::fabs(x) > 0.0001f) {
    // Numbered forward, right, up; an axis out of range is clamped to the nearest valid one.
    const math::Float3 axes[3] = {o.forward, o.right, o.up};
    Turn(&o, x, axes[std::clamp(rule.axis, 0, 2)]);
  }
  const int32_t parent = t.iParentAttachment[slot];
  HOBJECT reference =
      parent >= 0 && parent < static_cast<int32_t>(kMaxVehicleSlots) && t.hAttachments[parent] ? t.hAttachments[parent]
                                                                                               : vehicle;
  // The extra turns use the parent's axes, so they do not swing round with the angle applied
  // above.
  const Orientation& ro = reference->orientation;
  if (rule.add_rot_up != 0.0f) Turn(&o, rule.add_rot_up, ro.up);
  if (rule.add_rot_right != 0.0f) Turn(&o, rule.add_rot_right, ro.right);
  if (rule.add_rot_forward != 0.0f) Turn(&o, rule.add_rot_forward, ro.forward);
}

// Places the furrow slot that PlaceSlot skips, turning it by the plough angle about the vehicle's
// forward axis. Without a readable socket the object stays where it was.
void PlaceFurrowsAttachment(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc || !truck->hFurrowAtt) return;
  HTRUCK& t = *truck;
  const int32_t f = t.pDsc->furrows_attachment - 1;
  if (f < 0 || f >= static_cast<int32_t>(kMaxVehicleSlots)) return;
  math::Float3 p;
  Orientation o;
  if (!Engine.GetObjectSocket(SlotParent(t, vehicle, t.iParentAttachment[f]), t.szAttachmentSockets[f], &p, &o))
    return;
  if (t.fPloughAngle != 0.0f) Turn(&o, t.fPloughAngle, vehicle->orientation.forward);
  Engine.SetObjectTransform(t.hFurrowAtt, p, o, false);
}

void UpdateTruckAttachments(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc || !truck->hObject) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  if (t.hCmdLoopSound) SoundMgr.SetSoundPosition(t.hCmdLoopSound, &vehicle->position);
  // Cleared on every update because PlaceSlot sets them again when it meets the loader slots.
  t.hLoaderArm = t.hLoaderTool = nullptr;
  if (d.furrows_attachment) PlaceFurrowsAttachment(vehicle);
  // Has to come before the slots, whose rotate rules read both values.
  UpdateEngineWords(t);
  HOBJECT tower = TowerOf(t);
  const Orientation base = t.bPrzyczepa && tower ? tower->orientation : vehicle->orientation;
  RollAttachmentWheels(t, vehicle);
  if (t.bHeder && t.bSpecial1) UpdateHeaderPickup(t, vehicle);
  if (t.bHeder || t.bPrzyczepa || t.bPotatoesHarvester) UpdateCuttingLine(t, vehicle);
  const SlotContext c{vehicle, t, d, tower, base, Physics.m_fPhysicsFrameTime};
  // An attachment reads the socket of its parent, so a parent with a lower index has already moved
  // when its child is placed.
  for (uint32_t w = 0; w < t.dwAttachments && w < kMaxVehicleSlots; ++w) PlaceSlot(c, w);
  PlaceAttachmentWheels(t, vehicle);
  // Called after the slots have moved their fold progress on for this update.
  UpdateFoldState(vehicle);
  PlaceLiftHydraulics(t, vehicle);
  PlaceFormingHayRoll(t, vehicle);
}
