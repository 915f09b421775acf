// Hitching and unhitching: implements, trailers and headers coupled to
// tractors and combines by drawbar, hook, three-point and header joints.
#include "physics/hitching.h"

#include <cmath>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "people/traffic.h"
#include "physics/body_transform.h"
#include "physics/bullet_parts.h"
#include "physics/hitch_joints.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/three_point.h"

namespace {

// Iteration counts given to single joints in place of the world's own, so that heavy couplings
// stay stiff.
constexpr int kHitchIterations = 180;
constexpr int kHeaderIterations = 280;
constexpr float kParkedBrake = 40.0f;
constexpr float kDroppedImpulse = -1.2f;
constexpr float kFrontDroppedImpulse = -5.0f;
constexpr float kDeactivationAfterUncoupling = 5.0f;
constexpr int32_t kNoTrolleyClass = 4;  // a combine class that takes no header on trolleys
constexpr float kTrolleyReach = 6.0f, kProbeAhead = 4.0f, kProbeReach = 5.0f, kFacingDot = 0.92f;
constexpr int32_t kTrolleyPlacedFrom = 30;  // frames after a load
constexpr float kHalfPi = 1.5707964f;

HTRUCK* TruckOf(HOBJECT o) { return o ? o->hTruck : nullptr; }

void SetShown(HOBJECT o, bool shown) {
  if (o) Engine.SetObjectFlags(o, shown ? FLAG_VISIBLE : 0, FLAG_VISIBLE);
}

void Show3PShafts(HTRUCK& t, bool shown) {
  for (HOBJECT shaft : {t.hShaft1, t.hShaft2, t.hShaft1s, t.hShaft2s}) SetShown(shaft, shown);
}

// The hook's point: the upper hook for an implement that asks for it, the
// rear tow hook for a tower that has one (the last rule wins).
btVector3 TowerHookPoint(const HTRUCK& tower, const HTRUCK& implement) {
  math::Float4 point = tower.vHookPoint;
  if (implement.pDsc && implement.pDsc->Zaczep_do_hak_gorny) point = tower.vUpperHookPoint;
  if (tower.pDsc && tower.pDsc->hak_tyl.bGiven) point = tower.vRearHookPoint;
  return PointOf(point);
}

// Tower and implement point at each other.
void LinkRear(HOBJECT tower, HOBJECT implement) {
  tower->hTruck->hRearPartner = implement;
  implement->hTruck->hRearPartner = tower;
}

void ReleaseBrakes(HOBJECT implement) { SetTruckBrake(0.0f, implement); }

void RemoveTowJoints(HTRUCK& tower) {
  RemoveJoint(tower.pHookJoint);
  RemoveJoint(tower.pDrawbarJoint);
}

// A header hinge counts as well, although the header is a front partner; the front three-point
// joint does not.
bool HoldsRearJoint(const HTRUCK& t) { return t.pHookJoint || t.pDrawbarJoint || t.p3PJoint || t.pHeaderHinge; }

// Of a rear coupling: the side that holds its joint, or, while neither does,
// the one with a three-point hitch.
bool IsTowerSide(const HTRUCK& t, const HTRUCK& partner) {
  return HoldsRearJoint(t) || (!HoldsRearJoint(partner) && t.b3PHitch);
}

bool IsTilling(const HTRUCK& t) { return t.bPlug || t.bKultywator || t.bSiewnik; }

void SetLinearFactor(HTRUCK& t, const btVector3& factor) {
  if (t.m_carChassis) t.m_carChassis->setLinearFactor(factor);
}

bool TrolleysServe(const HTRUCK& combine) { return combine.pDsc && combine.pDsc->kombajn_id != kNoTrolleyClass; }

bool IsTrolley(const HTRUCK& t) { return t.bPrzyczepa && t.pDsc && t.pDsc->header_trolley; }

// The header's pivots on the combine and on itself, from the combine's
// header-lift attachment.
void ComputeHeaderHingePivots(HOBJECT combine, HOBJECT header) {
  // Writes both pivots that AttachHeader builds its hinge from, so it has to run before the hinge
  // is made. When a socket can't be read, that pivot keeps its earlier value. Both objects must
  // have a truck.
  HTRUCK& c = *combine->hTruck;
  HTRUCK& h = *header->hTruck;
  math::Float3 world, local;
  if (Engine.GetObjectSocket(combine, c.szHederLiftSocket, &world, nullptr) &&
      Engine.WorldToLocal(combine, world, &local))
    c.vHeaderPivot = {local.x, local.y, local.z, 0.0f};
  else
    Console.PrintStr2("failed to read heder lift socket ", c.szHederLiftSocket);
  math::Float3 onHeader, onLift, headerLocal, liftLocal;
  if (Engine.GetObjectSocket(header, "header", &onHeader, nullptr) &&
      Engine.GetObjectSocket(c.hHederLift, "header", &onLift, nullptr) &&
      Engine.WorldToLocal(header, onHeader, &headerLocal) && Engine.WorldToLocal(c.hHederLift, onLift, &liftLocal)) {
    // This is where the lift's origin falls in the header's space once the two "header" sockets
    // meet: a socket at (0, 1, -2) on the header and (0, 0.5, 0.25) on the lift give (0, 0.5,
    // -2.25).
    const math::Float3 pivot = headerLocal - liftLocal;
    h.vHeaderPivot = {pivot.x, pivot.y, pivot.z, 0.0f};
  } else {
    Console.Print("NO socket heder in hHederLift!");
  }
}

}  // namespace

// Picks the kind of coupling from the implement: headers first, then front three-point implements,
// then a drawbar body if there is one, else the plain hook. Rear three-point coupling isn't chosen
// here but has its own entry, Attach3PTo3P. A trailer can't act as the tower.
void EPhysics::Attach(HOBJECT tower, HOBJECT implement) {
  HTRUCK* t = TruckOf(tower);
  HTRUCK* i = TruckOf(implement);
  if (!t || !i || t->bPrzyczepa) return;
  WakeTruck(tower);
  WakeTruck(implement);
  if (i->bHeder) {
    AttachHeader(tower, implement);
    return;
  }
  if (!i->bPrzyczepa) return;
  if (i->pDsc && i->pDsc->front3p) {
    AttachFront3P(tower, implement);
    return;
  }
  if (!t->bHook && !(t->pDsc && t->pDsc->hak_tyl.bGiven)) return;
  Console.Printf("Physics.Attach %s to %s", implement->szName, tower->szName);
  SetTruckParked(implement, false, false);
  if (i->pVehicle) i->pVehicle->UnlockWheels();
  AttachBaleSockets(implement);
  if (!i->btDrawbar) {
    AttachByHook(tower, implement);
    return;
  }
  // Old joints go first, because the pointer is about to be overwritten and the old constraint
  // would otherwise stay in the world with nothing left to remove it by.
  RemoveTowJoints(*t);
  t->bAdded = i->bAdded = 1;
  LinkRear(tower, implement);
  const bool byCombine = t->bKombajn != 0;
  JointLimits limits;
  // Sideways and lengthwise the points are locked together; upwards they have 0.03 of play.
  limits.linearUpper = {0.0f, 0.03f, 0.0f};
  // In radians: about 63 degrees to each side behind a combine and 29 behind other towers.
  const float yaw = byCombine ? 1.1f : 0.5f;
  limits.angularLower = {-0.3f, -yaw, -0.1f};
  limits.angularUpper = {0.3f, yaw, 0.1f};
  t->pDrawbarJoint = AddPointJoint(t->m_carChassis, TowerHookPoint(*t, *i), i->btDrawbar, ToBt(i->vDrawbarHitch),
                                   limits, kHitchIterations);
  ReleaseBrakes(implement);
}

// Joins the two chassis directly, for implements without a separate drawbar body. The limits are
// chosen by baler first, so a baler behind a combine keeps its own 0.8 radians of yaw and not the
// combine's 1.5.
void EPhysics::AttachByHook(HOBJECT tower, HOBJECT implement) {
  HTRUCK* t = TruckOf(tower);
  HTRUCK* i = TruckOf(implement);
  if (!t || !i || !t->bHook || !i->bPrzyczepa) return;
  RemoveTowJoints(*t);
  LinkRear(tower, implement);
  JointLimits limits;
  if (i->bPrasa) {
    limits.linearLower = {0.0f, -0.02f, 0.0f};
    limits.linearUpper = {0.0f, 0.02f, 0.0f};
    limits.angularLower = {-0.25f, -0.8f, 0.0f};
    limits.angularUpper = {0.25f, 0.8f, 0.0f};
  } else if (t->bKombajn) {
    limits.linearLower = {0.0f, -0.05f, 0.0f};
    limits.linearUpper = {0.0f, 0.05f, 0.0f};
    limits.angularLower = {-0.3f, -1.5f, 0.0f};
    limits.angularUpper = {0.3f, 1.5f, 0.0f};
  } else {
    limits.linearLower = {0.0f, -0.02f, 0.0f};
    limits.linearUpper = {0.0f, 0.02f, 0.0f};
    limits.angularLower = {-0.45f, -1.0f, -0.1f};
    limits.angularUpper = {0.45f, 1.0f, 0.1f};
  }
  t->pHookJoint = AddPointJoint(t->m_carChassis, TowerHookPoint(*t, *i), i->m_carChassis, PointOf(i->vHookPoint),
                                limits, kHitchIterations);
  ReleaseBrakes(implement);
}

void EPhysics::AttachHeader(HOBJECT combine, HOBJECT header) {
  HTRUCK* c = TruckOf(combine);
  HTRUCK* h = TruckOf(header);
  if (!c || !h || !c->bKombajn) return;
  // The lift is needed because the header's pivot is worked out from the lift's socket.
  if (!c->hHederLift) {
    Console.Print("NO hHederLift!");
    return;
  }
  if (!h->bHeder) return;
  SetTruckParked(header, false, false);
  RemoveJoint(c->pHeaderHinge);
  // The partner links are set even if a chassis or the world is missing and no hinge can be made.
  c->hFrontPartner = header;
  h->hFrontPartner = combine;
  ComputeHeaderHingePivots(combine, header);
  if (m_dynamicsWorld && c->m_carChassis && h->m_carChassis) {
    const btVector3 axis(1.0f, 0.0f, 0.0f);
    // Both axes are the bodies' own x axis, so the header can tilt up and down but not swing
    // sideways.
    auto* hinge = new btHingeConstraint(*c->m_carChassis, *h->m_carChassis, PointOf(c->vHeaderPivot),
                                        PointOf(h->vHeaderPivot), axis, axis, false);
    // Half a radian, about 29 degrees, each way; the other three values are the limit's softness,
    // bias and relaxation.
    hinge->setLimit(-0.5f, 0.5f, 0.9f, 0.3f, 1.0f);
    hinge->setOverrideNumSolverIterations(kHeaderIterations);
    m_dynamicsWorld->addConstraint(hinge, true);
    c->pHeaderHinge = hinge;
  }
  // The call flips the state, so it is made only when the command is off; otherwise it would
  // switch a running one off.
  if (!c->bCmd0) ToggleTruckCmd0(combine);
}

void EPhysics::AttachFront3P(HOBJECT tractor, HOBJECT implement) {
  HTRUCK* t = TruckOf(tractor);
  HTRUCK* i = TruckOf(implement);
  if (!t || !i || !t->pDsc || !t->pDsc->zaczep_front3p || !i->bPrzyczepa || !i->pDsc || !i->pDsc->front3p) return;
  SetTruckParked(implement, false, false);
  RemoveJoint(t->pFront3PJoint);
  t->hFrontPartner = implement;
  i->hFrontPartner = tractor;
  t->fFront3PLift = 0.0f;
  // With empty limits all six ranges are zero: the implement is held rigidly at the front point.
  t->pFront3PJoint =
      AddPointJoint(t->m_carChassis, PointOf(t->vFront3PPoint), i->m_carChassis, PointOf(i->vFront3PPoint), {}, 0);
}

void Attach3PTo3P(HOBJECT tractor, HOBJECT implement) {
  HTRUCK* t = TruckOf(tractor);
  HTRUCK* i = TruckOf(implement);
  // Everything the coupling needs, both chassis included, is checked before any state changes, so
  // a refusal leaves both vehicles as they were.
  if (!t || !i || !t->b3PHitch || !i->bPrzyczepa || !i->b3PHitch || !t->m_carChassis || !i->m_carChassis) return;
  // Put in use before the factor: putting in use resets the factor to 1,
  // which would drop the plough's 0.8 as soon as it was set.
  Physics.SetTruckParked(implement, false, false);
  // The factor scales the vertical effect of forces to 0.8 for tilling implements; traffic
  // vehicles are left at full strength.
  if (IsTilling(*i) && !Traffic.IsTrafficCar(tractor) && !Traffic.IsTrafficCar(implement))
    SetLinearFactor(*i, {1.0f, 0.8f, 1.0f});
  Show3PShafts(*t, true);
  RemoveTowJoints(*t);
  RemoveJoint(t->p3PJoint);
  LinkRear(tractor, implement);
  // Used twice: as the height range and as the range about the y axis. The lower ends stay at 0,
  // so both windows open in one direction only.
  const float window = i->bPlug ? 0.3f : 0.2f;
  JointLimits limits;
  limits.linearUpper = {0.0f, window, 0.0f};
  limits.angularUpper = {0.0f, window, 0.0f};
  t->f3PLift = 0.0f;
  t->dw3PState = 1;
  if (i->bPlug) SetPloughLift(implement, true);
  t->p3PJoint =
      AddPointJoint(t->m_carChassis, PointOf(t->v3PPoint), i->m_carChassis, PointOf(i->v3PPoint), limits, kHitchIterations);
  ToggleTruckCmd0(tractor);
}

// Undoes one coupling per call, the rear one first; a combine with both a trailer and a header
// needs a second call for the header.
void EPhysics::Detach(HOBJECT vehicle, bool releaseBales) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  if (IsTilling(*t)) SetLinearFactor(*t, {1.0f, 1.0f, 1.0f});
  if (t->hRearPartner)
    DetachRear(vehicle, releaseBales);
  else if (t->hFrontPartner)
    DetachFront(vehicle);
}

// Can be called with either side. Called with a trailer, it finds that the tractor holds the joint
// and calls Detach on the tractor; that inner call removes the joint and clears both links, and
// the outer one then has just its own pointer left to clear.
void EPhysics::DetachRear(HOBJECT vehicle, bool releaseBales) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->hRearPartner) return;
  HOBJECT partner = t->hRearPartner;
  HTRUCK* p = TruckOf(partner);
  // A partner that no longer has a truck can't be worked on, so the link is simply dropped.
  if (!p) {
    t->hRearPartner = nullptr;
    return;
  }
  // The bales belong to whichever side is the trailer, and that depends on which side the caller
  // passed.
  if (releaseBales) ReleaseTruckBales(t->bPrzyczepa ? vehicle : partner);
  if (t->bCmd3) ToggleTruckCmd3(vehicle);
  RemoveBackLights(partner);
  RemoveForwardLights(partner);
  RemoveRearLights(partner);
  SetTruckParked(partner, true, false);
  WakeTruck(partner);
  // The side holding the joint is the tower, whatever its kind: decided by
  // kind, a car's or a truck's trailer and the car would each hand the
  // uncoupling to the other until the stack ran out. The tower's side keeps
  // the caller's choice: released here, a teleported trailer's bales would
  // fall where it stood.
  if (!IsTowerSide(*t, *p)) {
    if (IsTowerSide(*p, *t)) Detach(partner, releaseBales);
    if (p->hRearPartner == vehicle) p->hRearPartner = nullptr;
    t->hRearPartner = nullptr;
    return;
  }
  t->bAdded = 1;
  // The furrow-state flag comes with the field work of implements.
  if (t->bNawoz) t->bCmd3 = 0;
  if (p->bNawoz) p->bCmd3 = 0;
  if (p->bPlug) SetPloughLift(partner, false);
  // Bullet counts this timer up while a body is nearly still and lets it sleep past a threshold,
  // so starting at 5 lets a resting implement sleep early. The activate calls further down set the
  // timer back to 0.
  if (p->m_carChassis) p->m_carChassis->setDeactivationTime(kDeactivationAfterUncoupling);
  if (t->p3PJoint) {
    RemoveJoint(t->p3PJoint);
    t->dw3PState = 0;
    p->hRearPartner = nullptr;
    if (p->m_carChassis) {
      // A sleeping body isn't moved by an impulse, so it is woken before the small push down that
      // makes a raised implement drop.
      p->m_carChassis->activate();
      p->m_carChassis->applyCentralImpulse(btVector3(0.0f, kDroppedImpulse, 0.0f));
    }
    Show3PShafts(*t, false);
  }
  RemoveTowJoints(*t);
  // Holds the uncoupled implement in place; coupling by drawbar or hook takes the brake off again
  // through ReleaseBrakes.
  SetTruckBrake(kParkedBrake, partner);
  if (p->pVehicle)
    for (uint32_t w = 0; w < p->dwWheels && static_cast<int>(w) < p->pVehicle->GetNumWheels(); ++w)
      if (p->bWheelFront[w]) p->pVehicle->SetSteering(static_cast<int>(w), 0.0f, 1.0f);
  if (p->bGrain && p->m_carChassis) {
    p->m_carChassis->activate(true);
    p->m_carChassis->applyCentralImpulse(btVector3(0.0f, kDroppedImpulse, 0.0f));
  }
  p->hRearPartner = nullptr;
  t->hRearPartner = nullptr;
}

void EPhysics::DetachFront(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  // The joint is kept by the combine or tractor, so a call with the implement is passed on to its
  // carrier. The carrier passes this test itself, so the call goes no deeper.
  if (!t->bKombajn && !t->bTraktor) {
    HTRUCK* carrier = TruckOf(t->hFrontPartner);
    if (carrier && (carrier->bKombajn || carrier->bTraktor)) {
      DetachFront(t->hFrontPartner);
      return;
    }
  }
  if (t->bCmd3) ToggleTruckCmd3(vehicle);
  // The joints are removed before the partner is looked at, so they go even if the partner has no
  // truck any more.
  RemoveJoint(t->pFront3PJoint);
  RemoveJoint(t->pHeaderHinge);
  HOBJECT partner = t->hFrontPartner;
  HTRUCK* p = TruckOf(partner);
  if (!p) {
    t->hFrontPartner = nullptr;
    return;
  }
  WakeTruck(partner);
  if (p->bCmd3) ToggleFrontCmd3(vehicle);
  if (p->m_carChassis) {
    p->m_carChassis->activate();
    // Applied at the centre of mass, so the implement is pushed down without being made to spin.
    p->m_carChassis->applyImpulse(btVector3(0.0f, kFrontDroppedImpulse, 0.0f), btVector3(0.0f, 0.0f, 0.0f));
  }
  p->hFrontPartner = nullptr;
  t->hFrontPartner = nullptr;
}

// Gives the nearest free trolley within 6 of the header, measured from the header and not from the
// combine. A trolley exactly at the limit still counts, and of two equally near ones the later in
// the list wins.
HOBJECT FindTrolleyForHeader(HOBJECT combine) {
  HTRUCK* c = TruckOf(combine);
  if (!c || !TrolleysServe(*c) || !c->hFrontPartner) return nullptr;
  const math::Float3 header = c->hFrontPartner->position;
  HOBJECT best = nullptr;
  float bestDistance = kTrolleyReach;
  for (uint32_t n = 0; n < Physics.m_dwTrucks; ++n) {
    HOBJECT o = Physics.m_hTrucks[n];
    HTRUCK* t = TruckOf(o);
    if (!t || !IsTrolley(*t) || t->hCarriedHeader) continue;
    const float distance = math::Length(o->position - header);
    if (distance <= bestDistance) {
      bestDistance = distance;
      best = o;
    }
  }
  return best;
}

// The counterpart for a combine without a header: it looks around a point 4 ahead of the combine,
// so a trolley straight ahead is found up to 9 away.
HOBJECT FindHeaderOnTrolley(HOBJECT combine) {
  HTRUCK* c = TruckOf(combine);
  if (!c || !TrolleysServe(*c) || c->hFrontPartner) return nullptr;
  const math::Float3 forward = combine->orientation.forward;
  const math::Float3 probe = combine->position + forward * kProbeAhead;
  HOBJECT best = nullptr;
  float bestDistance = kProbeReach;
  for (uint32_t n = 0; n < Physics.m_dwTrucks; ++n) {
    HOBJECT o = Physics.m_hTrucks[n];
    HTRUCK* t = TruckOf(o);
    if (!t || !IsTrolley(*t)) continue;
    HTRUCK* h = TruckOf(t->hCarriedHeader);
    // The header must be of the combine's own class; TrolleysServe has already made sure that the
    // combine's definition exists.
    if (!h || !h->pDsc || h->pDsc->kombajn_id != c->pDsc->kombajn_id) continue;
    // A dot product of 0.92 allows about 23 degrees between the headings of header and combine.
    if (math::Dot(t->hCarriedHeader->orientation.forward, forward) < kFacingDot) continue;
    const float distance = math::Length(o->position - probe);
    if (distance <= bestDistance) {
      bestDistance = distance;
      best = o;
    }
  }
  return best;
}

void PutHeaderOnTrolley(HOBJECT combine, HOBJECT trolley) {
  HTRUCK* c = TruckOf(combine);
  HTRUCK* t = TruckOf(trolley);
  if (!c || !t || !TrolleysServe(*c) || !IsTrolley(*t) || t->hCarriedHeader || !c->hFrontPartner) return;
  // Kept in a local because DetachFront clears the combine's link to it.
  HOBJECT header = c->hFrontPartner;
  Physics.DetachFront(combine);
  t->hCarriedHeader = header;
  // Placed after the joint is gone, which would otherwise still tie the header to the combine, and
  // frozen only once it is in position.
  PlaceHeaderOnTrolley(trolley);
  Physics.FreezeTruckChain(header);
}

void TakeHeaderFromTrolley(HOBJECT combine, HOBJECT trolley) {
  HTRUCK* c = TruckOf(combine);
  HTRUCK* t = TruckOf(trolley);
  if (!c || !t || !TrolleysServe(*c) || c->hFrontPartner || !t->hCarriedHeader) return;
  HOBJECT header = t->hCarriedHeader;
  // Cleared before coupling, so that a later PlaceHeaderOnTrolley can't pull the header back off
  // the combine.
  t->hCarriedHeader = nullptr;
  Physics.AttachHeader(combine, header);
  WakeTruck(trolley);
}

void PlaceHeaderOnTrolley(HOBJECT trolley) {
  HTRUCK* t = TruckOf(trolley);
  if (!t || !t->hCarriedHeader) return;
  // For the first 30 frames after a load the header stays where it is.
  if (SaveMgr.m_bFromSave && SaveMgr.m_nFramesSinceLoad < kTrolleyPlacedFrom) return;
  math::Float3 at;
  Orientation orientation;
  if (!Engine.GetObjectSocket(trolley, "header", &at, &orientation)) {
    Console.Printf("failed to read socket \"header\" from %s", t->szDscName);
    // Without the socket the header goes 2 above the trolley's origin, in an unturned orientation
    // that ignores the trolley's heading.
    at = trolley->position;
    at.y += 2.0f;
    orientation.SetIdentity();
  }
  // The header lies a quarter turn from the socket's direction; the fallback orientation is turned
  // as well.
  orientation.RotateAboutUp(kHalfPi);
  TeleportTruck(t->hCarriedHeader, at, orientation);
}
