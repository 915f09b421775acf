// Bale wrappers and bale carriers (`dromader`): the search for a bale the
// player's implement could take, the take actions the HUD gives, the
// wrapping sequence and the carrier's loading, with the bale placed along
// the way, and the carrier's deck moving one row back.
#include <algorithm>

#include "audio/sound_mgr.h"
#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "physics/attachment_placement.h"
#include "physics/physics.h"
#include "physics/truck_features.h"
#include "player/player.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831853f;
constexpr const char* kCatchSocket = "catch_bale";
constexpr float kSearchEvery = 0.2f, kSearchJitter = 0.2f;
constexpr float kNearestStart = 9999.0f;
// The cone value is a cosine: for a unit forward axis, 0.6 allows about 53 degrees to either side
// of it.
constexpr float kTakenWithin = 0.6f, kSeenWithin = 3.0f, kForwardCone = 0.6f;
constexpr float kUnwrapped = 0.1f;  // a bale wrapped further is no candidate
constexpr float kWrapTime = 8.45f, kSideWrapTime = 10.0f;
constexpr float kWrapLiftTop = 1.2f;
constexpr float kPushedOut = 80.0f;
constexpr float kSoundRange = 80.0f;
// The deck is two rows of four places, 0 to 3 and 4 to 7. Bales are loaded at 0 and 4, and
// ShiftDeck moves them towards 3 and 7.
constexpr int kFrontPlaces[2] = {0, 4};

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }

void Turn(Orientation* o, float angle, math::Float3 axis) { o->RotateAboutAxis(angle, &axis); }

math::Float3 Lerp(const math::Float3& a, const math::Float3& b, float t) { return a + (b - a) * t; }

// The null test comes first because a missing partner would otherwise equal a missing player
// object.
bool TowedByPlayer(const HTRUCK& t) { return t.hRearPartner && t.hRearPartner == Player.m_hObject; }

HOBJECT SlotObject(const HTRUCK& t, int32_t slot) {
  return slot >= 0 && slot < static_cast<int32_t>(kMaxVehicleSlots) ? t.hAttachments[slot] : nullptr;
}

bool ReadCatchSocket(const HTRUCK& t, math::Float3* at, Orientation* o) {
  HOBJECT elevator = SlotObject(t, t.iWrapperElevator);
  return elevator && Engine.GetObjectSocket(elevator, kCatchSocket, at, o);
}

// The search shared by wrapper and carrier: every 0.2 to 0.4 s the nearest
// bale the filter accepts becomes the candidate when it lies within 0.6 of
// the catch socket, or within 3 and inside the socket's forward cone.
void SearchCandidate(const HTRUCK& t, bool (*accepts)(const StrObject&)) {
  math::Float3 socket;
  Orientation o;
  if (!ReadCatchSocket(t, &socket, &o)) return;
  // The timer and the candidate sit in Physics, so all searching implements share them. The
  // countdown stands still while the catch socket can't be read.
  Physics.m_fBaleSearchTimer -= Physics.m_fPhysicsFrameTime;
  if (Physics.m_fBaleSearchTimer > 0.0f) return;
  Physics.m_fBaleSearchTimer = kSearchEvery + RandomFloat(kSearchJitter);
  // Cleared just before a scan, so the last candidate stays valid between scans and a scan that
  // finds nothing leaves null.
  Physics.m_hBaleCandidate = nullptr;
  HOBJECT nearest = nullptr;
  float distance = kNearestStart;
  for (StrObject& b : Engine.UsedObjects(0, g_nEndMeshes)) {
    if (b.type != OBJ_MESH || !b.bBale || !accepts(b)) continue;
    const float d = math::Length(b.position - socket);
    if (d < distance) {
      distance = d;
      nearest = &b;
    }
  }
  // The nearest bale alone is judged. With one bale 1.0 behind the socket and another 2.0 in front
  // of it, there is no candidate.
  if (!nearest || distance > kSeenWithin) return;
  // The distance test runs first, so a bale lying right on the socket is taken without normalizing
  // a vector of near zero length.
  if (distance < kTakenWithin || math::Dot(math::Normalize(nearest->position - socket), o.forward) >= kForwardCone)
    Physics.m_hBaleCandidate = nearest;
}

bool Unwrapped(const StrObject& b) { return b.fWrapProgress <= kUnwrapped; }
bool NotInSlot(const StrObject& b) { return !b.bInSlot; }

bool FoldedAs(const HTRUCK& t, int32_t state) { return !t.pDsc->bRotateCmd4Given || t.iFoldState == state; }
// For a fold target of 2 this asks for state 0, otherwise for state 2. The carrier searches in
// that state, while the wrapper wants state and target equal.
int32_t FoldedValue(const HTRUCK& t) { return t.iFoldTarget == 2 ? 0 : 2; }

// Steps 1 to 5 lift the bale, pass it to the wrapping arm, wrap it, tilt and release it. The
// caller guarantees a held bale. Each change of step leaves fBaleSeqTimer at zero, because
// UpdateBaleWrapperVisuals reads it as the progress within the step.
void RunWrapSequence(HOBJECT wrapper, HTRUCK& t) {
  HOBJECT bale = Physics.m_hHeldBale;
  const float pdt = Physics.m_fPhysicsFrameTime, ft = Engine.m_fFrameTime;
  WakeTruck(wrapper);
  switch (t.dwBaleSeq) {
    case 1:
      // From zero, the lift reaches 1.2 in 2 s.
      t.fWrapLift += 0.6f * pdt;
      if (t.fWrapLift > kWrapLiftTop) {
        t.fWrapLift = kWrapLiftTop;
        t.dwBaleSeq = 2;
        t.fBaleSeqTimer = 0.0f;
      }
      break;
    case 2:
      t.fBaleSeqTimer += 3.0f * ft;
      if (t.fBaleSeqTimer >= 1.0f) {
        t.fBaleSeqTimer = 0.0f;
        t.dwBaleSeq = 3;
      }
      break;
    case 3: {
      t.fBaleSeqTimer += pdt;
      t.fWrapArm += kPi * pdt;
      if (t.fWrapArm > kTwoPi) t.fWrapArm -= kTwoPi;
      const float wrapTime = t.bSideBaleWrapper ? kSideWrapTime : kWrapTime;
      // Written while wrapping, so after about a tenth of the wrap time (0.845 s of 8.45) the bale
      // no longer passes Unwrapped. The last step can overshoot 1, hence the exact 1.0 below.
      bale->fWrapProgress = t.fBaleSeqTimer / wrapTime;
      if (t.fBaleSeqTimer > wrapTime) {
        t.fBaleSeqTimer = 0.0f;
        bale->fWrapProgress = 1.0f;
        t.dwBaleSeq = 4;
      }
      break;
    }
    case 4:
      t.fWrapTilt -= 0.5f * pdt;
      t.fBaleSeqTimer += ft;
      if (t.fWrapTilt < -1.0f) {
        t.fWrapTilt = -1.0f;
        t.dwBaleSeq = 5;
        t.fBaleSeqTimer = 0.0f;
      }
      break;
    case 5: {
      // The tilt is back at zero after about 0.83 s, but the step lasts 2 s so that the bale can
      // finish sliding off.
      t.fWrapTilt = std::min(t.fWrapTilt + 1.2f * pdt, 0.0f);
      t.fBaleSeqTimer += pdt;
      if (t.fBaleSeqTimer <= 2.0f) break;
      BodyParams body;
      body.nKind = 2;
      body.fMass = 80.0f;
      body.bOwnBaleMass = true;  // else the bale mark's 60 kg would replace the wrapped bale's 80
      // HoldBale removed the body, so a new one must exist before the push. The negative push
      // sends the bale backwards, or to the left from a side wrapper.
      Physics.CreateObjectBody(bale, &body);
      const math::Float3 push = (t.bSideBaleWrapper ? wrapper->orientation.right : wrapper->orientation.forward) * -kPushedOut;
      Physics.PushObjectBody(bale, &push);
      // With the held bale and the step both cleared, the next UpdateBaleWrapper goes back to
      // searching.
      Physics.m_hHeldBale = Physics.m_hBaleCandidate = nullptr;
      t.dwBaleSeq = 0;
      break;
    }
    default:
      break;
  }
}

void WrapperSearch(HOBJECT wrapper, HTRUCK& t) {
  const float pdt = Physics.m_fPhysicsFrameTime;
  if (t.fWrapLift > 0.0f) {
    t.fWrapLift = std::max(t.fWrapLift - 1.2f * pdt, 0.0f);
    WakeTruck(wrapper);
  }
  if (t.fWrapArm > 0.0f) {
    t.fWrapArm = std::max(t.fWrapArm - kPi * pdt, 0.0f);
    WakeTruck(wrapper);
  }
  if (!TowedByPlayer(t)) return;
  // This path runs with no held bale or with dwBaleSeq at 0, so a handle still set here belongs to
  // no running sequence of this wrapper.
  Physics.m_hHeldBale = nullptr;
  if (!FoldedAs(t, t.iFoldTarget)) {
    Physics.m_hBaleCandidate = nullptr;
    return;
  }
  // Lift and tilt drop to zero at once when the wrapper is ready to search. The gradual lowering
  // above shows while it is not towed by the player or still folding.
  t.fWrapLift = t.fWrapTilt = 0.0f;
  SearchCandidate(t, Unwrapped);
}

// Starts a sequence on the held bale, its body removed.
void HoldBale(HTRUCK& t, HOBJECT bale) {
  // Without a body the bale is placed by the visuals functions. The wrapper creates a new body in
  // step 5, while the carrier's loading creates none.
  Physics.RemoveObjectBody(bale);
  t.dwBaleSeq = 1;
  Physics.m_hBaleCandidate = nullptr;
  Physics.m_hHeldBale = bale;
  t.fBaleSeqTimer = t.fWrapTilt = t.fWrapArm = 0.0f;
}

// The carrier's bale place `slot` on the trolley (or the carrier itself).
bool ReadPlace(HOBJECT carrier, const HTRUCK& t, int slot, math::Float3* at, Orientation* o) {
  HOBJECT on = t.hTrolleyAtt ? t.hTrolleyAtt : carrier;
  return Engine.GetObjectSocket(on, t.szBaleSockets[slot], at, o);
}

// Moves both rows one place back after a second of shifting. Four pairs fill the deck: the first
// three each trigger a shift and end at 3, 2 and 1, and the fourth stays at 0 and 4.
void ShiftDeck(HTRUCK& t) {
  if (t.bRowShifting) {
    t.fDeckShift += Engine.m_fFrameTime;
    if (t.fDeckShift < 1.0f) return;
    for (int row : kFrontPlaces) {
      // Runs from the back to the front, so each place is copied before it is overwritten.
      for (int i = row + 3; i > row; --i) {
        t.bBaleSlotUsed[i] = t.bBaleSlotUsed[i - 1];
        t.hBaleSlots[i] = t.hBaleSlots[i - 1];
      }
      t.bBaleSlotUsed[row] = 0;
      t.hBaleSlots[row] = nullptr;
    }
    t.bRowShifting = 0;
    t.fDeckShift = 0.0f;
  } else if (t.bBaleSlotUsed[0] && t.bBaleSlotUsed[4] && !t.bBaleSlotUsed[3] && !t.bBaleSlotUsed[7]) {
    // Begins with both front places full and both last places free, so the copying pushes no bale
    // off the end.
    t.bRowShifting = 1;
    t.fDeckShift = 0.0f;
  }
}

// Step 1 waits for the fold to finish, and step 2 moves the bale to its place in a third of a
// second and books it there.
void LoadHeldBale(HOBJECT carrier, HTRUCK& t) {
  WakeTruck(carrier);
  HOBJECT bale = Physics.m_hHeldBale;
  if (t.dwBaleSeq == 1) {
    if (t.iFoldState != t.iFoldTarget) return;
    // Kept in the carrier's own space, so the starting point of the move travels along with the
    // carrier. UpdateBaleCarrierVisuals turns it back into a world position.
    Engine.WorldToLocal(carrier, bale->position, &t.vBaleLocal);
    ToggleTruckCmd4(t.hRearPartner);
    t.dwBaleSeq = 2;
    return;
  }
  if (t.dwBaleSeq != 2) return;
  t.fBaleSeqTimer += 3.0f * Engine.m_fFrameTime;
  if (t.fBaleSeqTimer < 1.0f) return;
  t.fBaleSeqTimer = 0.0f;
  t.dwBaleSeq = 0;
  // UpdateBaleCarrierVisuals picks its target with the same rule. The two must agree, or the bale
  // would be booked in another place than the one it moved to.
  const int slot = t.bBaleSlotUsed[0] ? 4 : 0;
  t.bBaleSlotUsed[slot] = 1;
  t.hBaleSlots[slot] = bale;
  // Makes NotInSlot reject the bale, so a loaded bale isn't offered again.
  bale->bInSlot = true;
  Physics.m_hHeldBale = Physics.m_hBaleCandidate = nullptr;
}

}  // namespace

// The held bale is shared through Physics but the step belongs to the vehicle, so both must be set
// before this wrapper runs a sequence.
void UpdateBaleWrapper(HOBJECT wrapper) {
  HTRUCK* t = TruckOf(wrapper);
  if (!t || !t->pDsc) return;
  if (Physics.m_hHeldBale && t->dwBaleSeq)
    RunWrapSequence(wrapper, *t);
  else
    WrapperSearch(wrapper, *t);
}

// Takes the bale it is given, not the candidate, and repeats the wrap limit of the search.
// Distance, towing and fold state are not tested here.
bool WrapperTakeBale(HOBJECT wrapper, HOBJECT bale) {
  HTRUCK* t = TruckOf(wrapper);
  if (!t || !t->pDsc || !bale || !bale->bBale || bale->fWrapProgress > kUnwrapped) return false;
  HoldBale(*t, bale);
  if (t->pDsc->sound_cmd3_on[0]) PlaySound3DOnce(t->pDsc->sound_cmd3_on, &wrapper->position, kSoundRange);
  return true;
}

// Reads the state that RunWrapSequence advances and changes none of it; it places the bale to
// match the step and its timer.
void UpdateBaleWrapperVisuals(HOBJECT wrapper) {
  HTRUCK* truck = TruckOf(wrapper);
  HOBJECT bale = Physics.m_hHeldBale;
  if (!truck || !truck->pDsc || !bale || !truck->dwBaleSeq || !(truck->bBaleWrapper || truck->bSideBaleWrapper)) return;
  HTRUCK& t = *truck;
  math::Float3 e, w;
  Orientation eo, wo;
  const int32_t arm = t.iWrapperWrapper;
  // SlotObject has to accept the arm's slot before that number indexes the parent and socket
  // arrays.
  if (!ReadCatchSocket(t, &e, &eo) || !SlotObject(t, arm) ||
      !Engine.GetObjectSocket(SlotParent(t, wrapper, t.iParentAttachment[arm]), t.szAttachmentSockets[arm], &w, &wo))
    return;
  const bool side = t.bSideBaleWrapper;
  const float timer = t.fBaleSeqTimer;
  const Orientation& own = wrapper->orientation;
  Orientation o = side && t.dwBaleSeq >= 3 ? own : t.dwBaleSeq == 1 ? eo : wo;
  Turn(&o, kHalfPi, o.right);
  math::Float3 at = w;
  switch (t.dwBaleSeq) {
    case 1: at = e; break;
    case 2: at = Lerp(e, w, timer); break;
    case 3:
      if (side) Turn(&o, 2.0f * timer, o.up);
      break;
    case 4:
      // Step 4 takes about 2 s, so the bale ends near 1.0 to the side and step 5 carries on from
      // 1.1.
      if (side) at = w - own.right * (timer * 0.5f);
      break;
    case 5:
      if (side) {
        Turn(&o, 2.0f * timer, o.up);
        at = w - own.right * ((timer + 1.0f) * 1.1f);
        at.y -= timer * 0.45f;
      } else {
        Turn(&o, -2.0f * timer, o.up);
        // At the end of step 5, with the timer at 2, the bale is 3.4 behind the arm's socket and
        // 0.3 lower.
        at = w - own.forward * (timer * 1.7f);
        at.y -= timer * 0.15f;
      }
      break;
    default: break;
  }
  Engine.SetObjectTransform(bale, at, o, false);
}

void UpdateBaleCatcher(HOBJECT carrier) {
  HTRUCK* truck = TruckOf(carrier);
  if (!truck || !truck->pDsc) return;
  HTRUCK& t = *truck;
  if (Physics.m_hHeldBale && t.dwBaleSeq) {
    LoadHeldBale(carrier, t);
    // Returning here keeps ShiftDeck from moving the rows while a bale is on its way to a front
    // place.
    return;
  }
  if (TowedByPlayer(t) && !(t.bBaleSlotUsed[0] && t.bBaleSlotUsed[4]) && t.iTrolleyState <= 1 &&
      FoldedAs(t, FoldedValue(t))) {
    Physics.m_hHeldBale = nullptr;
    t.fWrapLift = t.fWrapTilt = 0.0f;
    SearchCandidate(t, NotInSlot);
  }
  ShiftDeck(t);
}

bool CatcherTakeBale(HOBJECT carrier) {
  HTRUCK* t = TruckOf(carrier);
  // Copied first, since HoldBale clears the candidate.
  HOBJECT bale = Physics.m_hBaleCandidate;
  if (!t || !t->pDsc || !bale || !bale->bBale) return false;
  // The fold command goes to the towing partner, once here and again in LoadHeldBale when the
  // first fold has finished.
  ToggleTruckCmd4(t->hRearPartner);
  HoldBale(*t, bale);
  return true;
}

void UpdateBaleCarrierVisuals(HOBJECT carrier) {
  HTRUCK* truck = TruckOf(carrier);
  HOBJECT bale = Physics.m_hHeldBale;
  if (!truck || !truck->pDsc || !truck->pDsc->dromader || !bale || !truck->dwBaleSeq) return;
  HTRUCK& t = *truck;
  math::Float3 at;
  Orientation o;
  if (t.dwBaleSeq == 1) {
    if (!ReadCatchSocket(t, &at, &o)) return;
    Turn(&o, kHalfPi, o.right);
  } else {
    math::Float3 start, target;
    if (!Engine.LocalToWorld(carrier, t.vBaleLocal, &start) ||
        !ReadPlace(carrier, t, t.bBaleSlotUsed[0] ? 4 : 0, &target, &o))
      return;
    // The timer runs from 0 to 1 in step 2, so it serves directly as the blend, and the bale turns
    // up to 2 radians on the way.
    at = Lerp(start, target, t.fBaleSeqTimer);
    Turn(&o, kHalfPi, o.right);
    Turn(&o, 2.0f * t.fBaleSeqTimer, o.up);
  }
  Engine.SetObjectTransform(bale, at, o, false);
}
