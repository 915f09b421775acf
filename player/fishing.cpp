// The player's render hook, fishing with the rod (aim, cast, wait for a
// bite, strike and reel in) and the school of fish near the player.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/music.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/object_filters.h"
#include "people/dialog.h"
#include "physics/physics.h"
#include "player/action.h"
#include "player/items.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/player_helpers.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/fx.h"
#include "ui/menu.h"
#include "ui/panel.h"

namespace {

// Runs the fishing rod as a small state machine and keeps a school of fish swimming near the
// player. Each frame the render hook places what the player holds, then lets UpdateRod settle the
// state and UpdateFloat move the float for it, or resets the fishing when the rod is not in use.
// The two share m_fFlight, the float's progress from the rod tip at 0 to the water at 1.
// RenderFishingLine draws between the tip and float positions they leave behind. The school moves
// on its own, but its centre and radius raise the odds of a bite.
constexpr uint32_t kHookFromGameFrame = 15;
constexpr int kCmdClick = 12;
constexpr int32_t kRodKind = 2;
constexpr int32_t kIdle = 0, kCasting = 1, kWaiting = 2, kReeling = 4;
constexpr float kAimReach = 30.0f;
constexpr float kAimDip = 0.1f;
constexpr float kCastAfter = 1.0f;
constexpr float kFlightAfter = 1.8f;
constexpr float kReelAfter = 0.4f;
constexpr float kReelRate = 0.34f;
constexpr float kWalkAway = 4.0f;
constexpr float kFloatInView = 0.1f;
constexpr float kBiteLength = 4.0f;
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr const char* kFishModel = "prefabs\\vehicles\\fishing_rod\\fish%u_nocenter.x";




HOBJECT CreateFish(const math::Float3& at) {
  char model[96];
  std::snprintf(model, sizeof model, kFishModel, RandomIndex(1, 4));
  const math::Float3 one{1.0f, 1.0f, 1.0f};
  return Engine.CreateObject(OBJ_MESH, model, 1, 0, &at, &one, nullptr);
}

// The rise of the float's flight at progress p.
float FlightLift(float p) {
  // Climbs to 1 at p = 0.8 and falls back to 0 at p = 1; the power of 0.1 makes both ends steep,
  // so p = 0.01 already gives about 0.65 and p = 0.9 still about 0.93. Rounding can take w just
  // below 0 near p = 1, and pow of a negative base with this exponent would be NaN, hence the max.
  const float w = p < 0.8f ? 1.25f * p : 1.0f - 5.0f * (p - 0.8f);
  return std::pow(std::max(w, 0.0f), 0.1f);
}

void Splash(const math::Float3& at) {
  for (int i = 0; i < 3; ++i) FX.CreateEffect("fx_wheel_splash_water", at);
  for (int i = 0; i < 3; ++i) FX.CreateEffect("afx_water_ripple", at);
}

// The hands' animation of the rod has ended; without a skinned hands model
// the flight alone times the rod.
bool RodAnimationEnded() {
  HOBJECT hands = Materials.m_hHands;
  return hands && hands->pSkinMesh && Engine.IsAnimationFinished(hands);
}

void PlayRodAnimation(const char* name) {
  if (Materials.m_hHands) Engine.SetAnimation(Materials.m_hHands, name, false, 0.2f, 1.0f);
}

}  // namespace

// --- the render hook ---

void CPlayer::RenderHook() {
  if (!Engine.m_bWorldLoaded || Engine.m_bLoadingWorld || !Engine.m_bRenderWorld ||
      MainGame.m_nFrame < kHookFromGameFrame)
    return;
  PlaceCarriedObject();
  // This places the rod for the frame, so it must come before UpdateFloat reads the rod's tip
  // socket, or the line would start where the rod was a frame ago.
  UpdateHeldObject();
  const bool blocked = Menu.m_bActive || Action.m_bActionRunning || Dialog.IsHeroDialogActive() || m_bDrive ||
                       m_bCursorMode || m_bSleeping;
  if (m_iHandMode == HAND_TOOL && m_iToolKind == kRodKind && !blocked) {
    ShowObject(m_hFishingFloat, true);
    m_bFishing = true;
    UpdateRod();
    UpdateFloat();
    return;
  }
  // Reached in every frame in which the rod is not in hand or is blocked, so a cast under way is
  // dropped, not paused, when a menu or a dialog opens.
  ShowObject(m_hFishingFloat, false);
  m_bFishing = false;
  m_iRodState = kIdle;
  m_fFishingTime = 0.0f;
  // A fish on the line when the rod is put away would hang in the air.
  if (m_hCaughtFish) Engine.DeleteObject(m_hCaughtFish);
  m_hCaughtFish = nullptr;
}

// --- water ---

bool CPlayer::FindWaterSurface(const math::Float3& point, math::Float3* water) const {
  // The probe runs from 10 units above the point to 40 below it, so a point somewhat above or
  // under the surface still finds it. Water covered by something solid does not count, and the
  // point handed back lies one unit above the surface that was hit.
  const math::Float3 from = point + math::Float3{0.0f, 10.0f, 0.0f}, to = from - math::Float3{0.0f, 50.0f, 0.0f};
  SegmentHit surface;
  if (!TestSegment(from, to, FilterFlaggedObject, nullptr, &surface)) return false;
  SegmentHit solid;
  if (TestSegment(from, to, FilterStaticMeshNotPlayer, m_hObject, &solid) && !solid.object->bSurface &&
      solid.point.y > surface.point.y)
    return false;
  if (water) *water = surface.point + math::Float3{0.0f, 1.0f, 0.0f};
  return true;
}

// Sets m_bCastPossible afresh from the camera's view, dipped a little and at most 30 units long.
// m_vCastTarget is meaningful only while the flag is true, and since only the idle state calls
// this, the target stays fixed once a cast has begun.
void CPlayer::AimRod() {
  m_bCastPossible = false;
  math::Float3 look = Camera.m_Orientation.forward;
  look.y -= kAimDip;
  look = math::Normalize(look);
  SegmentHit hit;
  if (!TestSegment(Camera.m_vPosition, Camera.m_vPosition + look * kAimReach, FilterFlaggedObject, nullptr, &hit))
    return;
  m_bCastPossible = FindWaterSurface(hit.point, &m_vCastTarget);
}

// --- the rod ---

void CPlayer::RodIdle() {
  m_iRodState = kIdle;
  m_fRodStateTime = 0.0f;
  PlayRodAnimation("t_fishing_idle1");
}

void CPlayer::RodCast() {
  m_iRodState = kCasting;
  m_fRodStateTime = 0.0f;
  m_vCastFrom = m_vPosition;
  PlayRodAnimation("t_fishing_cast1");
  RequestAmbientMusic();
}

// Clears the bite, so a caller that wants to hook a fish has to look at m_bBite first.
void CPlayer::RodReel() {
  m_iRodState = kReeling;
  m_fRodStateTime = 0.0f;
  m_vCastFrom = m_vPosition;
  m_bBite = false;
  m_fBiteTimer = 0.0f;
  PlayRodAnimation("t_fishing_spinning1");
  RequestAmbientMusic();
}

void CPlayer::UpdateRod() {
  if (m_bSwimming) {
    // The float and any fish are left alone here; RenderHook clears them once the hand mode is no
    // longer HAND_TOOL.
    SetHandMode(HAND_EMPTY);
    return;
  }
  const float dt = m_fFrameTime;
  m_fRodStateTime += dt;
  m_fFishingTime += dt;
  // Read once per frame ahead of the switch, so the latch is also passed on in the states that
  // ignore a click.
  const bool click = Pressed(kCmdClick, m_bRodClickLatch);
  switch (m_iRodState) {
    case kIdle:
      AimRod();
      m_fFlight = 0.0f;
      if (click && m_bCastPossible && m_fRodStateTime > kCastAfter) RodCast();
      break;
    case kCasting:
      m_vFloatWater = m_vCastTarget;
      // The float stays at the tip for the first 1.8 seconds of the throw and then needs one
      // second for the way, so it lands after about 2.8 seconds unless the hands' animation ends
      // sooner.
      if (m_fRodStateTime > kFlightAfter) m_fFlight += dt;
      if (m_fFlight > 1.0f || RodAnimationEnded()) {
        Splash(m_vFloatWater);
        m_vFloatPosition = m_vFloatWater;
        PlayRodAnimation("t_fishing_held1");
        m_iRodState = kWaiting;
        m_fRodStateTime = 0.0f;
        // A throw ended by the animation may leave the flight short of 1; reeling starts from this
        // value, so it has to stand at the water's end.
        m_fFlight = 1.0f;
        m_fNextBiteTest = RandomInterval(6.0f, 4.0f);
      }
      break;
    case kWaiting: {
      // Uses the float's place from the last frame, as UpdateFloat runs after this. A dot product
      // under 0.1 means the float is more than about 84 degrees off the view direction; that, or
      // walking over 4 units from where the cast was made, brings the line in without a fish, even
      // during a bite.
      const math::Float3 toFloat = math::Normalize(m_vFloatPosition - Camera.m_vPosition);
      if (math::Length(m_vPosition - m_vCastFrom) > kWalkAway ||
          math::Dot(Camera.m_Orientation.forward, toFloat) < kFloatInView) {
        RodReel();
      } else if (click) {
        // A strike during a bite hooks a fish; without one the line comes in empty.
        if (m_bBite) m_hCaughtFish = CreateFish(m_vSchoolCentre);
        RodReel();
      }
      break;
    }
    case kReeling:
      // After the first 0.4 seconds the way back takes 1 / 0.34, about 2.9 seconds. That timing
      // ends the reeling only when there is no skinned hands model to do it.
      if (m_fRodStateTime > kReelAfter) m_fFlight = std::max(m_fFlight - kReelRate * dt, 0.0f);
      if (RodAnimationEnded() || (!(Materials.m_hHands && Materials.m_hHands->pSkinMesh) && m_fFlight <= 0.0f)) {
        LandCatch();
        m_iRodState = kIdle;
        m_fRodStateTime = 0.0f;
      }
      break;
    default:
      break;
  }
}

// Turns the fish on the line into an inventory item. Which of the two kinds it becomes is drawn
// here and does not depend on the model that hung on the line. A full inventory loses the fish
// without a message.
void CPlayer::LandCatch() {
  if (!m_hCaughtFish) return;
  Engine.DeleteObject(m_hCaughtFish);
  m_hCaughtFish = nullptr;
  const char* kind = RandomFloat(1.0f) < 0.5f ? "fish1" : "fish2";
  // Counted and shown only when the fish found room in the inventory.
  if (!m_Inventory.items.Add(kind, 1)) return;
  char text[256];
  std::snprintf(text, sizeof text, "%s +1", TextMgr.GetText(">AT58"));
  const ItemDef* item = ItemMgr.FindItem(kind);
  AddPanelInfo(text, 1, nullptr, false, item ? static_cast<int32_t>(item->nId) : 0, EMenu::kTextColour);
  ++g_PlayerData.fishCaught;
}

// --- the float ---

void CPlayer::UpdateFloat() {
  HOBJECT rod = Materials.ToolOfKind(kRodKind);
  // Without the socket the line starts at the rod's origin, or at the camera when there is no rod,
  // so the path below still has a starting point.
  if (!rod || !Engine.GetObjectSocket(rod, "tip", &m_vRodTip, nullptr)) {
    Console.Print("FAILED to read socket \"tip\" from the fishing rod");
    m_vRodTip = rod ? rod->position : Camera.m_vPosition;
  }
  const float dt = m_fFrameTime;
  const float p = std::clamp(m_fFlight, 0.0f, 1.0f);
  // The straight way from tip to water, which the cast bends upward and the reeling downward. At p
  // = 0.5 the lift is about 0.95, so a cast float is 0.95 above the line's middle and a reeled one
  // 1.53 below it. The lift is 0 at both ends, so the float meets tip and water without a jump.
  const math::Float3 path = m_vRodTip + (m_vFloatWater - m_vRodTip) * p;
  switch (m_iRodState) {
    case kIdle:
      m_vFloatPosition = m_vRodTip - math::Float3{0.0f, 0.1f, 0.0f};
      break;
    case kCasting:
      m_vFloatPosition = path + math::Float3{0.0f, FlightLift(p), 0.0f};
      break;
    case kReeling:
      m_vFloatPosition = path - math::Float3{0.0f, 1.6f * FlightLift(p), 0.0f};
      break;
    case kWaiting:
      UpdateBite(dt);
      break;
    default:
      break;
  }
  if (m_hFishingFloat) Engine.SetObjectPosition(m_hFishingFloat, m_vFloatPosition, false);
}

void CPlayer::UpdateBite(float dt) {
  // Computed from m_vFloatWater anew each frame, so the bobbing and the bite's offsets added below
  // do not pile up.
  m_vFloatPosition = m_vFloatWater + math::Float3{0.0f, std::sin(2.4f * m_fFishingTime) * 0.06f, 0.0f};
  if (!m_bBite) {
    m_fBiteTimer = std::max(m_fBiteTimer - 2.0f * dt, 0.0f);
    m_fNextBiteTest -= dt;
    if (m_fNextBiteTest > 0.0f) return;
    // Renewed before the roll, or a failed roll would be repeated every frame. The value also
    // holds over a bite, which does not count it down, so a fish that lets go is followed by a
    // full wait.
    m_fNextBiteTest = RandomInterval(6.0f, 4.0f);
    const bool nearSchool = m_bSchoolVisible && FlatDistance(m_vFloatWater, m_vSchoolCentre) < m_fSchoolRadius;
    // The shorter range near a visible school makes the 0 that means a bite more likely.
    if (RandomIndex(0, nearSchool ? 4 : 10) != 0) return;
    Console.Print("Fish hook!");
    m_bBite = true;
    m_fBiteTimer = 0.0f;
  }
  m_fBiteTimer += dt;
  const math::Float3 toPlayer = math::Float3{m_vPosition.x - m_vFloatWater.x, 0.0f, m_vPosition.z - m_vFloatWater.z};
  const float away = math::Length(toPlayer);
  // The fish drags the float toward the player at 1.8 units per second of bite, but not past him:
  // after 2 seconds that is 3.6 units, or the whole distance if it is shorter. The test avoids
  // dividing by a zero distance.
  const math::Float3 pull = away > 0.0f ? toPlayer * (std::min(1.8f * m_fBiteTimer, away) / away) : toPlayer;
  const float jerk = std::sin(4.0f * m_fBiteTimer) * 0.1f * m_fBiteTimer;
  const Orientation& camera = Camera.m_Orientation;
  m_vFloatPosition = m_vFloatPosition + pull + camera.right * std::clamp(jerk, -0.3f, 0.3f) +
                     math::Float3{0.0f, -std::fabs(jerk), 0.0f};
  if (m_fBiteTimer <= kBiteLength) return;
  m_bBite = false;  // the fish let go: the float rests where it is now
  // Takes over the dragged position but keeps the water's height; otherwise the float would spring
  // back to where it was cast.
  m_vFloatWater = {m_vFloatPosition.x, m_vFloatWater.y, m_vFloatPosition.z};
}

// --- the line, in the effects pass ---

void CPlayer::RenderFishingLine() {
  if (!m_bFishing || m_iRodState == kIdle) return;
  const bool taut = m_iRodState != kWaiting || m_bBite;
  const float target = taut ? 0.2f : 1.0f;
  const float step = m_fFrameTime;
  // The sag moves toward its target by one unit per second, so the line tightens and slackens
  // gradually instead of snapping.
  m_fLineSag = m_fLineSag < target ? std::min(m_fLineSag + step, target) : std::max(m_fLineSag - step, target);
  math::Float3 previous = m_vRodTip;
  for (int i = 1; i <= 10; ++i) {
    const float t = 0.1f * static_cast<float>(i);
    math::Float3 point = m_vRodTip + (m_vFloatPosition - m_vRodTip) * t;
    // The sine is 0 at the tip and the float and 1 halfway, so a slack line hangs one full unit
    // low in its middle.
    point.y -= std::sin(kPi * t) * m_fLineSag;
    DrawPhysicsLine(previous, point, 0.4f, 0.4f, 0.4f, 1.0f);
    // The last point is the float's own, so a hooked fish is carried along here, lined up with the
    // final piece of the line.
    if (i == 10 && m_hCaughtFish) {
      Orientation hanging = Orientation::LookAlong(math::Normalize(point - previous));
      Engine.SetObjectTransform(m_hCaughtFish, point, hanging, false);
    }
    previous = point;
  }
}

// --- the school of fish ---

void CPlayer::UpdateFishSchool() {
  // The school is moved when its time is up or the player has gone beyond m_fSchoolFar. While it
  // is hidden the distance is not checked, and the short timer set by a failed placement brings
  // the next try.
  const float dt = Engine.m_fFrameTime;
  m_fSchoolRippleTimer -= dt;
  m_fSchoolTimer -= dt;
  if (m_fSchoolTimer <= 0.0f) {
    PlaceFishSchool();
    return;
  }
  if (!m_bSchoolVisible) return;
  if (FlatDistance(m_vPosition, m_vSchoolCentre) > m_fSchoolFar) {
    PlaceFishSchool();
    return;
  }
  for (SchoolFish& fish : m_Fish) SwimFish(fish, dt);
}

void CPlayer::PlaceFishSchool() {
  const float angle = RandomFloat(kTwoPi);
  // Somewhere in the ring between the near and far distances, so a new school neither appears at
  // the player's feet nor is at once too far away.
  const float distance = RandomInterval(m_fSchoolNear, m_fSchoolFar - m_fSchoolNear);
  const math::Float3 at = m_vPosition + math::Float3{std::sin(angle) * distance, 0.0f, std::cos(angle) * distance};
  math::Float3 centre;
  if (!FindWaterSurface(at, &centre)) {
    m_bSchoolVisible = false;
    for (SchoolFish& fish : m_Fish) ShowObject(fish.hObject, false);
    m_fSchoolTimer = RandomInterval(0.3f, 0.3f);
    return;
  }
  m_vSchoolCentre = centre;
  m_bSchoolVisible = true;
  m_fSchoolTimer = RandomInterval(60.0f, 60.0f);
  m_fSchoolRippleTimer = 4.0f;
  for (SchoolFish& fish : m_Fish) {
    const float a = RandomFloat(kTwoPi);
    fish.position = centre + math::Float3{std::sin(a) * m_fSchoolRadius, 0.0f, std::cos(a) * m_fSchoolRadius};
    // The objects are kept and reused from one place to the next; one that could not be created is
    // tried again at the next placement.
    if (!fish.hObject) fish.hObject = CreateFish(fish.position);
    ShowObject(fish.hObject, true);
    HeadForCentre(fish);
  }
}

// Aims the fish across the school, a little off the centre so that their paths differ. Both
// callers pass a fish at the rim or outside it, which gives the direction a length to normalize as
// long as the radius is not 0.
void CPlayer::HeadForCentre(SchoolFish& fish) const {
  math::Float3 heading = math::Normalize(math::Float3{m_vSchoolCentre.x - fish.position.x, 0.0f,
                                                      m_vSchoolCentre.z - fish.position.z});
  heading.x += RandomSpread(0.1f);
  heading.z += RandomSpread(0.1f);
  fish.heading = math::Normalize(heading);
  fish.speed = RandomInterval(0.5f, 0.3f);
  fish.swimTime = 0.0f;
}

void CPlayer::SwimFish(SchoolFish& fish, float dt) {
  fish.swimTime += dt;
  fish.position = fish.position + fish.heading * (fish.speed * dt);
  const float fromCentre = FlatDistance(fish.position, m_vSchoolCentre);
  // A fish that has just turned may still be outside the radius; the one second lets it swim back
  // in before it can be turned again.
  if (fish.swimTime > 1.0f && fromCentre > m_fSchoolRadius) HeadForCentre(fish);
  // Fish swim deeper the farther out they are: 0.2 below the centre's height in the middle, 0.5
  // below it at 3 units.
  fish.position.y = m_vSchoolCentre.y - (0.2f + 0.1f * fromCentre);
  if (fish.hObject) {
    Orientation facing = Orientation::LookAlong(fish.heading);
    facing.RotateAboutUp(std::sin(4.0f * fish.swimTime) * 0.2f);
    Engine.SetObjectTransform(fish.hObject, fish.position, facing, false);
  }
  // All fish share this timer, so the first one near the centre after it has run out makes the
  // splash and the others stay quiet until the next one.
  if (fromCentre >= 1.8f || m_fSchoolRippleTimer > 0.0f) return;
  for (int i = 0; i < 3; ++i)
    FX.CreateEffect("afx_water_ripple", math::Float3{fish.position.x + RandomSpread(0.495f), m_vSchoolCentre.y,
                                                     fish.position.z + RandomSpread(0.495f)});
  FX.CreateEffect("fx_wheel_splash_water", fish.position);
  m_fSchoolRippleTimer = RandomInterval(4.0f, 2.0f);
}
