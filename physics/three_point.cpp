// Three-point linkages: the rear lift moves its implement's joint between
// the rest and the lift height, lets tillage sink into work and steers a
// deviating plough; the visible bars, upper link, pistons and shafts span
// the tractor's and the implement's sockets. The front hitch keeps a fixed
// joint window.
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "physics/hitch_joints.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/three_point.h"
#include "player/player.h"
#include "render/camera.h"

namespace {

// Steps a tractor's rear and front hitch and poses the meshes that join it to its implements. A
// rear update takes rest height, tilt, swing and sink from the implement's definition, moves the
// lift value by the hitch state, writes the result to the joint as limits and then poses the
// meshes from the current sockets. The lower bar must be placed before the upper link is solved,
// because the solver aims at a socket on that bar. Lift values and hitch states are kept on the
// tractor, sink depth and plough deviation on the implement.
constexpr float kPi = 3.14159265f;
constexpr float kLinkageShownWithin = 100.0f;  // metres from the camera
constexpr float kJointTravel = 0.4f;           // above the lower limit
constexpr float kLooseSwing = 0.4f;
constexpr float kWorkingDeviation = 0.56f, kDeviation = 1.26f;
// Sink depths, positive into the ground: working approaches the maximum, a raised hitch settles at
// the rest value and a moving one may go down to the moving value. The return rate is per second.
constexpr float kSinkMax = 0.12f, kSinkRest = -0.1f, kSinkMoving = -0.2f, kSinkReturn = 0.6f;
constexpr float kSinkFromKmh = 2.0f;
// Four degrees in radians, the first step of the upper link search before any halving.
constexpr float kBisectionStep = 0.06981317f;
constexpr int kBisectionRounds = 32;
constexpr float kBisectionTolerance = 0.0012f;
constexpr float kFrontLowered = -0.4f, kFrontLowerSpeed = 0.5f;
constexpr float kParkedPistonTurn = 2.9f, kParkedPistonReach = 0.86f;

HTRUCK* TruckOf(HOBJECT o) { return o ? o->hTruck : nullptr; }

void SetShown(HOBJECT o, bool shown) {
  if (o) Engine.SetObjectFlags(o, shown ? FLAG_VISIBLE : 0, FLAG_VISIBLE);
}

// A null object is skipped, so callers can pass optional meshes unchecked.
void Place(HOBJECT o, const math::Float3& at, const Orientation& orientation) {
  if (o) Engine.SetObjectTransform(o, at, orientation, false);
}

// A socket of the object; false without the object, a name or the socket.
bool Socket(HOBJECT o, const char* name, math::Float3* at, Orientation* orientation = nullptr) {
  return o && name && name[0] && Engine.GetObjectSocket(o, name, at, orientation);
}

// A zero vector comes back unchanged, which avoids a division by zero when two sockets coincide.
math::Float3 Unit(const math::Float3& v) {
  const float length = math::Length(v);
  return length > 0.0f ? v * (1.0f / length) : v;
}

Orientation Along(const math::Float3& direction, const math::Float3& up) {
  Orientation o;
  o.SetIdentity();
  o.SetForwardUp(&direction, &up);
  return o;
}

Orientation LookingAlong(const math::Float3& direction) {
  Orientation o;
  o.SetIdentity();
  o.SetForward(&direction);
  return o;
}

// The orientation is taken by value, so the caller's own copy stays as it was.
Orientation TurnedAbout(Orientation o, float angle, const math::Float3& axis) {
  o.RotateAboutAxis(angle, &axis);
  return o;
}

// Stops exactly on the target and cannot overshoot: 0.95 towards 1.0 with a step of 0.1 gives 1.0.
// The end-of-travel tests in the rear update rely on this.
float Approach(float value, float target, float step) {
  return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

// The null test comes first so that a missing vehicle does not match a player who has no object.
bool IsPlayers(HOBJECT vehicle) { return vehicle && vehicle == Player.m_hObject; }

float SpeedKmh(const HTRUCK& t) { return t.pVehicle ? t.pVehicle->GetSpeedKmh() : 0.0f; }

// The deviating plough's sideways angle for this update.
void Deviate(HOBJECT tractor, HTRUCK& t, HTRUCK& implement, float dt) {
  const double speed = GetTruckSpeed(tractor);
  const float v = static_cast<float>(std::fabs(speed));
  const float s = speed >= 0.0 ? 1.0f : -1.0f;
  // At or below this speed the angle is held, so a standing tractor does not swing the plough.
  if (v <= 0.5f) return;
  float& deviation = implement.fPloughDeviation;
  const float steering = t.fSteeringSmoothed;
  if (t.dw3PState == 1 && implement.bPlug) {
    // The sign of the plough state picks the side, and the definition can mirror it. At v = 5 the
    // angle drifts by 5 * 0.04 = 0.2 radians a second until the working clamp of 0.56 stops it.
    float k = implement.iPloughState > 0 ? -0.04f : 0.04f;
    if (implement.pDsc->deviate_other_side) k = -k;
    deviation += dt * v * k;
    if (IsPlayers(tractor)) deviation += v * 0.1f * steering * dt;
    deviation = std::clamp(deviation, -kWorkingDeviation, kWorkingDeviation);
    return;
  }
  // Out of work, only the player's steering swings the plough, more weakly in reverse and with the
  // opposite sign.
  if (IsPlayers(tractor)) deviation += (s > 0.0f ? 0.1f : 0.06f) * v * steering * dt * s;
  if (s > 0.0f) {
    // Driving forward pulls the plough back in line, by 0.24 radians a second at v = 10.
    deviation = Approach(deviation, 0.0f, 0.024f * v * dt);
  } else if (std::fabs(deviation) > 0.1f) {
    // In reverse an angle beyond 0.1 grows away from zero, as a pushed trailer jackknifes, with
    // the square root of speed; smaller angles are left alone.
    deviation += std::copysign(std::sqrt(v) * dt * 0.03f, deviation);
  }
  deviation = std::clamp(deviation, -kDeviation, kDeviation);
}

// The PTO shafts are not shown for tillage, grain and bale implements or on
// orchard tractors, unless the implement forces them.
bool ShaftsShown(const HTRUCK& t, const HTRUCK* implement) {
  // The forcing flag is tested first because it overrides both the orchard rule and the implement
  // kinds below.
  const bool forced = implement && implement->pDsc && implement->pDsc->force_WOM;
  if (forced) return true;
  if (t.pDsc && t.pDsc->orchard) return false;
  if (!implement) return true;
  return !(implement->bPlug || implement->bKultywator || implement->bGrain || (implement->pDsc && implement->pDsc->bale));
}

// Needs an implement with a definition; the caller checks both before choosing this path.
void PlaceCoupledLinkage(HOBJECT tractor, HTRUCK& t, HOBJECT implement, bool shafts) {
  const HTRUCK& i = *implement->hTruck;
  for (HOBJECT shaft : {t.hShaft1, t.hShaft2, t.hShaft1s, t.hShaft2s}) SetShown(shaft, shafts);
  math::Float3 s, h;
  if (t.hZ3p2 && Socket(tractor, "z3p2", &s) && Socket(implement, i.pDsc->szZaczep3PSocket, &h)) {
    const math::Float3 d = Unit(h - s);
    const Orientation bar = Along(d, tractor->orientation.up);
    Place(t.hZ3p2, s, bar);
    math::Float3 end;
    if (Socket(t.hZ3p2, "zaczep3p", &end)) {
      // The bar is first placed at the tractor's socket so that its far end can be read, then slid
      // along the span by the missing length. With sockets 1.0 apart and a bar reaching 0.8, it
      // moves 0.2 and its end meets the implement.
      const float k = math::Length(s - h) - math::Length(s - end);
      Place(t.hZ3p2, s + d * k, bar);
    } else {
      Console.PrintStr2("FAILED to read socket from lower 3p bar ", t.hZ3p2->szFileName);
    }
  }
  // Runs after the lower bar has its final place, since the link's target socket moves with that
  // bar.
  Solve3PUpperLink(tractor);
  math::Float3 a, b;
  const bool upper = Socket(implement, i.pDsc->Zaczep3PGora, &b);
  if (upper && Socket(tractor, "piston", &a)) {
    // The two halves sit at opposite ends of the span and face each other, so they can slide into
    // one another as the distance changes.
    const math::Float3 d = Unit(b - a);
    Place(t.hPiston2, a, LookingAlong(d));
    Place(t.hPiston1, b, LookingAlong(-d));
  }
  SetShown(t.hPiston1, upper);
  SetShown(t.hPiston2, upper);
  const bool pto = Socket(implement, i.pDsc->Zaczep3Pshaft, &b);
  // Without a shaft socket the tractor's own position serves as the near end of the shaft.
  if (!Socket(tractor, "shaft", &a)) a = tractor->position;
  const Orientation along = LookingAlong(Unit(a - b));
  if (pto) {
    Place(t.hShaft1s, b, along);
    Place(t.hShaft1, b, TurnedAbout(along, kPi, along.right));
    Place(t.hShaft2, a, along);
    Place(t.hShaft2s, a, along);
  }
  SetShown(t.hShaft1, pto && shafts);
  SetShown(t.hShaft2, pto && shafts);
}

// Pose for a hitch with nothing joined: the bar points out from its own socket, the pistons rest
// at a fixed angle and the shafts are hidden.
void PlaceFreeLinkage(HOBJECT tractor, HTRUCK& t) {
  math::Float3 at;
  Orientation socket;
  if (t.hZ3p2 && Socket(tractor, "z3p2", &at, &socket))
    Place(t.hZ3p2, at, TurnedAbout(socket, kPi, tractor->orientation.up));
  Solve3PUpperLink(tractor);
  if (Socket(tractor, "piston", &at, &socket)) {
    const Orientation piston = TurnedAbout(socket, kParkedPistonTurn, socket.right);
    Place(t.hPiston2, at, piston);
    Place(t.hPiston1, at + socket.forward * kParkedPistonReach, TurnedAbout(piston, kPi, socket.right));
  }
  for (HOBJECT shaft : {t.hShaft1, t.hShaft2, t.hShaft1s, t.hShaft2s}) SetShown(shaft, false);
}

void UpdateRearLinkage(HOBJECT tractor, HTRUCK& t, HOBJECT implement) {
  HOBJECT parts[] = {t.hZ3p1, t.hZ3p2, t.hZ3p3, t.hShaft1, t.hShaft2, t.hShaft1s, t.hShaft2s, t.hPiston1, t.hPiston2};
  // Far from the camera the parts are hidden and the function returns early, which also saves the
  // socket reads and the upper link search.
  if (math::Length(tractor->position - Camera.m_vPosition) > kLinkageShownWithin) {
    for (HOBJECT part : parts) SetShown(part, false);
    return;
  }
  for (HOBJECT part : parts) CopyObjectAppearance(part, tractor);
  // Visibility is set after the appearance copy so that these flags have the last word.
  for (HOBJECT part : {t.hPiston1, t.hPiston2, t.hZ3p1, t.hZ3p2, t.hZ3p3}) SetShown(part, true);
  for (HOBJECT part : {t.hPiston1, t.hPiston2, t.hShaft1, t.hShaft2})
    if (part) Engine.SetObjectScale(part, {1.0f, 1.0f, 1.0f});
  HTRUCK* i = TruckOf(implement);
  // A partner alone is not enough: until the joint exists the linkage keeps its free pose.
  if (i && i->pDsc && t.p3PJoint)
    PlaceCoupledLinkage(tractor, t, implement, ShaftsShown(t, i));
  else
    PlaceFreeLinkage(tractor, t);
}

}  // namespace

// Hitch states: 1 is down, 2 rising, 3 up and 4 lowering. States 2 and 4 end by themselves when
// the lift value reaches its target.
void UpdateRear3P(HOBJECT tractor) {
  HTRUCK* truck = TruckOf(tractor);
  if (!truck) return;
  HTRUCK& t = *truck;
  const float dt = Physics.m_fPhysicsFrameTime;
  HOBJECT implement = t.hRearPartner;
  HTRUCK* i = TruckOf(implement);
  const VehicleDsc* id = i ? i->pDsc : nullptr;
  // An implement without a definition is treated as absent, so a non-null i guarantees a non-null
  // id in everything below.
  if (!id) i = nullptr;
  float raiseSpeed = 0.25f, lowerSpeed = 0.5f, up = 1.0f, down = 1.0f, swing = 0.0f, extra = 0.0f, rest = 0.0f;
  btVector3 angularLower(0, 0, 0), angularUpper(0, 0, 0);
  if (i) {
    up = id->mnoznik_podniesienia_na_3p_gora;
    down = id->mnoznik_podniesienia_na_3p_dol;
    if (id->loose_3p) swing = kLooseSwing;
  }
  // A sleeping Bullet body would not follow changed joint limits, so the implement's chassis is
  // activated while the hitch moves.
  if ((t.dw3PState == 2 || t.dw3PState == 4) && i && i->m_carChassis && t.m_carChassis) t.m_carChassis->activate();

  float deviation = 0.0f;
  if (i && id->deviate_plough) {
    Deviate(tractor, t, *i, dt);
    deviation = i->fPloughDeviation;
    // Equal lower and upper values lock the middle axis at the deviation angle, so the joint
    // itself steers the plough; only the first axis gets play from the swing.
    angularLower = {-swing, deviation, 0.0f};
    angularUpper = {swing, deviation, 0.0f};
  }
  // Later tests override earlier ones: the second group replaces 0.1 with 0.12, and an orchard
  // tractor replaces either with 0.25.
  if (i) {
    if (i->bPlug || i->bKultywator) rest = 0.1f;
    if (i->bSiewnik || i->bKosiarka || id->rake) rest = 0.12f;
  }
  if (t.pDsc && t.pDsc->orchard) rest = 0.25f;

  if (i) {
    float tilt = 0.0f;
    bool tilted = false;
    if (!id->do_not_rotate && (i->bPlug || i->bKultywator || id->deviate_plough)) {
      // The tilt grows with the lift above the rest height. A plough at lift 0.6 with rest 0.1
      // gives 0.5 * 0.6 = 0.3, times the definition's factor. These implements also rise and sink
      // more slowly than the default speeds.
      float a = t.f3PLift - rest;
      if (i->bPlug) a *= 0.6f;
      if (i->bKultywator) a *= 0.4f;
      tilt = a * id->mnoznik_kata_na_3p_gora;
      raiseSpeed = 0.0625f;
      lowerSpeed = 0.15f;
      tilted = true;
    } else if (id->rake && id->mnoznik_kata_na_3p_gora < 0.0f) {
      tilt = (t.f3PLift - rest) * id->mnoznik_kata_na_3p_gora;
      tilted = true;
    }
    if (tilted) {
      // The window is centred on the negative tilt and is as wide as twice the swing; without
      // swing both limits coincide and the angle is rigid.
      angularLower = {-tilt - swing, deviation, 0.0f};
      angularUpper = {swing - tilt, deviation, 0.0f};
      SetAngularLimits(t.p3PJoint, angularLower, angularUpper);
    }
  }

  const bool tillage = i && (i->bPlug || i->bKultywator);
  if (t.dw3PState == 1) {
    if (i) extra = id->additional_lift_3p_when_Down;
    const float kmh = SpeedKmh(t);
    // Tillage sinks only while driving faster than 2 km/h, and faster with speed: at 10 km/h it
    // gains 0.2 a second, so going from 0 to the maximum of 0.12 takes 0.6 seconds.
    if (tillage && kmh > kSinkFromKmh && t.hRearPartner) i->fSinkDepth = std::min(i->fSinkDepth + dt * kmh * 0.02f, kSinkMax);
  } else if (t.dw3PState == 3) {
    if (i) {
      extra = id->additional_lift_3p_when_up;
      i->fSinkDepth = std::max(i->fSinkDepth - dt * kSinkReturn, kSinkRest);
    }
  } else if (t.dw3PState == 2 || t.dw3PState == 4) {
    float f = t.f3PLift - down * rest;
    const float divisor = t.fLift3PHeight * up;
    // A zero travel would divide by zero, so the division is left out and the clamp alone keeps
    // the fraction within 0 to 1.
    if (divisor != 0.0f) f /= divisor;
    f = std::clamp(f, 0.0f, 1.0f);
    if (i) {
      // Blends the two extra heights by the lift fraction. With lift 0.35, rest 0.1, height 0.5
      // and factors of 1, f is 0.25 / 0.5 = 0.5, halfway between them.
      extra = id->additional_lift_3p_when_Down + (id->additional_lift_3p_when_up - id->additional_lift_3p_when_Down) * f;
      i->fSinkDepth = std::max(i->fSinkDepth - dt * kSinkReturn, kSinkMoving);
    }
  }
  // Sinking lowers the joint window, while a negative depth raises it. The tillage flag implies
  // that i is set.
  if (tillage) extra -= i->fSinkDepth;

  if (t.dw3PState == 2) {
    WakeTruck(tractor);
    const float top = t.fLift3PHeight * up;
    t.f3PLift = Approach(t.f3PLift, top, raiseSpeed * dt);
    // The state changes in the same update that reaches the top, but the extra height above was
    // still computed for the old state.
    if (t.f3PLift >= top) t.dw3PState = 3;
  } else if (t.dw3PState == 4) {
    WakeTruck(tractor);
    const float bottom = down * rest;
    t.f3PLift = Approach(t.f3PLift, bottom, lowerSpeed * dt);
    if (t.f3PLift <= bottom) t.dw3PState = 1;
  }

  if (t.p3PJoint) {
    JointLimits limits;
    // Zero on the other two axes allows no sideways or lengthwise play. With lift 0.5 and extra
    // -0.12 the implement may move between 0.38 and 0.78.
    limits.linearLower = {0.0f, t.f3PLift + extra, 0.0f};
    limits.linearUpper = {0.0f, t.f3PLift + extra + kJointTravel, 0.0f};
    limits.angularLower = angularLower;
    limits.angularUpper = angularUpper;
    SetJointLimits(t.p3PJoint, limits);
  }
  UpdateRearLinkage(tractor, t, implement);
}

// The first element turns about its tractor socket, and the second runs from its tip towards the
// lower bar. The search looks for the angle at which the second element's length just fills the
// gap.
void Solve3PUpperLink(HOBJECT tractor) {
  HTRUCK* t = TruckOf(tractor);
  if (!t || !t->hZ3p1 || !t->hZ3p2 || !t->hZ3p3) return;
  math::Float3 base, target;
  Orientation baseOrientation;
  if (!Socket(tractor, "z3p1", &base, &baseOrientation)) {
    Console.PrintStr2("FAILED to get socket point \"z3p1\" from ", tractor->szFileName);
    return;
  }
  baseOrientation = TurnedAbout(baseOrientation, kPi, tractor->orientation.up);
  if (!Socket(t->hZ3p2, "z3p3", &target)) {
    Console.PrintStr2("FAILED to get socket point \"z3p3\" from lower 3p bar ", t->hZ3p2->szFileName);
    return;
  }
  float step = kBisectionStep, angle = 0.0f, lastSign = 0.0f;
  const math::Float3 linkUp = -tractor->orientation.forward;
  for (int round = 0; round < kBisectionRounds; ++round) {
    // The meshes themselves are moved in each round, because the socket positions can only be read
    // from placed objects.
    Place(t->hZ3p1, base, TurnedAbout(baseOrientation, -angle, tractor->orientation.right));
    math::Float3 p, q;
    if (!Socket(t->hZ3p1, "z3p3", &p)) {
      Console.PrintStr2("FAILED to get socket \"z3p3\" from z3p element ", t->hZ3p1->szFileName);
      return;
    }
    Place(t->hZ3p3, p, Along(Unit(target - p), linkUp));
    if (!Socket(t->hZ3p3, "z3p2", &q)) {
      Console.PrintStr2("FAILED to get socket \"z3p2\" from z3p element ", t->hZ3p3->szFileName);
      return;
    }
    // Positive when the gap is longer than the link, negative when the link would overshoot the
    // target.
    const float h = math::Length(p - target) - math::Length(p - q);
    const float sign = h > 0.0001f ? 1.0f : -1.0f;
    // The step keeps its size until the error changes sign and is then halved at each crossing.
    // Without a crossing the last round is placed 31 steps from the start, about 2.16 radians.
    if (round > 0 && sign != lastSign) step *= 0.5f;
    lastSign = sign;
    angle += sign * step;
    // The meshes keep the pose just measured; the angle added above is used only if another round
    // follows.
    if (std::fabs(h) < kBisectionTolerance) break;
  }
}

void UpdateFront3P(HOBJECT tractor) {
  HTRUCK* truck = TruckOf(tractor);
  if (!truck) return;
  HTRUCK& t = *truck;
  const float dt = Physics.m_fPhysicsFrameTime;
  // The lift value is kept between updates: reset every update, a lowering
  // front hitch would never reach its bottom.
  if (t.dwFront3PState == 2) {
    t.dwFront3PState = 3;
    t.fFront3PLift = 0.0f;
  } else if (t.dwFront3PState == 4) {
    t.fFront3PLift -= kFrontLowerSpeed * dt;
    if (t.fFront3PLift <= kFrontLowered) {
      t.fFront3PLift = kFrontLowered;
      t.dwFront3PState = 1;
    }
  }
  JointLimits limits;
  // The limits are written in each update and are the same in every lift state.
  limits.linearUpper = {0.0f, 0.4f, 0.02f};
  limits.angularLower = {-0.01f, -0.02f, -0.02f};
  limits.angularUpper = {0.1f, 0.02f, 0.02f};
  SetJointLimits(t.pFront3PJoint, limits);

  HOBJECT parts[] = {t.hShaft1F, t.hShaft2F, t.Piston1F, t.Piston2F, t.hShaft1sF, t.hShaft2sF};
  HOBJECT front = t.hFrontPartner;
  HTRUCK* f = TruckOf(front);
  // With no front implement, a missing definition or a distant camera the parts are hidden, but
  // the state and joint limits above have already been updated.
  if (!f || !f->pDsc || !t.pDsc || math::Length(tractor->position - Camera.m_vPosition) > kLinkageShownWithin) {
    for (HOBJECT part : parts) SetShown(part, false);
    return;
  }
  for (HOBJECT part : parts) CopyObjectAppearance(part, tractor);
  math::Float3 a, b;
  // An empty socket name means the implement has no upper piston connection, so this step is
  // skipped.
  if (f->pDsc->zaczep_front3p_gora[0]) {
    if (!t.Piston1F) Console.Print("No Piston1F");
    if (!t.Piston2F) Console.Print("No Piston2F");
    for (HOBJECT piston : {t.Piston1F, t.Piston2F}) {
      if (!piston) continue;
      Engine.SetObjectScale(piston, {1.0f, 1.0f, 1.0f});
      SetShown(piston, true);
    }
    if (Socket(tractor, t.pDsc->zaczep_front3p_gora, &a) && Socket(front, f->pDsc->zaczep_front3p_gora, &b)) {
      const Orientation along = LookingAlong(Unit(b - a));
      Place(t.Piston1F, a, along);
      Place(t.Piston2F, b, along);
    }
  }
  if (f->pDsc->zaczep_front3p_pto[0]) {
    const char* missing[] = {"NO hShaft1F", "NO hShaft2F", "NO hShaft1sF", "NO hShaft2sF"};
    HOBJECT shafts[] = {t.hShaft1F, t.hShaft2F, t.hShaft1sF, t.hShaft2sF};
    for (int n = 0; n < 4; ++n) {
      if (!shafts[n]) Console.Print(missing[n]);
      SetShown(shafts[n], true);
    }
    Orientation socket;
    if (Socket(tractor, t.pDsc->zaczep_front3p_pto, &a) && Socket(front, f->pDsc->zaczep_front3p_pto, &b, &socket)) {
      const Orientation along = LookingAlong(Unit(b - a));
      // The two end pieces take the implement's socket orientation, while the shaft halves between
      // them look along the span.
      Place(t.hShaft1sF, a, socket);
      Place(t.hShaft2sF, b, socket);
      Place(t.hShaft1F, a, along);
      Place(t.hShaft2F, b, along);
    }
  }
}
