// Implements that move material or mark the ground without ploughing it:
// the rake's rotors throwing hay, the seeder's tramline marker, the animated
// parts that run while a machine operates or unloads (with their dump
// effects), track scrolling, the header's reel bars, and a carried pallet
// box dropped behind its vehicle.
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/truck_features.h"
#include "render/fx.h"
#include "world/field_mgr.h"
#include "world/ground_fx.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kMarkerRate = 1.1f, kMarkerOut = 1.7f;
constexpr float kMarkEvery = 0.2f;
constexpr float kMarkWidth = 0.4f;
constexpr float kRotorReach = 1.8f;
constexpr float kHayRestBeforeRaked = 9.0f;
// An index into `PGroundMgr.m_Types`, so the rake needs at least two registered types before it
// touches that array.
constexpr int32_t kHayType = 1;
constexpr float kAnimationSeconds = 2.0f;
// Scales speed times step into a share of one cycle: an entry of speed 1 needs a summed step of 20
// to come round once.
constexpr float kPhaseShare = 0.05f;
constexpr float kDumpEvery = 0.05f;
constexpr double kUnloadStep = 10.0;
constexpr const char* kPalletBoxMesh = "prefabs\\pojazdy\\palletbox\\palletbox.x";
constexpr float kPalletBehind = 6.0f, kPalletAside = 2.0f, kPalletFree = 2.0f;
constexpr uint32_t kHeaderBarFlags = 0x81, kHeaderBarFlags2 = 0x18000000;

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }

// Height is ignored and the limit itself counts as outside; comparing squares spares the root.
bool NearXZ(const math::Float3& a, const math::Float3& b, float range) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz < range * range;
}

// A tower coupled by its three-point linkage works only while that is down.
bool LinkageDown(const HTRUCK& tower) { return !tower.p3PJoint || tower.dw3PState == 1; }

bool Unfolded(const HTRUCK& t) { return !t.pDsc->bRotateCmd4Given || t.iFoldState == t.iFoldTarget; }

// The floor also brings negative phases back into range, as reversing tracks need: -0.1 becomes
// 0.9.
float WrapUnit(float phase) { return phase - std::floor(phase); }

// A motion entry's object: attachment number - 1, else the vehicle.
HOBJECT MotionObject(HOBJECT vehicle, const HTRUCK& t, const PartMotion& m) {
  const int32_t slot = m.iAttachment - 1;
  // The negative test must come before the unsigned cast. Entry number 0 gives slot -1 and so
  // means the vehicle itself, as does a number past the attachments or an empty slot.
  if (slot < 0 || static_cast<uint32_t>(slot) >= t.dwAttachments || !t.hAttachments[slot]) return vehicle;
  return t.hAttachments[slot];
}

// `step` is whatever drives the motion: elapsed time for the operate and unload parts, distance
// travelled for tracks. With speed 2 and step 0.5 a phase gains 0.05. The result goes to the
// object as a custom parameter in the entry's own slot.
void AdvancePhases(HOBJECT vehicle, const HTRUCK& t, const PartMotion* entries, uint32_t count, float* phases,
                   float step) {
  for (uint32_t i = 0; i < count && i < kMaxVehicleMotions; ++i) {
    phases[i] = WrapUnit(phases[i] + entries[i].fSpeed * step * kPhaseShare);
    Engine.SetObjectCustomParam(MotionObject(vehicle, t, entries[i]), phases[i], entries[i].iParamSlot);
  }
}

const char* DumpEffect(int32_t kind) {
  return kind == 8 ? "afx_dump_potatoes" : kind == 9 ? "afx_dump_beets" : "afx_dump_grain";
}

}  // namespace

// Runs the marker arm through its states: 1 moves it out, 2 is fully out and marking, 3 moves it
// in, 0 is at rest. States 1 and 3 are entered from elsewhere; this function ends them. Marking
// also needs a rear partner whose linkage, if it has one, is down.
void UpdateTramlineMarker(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc || !truck->bPrzyczepa) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  const float ft = Engine.m_fFrameTime;
  if (t.iMarkerState == 1) {
    t.fMarkerHeight += kMarkerRate * ft;
    // At 1.1 per second the way out to 1.7 takes about 1.5 s; clamping makes the way back start
    // from the same height whatever the last frame's length.
    if (t.fMarkerHeight > kMarkerOut) {
      t.fMarkerHeight = kMarkerOut;
      t.iMarkerState = 2;
    }
  } else if (t.iMarkerState == 3) {
    t.fMarkerHeight -= kMarkerRate * ft;
    if (t.fMarkerHeight <= 0.0f) {
      t.fMarkerHeight = 0.0f;
      t.iMarkerState = 0;
      // The side changes once the arm is fully in, so the next time out marks with the other arm.
      t.bMarkerSide = t.bMarkerSide == 0 ? 1 : 0;
    }
  }
  if (t.iMarkerState != 2) return;
  const HTRUCK* tower = TruckOf(t.hRearPartner);
  if (!t.hRearPartner || (tower && !LinkageDown(*tower))) return;
  const int32_t slot = t.bMarkerSide == 0 ? d.tpath_left : d.tpath_right;
  // Here the definition's number indexes the attachments directly, without the minus one of
  // `MotionObject`. A number out of range or an empty slot falls back to the vehicle's own
  // "marker" socket.
  HOBJECT arm = slot >= 0 && slot < static_cast<int32_t>(kMaxVehicleSlots) && t.hAttachments[slot] ? t.hAttachments[slot]
                                                                                                    : vehicle;
  math::Float3 socket;
  if (!Engine.GetObjectSocket(arm, "marker", &socket, nullptr) || NearXZ(socket, t.vMarkerLastPoint, kMarkEvery)) return;
  uint32_t field = 0;
  const math::Float3 f = vehicle->orientation.forward, r = vehicle->orientation.right;
  const math::Float3 p = socket + f * 0.25f;
  if (FieldMgr.FindFieldAt(socket, &field)) {
    FieldMgr.TramplePlants(field, p, nullptr, kMarkWidth);
    FieldMgr.TramplePlants(field, p + r * 0.25f, nullptr, kMarkWidth);
    // The last spot also stamps the path along the marker's heading.
    FieldMgr.TramplePlants(field, p - r * 0.45f, vehicle, kMarkWidth);
  }
  t.vMarkerLastPoint = p;
}

// Works in two stages: the rotors turn whenever the rake is unfolded, coupled and switched on by
// command 3, but hay is thrown only with the linkage down. Hay near a rotor goes to that rotor's
// target socket on the rake.
void UpdateRakeRotors(HOBJECT rake) {
  HTRUCK* truck = TruckOf(rake);
  if (!truck || !truck->pDsc || !truck->bPrzyczepa) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  const HTRUCK* tower = TruckOf(t.hRearPartner);
  if (!Unfolded(t) || !tower || !t.bCmd3) return;
  WakeTruck(rake);
  struct Rotor {
    math::Float3 at;
    const char* socket;
  };
  Rotor rotors[kMaxVehicleSlots];
  uint32_t count = 0;
  for (uint32_t i = 0; i < kMaxVehicleSlots; ++i) {
    if (!d.bRakeRotor[i]) continue;
    // `fmod` keeps the sign, so a rotor with negative speed turns backwards within one turn.
    t.fRakeRotorAngles[i] = std::fmod(t.fRakeRotorAngles[i] + d.fRakeRotorSpeed[i] * Physics.m_fPhysicsFrameTime, kTwoPi);
    // A rotor without an attached object still counts its angle but has no place from which to
    // reach hay.
    if (t.hAttachments[i]) rotors[count++] = {t.hAttachments[i]->position, d.szRakeRotorSocket[i]};
  }
  // Tested after the angles have advanced, so a raised rake keeps spinning without moving hay.
  if (!LinkageDown(*tower)) return;
  if (PGroundMgr.m_nTypes <= kHayType) return;
  GroundEffectType& hay = PGroundMgr.m_Types[kHayType];
  for (uint32_t n = 0; hay.items && n < hay.count; ++n) {
    GroundEffect& item = hay.items[n];
    if (item.deleted) continue;
    for (uint32_t k = 0; k < count; ++k) {
      // Hay must have lain for an age of 9 to be picked up. The throw below sets the age back to
      // 0, which keeps the rotors from taking the same item again in the next frame.
      if (!NearXZ(item.position, rotors[k].at, kRotorReach) || item.age < kHayRestBeforeRaked) continue;
      math::Float3 target;
      if (!Engine.GetObjectSocket(rake, rotors[k].socket, &target, nullptr)) {
        Console.Printf("Failed to read grass target socket %s", rotors[k].socket);
        // The unread point is no target: the hay would land anywhere.
        continue;
      }
      // The ground is looked for from 2 above the socket, and the hay lands 0.3 above what is
      // found. Without ground the raised point stays, 2.3 above the socket.
      target.y += 2.0f;
      math::Float3 ground;
      if (GetGroundPoint(target, &ground, nullptr)) target = ground;
      target.y += 0.3f;
      // The effect belongs where the hay was lying, so it is made before the item moves.
      FX.CreateEffect("afx_mower", item.position);
      item.age = 0.0f;
      PGroundMgr.MoveHayItem(static_cast<int32_t>(n), target);
      break;
    }
  }
}

// `bOperated` is a request used up here: each one refills the timer to 2 s, so parts and dump
// effects run on for that long after the last request. Cargo is not changed.
void UpdateMoveOnOperate(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  const float pdt = Physics.m_fPhysicsFrameTime;
  if (t.bOperated) {
    t.fOperateTimer = kAnimationSeconds;
    t.bOperated = 0;
  }
  t.fOperateTimer -= pdt;
  if (t.fOperateTimer <= 0.0f) return;
  AdvancePhases(vehicle, t, d.move_on_operate, d.dwMoveOnOperate, t.fOperatePhases, pdt);
  // `UpdateMoveOnUnload` counts down this same timer, so a vehicle running both shares one rhythm
  // of effects between them.
  t.fEmitTimer -= pdt;
  if (t.fEmitTimer >= 0.0f) return;
  t.fEmitTimer = kDumpEvery;
  math::Float3 at;
  if (Engine.GetObjectSocket(vehicle, "emiter", &at, nullptr)) FX.CreateEffect(DumpEffect(t.dwCargoKind), at);
}

// Unloads while command 2 is on, the machine is unfolded and cargo is left; folding switches the
// command off. Cargo leaves in steps, each with its dump effects, while the unloading parts move.
void UpdateMoveOnUnload(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  const float pdt = Physics.m_fPhysicsFrameTime;
  // A machine without folding never reaches its unfolded value: it would
  // never unload.
  if (!Unfolded(t))
    t.bCmd2 = 0;
  else if (t.bCmd2 && t.dCargo > 0.0)
    t.fUnloadTimer = kAnimationSeconds;
  // From here on the timer decides, not `bCmd2`: after the last refill the parts, effects and
  // cargo steps run on for up to 2 s.
  t.fUnloadTimer -= pdt;
  if (t.fUnloadTimer <= 0.0f) return;
  t.dCargo = std::max(t.dCargo, 0.0);
  t.fEmitTimer -= pdt;
  // At most one step per call, since the timer is set afresh rather than topped up: a frame longer
  // than 0.05 s still takes out just 10.
  if (t.fEmitTimer <= 0.0f) {
    t.fEmitTimer = kDumpEvery;
    if (Engine.GetObjectSocket(vehicle, "rash", &t.vDumpPoint, nullptr)) {
      for (int i = 0; i < 2; ++i) {
        if (strFXInstance* fx = FX.CreateEffect(DumpEffect(t.dwCargoKind), t.vDumpPoint)) {
          fx->m_bPourIntoStorage = true;
          fx->m_dwCargoKind = t.dwCargoKind;
        }
      }
    }
    // Outside the socket test, so cargo leaves even where "rash" cannot be read. A cargo of 25
    // goes to 15, 5 and then 0; with a capacity of 100 the first step leaves a fill of 0.15.
    t.dCargo = std::max(t.dCargo - kUnloadStep, 0.0);
    // A definition without capacity would divide by zero; its fill is left as it was.
    if (d.grain_capacity != 0.0) t.dFill = t.dCargo / d.grain_capacity;
  }
  AdvancePhases(vehicle, t, d.move_on_unload, d.dwMoveOnUnload, t.fUnloadPhases, pdt);
}

void UpdateTrackScroll(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc || !truck->m_carChassis) return;
  const float v = static_cast<float>(GetTruckSpeed(vehicle));
  // Below 0.5 in either direction the tracks hold their phase. Above it the signed speed times the
  // frame time gives a distance, so reversing scrolls them back.
  if (std::fabs(v) < 0.5f) return;
  AdvancePhases(vehicle, *truck, truck->pDsc->track, truck->pDsc->dwTracks, truck->fTrackPhases,
                v * Physics.m_fPhysicsFrameTime);
}

// V3 wins when both kinds are defined, in the same order as `UpdateHeaderBars`; its 16 bars are
// eight left and then eight right. Handles are overwritten, so `DeleteHeaderBars` has to come
// before a second call.
void CreateHeaderBars(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->pDsc) return;
  const VehicleDsc& d = *t->pDsc;
  const int bars = d.heder_V3 ? 16 : d.heder_V2 ? 2 : 0;
  const char* mesh = d.heder_V3 ? d.szHederV3 : d.szHederV2;
  for (int i = 0; i < bars; ++i)
    t->hHeaderBars[i] = Engine.CreateObject(OBJ_MESH, mesh, kHeaderBarFlags, kHeaderBarFlags2, &vehicle->position,
                                            nullptr, nullptr);
}

void DeleteHeaderBars(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  // Goes over the whole array, not the definition's count, and clears the handles, so calling it
  // twice or without bars does nothing more.
  for (HOBJECT& bar : t->hHeaderBars) {
    if (bar) Engine.DeleteObject(bar);
    bar = nullptr;
  }
}

// The phase advances only while the carrying combine has command 3 on, but the bars are placed on
// every call, so they follow the header when the reel stands still.
void UpdateHeaderBars(HOBJECT header) {
  HTRUCK* truck = TruckOf(header);
  if (!truck || !truck->pDsc) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  // The combine carrying the header is its front partner, as the header
  // coupling links them: its rear link is never set, the bars would stand.
  const HTRUCK* combine = TruckOf(t.hFrontPartner);
  if (combine && combine->bCmd3 && (d.heder_V2 || d.heder_V3)) {
    // A V3 bar takes 5 s from start socket to end socket, a V2 bar 1 s.
    t.fBarPhase += (d.heder_V3 ? 0.2f : 1.0f) * Physics.m_fPhysicsFrameTime;
    if (t.fBarPhase > 1.0f) t.fBarPhase -= 1.0f;
  }
  const Orientation& o = header->orientation;
  // Puts the bar at the share `along` of the line between two sockets; with either socket unread
  // it stays where it was.
  auto place = [&](HOBJECT bar, const char* from, const char* to, float along) {
    math::Float3 a, b;
    if (bar && Engine.GetObjectSocket(header, from, &a, nullptr) && Engine.GetObjectSocket(header, to, &b, nullptr))
      Engine.SetObjectTransform(bar, a + (b - a) * along, o, false);
  };
  if (d.heder_V3) {
    float along = t.fBarPhase;
    for (int i = 0; i < 8; ++i) {
      place(t.hHeaderBars[i], "bar_start_left", "bar_end_left", along);
      place(t.hHeaderBars[8 + i], "bar_start_right", "bar_end_right", along);
      const float previous = along;
      along += 0.125f;
      // Keeps the eight bars an eighth apart around the loop. From a phase of 0.3 they stand at
      // 0.3, 0.425, 0.55, 0.675, 0.8, 0.925, then 0.05 and 0.175.
      if (previous > 0.875f) along -= 1.0f;
    }
  } else if (d.heder_V2) {
    for (int k = 0; k < 2; ++k) {
      // The two bars run half a pass apart: at phase 0.7 they stand at 0.7 and 0.2. The float
      // divisor matters, as 1 / 2 in integers would put both in one place.
      float along = t.fBarPhase + k / 2.0f;
      if (along > 1.0f) along -= 1.0f;
      place(t.hHeaderBars[k], "bar_start", "bar_end", along);
    }
  }
}

// Moves the contents of a carried box into a new box on the ground behind the vehicle. The carried
// object stays in its slot, emptied. Every false return comes before the contents are touched, so
// a refused drop loses nothing.
bool DropTruckPalletBox(HOBJECT vehicle, int32_t slot) {
  HTRUCK* t = TruckOf(vehicle);
  if (!vehicle || !vehicle->bUsed || !t || slot < 0 || slot >= 8 || !t->hPalletSlots[slot]) return false;
  const Orientation& o = vehicle->orientation;
  math::Float3 p = vehicle->position - o.forward * kPalletBehind;
  if (t->bBushHarvester) p = p + o.right * kPalletAside;
  math::Float3 ground;
  if (GetGroundPoint(p, &ground, nullptr)) p = ground;
  // Another mesh with contents within 2 of the spot, measured level, blocks the drop, so boxes do
  // not land in one another.
  for (StrObject& other : Engine.UsedObjects(0, g_nEndMeshes))
    if (other.type == OBJ_MESH && other.bContents && NearXZ(other.position, p, kPalletFree)) return false;
  const math::Float3 at = p + math::Float3{0.0f, 1.0f, 0.0f};
  HOBJECT box = Engine.CreateObject(OBJ_MESH, kPalletBoxMesh, 1, 0, &at, nullptr, nullptr);
  if (!box) return false;
  Engine.SetObjectTransform(box, at, o, false);
  box->bContents = true;
  HOBJECT carried = t->hPalletSlots[slot];
  std::copy(std::begin(carried->nContents), std::end(carried->nContents), box->nContents);
  // Cleared after the copy; otherwise the same contents would exist in both boxes.
  std::fill(std::begin(carried->nContents), std::end(carried->nContents), 0);
  BodyParams body;
  body.nKind = 1;
  body.fMass = 400.0f;
  Physics.CreateObjectBody(box, &body);
  const math::Float3 push{0.0f, -1.0f, 0.0f};
  // The box starts 1 above the spot; the downward push comes after the body is made, as it acts on
  // that body.
  Physics.PushObjectBody(box, &push);
  return true;
}
