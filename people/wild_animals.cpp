// The wild animals around the player: eagles circling high up, storks that
// take off when the player comes near, deer and boars grazing near wild
// mushrooms that run off along walk-grid paths.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/math_helpers.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/object_filters.h"
#include "engine/worker_handles.h"
#include "people/animals.h"
#include "physics/physics.h"
#include "platform/os/random.h"
#include "player/action_places.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"

CWildAnimals WildAnimals;

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// Update does nothing until the game's frame counter reaches this value, so the first spawn waits
// for it.
constexpr uint32_t kSpawnFromFrame = 50;
constexpr uint32_t kCreationFlags = 129;
constexpr int32_t kGrazingPlaces = 3;
constexpr float kGrazingNear = 80.0f, kGrazingFar = 640.0f;
constexpr float kFreeCellRadius = 64.0f;
constexpr float kStorkPitch = -0.18f;
constexpr float kGroundDropAbove = 0.5f, kGroundDropBelow = 8.0f;
constexpr float kGroundDropCameraReach = 60.0f;

// The tuning of one kind. Spawn copies the scale to the object and the distances into the animal's
// record, while the grazers read their idle and run animations and their speed from here each
// time.
struct KindDef {
  const char* prefab;
  float scale, leash, flee, minPlacement, maxPlacement;
  const char* idle;   // the placement's animation
  const char* run;    // deer and boar
  float speed;        // running, per second
};
// Indexed directly by the WILD_ kind value, so the rows must stay in the order of those constants:
// eagle, stork, deer, boar.
const KindDef kKinds[] = {
    {"prefabs\\models\\animals\\eagle.x", 2.0f, 800.0f, 10000.0f, 340.0f, 460.0f, "eagle_leci", "", 0.0f},
    {"prefabs\\models\\animals\\stork.x", 1.6f, 420.0f, 24.0f, 80.0f, 220.0f, "stork_idle1", "", 0.0f},
    {"prefabs\\models\\animals\\deer.x", 1.0f, 620.0f, 26.0f, 80.0f, 320.0f, "deer_idle1", "deer_biegnie", 8.0f},
    {"prefabs\\models\\animals\\boar.x", 1.1f, 620.0f, 26.0f, 80.0f, 320.0f, "boar_idle1", "boar_biegnie", 5.6f},
};
// Two eagles, three storks, four deer and five boars, 14 in all. Spawn takes one free record per
// entry and quietly skips the rest when none is left, so entries at the end lose out first.
constexpr uint8_t kSpawnOrder[] = {WILD_EAGLE, WILD_EAGLE, WILD_STORK, WILD_STORK, WILD_STORK,
                                   WILD_DEER,  WILD_DEER,  WILD_DEER,  WILD_DEER,  WILD_BOAR,
                                   WILD_BOAR,  WILD_BOAR,  WILD_BOAR,  WILD_BOAR};

// A unit vector in the ground plane: angle 0 points along +z, a quarter turn along +x.
math::Float3 Heading(float angle) { return {std::sin(angle), 0.0f, std::cos(angle)}; }

// Height is left out, so an eagle 60 to 100 above the player is not counted as farther away for
// it.
float HorizontalDistance(const math::Float3& a, const math::Float3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

Orientation RandomHeading() {
  Orientation turn;
  turn.SetAngles(RandomFloat(kTwoPi), 0.0f, 0.0f);
  return turn;
}

void Play(HOBJECT object, const char* animation, float blend = 0.2f, float speed = 1.0f) {
  Engine.SetAnimation(object, animation, false, blend, speed);
}

// A spot around the player at a random heading and a distance of
// [0, maximum) raised to the minimum.
math::Float3 SpotAroundPlayer(const WildAnimal& a) {
  // Raising the draw, instead of drawing between the two limits, gathers animals on the inner
  // ring: for a stork every draw below 80 out of 220, about a third of them, ends at exactly 80.
  const float distance = std::max(RandomFloat(a.fMaxPlacement), a.fMinPlacement);
  return Player.m_vPosition + Heading(RandomFloat(kTwoPi)) * distance;
}

bool BeyondLeash(const WildAnimal& a) { return HorizontalDistance(a.path.position, Player.m_vPosition) > a.fLeashRadius; }

}  // namespace

// --- world entry and leave ---

void CWildAnimals::OnEnterWorld() {
  // The records are allocated once and outlive the world: RemoveAll deletes the objects but keeps
  // the array. The animals themselves are made later, by Update.
  if (!m_pAnimals) m_pAnimals = std::make_unique<WildAnimal[]>(kMaxWildAnimals);
  m_bSpawned = m_bPerchSearched = false;
  for (int32_t i = 0; i < kMaxWildAnimals; ++i) m_pAnimals[i].nIndex = i;
}

void CWildAnimals::OnLeaveWorld() { RemoveAll(); }

// Serves both leaving the world and switching to fast rendering. Clearing m_bSpawned at the end is
// what lets Update populate the world again later.
void CWildAnimals::RemoveAll() {
  if (m_pAnimals) {
    // Under the worker's mutex no request is being served, so a pending one
    // can be called off: left pending, its record would never be free again.
    os::Mutex* mutex = g_hPathMgrUpdateMutex;
    // The wait has no time limit, so the caller stands still until the worker lets go of the
    // mutex. Without a mutex the records are cleared directly.
    if (mutex) os::WaitForSingleObject(mutex, os::INFINITE_WAIT);
    for (int32_t i = 0; i < kMaxWildAnimals; ++i) {
      WildAnimal& a = m_pAnimals[i];
      Engine.DeleteObject(a.hObject);
      a.hObject = nullptr;
      a.path.bInUse = 0;
      if (a.State() == PATH_PENDING) a.SetState(PATH_IDLE);
    }
    if (mutex) os::ReleaseMutex(mutex);
  }
  m_bSpawned = false;
}

// --- the frame ---

void CWildAnimals::Update() {
  if (!m_pAnimals || !Engine.m_bWorldLoaded || MainGame.m_nFrame < kSpawnFromFrame) return;
  // While fast rendering is on there are no animals; once it is turned off, the next update spawns
  // a full new set.
  if (g_D3DMain.FastRender) {
    if (m_bSpawned) RemoveAll();
  } else if (!m_bSpawned) {
    SpawnAll();
  }
  if (!m_bSpawned) return;
  for (int32_t i = 0; i < kMaxWildAnimals; ++i) {
    WildAnimal& a = m_pAnimals[i];
    if (!a.InUse()) continue;
    // Placement can fail, for instance over water, so it is tried again each frame until it
    // succeeds. The flag is also how the update methods below ask for an animal to be moved: they
    // set it and the move happens on a later frame.
    if (a.bPlacementPending) Place(a);
    UpdateAnimal(a);
  }
}

void CWildAnimals::SpawnAll() {
  for (uint8_t kind : kSpawnOrder) Spawn(kind);
  // Set even if some animals could not be created; those are not tried again until RemoveAll has
  // cleared the flag.
  m_bSpawned = true;
}

void CWildAnimals::Spawn(uint8_t kind) {
  WildAnimal* free = nullptr;
  for (int32_t i = 0; i < kMaxWildAnimals && !free; ++i)
    if (!m_pAnimals[i].InUse()) free = &m_pAnimals[i];
  if (!free) return;
  const KindDef& def = kKinds[kind];
  HOBJECT o = Engine.CreateObject(OBJ_SKINNED, def.prefab, kCreationFlags, 0, nullptr, nullptr, nullptr);
  // The record is filled in only after the object exists, so a failed creation leaves the slot as
  // it was.
  if (!o) return;
  WildAnimal& a = *free;
  a.hObject = o;
  a.nKind = kind;
  a.SetState(0);
  a.path.bInUse = 1;
  Engine.SetObjectScale(o, {def.scale, def.scale, def.scale});
  a.fLeashRadius = def.leash;
  a.fFleeDistance = def.flee;
  a.fMinPlacement = def.minPlacement;
  a.fMaxPlacement = def.maxPlacement;
  // The circle adds to the placement distance: at most 460 + 240 = 700 from the player, inside the
  // eagle's leash of 800. Larger values here could get a fresh eagle placed anew at once.
  a.fCircleRadius = kind == WILD_EAGLE ? 120.0f + RandomFloat(120.0f) : 0.0f;
  // Set before the attempt, so that if Place fails here Update carries on trying.
  a.bPlacementPending = true;
  Place(a);
}

// Moves the animal to a new spot and resets its state to 0, which ends a flight or a run. On
// failure the pending flag and the state stay as they are.
bool CWildAnimals::Place(WildAnimal& a) {
  // A request in the worker's hands: its position is the worker's until it answers.
  if (a.State() == PATH_PENDING) return false;
  bool placed = false;
  switch (a.nKind) {
    case WILD_EAGLE: placed = PlaceEagle(a); break;
    case WILD_STORK: placed = PlaceStork(a); break;
    default: placed = PlaceGrazer(a); break;
  }
  if (!placed) return false;
  a.SetState(0);
  a.bPlacementPending = false;
  return true;
}

// Needs no ground and so cannot fail. Only the centre and angle are chosen here; UpdateEagle
// derives the position from them and moves the object.
bool CWildAnimals::PlaceEagle(WildAnimal& a) {
  a.fFlightHeight = 60.0f + RandomFloat(40.0f);
  a.vCentre = SpotAroundPlayer(a);
  a.vCentre.y = Player.m_vPosition.y + a.fFlightHeight;
  a.fAngle = RandomFloat(kTwoPi);
  Play(a.hObject, "eagle_leci");
  // An expired timer makes the next UpdateEagle look for the ground at once and set the target
  // height.
  a.fGroundTimer = 0.0f;
  return true;
}

bool CWildAnimals::PlaceStork(WildAnimal& a) {
  math::Float3 spot = SpotAroundPlayer(a);
  bool perched = false;
  // One stork per world may stand on a mesh whose file name contains "sroka". The search is marked
  // as done whether or not it finds one, so later placements go straight to the ground and skip
  // the walk through the objects.
  if (!m_bPerchSearched) {
    for (const StrObject& o : Engine.UsedObjects(0, g_nEndMeshes))
      if (o.type == OBJ_MESH && ContainsNoCase(o.szFileName, "sroka")) {
        spot = o.position;
        perched = true;
        break;
      }
    m_bPerchSearched = true;
  }
  if (!perched) {
    math::Float3 ground;
    bool water = false;
    // No ground or water fails the attempt; the retry draws a fresh spot.
    if (!GetGroundPoint(spot, &ground, &water) || water) return false;
    spot = ground;
  }
  a.path.position = a.vCentre = spot;
  a.orientation = RandomHeading();
  Engine.SetObjectTransform(a.hObject, spot, a.orientation, false);
  Play(a.hObject, "stork_idle1");
  return true;
}

// Fails when no mushroom place is in range or no free cell is near the chosen one. The retry then
// draws again, since the player may have moved meanwhile.
bool CWildAnimals::PlaceGrazer(WildAnimal& a) {
  math::Float3 spot;
  if (!FindGrazingSpot(&spot)) return false;
  a.path.position = a.vCentre = spot;
  a.orientation = RandomHeading();
  Engine.SetObjectTransform(a.hObject, spot, a.orientation, false);
  Play(a.hObject, kKinds[a.nKind].idle);
  return true;
}

// Up to three wild-mushroom places 80..640 from the player, one of them at
// random, and a free walk-grid cell a few metres from it.
bool CWildAnimals::FindGrazingSpot(math::Float3* spot) const {
  const StrObject* kept[kGrazingPlaces] = {};
  int32_t found = 0;
  for (const StrObject& o : Engine.UsedObjects(0, g_nEndMeshes)) {
    if (o.type != OBJ_MESH || o.nActionPlace != g_AWildMushrooms || o.fPlayerDistance < kGrazingNear ||
        o.fPlayerDistance > kGrazingFar)
      continue;
    if (found < kGrazingPlaces) {
      kept[found++] = &o;
      continue;
    }
    // With three places kept, a nearer one replaces the first kept place that is farther than it,
    // not the farthest. With 300, 500 and 600 kept, one at 250 gives 250, 500 and 600.
    for (const StrObject*& place : kept)
      if (!place || place->fPlayerDistance > o.fPlayerDistance) {
        place = &o;
        break;
      }
  }
  if (found == 0) return false;
  // The draw covers only the filled entries, so the pointer is not null.
  const StrObject* place = kept[os::rand() % found];
  // Between 2 and 12 metres off in a random direction, so animals sharing a mushroom place do not
  // all aim for the same cell.
  const math::Float3 near = place->position + Heading(RandomFloat(kTwoPi)) * (2.0f + RandomFloat(10.0f));
  const PathCell* cell = PathMgr.FindNearestFreeCell(near, kFreeCellRadius, nullptr, nullptr, nullptr, nullptr);
  if (!cell) return false;
  *spot = cell->position;
  return true;
}

void CWildAnimals::UpdateAnimal(WildAnimal& a) {
  // An animal whose object is gone gives up its record; no replacement is made before the next
  // SpawnAll.
  if (!a.hObject) {
    a.path.bInUse = 0;
    return;
  }
  switch (a.nKind) {
    case WILD_EAGLE: UpdateEagle(a); break;
    case WILD_STORK: UpdateStork(a); break;
    default: UpdateGrazer(a); break;
  }
}

// Flies a circle around vCentre. The angle is the only thing that advances along it, and the
// position is computed anew from it each frame; state 1 is the faster flight, state 0 the slower.
void CWildAnimals::UpdateEagle(WildAnimal& a) {
  const float dt = Engine.m_fFrameTime;
  const bool fast = a.State() == 1;
  // Radians per second: a full circle takes about 126 seconds at 0.05 and about 105 at 0.06.
  a.fAngle += dt * (fast ? 0.06f : 0.05f);
  if (a.fAngle > kTwoPi) a.fAngle -= kTwoPi;
  a.hObject->fDrawDistance = static_cast<float>(static_cast<int32_t>(a.fLeashRadius));
  a.path.position = a.vCentre + Heading(a.fAngle) * a.fCircleRadius;
  const math::Float3 tangent = Orientation::FromAngles(a.fAngle, 0.0f, 0.0f).right;
  a.orientation.SetForward(&tangent);
  a.fGroundTimer -= dt;
  // The ground is probed every one to two seconds instead of every frame. If none is found the
  // timer stays expired, so the next frame tries again while the old target height remains in
  // force.
  if (a.fGroundTimer <= 0.0f) {
    math::Float3 ground;
    if (GetGroundPoint(a.path.position, &ground, nullptr)) {
      a.fTargetHeight = ground.y + a.fFlightHeight;
      a.fGroundTimer = 1.0f + RandomFloat(1.0f);
    }
  }
  // The height changes by at most 0.5 per second, which smooths jumps between probes: a ground
  // step of 10 is followed over 20 seconds.
  const float climb = 0.5f * dt;
  const float gap = a.fTargetHeight - a.vCentre.y;
  a.vCentre.y += std::clamp(gap, -climb, climb);
  Engine.SetObjectTransform(a.hObject, a.path.position, a.orientation, false);
  if (BeyondLeash(a)) a.bPlacementPending = true;
  if (Engine.IsAnimationFinished(a.hObject)) {
    // One time in three the eagle changes speed. The state is read again for the next line,
    // because `fast` still holds the value from before the change.
    if (os::rand() % 3 == 0) a.SetState(fast ? 0 : 1);
    Play(a.hObject, "eagle_leci", 0.2f, a.State() == 1 ? 1.0f : 0.5f);
  }
}

// State 0 stands on the ground and state 1 flies. Nothing here lands a flying stork: it flies on
// until it passes the leash, and Place then puts it down elsewhere with state 0.
void CWildAnimals::UpdateStork(WildAnimal& a) {
  if (BeyondLeash(a)) a.bPlacementPending = true;
  if (a.State() == 0) {
    if (math::Length(Player.m_vPosition - a.path.position) < a.fFleeDistance) {
      Play(a.hObject, "stork_wzbija");
      a.SetState(1);
      // The speed factor starts from zero, so the flight builds up gradually while the take-off
      // animation plays.
      a.fTakeOff = 0.0f;
      return;
    }
    if (Engine.IsAnimationFinished(a.hObject)) {
      if (os::rand() & 1)
        Play(a.hObject, "stork_idle1");
      else
        Play(a.hObject, "stork_podnosi", 0.3f);
    }
    return;
  }
  if (Engine.IsAnimationFinished(a.hObject)) Play(a.hObject, "stork_leci", 0.2f, 1.6f);
  // The step is per frame, not per second: a higher frame rate flies faster.
  a.fTakeOff = std::min(a.fTakeOff + Engine.m_fFrameTime * 0.32f, 0.6f);
  // Grows by 0.32 per second up to 0.6, so full speed is reached after about 1.9 seconds.
  const float s = a.fTakeOff;
  // The stork travels against its forward axis, hence the minus sign.
  const math::Float3 p = a.path.position - a.orientation.forward * (s * 0.76f);
  // Within 8 of the camera's height it climbs almost three times as steeply, then flattens out: at
  // full speed 0.276 against 0.096 per frame.
  const float climb = std::fabs(p.y - Camera.m_vPosition.y) < 8.0f ? s * 0.46f : s * 0.16f;
  a.path.position = p + a.orientation.up * climb;
  // The pitch goes on a copy. Applied to a.orientation it would add up frame after frame and also
  // tilt the axes that the movement uses.
  Orientation shown = a.orientation;
  shown.RotateAboutAxis(kStorkPitch, &a.orientation.right);
  Engine.SetObjectTransform(a.hObject, a.path.position, shown, false);
}

// Runs the grazer by its path request's state: idle animals graze until disturbed,
// ChooseDestination asks for a path, PATH_FOUND starts the run and state 2 follows the points. The
// early returns leave the object's transform alone; only a moving animal reaches the code at the
// end.
void CWildAnimals::UpdateGrazer(WildAnimal& a) {
  HOBJECT o = a.hObject;
  if (BeyondLeash(a)) {
    a.bPlacementPending = true;
    return;
  }
  // An animal inside the box of the player's object is moved elsewhere. The distance is compared
  // first, so the box test runs only for animals close by.
  if (o->fPlayerDistance < 10.0f && IsPointInObjectBox(Player.m_hObject, &a.path.position, true, true)) {
    a.bPlacementPending = true;
    return;
  }
  const int32_t state = a.State();
  // A pending request leaves the record to the worker.
  if (state == PATH_PENDING) return;
  // Without a path the animal asks again, with a newly drawn destination.
  if (state == PATH_NONE) {
    ChooseDestination(a);
    return;
  }
  const KindDef& def = kKinds[a.nKind];
  if (state == PATH_IDLE) {
    bool crowded = false;
    for (int32_t i = 0; i < kMaxWildAnimals && !crowded; ++i) {
      const WildAnimal& other = m_pAnimals[i];
      // Only idle neighbours within 2 metres count (the squared distance is compared with 4), so
      // one that runs past does not drive the animal off.
      crowded = &other != &a && other.InUse() && other.State() == PATH_IDLE &&
                math::LengthSquared(other.path.position - a.path.position) <= 4.0f;
    }
    if (HorizontalDistance(Player.m_vPosition, a.path.position) < a.fFleeDistance || crowded) {
      ChooseDestination(a);
    } else if (Engine.IsAnimationFinished(o)) {
      // Of ten draws a deer spends six on its two idles, two on "deer_je" and two on
      // "deer_pochyla". A boar spends six on idling, a sixth of those on "boar_idle2", and four on
      // "boar_je".
      const int r = os::rand() % 10;
      const bool deer = a.nKind == WILD_DEER;
      if (r < 6 && deer)
        Play(o, os::rand() & 1 ? "deer_idle1" : "deer_idle2");
      else if (r < 6)
        Play(o, os::rand() % 6 == 0 ? "boar_idle2" : "boar_idle1");
      else if (deer)
        Play(o, r < 8 ? "deer_je" : "deer_pochyla");
      else
        Play(o, "boar_je");
    }
    return;
  }
  if (state == PATH_FOUND) {
    Play(o, def.run, 0.2f, 1.6f);
    a.path.position = a.path.points[0];
    int32_t to = 1;
    if (math::Length(a.path.points[1] - a.path.points[0]) < 0.01f) to = 2;
    StartSegment(a, 0, to);
    a.fSegmentWalked = 0.0f;
    // The run begins in this same frame, as the test below reads the state anew.
    a.SetState(2);
  }
  if (a.State() == 2) {
    if (Engine.IsAnimationFinished(o)) Play(o, def.run, 0.2f, 1.6f);
    const float step = Engine.m_fFrameTime * def.speed;
    a.fSegmentWalked += step;
    a.fTotalWalked += step;
    PathRequest& p = a.path;
    // The position is computed from the segment's start and the distance walked, not added up step
    // by step, so rounding errors do not build up along a segment.
    if (a.fSegmentLength > a.fSegmentWalked) {
      p.position = p.points[p.nCurrentPoint] + a.vSegmentDirection * a.fSegmentWalked;
    } else {
      // The overshoot carries into the next segment to keep the pace even at corners: 1.1 walked
      // on a segment of 1.0 leaves 0.1. The cap of 0.3 limits the jump after a long frame.
      const float excess = std::min(std::max(a.fSegmentWalked - a.fSegmentLength, 0.0f), 0.3f);
      ++p.nCurrentPoint;
      // The last point starts no segment. With five points the run ends when nCurrentPoint becomes
      // 4, since 4 + 1 >= 5.
      if (p.nCurrentPoint + 1 >= p.nPoints) {
        a.SetState(0);
      } else {
        math::Float3& next = p.points[p.nCurrentPoint + 1];
        // Near the camera the next point is dropped onto the static mesh below it, so the animal's
        // feet follow the visible ground. Farther off the ray test is saved. The point is changed
        // in place, and this must come before StartSegment, which takes length and direction from
        // it.
        if (math::Length(o->position - Camera.m_vPosition) < kGroundDropCameraReach) {
          const math::Float3 from = next + math::Float3{0.0f, kGroundDropAbove, 0.0f};
          const math::Float3 to = next - math::Float3{0.0f, kGroundDropBelow, 0.0f};
          SegmentHit hit;
          if (TestSegment(from, to, FilterStaticMeshNotPlayer, nullptr, &hit)) next = hit.point;
        }
        StartSegment(a, p.nCurrentPoint, p.nCurrentPoint + 1);
        a.fSegmentWalked = excess;
        p.position = p.points[p.nCurrentPoint] + a.vSegmentDirection * excess;
      }
    }
  }
  math::Quaternion target;
  Orientation::LookAlong(a.vSegmentDirection).GetQuaternion(&target);
  // Turns a fraction of the way each frame, about 0.06 at a frame time of 0.02, so corners are
  // rounded off instead of snapping to the new direction.
  a.orientation.Slerp(Engine.m_fFrameTime * std::numbers::pi_v<float>, &target);
  Engine.SetObjectTransform(o, a.path.position, a.orientation, false);
}

// The segment from point `from` to point `to`; one shorter than 0.01 runs
// along the animal's forward axis.
void CWildAnimals::StartSegment(WildAnimal& a, int32_t from, int32_t to) {
  const math::Float3 span = a.path.points[to] - a.path.points[from];
  a.fSegmentLength = math::Length(span);
  // Dividing by a length near zero would give a useless direction, hence the fallback.
  a.vSegmentDirection = a.fSegmentLength < 0.01f ? a.orientation.forward : span * (1.0f / a.fSegmentLength);
}

// Called for a disturbed animal and for one without a path. If no spot is found the state is
// unchanged, so the next update comes back here as long as the reason lasts.
void CWildAnimals::ChooseDestination(WildAnimal& a) {
  math::Float3 spot;
  if (!FindGrazingSpot(&spot)) return;
  // The counters are cleared before the request is made, because afterwards the path record may be
  // in the worker's hands.
  a.fTakeOff = a.fTotalWalked = a.fSegmentWalked = 0.0f;
  a.path.Request(a.path.position, spot);
}
