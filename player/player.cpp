/*
 * Runs the player's frame and turns key commands into hand modes, menus and scaffold work. Update
 * is a ladder of steps in fixed order: sleep, menu, a running action, a camera hold, vehicle
 * entry, cursor mode and driving can each end the frame before the walking part is reached.
 * Whatever must go on in those states therefore has to stand above their return. On foot the frame
 * goes on to timers, targets, input, walking and physics, and input reaches SetHandMode through
 * latched key presses. TeleportTo works through the same ladder by starting a camera hold that
 * later frames count down.
 */
#include "player/player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "audio/music.h"
#include "people/game_ai.h"
#include "physics/physics.h"
#include "player/action.h"
#include "player/player_helpers.h"
#include "player/scaffold.h"
#include "render/camera.h"
#include "render/fx.h"
#include "ui/auto_map.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/env.h"

CPlayer Player;

namespace {

// Game commands of the key bindings.
constexpr int kCmdMenu = 11;
constexpr int kCmdMap = 17;
constexpr int kCmdPlace = 12;
constexpr int kCmdUse = 18;
constexpr int kCmdPlaceUse = 25;
constexpr int kCmdRepairMode = 83;
constexpr int kCmdBuildMode = 84;
constexpr int kCmdLadderMode = 85;
constexpr int kCmdEmptyHands = 88;

// Game frames since world entry at which the player starts things.
constexpr uint32_t kNewGameClockFrame = 41;
// Shared by Update and ReadInput, so both hold back until the same frame.
constexpr uint32_t kInputFromFrame = 15;
constexpr uint32_t kLevelFlightFromFrame = 26;
constexpr uint32_t kDistrictsFromEngineFrame = 100;

constexpr float kMenuReopenDelay = 1.5f;
constexpr float kCameraHoldSeconds = 4.0f;
constexpr float kHoldFadeRate = 3.0f;
constexpr float kHomeRadiusShare = 0.7142857f;
constexpr float kShelterRayHeight = 140.0f;
constexpr float kRainWeather = 0.6f;
constexpr float kRippleDistance = 0.25f;
constexpr float kRippleProbe = 1.8f;
constexpr float kRippleLift = 1.0f;
constexpr float kRippleLead = 0.25f;
// These limits cap the countdowns: a larger start value is cut to the limit on its first pass.
constexpr int kToolModeDelayMax = 20;
constexpr int kMenuDelayMax = 4;
constexpr int kJumpCooldownMax = 10;
constexpr int kMapPage = 80;
constexpr int kStatisticsPage = 85;


}  // namespace

// Reports the frame in which a key goes down. With the key held, the first call gives true and
// sets the latch, later calls give false, and a release clears it. Each key needs its own latch,
// and the call must run even when the result is not wanted, or the latch goes stale.
bool CPlayer::Pressed(int command, bool& latch) {
  const bool down = CommandMgr.IsCommandActive(command);
  const bool pressed = down && !latch;
  latch = down;
  return pressed;
}

void CPlayer::LogStep(const char* label) const {
  if (g_Settings.Debug) Console.Printf("  CPlayer::Update %s", label);
}

void CPlayer::ClearFrameFlags() {
  for (bool& f : m_bFrameFlags) f = false;
}

void CPlayer::Update() {
  if (m_bSleeping) return;
  // Read from the engine because m_fFrameTime is refreshed later, in UpdateTimers, and would still
  // hold an older frame's value here.
  const float dt = Engine.m_fFrameTime;
  m_fTorqueShown = 0.0f;
  m_fTimeSinceEntry += dt;
  m_fTimeSinceUncouple += dt;
  m_fMaterialTargetAge += dt;

  LogStep("10");
  // The test for equality sets the clock at that one frame of a new game; a loaded game keeps its
  // own time.
  if (!SaveMgr.m_bFromSave && MainGame.m_nFrame == kNewGameClockFrame) {
    Env.SetDay(122);
    Env.SetHour(10);
    Env.SetWeather(0.26f);
  }
  LogStep("20");

  const bool menuKey = CommandMgr.IsCommandActive(kCmdMenu);
  const bool menuBlocked = Menu.m_bActive || Engine.m_bLoadingWorld || Engine.m_bFastForward ||
                           SaveMgr.m_bSavePending || m_bMenuLatch;
  // The latch is set before the menu opens, so the same key press cannot open it again after it
  // closes.
  if (menuKey && Menu.m_fTimeClosed > kMenuReopenDelay && !menuBlocked) {
    m_bMenuLatch = true;
    Menu.On(0);
    return;
  }
  // A key held while the menu is blocked is latched too and must be released before it counts. A
  // key held only through the reopen delay is not latched and opens the menu when the delay ends.
  if (!menuKey)
    m_bMenuLatch = false;
  else if (menuBlocked)
    m_bMenuLatch = true;

  LogStep("30");
  LogStep("31");
  // A home radius of 14 gives a range of about 10, measured without height. Without a home the
  // result is false.
  m_bAtHome = m_hHome && FlatDistance(m_vPosition, m_hHome->position) < kHomeRadiusShare * m_hHome->fRadius;
  UpdateShelter();
  UpdateStorageSlots();
  LogStep("32");
  if (!m_bDrive) UpdateFishSchool();
  if (g_PlayerData.money < 0.0f) g_PlayerData.money = 0.0f;
  LogStep("40");
  // Shelter, storage and the money floor above are still updated during an action; the camera hold
  // below stands still until it ends.
  if (Action.m_bActionRunning) return;

  if (m_fCameraHold > 0.0f) {
    m_fCameraHold -= dt;
    // Tested again after the subtraction, so the frame in which the hold runs out goes on with the
    // normal steps instead of returning.
    if (m_fCameraHold > 0.0f) {
      UpdateCameraHold();
      return;
    }
    // The hold is over: a black screen (the wedding night's) lifts with it.
    Panel.m_bBlackScreen = false;
    PanelFadeFromBlack(kHoldFadeRate);
  }
  UpdateNeeds();
  if (m_bEnteringVehicle) {
    UpdateEnterLeaveAnimation();
    // This path returns before the walking part, so it has to step the physics itself.
    Physics.Update();
    LogStep("exit 10");
    return;
  }
  if (UpdateCursorMode()) return;
  UpdateDistrict();
  if (m_iMenuDelay) {
    // A start value of 10 becomes 3, then 2, 1 and 0, so the page opens on the fourth pass.
    m_iMenuDelay = std::min(m_iMenuDelay, kMenuDelayMax) - 1;
    if (m_iMenuDelay == 0) Menu.On(kStatisticsPage);
  }
  if (m_bDrive) {
    UpdateInVehicle();
    LogStep("exit 20");
    return;
  }
  if (m_iToolModeDelay) {
    // Counts only on foot, since driving has returned above; a start value of 20 or more takes
    // twenty passes.
    m_iToolModeDelay = std::min(m_iToolModeDelay, kToolModeDelayMax) - 1;
    if (m_iToolModeDelay == 0) SetHandMode(HAND_TOOL);
  }
  m_fTimeInVehicle = 0.0f;
  CycleHandMode();
  LogStep("50");
  UpdateAchievements();
  UpdateRipples();
  // Stands before the returns for a tied camera and for the first frames, so the timers run in
  // those cases too.
  UpdateTimers();
  LogStep("60");
  if (Engine.m_bCameraTiedToObject) {
    LogStep("exit 30");
    return;
  }
  if (MainGame.m_nFrame < kInputFromFrame) return;

  // Saved before anything moves the player. UpdateRipples ran earlier in the frame, so it sees the
  // movement of the previous walking frame.
  m_vPrevPosition = m_vPosition;
  if (!m_bVehiclesSpawned) SpawnStartVehicles();
  LogStep("70");
  // One of three ways to move: free flight, the test drive or walking. The first two skip targets
  // and key reading altogether.
  if (g_Settings.fly) {
    UpdateFreeFlight();
    Physics.Update();
  } else if (Env.m_bTestWywalania) {
    UpdateTestDrive();
    Physics.Update();
  } else {
    LogStep("701");
    UpdateInteractionTarget();
    LogStep("702");
    UpdatePickTarget();
    LogStep("703");
    if (m_bBezierWalk) {
      StepBezierWalk();
    } else {
      // An open menu stops the keys but not the walk step, and a scripted walk takes the place of
      // both.
      if (!Menu.m_bActive) ReadInput();
      UpdateWalk();
      UpdateSprintSway();
    }
    LogStep("704");
    PhysicsUpdate();
    LogStep("705");
    UpdateMaterialTarget();
    UpdatePartTarget();
    // Entering a vehicle ends the frame here, so the capsule, the upright time and the jump
    // cooldown are left for a later frame.
    if (FindVehicleToEnter()) {
      LogStep("exit 40");
      return;
    }
    LogStep("706");
    if (m_bRadiusActive && m_fRadius < 10.0f) {
      m_bSprint = m_bFast = false;
      m_bOnGround = true;
    }
    if (!Menu.m_bActive && !Action.IsSittingOrMilking()) UpdateFirstPersonCamera();
    LogStep("706");
  }

  LogStep("80");
  m_vCapsule = {0.25f, m_bCrouched ? 0.4f : 0.92f, 0.25f};
  // The movement branch for this frame is already done, so flight starts with the next one.
  // Nothing in this function turns it off again.
  if (MainGame.m_nFrame > kLevelFlightFromFrame && CurrentLevelHasNoClip()) g_Settings.fly = 1;
  m_fUprightTime = m_bCrouched ? 0.0f : m_fUprightTime + m_fFrameTime;
  LogStep("90");
  if (m_iJumpCooldown) m_iJumpCooldown = std::min(m_iJumpCooldown, kJumpCooldownMax) - 1;
  LogStep("exit");
}

// The frame time of the player's code and the timers that run on it.
void CPlayer::UpdateTimers() {
  // The only refresh of m_fFrameTime in this code. Frames that Update ends earlier leave the old
  // value in place.
  m_fFrameTime = Engine.m_fFrameTime;
  m_dFrameTime = m_fFrameTime;
  m_dPlayTime += m_dFrameTime;
  m_fTimeSinceJump += m_fFrameTime;
  m_fTimeSinceExit += m_fFrameTime;
  m_fWalkRamp = m_bSwimming ? 0.0f : m_fWalkRamp + m_fFrameTime;
  ClearFrameFlags();
  m_fCarryTime = m_hCarried ? m_fCarryTime + m_fFrameTime : 0.0f;
}

void CPlayer::UpdateShelter() {
  m_fShelterTimer -= Engine.m_fFrameTime;
  if (m_fShelterTimer > 0.0f) return;
  // The ray test is repeated at random intervals rather than each frame; m_bSheltered keeps its
  // last answer in between.
  m_fShelterTimer = RandomInterval(0.3f, 0.4f);
  // Driving or weather below 0.6 counts as sheltered, which also spares the ray test.
  if (m_bDrive || Env.m_fWeather < kRainWeather) {
    m_bSheltered = true;
    return;
  }
  SegmentHit hit;
  m_bSheltered = TestSegment(m_vPosition, {m_vPosition.x, m_vPosition.y + kShelterRayHeight, m_vPosition.z},
                             FilterNotSelf, m_hObject, &hit);
}

void CPlayer::UpdateCameraHold() {
  Camera.SetPosition(m_vPosition);
  PanelFadeFromBlack(kHoldFadeRate);
}

void CPlayer::UpdateDistrict() {
  m_fDistrictTimer -= Engine.m_fFrameTime;
  if (m_fDistrictTimer > 0.0f) return;
  m_fDistrictTimer = RandomInterval(1.0f, 1.0f);
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes)) {
    // Only district boxes that contain the player pass. The first one found decides, since each
    // way on from here returns.
    if (o.nActionPlace != g_AMapDistrict || !IsPointInObjectBox(&o, &m_vPosition, false, false)) continue;
    int district = 0;
    char tail = 0;
    // The extra character catches trailing text: "map_area7" yields one value and passes,
    // "map_area7b" yields two and is refused, as are numbers outside 1 to 10.
    if (std::sscanf(o.szName, "map_area%d%c", &district, &tail) != 1 || district < 1 || district > 10) return;
    // In the first frames the district is stored without a message, so a world start is not
    // announced as a move.
    if (district != g_PlayerData.district && Engine.m_nFrame > kDistrictsFromEngineFrame) {
      char key[16];
      // District 3 uses the text ">AT142"; ">AT139" is the part in front of each name.
      std::snprintf(key, sizeof key, ">AT%d", district + 139);
      char text[256];
      std::snprintf(text, sizeof text, "%s %s.", TextMgr.GetText(">AT139"), TextMgr.GetText(key));
      AddPanelInfo(text, 1, nullptr, false, 0, EMenu::kTextColour);
      RequestAmbientMusic();
    }
    g_PlayerData.district = district;
    return;
  }
}

void CPlayer::UpdateRipples() {
  // Standing still near the last ripple returns before the timer runs, so ripples need movement as
  // well as time.
  if (FlatDistance(m_vPosition, m_vLastRipplePos) < kRippleDistance) return;
  m_fRippleTimer -= Engine.m_fFrameTime;
  if (m_fRippleTimer > 0.0f) return;
  m_fRippleTimer = RandomInterval(0.1f, 0.1f);
  SegmentHit hit;
  m_bWading = TestSegment(m_vPosition, {m_vPosition.x, m_vPosition.y - kRippleProbe, m_vPosition.z},
                          FilterFlaggedObject, m_hObject, &hit);
  if (!m_bWading) return;
  m_vLastRipplePos = m_vPosition;
  math::Float3 at{hit.point.x, hit.point.y + kRippleLift, hit.point.z};
  const math::Float3 step = m_vPosition - m_vPrevPosition;
  const float moved = std::hypot(step.x, step.z);
  // Guards the division when there was almost no movement. A step of 0.03 by 0.04 has length 0.05
  // and shifts the ripples by 0.15 and 0.20, a quarter unit ahead.
  if (moved > 0.01f) {
    at.x += step.x / moved * kRippleLead;
    at.z += step.z / moved * kRippleLead;
  }
  for (int i = 0; i < 3; ++i)
    FX.CreateEffect("afx_water_ripple",
                    math::Float3{at.x + RandomFloat(1.0f) - 0.5f, at.y, at.z + RandomFloat(1.0f) - 0.5f});
}

// A mode out of range becomes empty hands. The hands are hidden and reloaded only on a real
// change, but any mode other than empty ends sitting or milking, even if it was already set.
void CPlayer::SetHandMode(int mode) {
  if (mode < 0 || mode > HAND_PART_TARGET) mode = HAND_EMPTY;
  if (mode != m_iHandMode) {
    HideHands();
    m_bReloadHands = true;
  }
  m_iHandMode = mode;
  if (mode != HAND_EMPTY && Action.IsSittingOrMilking()) {
    Action.SetSitting(nullptr);
    Action.SetMilking(nullptr);
  }
}

// The stored position and the physics character must move together, or the next physics step would
// start from the old place. Speed and fall start are cleared so that nothing carries over from
// there.
void CPlayer::PlaceAt(const math::Float3& point) {
  m_vPosition = point;
  Physics.WarpPlayerCharacter(point);
  m_vWalkVelocity = {};
  m_fFallStartY = kNoFall;
}

void CPlayer::TeleportTo(const math::Float3& point) {
  if (g_Settings.Debug) Console.PrintVec3("CPlayer::TeleportTo ", point);
  PlaceAt(point);
  m_bWarpPending = true;
  m_fCameraHold = kCameraHoldSeconds;
  // Called at once so the camera is at the new place in this frame; Update repeats it until the
  // hold runs out.
  UpdateCameraHold();
}

void CPlayer::ReadInput() {
  if (Engine.m_bCameraTiedToObject || Menu.m_bActive || !Engine.m_bWorldLoaded ||
      MainGame.m_nFrame < kInputFromFrame || m_bSleeping)
    return;
  if (m_bDrive)
    ReadDrivingInput();
  else
    ReadOnFootInput();
  ReadHandModeKeys();
  if (!m_bDrive) ReadScaffoldKeys();
  // Pressed comes first so the latch follows the key during a pending save; a press made then is
  // used up and does not open the map later.
  if (Pressed(kCmdMap, m_bMapKeyLatch) && !SaveMgr.m_bSavePending) {
    Menu.On(kMapPage);
    Menu.m_bMapMode = true;
    Menu.m_nMapFilter = -1;
  }
  if (Pressed(kCmdPlaceUse, m_bPlaceKeyLatch)) Action.UseVehicleAction();
}

// In the ladder hands, at a selected scaffold place: the place key builds
// it, the use key takes it down (the key hints only say so).
void CPlayer::ReadScaffoldKeys() {
  // Both latches are updated before the mode is checked, so a key already held when the ladder
  // comes out does not build or remove.
  const bool build = Pressed(kCmdPlace, m_bScaffoldBuildLatch), remove = Pressed(kCmdUse, m_bScaffoldRemoveLatch);
  if (m_iHandMode != HAND_LADDER) return;
  if (build && Scaffold.CanBuildSelected()) {
    Scaffold.Build();
    RequestAmbientMusic();
  } else if (remove && Scaffold.CanRemoveSelected()) {
    Scaffold.Remove();
  }
}

void CPlayer::ReadHandModeKeys() {
  // Pressing the key again in the same mode empties the hands. Pressed stands before the
  // permission so its latch stays current even when repair is not allowed.
  if (Pressed(kCmdRepairMode, m_bRepairKeyLatch) && g_PlayerData.repairAllowed)
    SetHandMode(m_iHandMode == HAND_REPAIR ? HAND_EMPTY : HAND_REPAIR);
  // Without permission, without a material source or when already building, this key empties the
  // hands whatever mode they were in.
  if (Pressed(kCmdBuildMode, m_bBuildKeyLatch))
    SetHandMode(g_PlayerData.rebuildAllowed && m_iHandMode != HAND_BUILD && m_hMaterialsFrom ? HAND_BUILD
                                                                                              : HAND_EMPTY);
  if (Pressed(kCmdLadderMode, m_bLadderKeyLatch) && g_PlayerData.ladderAllowed)
    SetHandMode(m_iHandMode == HAND_LADDER ? HAND_EMPTY : HAND_LADDER);
  // Checked last, so it wins over a mode key pressed in the same frame.
  if (Pressed(kCmdEmptyHands, m_bCancelKeyLatch)) SetHandMode(HAND_EMPTY);
}
