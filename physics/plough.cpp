// Reversible ploughs: the rotation state follows the tractor's linkage
// through lifting, carrying, turning and lowering; the turn swings the
// front body's joint window and the ground friction follows the state.
#include <cmath>

#include "engine/engine.h"
#include "physics/bullet_parts.h"
#include "physics/hitch_joints.h"
#include "physics/physics.h"
#include "physics/three_point.h"

namespace {

// Keeps a small state machine in iPloughState: the magnitude is the phase and the sign picks one
// of two variants of it. Phases 2 and 3 wait for the linkage to go up or down, 5 turns, and 1 and
// 4 are at rest. SetPloughLift and StartPloughTurn write the state, and UpdatePlough then advances
// it by the physics frame time and moves the front joint window after fPloughAngle.
// UpdatePloughFriction reads the resulting state.
constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTurnSpeed = 0.5f;        // radians per second
constexpr float kFrontWindowSpeed = 0.5f;  // radians per second
constexpr float kFrontAngleShare = 0.24f;
constexpr float kFrontDeadBand = 0.01f;

HTRUCK* TruckOf(HOBJECT o) { return o ? o->hTruck : nullptr; }

// Without a tractor the linkage counts as both up and down but not as raised, so waiting phases
// end on the next step and a finished turn goes on to lowering.
bool LinkageUp(const HTRUCK* tractor) { return !tractor || tractor->dw3PState == 3; }
bool LinkageDown(const HTRUCK* tractor) { return !tractor || tractor->dw3PState == 1; }
bool LinkageRaised(const HTRUCK* tractor) { return tractor && (tractor->dw3PState == 2 || tractor->dw3PState == 3); }

void Wake(HOBJECT plough, HTRUCK& p) {
  WakeTruck(plough);
  if (p.m_carChassis) p.m_carChassis->activate();
}

// One state step; true when the state changed.
bool StepState(HOBJECT plough, HTRUCK& p, const HTRUCK* tractor, float dt) {
  const bool flips = p.pDsc && p.pDsc->rotate_plough_on_lift;
  switch (p.iPloughState) {
    case 2:
    case -2:
      if (!LinkageUp(tractor)) return false;
      // The flag swaps the resulting sign: 2 becomes 4 without it and -4 with it, and -2 becomes
      // -4 or 4.
      p.iPloughState = (p.iPloughState > 0) != flips ? 4 : -4;
      return true;
    case 3:
    case -3:
      if (!LinkageDown(tractor)) return false;
      p.iPloughState = p.iPloughState > 0 ? 1 : -1;
      return true;
    case 5:
      p.fPloughAngle -= kTurnSpeed * dt;
      if (p.fPloughAngle > 0.0f) return false;
      p.fPloughAngle = 0.0f;
      if (LinkageRaised(tractor))
        p.iPloughState = -4;
      else
        SetPloughLift(plough, false);
      return true;
    case -5:
      p.fPloughAngle += kTurnSpeed * dt;
      if (p.fPloughAngle < kPi) return false;
      p.fPloughAngle = kPi;
      if (LinkageRaised(tractor))
        p.iPloughState = 4;
      else
        SetPloughLift(plough, false);
      return true;
    default:
      return false;
  }
}

}  // namespace

void UpdatePlough(HOBJECT plough) {
  HTRUCK* truck = TruckOf(plough);
  if (!truck) return;
  HTRUCK& p = *truck;
  const HTRUCK* tractor = TruckOf(p.hRearPartner);
  const float dt = Physics.m_fPhysicsFrameTime;
  const int32_t rest = std::abs(p.iPloughState);
  const bool settled = StepState(plough, p, tractor, dt) || rest == 1 || rest == 4;
  if (p.pFPJoint) {
    // A quarter of the way to either side is not enough for the window to centre; it does so at
    // half a turn. Angle 0 gives -1.5708 * 0.24 = -0.377 and kPi gives +0.377.
    const float target = (p.fPloughAngle - kHalfPi) * kFrontAngleShare;
    float& angle = p.fPloughFrontAngle;
    const float before = angle;
    // Within the dead band the window stays put, and the clamp to the target keeps a long frame
    // from overshooting.
    if (angle > target + kFrontDeadBand)
      angle = std::fmax(angle - kFrontWindowSpeed * dt, target);
    else if (angle < target - kFrontDeadBand)
      angle = std::fmin(angle + kFrontWindowSpeed * dt, target);
    if (angle != before) {
      SetAngularLimits(p.pFPJoint, btVector3(-0.01f, angle - 0.01f, -0.01f), btVector3(0.01f, angle + 0.01f, 0.01f));
      Wake(plough, p);
      return;
    }
  }
  if (!settled) Wake(plough, p);
}

void UpdatePloughFriction(HOBJECT plough) {
  HTRUCK* p = TruckOf(plough);
  if (!p || !p->m_carChassis) return;
  // A loose plough gets the high value whatever its state; a hitched one has friction only in
  // phase 1.
  float friction = 0.0f;
  if (!p->hRearPartner)
    friction = 5.0f;
  else if (p->iPloughState == 1 || p->iPloughState == -1)
    friction = 0.4f;
  p->m_carChassis->setFriction(friction);
}

void SetPloughLift(HOBJECT plough, bool lift) {
  HTRUCK* p = TruckOf(plough);
  if (!p) return;
  // State 0 counts as negative here, so lifting from it gives -2.
  const bool plus = p->iPloughState > 0;
  p->iPloughState = (lift ? 2 : 3) * (plus ? 1 : -1);
}

void StartPloughTurn(HOBJECT plough) {
  HTRUCK* p = TruckOf(plough);
  // A turn starts only from phase 4, so a repeated request cannot restart one under way.
  if (!p || (p->iPloughState != 4 && p->iPloughState != -4)) return;
  // Without a furrow attachment there is no animation to wait for.
  if (p->hFurrowAtt && !Engine.IsAnimationFinished(p->hFurrowAtt)) return;
  p->iPloughState = p->iPloughState > 0 ? 5 : -5;
}
