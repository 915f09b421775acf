// Hitching and unhitching from the seat: five searches each frame for what
// the driven vehicle could couple (a trailer at the end of its towed chain,
// a 3-point implement, a front attachment, a vehicle to link, a combine's
// header or its trolley), the hitch key coupling what they find or
// uncoupling what hangs on; and the towed chain kept awake under throttle,
// with the reverse beep.
#include <cmath>

#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "people/quests.h"
#include "physics/hitching.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "physics/vehicle_lamps.h"
#include "player/player.h"

namespace {

constexpr int kCmdHitch = 33;
constexpr float kSearchPause = 1.2f;   // after a search's timer was reset
constexpr float kUncouplePause = 1.5f;  // the drawbar's uncoupling
constexpr float kNone = 9999.0f;
constexpr int32_t kGrainTrailerCombine = 4;
constexpr int kLongestChain = 32;
constexpr float kHitchSoundDistance = 80.0f, kNearSoundDistance = 40.0f;
constexpr float kLinkReach = 12.0f, kLinkAhead = 2.0f, kMarkerLength = 3.0f;
const char* const kHitchSound = "sfx\\vehicles\\hitch.wav";
const char* const kUnhitchSound = "sfx\\vehicles\\unhitch.wav";
const char* const kHitch3PSound = "sfx\\vehicles\\hitch_3p.wav";
const char* const kUnhitch3PSound = "sfx\\vehicles\\unhitch_3p.wav";
const char* const kUncoupleSound = "sfx\\vehicles\\attach_bck.wav";
const char* const kReverseBeep = "sfx\\vehicles\\reverse_beep.wav";

HTRUCK* TruckOf(HOBJECT o) { return o ? o->hTruck : nullptr; }

bool Is3PointImplement(const HTRUCK* t) { return t && t->bPrzyczepa && t->pDsc && t->pDsc->zaczep3p; }

// This reports the key as held, not as newly pressed, so one long press is seen on many frames.
// The timers set to 0 after a coupling or uncoupling keep such a press from undoing it at once.
bool HitchKey() { return CommandMgr.IsCommandActive(kCmdHitch) && !IsPadAlternateHeld(); }

bool InSpeedWindow(float speed, float backwards, float forwards) { return speed >= -backwards && speed <= forwards; }

math::Float3 Flat(const math::Float3& v) { return {v.x, 0.0f, v.z}; }

float FlatDistance(const math::Float3& a, const math::Float3& b) { return math::Length(Flat(a - b)); }

// The lengths are divided out, so the result is the cosine between two headings: 1 for the same
// way, -1 for opposite. A vector without any horizontal part gives 0, which fails the facing
// thresholds used below.
float FlatDot(const math::Float3& a, const math::Float3& b) {
  const math::Float3 fa = Flat(a), fb = Flat(b);
  const float la = math::Length(fa), lb = math::Length(fb);
  return la > 0.0f && lb > 0.0f ? math::Dot(fa, fb) / (la * lb) : 0.0f;
}

// A hitch point of the vehicle's own frame in the world.
math::Float3 WorldPoint(HOBJECT o, const math::Float4& local) {
  math::Float3 world;
  if (!Engine.LocalToWorld(o, {local.x, local.y, local.z}, &world)) world = o->position;
  return world;
}

// The points are within the reaches of each other, across and up.
bool Within(const math::Float3& a, const math::Float3& b, float across, float up) {
  return FlatDistance(a, b) <= across && std::fabs(a.y - b.y) <= up;
}

// Every vehicle the player owns but the driven one that stands upright
// enough, of the driven vehicle's orchard kind and not kept from use.
template <class Visit>
void ForEachCandidate(HOBJECT vehicle, float upright, Visit visit) {
  // The driven vehicle must have a truck, since it is dereferenced unchecked; the searches test
  // theirs before they come here.
  const VehicleDsc* own = vehicle->hTruck->pDsc;
  const bool orchard = own && own->orchard;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes)) {
    HTRUCK* t = o.hTruck;
    if (&o == vehicle || !t || !t->pDsc || o.bExcludedFromUse || !t->bUsable) continue;
    if ((t->pDsc->orchard != 0) != orchard || o.orientation.up.y < upright) continue;
    visit(&o, *t, *t->pDsc);
  }
}

// An `old_tractor` tower takes only what old tractors may pull.
bool OldTractorAllows(const VehicleDsc* tower, const VehicleDsc& candidate) {
  return !(tower && tower->old_tractor) || candidate.old_tractors_can_attach;
}

// The end of the chain towed behind the vehicle (the vehicle itself when
// nothing is).
HOBJECT ChainEnd(HOBJECT vehicle) {
  HOBJECT end = vehicle->hTruck->hRearPartner;
  if (!end) return vehicle;
  // The first link hangs on the vehicle's rear partner, the later ones on each trailer's own rear
  // link. The count bounds the walk should the links ever form a ring.
  for (int link = 0; link < kLongestChain; ++link) {
    HOBJECT next = end->hTruck ? end->hTruck->hTrailerRearPartner : nullptr;
    if (!next) break;
    end = next;
  }
  return end;
}

// The tower's hook a drawbar couples to: a trailer's rear hook, else the
// upper hook when the tower has one, else its hook.
math::Float3 TowerHook(HOBJECT tower) {
  const HTRUCK& t = *tower->hTruck;
  if (t.bPrzyczepa) return WorldPoint(tower, t.vRearHookPoint);
  return WorldPoint(tower, t.bUpperHook ? t.vUpperHookPoint : t.vHookPoint);
}

void PlayAtHook(const char* sound, HOBJECT vehicle, float distance) {
  const math::Float3 hook = WorldPoint(vehicle, vehicle->hTruck->vHookPoint);
  PlaySound3DOnce(sound, &hook, distance);
}

// The implement's lights follow those of the vehicle that couples it.
void CopyLights(const HTRUCK& from, HOBJECT to) {
  // Lamps are only added, never taken away, so an implement coupled to an unlit vehicle keeps
  // whatever it had on.
  if (from.dwForwardLightStage > 0) AddForwardLights(to);
  if (from.bRearLightsOn) AddRearLights(to);
  if (from.bBackLightsOn) AddBackLights(to);
}

}  // namespace

HOBJECT CPlayer::GetAttachTarget(int32_t* kind) const {
  if (kind) *kind = m_iLinkKind;
  return m_iLinkKind ? m_hLinkTarget : nullptr;
}

void CPlayer::UpdateHitching() {
  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  if (!m_bDrive || !t) return;
  // The pedals are swapped in reverse, so this throttle covers pushing the chain backwards as well
  // as pulling. A trailer left parked or frozen would hold the tractor back.
  if (m_fThrottle > 0.2f) {
    HOBJECT member = t->hRearPartner;
    for (int link = 0; member && link < kLongestChain; ++link) {
      Physics.UnfreezeTruckChain(member);
      WakeTruck(member);
      Physics.SetTruckParked(member, false, false);
      member = member->hTruck ? member->hTruck->hTrailerRearPartner : nullptr;
    }
  }
  if (!t->bReverseGear || (t->pDsc && t->pDsc->no_back_beep)) return;
  // The timer runs only while reversing and is set to a full second at each beep, so a short pause
  // in reversing resumes the rest of the interval.
  m_fReverseBeepTimer -= m_fFrameTime;
  if (m_fReverseBeepTimer > 0.0f) return;
  m_fReverseBeepTimer = 1.0f;
  PlaySound3DOnce(kReverseBeep, &m_vPosition, kHitchSoundDistance);
}

void CPlayer::SearchDrawbarHitch() {
  // The result is cleared before any test, so no early return can leave last frame's target
  // standing. The timer also advances first, which lets the pause run out even when the vehicle
  // may not couple.
  m_hDrawbarTarget = nullptr;
  m_bDrawbarFound = false;
  m_fDrawbarTimer += m_fFrameTime;
  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  if (!m_bDrive || !t || m_fDrawbarTimer < kSearchPause) return;
  if (!t->bEngineOn || !(t->bTraktor || t->bKombajn) || t->hLinkedTool || !InSpeedWindow(m_fSpeed, 4.0f, 6.0f))
    return;
  const VehicleDsc* d = t->pDsc;
  HOBJECT tower = ChainEnd(vehicle);
  const HTRUCK& tw = *tower->hTruck;
  const math::Float3 hook = TowerHook(tower);
  const math::Float3 ahead = tower->orientation.forward;
  // 0.5 rad is about 29 degrees, a cosine of 0.878. The direction from the candidate to the tower
  // must match the tower's heading this closely, which places the candidate behind it.
  const float facing = std::cos(0.5f);

  HOBJECT best = nullptr;
  float nearest = kNone;
  ForEachCandidate(vehicle, 0.35f, [&](HOBJECT o, const HTRUCK& c, const VehicleDsc& cd) {
    if (o == tower || !c.bPrzyczepa || c.hRearPartner || Is3PointImplement(&c)) return;
    if (cd.truck_only != (tw.pDsc ? tw.pDsc->truck_only : 0) || !OldTractorAllows(tw.pDsc, cd)) return;
    // Combines tow little: the one with the grain trailer id takes `grain` trailers, the others
    // only header trolleys. Tractors pass this test untouched.
    if (t->bKombajn && !(d && d->kombajn_id == kGrainTrailerCombine ? cd.grain : cd.header_trolley)) return;
    if (!Within(c.vDrawbarTip, hook, 0.85f, 1.4f)) return;
    if (FlatDot(tower->position - o->position, ahead) < facing) return;
    const float distance = FlatDistance(c.vDrawbarTip, hook);
    if (distance < nearest) {
      nearest = distance;
      best = o;
    }
  });

  if (!best) {
    // Uncoupling is considered only when nothing is in reach, so the key couples first whenever it
    // can. A tower other than the vehicle means something is towed; 3-point implements are left to
    // Search3PointHitch.
    if (tower != vehicle && tw.hRearPartner && !Is3PointImplement(&tw) && m_fDrawbarTimer > kUncouplePause &&
        m_fTimeSinceUncouple > kUncouplePause && HitchKey()) {
      HOBJECT freed = GetCameraTargetVehicle(false, true);
      if (!freed) return;
      m_fDrawbarTimer = m_fTimeSinceUncouple = 0.0f;
      PlayAtHook(kUnhitchSound, vehicle, kNearSoundDistance);
      // The quests hear of a detachment while the coupling still stands and of an attachment once
      // it is made. Keep that order, as both then see the pair joined.
      QuestSystem.HandleDetach(freed);
      Physics.Detach(freed, true);
    }
    return;
  }
  m_hDrawbarTarget = best;
  // The tower is not cleared with the target at the top, so it has meaning only while
  // `m_bDrawbarFound` is set.
  m_hDrawbarTower = tower;
  m_bDrawbarFound = true;
  if (!HitchKey() || best->hTruck->hRearPartner) return;
  m_fDrawbarTimer = 0.0f;
  Physics.Attach(tower, best);
  QuestSystem.HandleAttach(best);
  CopyLights(*t, best);
  PlayAtHook(kHitchSound, vehicle, kHitchSoundDistance);
}

void CPlayer::Search3PointHitch() {
  m_h3PointTarget = nullptr;
  m_b3PointFound = false;
  m_f3PointTimer += m_fFrameTime;
  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  // Both timers must have run for 1.2 s. The front one advances in SearchFrontAttachment, so this
  // search depends on that method being called too, and an uncoupling here that resets it also
  // holds back the front and link searches.
  if (!m_bDrive || !t || !t->pDsc || m_f3PointTimer < kSearchPause || m_fFrontTimer < kSearchPause) return;
  if (!t->bEngineOn || !t->bTraktor || !t->pDsc->zaczep3p || t->hLinkedTool || !InSpeedWindow(m_fSpeed, 2.0f, 4.0f))
    return;
  // With something already behind, the method can only uncouple: it must be a 3-point implement,
  // lowered to state 1, with the key held. Any other partner ends the search.
  if (HOBJECT rear = t->hRearPartner) {
    if (!Is3PointImplement(rear->hTruck) || t->dw3PState != 1 || !HitchKey()) return;
    m_fFrontTimer = m_fTimeSinceUncouple = 0.0f;
    PlayAtHook(kUnhitch3PSound, vehicle, kNearSoundDistance);
    // CopyLights lit the implement to match the tractor; once free it would keep those lamps
    // burning. The local `rear` is used to the end, as the tractor's own link goes with the
    // detachment.
    RemoveBackLights(rear);
    RemoveForwardLights(rear);
    RemoveRearLights(rear);
    QuestSystem.HandleDetach(rear);
    Physics.Detach(vehicle, true);
    WakeHitchedTruck(rear);
    return;
  }
  const math::Float3 point = WorldPoint(vehicle, t->v3PPoint);
  const math::Float3 forward = vehicle->orientation.forward;
  HOBJECT best = nullptr;
  float nearest = kNone;
  ForEachCandidate(vehicle, 0.8f, [&](HOBJECT o, const HTRUCK& c, const VehicleDsc& cd) {
    if (!c.bPrzyczepa || c.hRearPartner || !Is3PointImplement(&c) || cd.front3p || !OldTractorAllows(t->pDsc, cd))
      return;
    const math::Float3 theirs = WorldPoint(o, c.v3PPoint);
    // The hitch points must lie within 0.82 across and 1.1 up, with both vehicles heading the same
    // way to within about 26 degrees.
    if (!Within(theirs, point, 0.82f, 1.1f) || FlatDot(forward, o->orientation.forward) < 0.9f) return;
    if (math::Dot(theirs - point, forward) >= 0.0f) return;  // it must lie behind the tractor
    const float distance = FlatDistance(theirs, point);
    if (distance < nearest) {
      nearest = distance;
      best = o;
    }
  });
  if (!best) return;
  m_h3PointTarget = best;
  m_b3PointFound = true;
  if (!HitchKey()) return;
  Attach3PTo3P(vehicle, best);
  CopyLights(*t, best);
  QuestSystem.HandleAttach(best);
  PlayAtHook(kHitch3PSound, vehicle, kNearSoundDistance);
}

void CPlayer::SearchFrontAttachment() {
  m_hFrontTarget = nullptr;
  m_bFrontFound = false;
  m_fFrontTimer += m_fFrameTime;
  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  if (!m_bDrive || !t || !t->pDsc || m_f3PointTimer < kSearchPause || m_fFrontTimer < kSearchPause) return;
  if (!t->bEngineOn || !t->bTraktor || !t->pDsc->zaczep_front3p || t->hLinkedTool ||
      !InSpeedWindow(m_fSpeed, 2.0f, 4.0f))
    return;
  // The key serves several hitches, so a drawbar or 3-point target in reach takes it before the
  // front attachment is let go. This relies on those two searches having set their flags
  // beforehand.
  if (t->hFrontPartner && !m_iLinkKind) {
    if (m_bDrawbarFound || m_b3PointFound || !HitchKey()) return;
    m_fFrontTimer = m_fTimeSinceUncouple = 0.0f;
    PlayAtHook(kUncoupleSound, vehicle, kNearSoundDistance);
    QuestSystem.HandleDetach(t->hFrontPartner);
    Physics.DetachFront(vehicle);
    return;
  }
  const math::Float3 point = WorldPoint(vehicle, t->vFront3PPoint);
  HOBJECT best = nullptr;
  float nearest = kNone;
  ForEachCandidate(vehicle, 0.5f, [&](HOBJECT o, const HTRUCK& c, const VehicleDsc& cd) {
    if (!c.bPrzyczepa || c.hRearPartner || c.hFrontPartner || !cd.front3p) return;
    const math::Float3 theirs = WorldPoint(o, c.vFront3PPoint);
    if (!Within(theirs, point, 1.0f, 1.0f) || FlatDot(vehicle->orientation.forward, o->orientation.forward) < 0.67f)
      return;
    const float distance = FlatDistance(theirs, point);
    if (distance < nearest) {
      nearest = distance;
      best = o;
    }
  });
  if (!best) return;
  m_hFrontTarget = best;
  m_bFrontFound = true;
  // A vehicle with a front partner can still get here while a link target is set. The find is then
  // shown, but the second attachment is refused.
  if (!HitchKey() || t->hFrontPartner) return;
  m_fFrontTimer = 0.0f;
  Physics.Attach(vehicle, best);
  QuestSystem.HandleAttach(best);
  PlayAtHook(kHitchSound, vehicle, kNearSoundDistance);
}

void CPlayer::SearchVehicleLink() {
  m_hLinkTarget = nullptr;
  m_iLinkKind = 0;
  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  if (!m_bDrive || !t || !t->pDsc || m_f3PointTimer < kSearchPause || m_fFrontTimer < kSearchPause) return;
  if (!t->bEngineOn || !t->bTraktor || !t->pDsc->zaczep_front3p || t->pDsc->orchard) return;
  // Linking comes last: any of the three other finds claims the key. Their flags must therefore be
  // up to date when this runs, and the target was cleared above, so none is offered alongside
  // them.
  if (m_bDrawbarFound || m_b3PointFound || m_bFrontFound) return;
  if (HOBJECT linked = t->hLinkedTool) {
    if (m_b3PointFound || !HitchKey()) return;
    m_f3PointTimer = m_fFrontTimer = m_fTimeSinceUncouple = 0.0f;
    PlayAtHook(kUncoupleSound, vehicle, kNearSoundDistance);
    QuestSystem.HandleDetach(linked);
    DetachLinkedTool(vehicle);
    return;
  }
  if (!InSpeedWindow(m_fSpeed, 2.0f, 4.0f)) return;
  const math::Float3 forward = vehicle->orientation.forward;
  const math::Float3 ahead = vehicle->position + forward * kLinkAhead;
  float span = kMarkerLength;
  // The gap between the two hooks has to match the marker's length within 0.5. With the fallback
  // of 3 that accepts distances from 2.5 to 3.5.
  if (m_hSecondMarker && m_hSecondMarker->pStrMesh) span = m_hSecondMarker->localMax.z - m_hSecondMarker->localMin.z;
  float nearest = kNone;
  ForEachCandidate(vehicle, 0.5f, [&](HOBJECT o, const HTRUCK& c, const VehicleDsc&) {
    if (!c.bTraktor || c.hLinkedTool || FlatDistance(o->position, vehicle->position) > kLinkReach) return;
    const float facing = FlatDot(forward, o->orientation.forward);
    if (std::fabs(facing) < 0.8f) return;
    // Being nearer to a point 2 ahead than to the vehicle itself means lying more than 1 ahead
    // along its heading on level ground. Anything beside or behind takes the other branch.
    const bool inFront = FlatDistance(o->position, ahead) < FlatDistance(o->position, vehicle->position);
    const bool same = facing > 0.0f;
    math::Float3 ours, theirs;
    int32_t kind = 0;
    // The sign of the kind tells the side, positive in front and negative behind. Size 1 joins by
    // the other's front hook, 2 by its upper hook: a tractor ahead facing the same way gives 2,
    // one nose to nose gives 1. GetAttachTarget hands the kind on.
    if (inFront) {
      ours = WorldPoint(vehicle, t->vFrontHookPoint);
      theirs = WorldPoint(o, same ? c.vUpperHookPoint : c.vFrontHookPoint);
      kind = same ? 2 : 1;
    } else {
      ours = WorldPoint(vehicle, t->vUpperHookPoint);
      theirs = WorldPoint(o, same ? c.vFrontHookPoint : c.vUpperHookPoint);
      kind = same ? -1 : -2;
    }
    const float distance = FlatDistance(ours, theirs);
    if (std::fabs(distance - span) > 0.5f) return;
    const math::Float3 between = theirs - ours;
    const float length = math::Length(between);
    // The line between the hooks may stray about 45 degrees from the heading, either way along it.
    // Hooks at the same spot are refused before the division by their distance.
    if (length <= 0.0f || std::fabs(math::Dot(between, forward)) / length < 0.7f) return;
    if (distance < nearest) {
      nearest = distance;
      m_hLinkTarget = o;
      m_iLinkKind = kind;
    }
  });
}

void CPlayer::SearchHeader() {
  m_hHeaderTarget = nullptr;
  m_bHeaderFound = m_bPutOnTrolleyHint = m_bTakeFromTrolleyHint = false;
  m_fHeaderTimer += m_fFrameTime;
  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  if (!m_bDrive || !t || !t->pDsc || m_fHeaderTimer < kSearchPause) return;
  if (!t->bEngineOn || !t->bKombajn || !t->hHederLift) return;
  HOBJECT emptyTrolley = FindTrolleyForHeader(vehicle);
  HOBJECT loadedTrolley = FindHeaderOnTrolley(vehicle);
  // Away from a trolley the lift must rest within 0.02 of its zero position before a header can be
  // coupled or dropped. Either kind of trolley lifts that demand.
  if (!emptyTrolley && !loadedTrolley && std::fabs(t->fHeaderLift) > 0.02f) return;
  const bool key = HitchKey();
  if (emptyTrolley) {
    m_bPutOnTrolleyHint = true;
    if (key && m_fTimeSinceUncouple > kSearchPause) {
      PutHeaderOnTrolley(vehicle, emptyTrolley);
      m_fTimeSinceUncouple = 0.0f;
    }
  }
  // Both trolleys may be in reach at once. Putting the header down sets the uncouple time to 0, so
  // the test below fails in the same frame and the key does not pick up another header straight
  // away.
  if (loadedTrolley) {
    m_hHeaderTarget = loadedTrolley->hTruck->hCarriedHeader;
    m_bHeaderFound = m_bTakeFromTrolleyHint = true;
    if (key && m_fTimeSinceUncouple > kSearchPause) {
      TakeHeaderFromTrolley(vehicle, loadedTrolley);
      m_fTimeSinceUncouple = 0.0f;
    }
  }
  if (emptyTrolley || loadedTrolley) return;
  if (t->hFrontPartner && !t->hRearPartner) {
    if (!key || m_fTimeSinceUncouple <= kSearchPause) return;
    m_fTimeSinceUncouple = 0.0f;
    PlayAtHook(kUncoupleSound, vehicle, kNearSoundDistance);
    QuestSystem.HandleDetach(t->hFrontPartner);
    Physics.DetachFront(vehicle);
    return;
  }
  if (t->hFrontPartner || !InSpeedWindow(m_fSpeed, 4.0f, 6.0f)) return;
  math::Float3 mount;
  Orientation mountAxes;
  if (!Engine.GetObjectSocket(t->hHederLift, "header", &mount, &mountAxes)) return;
  HOBJECT best = nullptr;
  float nearest = kNone;
  ForEachCandidate(vehicle, 0.6f, [&](HOBJECT o, const HTRUCK& c, const VehicleDsc& cd) {
    if (!c.bHeder || c.hFrontPartner || cd.kombajn_id != t->pDsc->kombajn_id) return;
    math::Float3 socket;
    Orientation axes;
    if (!Engine.GetObjectSocket(o, "header", &socket, &axes)) return;
    // The two "header" sockets are compared, not the objects' positions: 0.45 across, 0.8 up and
    // about 40 degrees between their headings.
    if (!Within(socket, mount, 0.45f, 0.8f) || FlatDot(axes.forward, mountAxes.forward) < 0.76f) return;
    const float distance = FlatDistance(socket, mount);
    if (distance < nearest) {
      nearest = distance;
      best = o;
    }
  });
  if (!best) return;
  m_hHeaderTarget = best;
  m_bHeaderFound = true;
  // With something hitched behind, the header is still reported as found, but the key does not
  // couple it.
  if (!key || t->hRearPartner) return;
  m_fHeaderTimer = 0.0f;
  Physics.Attach(vehicle, best);
  QuestSystem.HandleAttach(best);
  PlayAtHook(kHitchSound, vehicle, kNearSoundDistance);
}
