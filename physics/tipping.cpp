// Tipping trailers: the trolley's hook, gate and tilt sequence with its
// pistons, and the grain it pours while tipped: into a storage, at a sale
// site for money, or onto the ground. Also the fold-state machine of the
// folding implements, once their slots have moved.
#include <algorithm>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "physics/truck_features.h"
#include "player/action.h"
#include "player/player_data.h"
#include "render/fx.h"
#include "ui/panel.h"
#include "world/field_mgr.h"

namespace {

// Runs a trailer's tipping sequence and empties its cargo while it pours, and finishes the fold
// states of implements. Each trailer update steps the hook, gate and tilt values, poses the meshes
// from them and then pours, so the grain leaves from the new pose. The sequence is held in one
// state number on the truck, and losing the towing vehicle turns an opening sequence into a
// closing one. Poured grain goes to the storage at the spill point or is offered for sale.
constexpr float kHalfPi = 1.5707964f;
constexpr float kHookRate = 2.0f, kGateOpenRate = 0.2f, kGateCloseRate = 0.3f;
constexpr float kTiltUpRate = 0.08f, kTiltDownRate = 0.12f;
constexpr float kGateOpen = 0.15f;
constexpr float kTiltLimit = 1.0f, kCarrierTiltLimit = 1.56f;
constexpr float kHookTurn = -0.4f;  // radians per unit of hook opening
constexpr float kSpillRate = 500.0f;  // grain per second while tipped
constexpr float kSpillTick = 0.05f;
constexpr float kSpillWork = 0.12f;
constexpr float kKmhToMs = 0.2777778f;
constexpr double kHeapResetBelow = 0.04;
constexpr int32_t kFirstKindNotStored = 10;
// A storage holding this much or less may change to another kind of grain.
constexpr float kOtherKindAbove = 100.0f;
constexpr int32_t kFirstSaleSite = 2, kMarket = 3;
constexpr float kSaleRange = 10.0f;
constexpr int32_t kLastKindSold = 7;
constexpr float kSaleShare = 0.5f;
constexpr int32_t kWarningStorageFull = 17, kWarningOtherKind = 28, kWarningNotUsable = 29;
constexpr int32_t kWarningNoSaleSite = 15, kWarningNotBought = 30;
constexpr const char* kDefaultSpillFx = "e_dump";

// The order matters: range tests on the state decide when to wake the trailer and when it may
// pour, so a new state has to keep its place in the sequence.
enum TrolleyState : int32_t {
  kRest = 1,
  kOpeningHook,
  kOpeningGate,
  kTiltingUp,
  kTipped,
  kTiltingDown,
  kClosingGate,
  kClosingHook,
};

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }

void Turn(Orientation* o, float angle, math::Float3 axis) { o->RotateAboutAxis(angle, &axis); }

// Raises the value by the step; at the limit or above it stops there and
// the state moves on.
void RaiseTo(float* value, float step, float limit, int32_t* state, int32_t next) {
  *value += step;
  if (*value < limit) return;
  *value = limit;
  *state = next;
}

// The counterpart for closing: a value already at 0 moves the state on at once, which lets parts
// that were never opened pass through.
void LowerTo0(float* value, float step, int32_t* state, int32_t next) {
  *value -= step;
  if (*value > 0.0f) return;
  *value = 0.0f;
  *state = next;
}

// Advances at most one state per update. Full travel takes 0.5 s for the hook, 0.15 / 0.2 = 0.75 s
// for the gate and 12.5 s for a tilt to 1.0; lowering that tilt takes about 8.3 s.
void StepTrolley(HOBJECT trailer, HTRUCK& t, const VehicleDsc& d, float dt) {
  int32_t& state = t.iTrolleyState;
  const bool classic = d.trolley_classic;
  // Only the moving states wake the trailer here; at rest it can sleep, and a tipped one is woken
  // by the pouring.
  if (state >= kOpeningHook && state != kTipped && state <= kClosingHook) WakeTruck(trailer);
  switch (state) {
    case kOpeningHook:
      // These trailers pass through the state without moving the hook, so its value stays as it
      // was and the sequence remains the same for all kinds.
      if (classic || d.dromader)
        state = kOpeningGate;
      else
        RaiseTo(&t.fTrolleyHook, kHookRate * dt, 1.0f, &state, kOpeningGate);
      break;
    case kOpeningGate:
      if (classic || d.dromader)
        state = kTiltingUp;
      else
        RaiseTo(&t.fTrolleyGate, kGateOpenRate * dt, kGateOpen, &state, kTiltingUp);
      break;
    case kTiltingUp:
      RaiseTo(&t.fTrolleyTilt, kTiltUpRate * dt, d.dromader ? kCarrierTiltLimit : kTiltLimit, &state, kTipped);
      // Runs once per tipping, in the update that reaches the limit, since this case is not
      // entered again while tipped.
      if (state == kTipped && d.dromader) ReleaseTruckBales(trailer);
      break;
    case kTiltingDown:
      LowerTo0(&t.fTrolleyTilt, kTiltDownRate * dt, &state, kClosingGate);
      break;
    case kClosingGate:
      if (classic)
        state = kClosingHook;
      else
        LowerTo0(&t.fTrolleyGate, kGateCloseRate * dt, &state, kClosingHook);
      break;
    case kClosingHook:
      if (classic)
        state = kRest;
      else
        LowerTo0(&t.fTrolleyHook, kHookRate * dt, &state, kRest);
      break;
    default:
      break;
  }
}

// The orientation looking from a to b, its up toward the point, then
// turned about its own right.
Orientation LookFromTo(const math::Float3& a, const math::Float3& b, const math::Float3& upToward, float turn) {
  Orientation o;
  const math::Float3 along = b - a, up = upToward - a;
  o.SetForwardUp(&along, &up);
  Turn(&o, turn, o.right);
  return o;
}

// Order matters: the hook and gate read sockets on the trolley, and their pistons read sockets on
// the hook and gate, so each parent must be placed before its children.
void PlaceTrolleyParts(HOBJECT trailer, HTRUCK& t, const VehicleDsc& d) {
  HOBJECT trolley = t.hTrolleyAtt;
  math::Float3 at;
  Orientation o;
  // The index is checked against the slot count before the table is read; outside it an empty name
  // is used.
  const char* socket = d.iTrolleyAttachment >= 0 && d.iTrolleyAttachment < static_cast<int32_t>(kMaxVehicleSlots)
                           ? t.szAttachmentSockets[d.iTrolleyAttachment]
                           : "";
  if (Engine.GetObjectSocket(trailer, socket, &at, &o)) {
    // The definition chooses the tilt axis: forward or its opposite tips to one side or the other,
    // right tips lengthwise.
    if (d.trolley_side)
      Turn(&o, -t.fTrolleyTilt, o.forward);
    else if (d.trolley_other_side)
      Turn(&o, -t.fTrolleyTilt, -o.forward);
    else
      Turn(&o, -t.fTrolleyTilt, o.right);
    Engine.SetObjectTransform(trolley, at, o, false);
  }
  if (t.hTrolleyHook && Engine.GetObjectSocket(trolley, d.trolley_hook.szSocket, &at, &o)) {
    // A fully open hook, value 1, is turned by -0.4 radians.
    Turn(&o, t.fTrolleyHook * kHookTurn, o.right);
    Engine.SetObjectTransform(t.hTrolleyHook, at, o, false);
  }
  if (t.hTrolleyGate && Engine.GetObjectSocket(trolley, d.trolley_gate.szSocket, &at, &o)) {
    // A classic gate keeps the trailer's orientation, so it does not tilt with the trolley.
    // Otherwise the opening of 0.15 gives 0.15 * 1.5708, about 0.24 radians.
    if (d.trolley_classic)
      o = trailer->orientation;
    else
      Turn(&o, t.fTrolleyGate * kHalfPi, o.right);
    Engine.SetObjectTransform(t.hTrolleyGate, at, o, false);
  }
  math::Float3 a, b;
  if (t.hTrolleyHook && t.hTrolleyGate && Engine.GetObjectSocket(t.hTrolleyGate, d.trolley_piston_gate.szSocket, &a, nullptr) &&
      Engine.GetObjectSocket(t.hTrolleyHook, d.trolley_piston_hook.szSocket, &b, nullptr)) {
    // Both pistons share one orientation along the line from gate to hook and differ only in the
    // end they sit at.
    const Orientation look = LookFromTo(a, b, trailer->position, -kHalfPi);
    if (t.hTrolleyPistonGate) Engine.SetObjectTransform(t.hTrolleyPistonGate, a, look, false);
    if (t.hTrolleyPistonHook) Engine.SetObjectTransform(t.hTrolleyPistonHook, b, look, false);
  }
  HOBJECT* pistons = t.hTrolleyPistons;
  // The same socket name is read on the trailer and on the trolley, which gives the fixed and the
  // moving end of the ram. Without the first piston the other three are not placed either.
  if (pistons[0] && Engine.GetObjectSocket(trailer, d.szTrolleyPistonSocket, &a, nullptr) &&
      Engine.GetObjectSocket(trolley, d.szTrolleyPistonSocket, &b, nullptr)) {
    const Orientation look = LookFromTo(a, b, trailer->position + trailer->orientation.up * 4.0f, kHalfPi);
    Engine.SetObjectTransform(pistons[0], a, look, false);
    // The quarter turn puts the meshes' own up axis along the ram, so the stretch is on y. It goes
    // from 0.3 when flat to 1.5 at tilt 1, or 2.7 on a classic trolley.
    const math::Float3 stretch{1.0f, (t.fTrolleyTilt * 1.2f + 0.3f) * (d.trolley_classic ? 1.8f : 1.0f), 1.0f};
    const math::Float3 along = b - a;
    // The middle sections start at 10 and 44 percent of the span; the last section sits at its far
    // end.
    const float share[2] = {0.1f, 0.44f};
    for (int i = 1; i <= 2; ++i) {
      if (!pistons[i]) continue;
      Engine.SetObjectTransform(pistons[i], a + along * share[i - 1], look, false);
      Engine.SetObjectScale(pistons[i], stretch);
    }
    if (pistons[3]) Engine.SetObjectTransform(pistons[3], b, look, false);
  }
}

// Where the grain leaves the trailer and whether its effect is aligned.
struct SpillPoint {
  math::Float3 at;
  Orientation orientation;
  bool aligned = false;
};

SpillPoint FindSpillPoint(HOBJECT trailer, const HTRUCK& t, const VehicleDsc& d) {
  SpillPoint p;
  p.orientation = trailer->orientation;
  // Without an own effect the point is the first socket found, or else the trailer's position,
  // raised by 1 and not aligned.
  if (!d.szSpillGrainFx[0]) {
    if (!Engine.GetObjectSocket(trailer, "trailer", &p.at, nullptr) &&
        !Engine.GetObjectSocket(trailer, "trolley", &p.at, nullptr))
      p.at = trailer->position;
    p.at.y += 1.0f;
    return p;
  }
  p.aligned = true;
  ReadSpillGrainSocket(trailer, t, &p.at, &p.orientation);
  return p;
}

// The storage at the point takes what the trailer pours this update; a
// storage not in use or holding another kind refuses it.
void PourIntoStorageRecord(HomeStorage& s, int32_t kind, float amount) {
  if (!s.bUsed) {
    ShowPanelWarning(kWarningNotUsable);
    return;
  }
  // A different kind is refused only above 100 units; a smaller remainder is relabelled as the new
  // kind and added to.
  if (s.fAmount > kOtherKindAbove && s.nKind != kind) {
    ShowPanelWarning(kWarningOtherKind);
    return;
  }
  s.nKind = kind;
  s.fAmount += amount;
  // The surplus over the capacity is dropped, as the trailer's cargo was already reduced before
  // this call.
  if (s.fAmount > s.fCapacity) {
    s.fAmount = s.fCapacity;
    ShowPanelWarning(kWarningStorageFull);
  }
}

// Poured at a sale site, the grain is paid for: the market (record 3)
// buys two kinds at a better price, record 2 every kind at the base price.
void SellPouredGrain(const math::Float3& at, int32_t kind, float dt) {
  int32_t site = -1;
  for (int32_t i = kFirstSaleSite; i <= kMarket && site < 0; ++i) {
    const math::Float3& s = Action.m_HomeStorage[i].position;
    const float dx = at.x - s.x, dz = at.z - s.z;
    // Compares squared horizontal distances, so height is ignored and no root is needed. The lower
    // record wins when both are in range.
    if (dx * dx + dz * dz < kSaleRange * kSaleRange) site = i;
  }
  if (site < 0) {
    ShowPanelWarning(kWarningNoSaleSite);
    return;
  }
  float factor = 1.0f;
  if (site == kMarket) {
    if (kind != 0 && kind != 2) {
      ShowPanelWarning(kWarningNotBought);
      return;
    }
    factor = kind == 0 ? 1.5f : 1.6f;
  }
  // Guards the two price tables, because record 2 passes on any kind without a check.
  if (kind < 0 || kind > kLastKindSold) return;
  // Payment follows the time spent pouring. With price 100, year factor 1, market factor 1.5 and
  // dt 0.02 it is 100 * 0.02 * 1.5 * 0.5 = 1.5.
  g_PlayerData.money += FieldMgr.CropSalePrice[kind] * dt * FieldMgr.YearPriceFactor[kind] * factor * kSaleShare;
}

void Spill(HOBJECT trailer, HTRUCK& t, const VehicleDsc& d, float dt) {
  // The timer belongs to the physics object, so trailers pouring at the same time share it and its
  // effects.
  Physics.m_fSpillTimer -= dt;
  const SpillPoint p = FindSpillPoint(trailer, t, d);
  WakeTruck(trailer);
  // Effects, work time and quest progress run on the 0.05 s tick, while the cargo below changes in
  // every update.
  if (Physics.m_fSpillTimer < 0.0f) {
    const char* effect = d.szSpillGrainFx[0] ? d.szSpillGrainFx : kDefaultSpillFx;
    if (p.aligned)
      FX.CreateEffectAligned(effect, p.at, p.orientation, t.fSpeedKmh * kKmhToMs);
    else
      FX.CreateEffect(effect, p.at);
    Physics.m_fSpillTimer = kSpillTick;
    AddTruckWorkTime(trailer, kSpillWork);
    QuestSystem.HandleSpill(&p.at);
  }
  const float poured = kSpillRate * dt;
  // At dt 0.02 this takes 10 units. The truck's own cargo figure is reduced separately and stops
  // at 0.
  AddTrailerCargo(trailer, p.at, -poured);
  t.dCargo = std::max(t.dCargo - poured, 0.0);
  // A definition without capacity gives a fill of 0 instead of a division by zero. With 300 of
  // 10000 left the fill is 0.03, which is under 0.04 and resets the heap.
  t.dFill = d.grain_capacity != 0.0 ? t.dCargo / d.grain_capacity : 0.0;
  if (t.dFill < kHeapResetBelow) ResetCargoHeap(trailer);
  int32_t storage = -1;
  // A storage at the point ends the update even when it refuses the grain, so nothing is sold
  // there. Kinds from 10 up skip storages and go on to the sale.
  if (Action.FindStorageAt(p.at, &storage) && t.dwCargoKind < kFirstKindNotStored) {
    if (storage >= 0 && storage < kHomeStorages) PourIntoStorageRecord(Action.m_HomeStorage[storage], t.dwCargoKind, poured);
    return;
  }
  SellPouredGrain(p.at, t.dwCargoKind, dt);
}

}  // namespace

// The vehicle must have a definition. The result comes from the named attachment if it exists,
// otherwise from the vehicle itself.
void ReadSpillGrainSocket(HOBJECT vehicle, const HTRUCK& t, math::Float3* at, Orientation* orientation) {
  const VehicleDsc& d = *t.pDsc;
  HOBJECT source = vehicle;
  const int32_t n = d.iSpillGrainAttachment;
  if (n <= static_cast<int32_t>(kMaxVehicleSlots)) {
    // Attachment numbers in the definition start at 1: number 3 reads slot 2.
    const int32_t slot = n - 1;
    if (slot >= 0 && static_cast<uint32_t>(slot) < t.dwAttachments && t.hAttachments[slot])
      source = t.hAttachments[slot];
    else
      Console.Printf("%s attachment_grain_FX - no attachment #%d", vehicle->szName, n);
  }
  // If the socket cannot be read, the vehicle's own position and orientation are returned, so the
  // caller gets a usable point in either case.
  if (!Engine.GetObjectSocket(source, d.szSpillGrainSocket, at, orientation)) {
    Console.Printf("%s FAILED to read SpillGrainSocket %s from %s", vehicle->szName, d.szSpillGrainSocket,
                   source->szName);
    *at = vehicle->position;
    *orientation = vehicle->orientation;
  }
}

void UpdateTippingTrailer(HOBJECT trailer) {
  HTRUCK* truck = TruckOf(trailer);
  if (!truck || !truck->pDsc || !truck->hTrolleyAtt) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  const float dt = Physics.m_fPhysicsFrameTime;
  for (HOBJECT part : {t.hTrolleyAtt, t.hTrolleyHook, t.hTrolleyGate, t.hTrolleyPistonHook, t.hTrolleyPistonGate,
                       t.hTrolleyPistons[0], t.hTrolleyPistons[1], t.hTrolleyPistons[2], t.hTrolleyPistons[3]})
    if (part) CopyObjectAppearance(part, trailer);
  // Without a towing vehicle each opening state switches to the closing state of the same part.
  // Travel resumes from the present value, so nothing jumps, and states already closing are left
  // alone.
  if (!t.hRearPartner) {
    int32_t& state = t.iTrolleyState;
    if (state == kOpeningHook) state = kClosingHook;
    else if (state == kOpeningGate) state = kClosingGate;
    else if (state == kTiltingUp || state == kTipped) state = kTiltingDown;
  }
  StepTrolley(trailer, t, d, dt);
  PlaceTrolleyParts(trailer, t, d);
  // Pouring covers every state after the hook's opening, including lowering and closing, as long
  // as cargo remains and tipping is allowed.
  if (t.dCargo > 0.0 && t.iTrolleyState > kOpeningHook && t.bTippingAllowed) Spill(trailer, t, d, dt);
}

void UpdateFoldState(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc || !truck->pDsc->bRotateCmd4Given) return;
  HTRUCK& t = *truck;
  // Only 1 and 3 are moving states; 1 ends in 2 and 3 ends in 0.
  if (t.iFoldState != 1 && t.iFoldState != 3) return;
  for (uint32_t w = 0; w < t.dwAttachments && w < kMaxVehicleSlots; ++w) {
    const float progress = t.fCmd4Value[w];
    // A slot is in motion only strictly between 0 and 1, and slots with a zero angle are ignored.
    // The slots must therefore have moved before this call, or a fold that has just begun would
    // count as finished.
    if (t.fCmd4Angle[w] != 0.0f && progress > 0.0f && progress < 1.0f) {
      WakeTruck(vehicle);
      return;
    }
  }
  t.iFoldState = t.iFoldState == 1 ? 2 : 0;
}
