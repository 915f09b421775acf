// What the walking player points at (the villager or usable object in
// front, the building part under the cross-hair), the use and click keys,
// hand-mode cycling and the free-mouse cursor mode.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/action_params.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/input_devices.h"
#include "engine/mouse.h"
#include "engine/object_filters.h"
#include "engine/save_mgr.h"
#include "people/dialog.h"
#include "people/pmgr.h"
#include "physics/physics.h"
#include "player/action.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/player_helpers.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "ui/menu.h"

namespace {

// Rays cast from the camera at short random intervals pick a target and leave it in member fields,
// and the use and click keys act on that stored target rather than casting again. Both target
// updates therefore read their key first, against the result of an earlier search. Hand modes are
// stepped through as tabs, with the wheel or a pad button, skipping tabs that are not available
// now. The cursor mode reuses the mouse's yaw and pitch as screen coordinates, so the view's mouse
// state is saved before it and restored after it.
constexpr int kCmdMenu = 11;
constexpr int kCmdClick = 12;
constexpr int kCmdUse = 18;
constexpr int kCmdCursor = 93;
constexpr float kUseAfterLeaving = 1.0f;  // seconds since leaving a vehicle
constexpr float kMaterialTargetSettle = 1.0f;
constexpr float kTalkRay = 5.2f;
constexpr float kTalkReach = 3.2f;
constexpr float kPartRay = 4.0f;
constexpr float kToolPullFrom = 0.8f;
constexpr float kToolPull = 0.2f;
constexpr float kRepairToolRight = 0.4f;
constexpr float kRepairToolDown = 0.3f;
constexpr float kWheelStep = 0.4f;
constexpr int32_t kFramesAfterLoad = 5;
constexpr int32_t kCyclingFramesAfterLoad = 40;
constexpr float kCursorMargin = 8.0f;
constexpr int kResetBuildingPage = 110;
constexpr int kTabCancel = 5;
constexpr double kPi = std::numbers::pi;


// False for a game that was not started from a save, whatever the frame count.
bool WithinFramesAfterLoad(int32_t frames) { return SaveMgr.m_bFromSave && SaveMgr.m_nFramesSinceLoad < frames; }

// The villager of the object when it would talk now: it shows its talk
// marker or offers a hero dialog.
bool IsVillagerReadyToTalk(HOBJECT o) {
  const Postac* p = PMgr.FindNPCByObject(o);
  return p && (p->bTalkMarker || p->szHeroDialog[0]);
}

// The order in which the tabs follow each other; tabs 3 and 4 stand
// between 2 and the cancel tab.
constexpr int kTabCycle[] = {0, 1, 2, kTabCancel};

}  // namespace

// --- the villager or object in front ---

void CPlayer::UpdateInteractionTarget() {
  // Stands before the early returns because the key also serves the foot action, and a foot object
  // ends this method on the next line.
  ReadUseKey();
  if (m_hCarried || Action.m_hFootObject || WithinFramesAfterLoad(kFramesAfterLoad)) return;
  m_fTalkSearchTimer -= Engine.m_fFrameTime;
  if (m_fTalkSearchTimer > 0.0f) return;
  m_fTalkSearchTimer = RandomInterval(0.2f, 0.5f);
  m_hTalkTarget = nullptr;
  const math::Float3 end = Camera.m_vPosition + Camera.m_Orientation.forward * kTalkRay;
  SegmentHit hit;
  if (!TestSegment(Camera.m_vPosition, end, FilterNotSelf, m_hObject, &hit)) {
    m_vRayHit = end;
    // A miss still leaves usable values: the ray's end as the point and the far plane as the
    // distance.
    m_fRayDistance = Camera.m_fFar;
    return;
  }
  m_vRayHit = hit.point;
  m_fRayDistance = hit.distance;
  HOBJECT o = hit.object;
  const StrActionParams* action = o->pActionParams.get();
  if (o->bNoTarget || (action && !action->nEnabled)) return;
  const bool usable = EngineObject.CanRunAction(o) == 1;
  // Looking works over the whole 5.2 ray, a target only within 3.2: a hit at 4.5 triggers the
  // action here but sets no talk target.
  if (usable && action && action->bActionOnLook) EngineObject.TriggerAction(o);
  if (hit.distance > kTalkReach) return;
  // A villager with nothing to say does not become the target, even when its object has a usable
  // action.
  if (PMgr.FindNPCByObject(o)) {
    if (IsVillagerReadyToTalk(o)) m_hTalkTarget = o;
  } else if (usable) {
    m_hTalkTarget = o;
  }
}

// The on-foot use key, once per press: the talk target, the material
// target, then the place the actions detect.
void CPlayer::ReadUseKey() {
  // Pressed comes first so that it is called with its latch even during the second after leaving a
  // vehicle.
  if (!Pressed(kCmdUse, m_bUseLatch) || m_fTimeSinceExit <= kUseAfterLeaving) return;
  if (HOBJECT o = m_hTalkTarget) {
    // Asked again because the target can date from an earlier search and the villager's readiness
    // may have changed since.
    if (IsVillagerReadyToTalk(o)) PMgr.TalkToActor(o);
    if (!o->bActionDone) EngineObject.TriggerAction(o);
  } else if (m_hMaterialTarget) {
    // A material target that is still too young uses up the press; the foot action is not tried
    // instead.
    if (m_fMaterialTargetAge > kMaterialTargetSettle) UseMaterialTarget();
  } else if (Action.m_hFootObject) {
    Action.UseFootAction();
  }
}

// --- the building part under the cross-hair ---

void CPlayer::UpdatePartTarget() {
  if (m_iHandMode != HAND_REPAIR && m_iHandMode != HAND_BUILD && m_iHandMode != HAND_PART_TARGET) return;
  ReadClickKey();
  // While the button is held the target and its flags stay as they are, and m_bPartChanged stays
  // set, which keeps UpdateCursorMode blocked until the release.
  if (Mouse.m_State.buttons[0]) return;
  m_bPartChanged = false;
  if (m_hVehicleToEnter || m_hMaterialTarget || Action.m_hFootObject) return;
  m_fPartSearchTimer -= Engine.m_fFrameTime;
  if (m_fPartSearchTimer > 0.0f) return;
  m_fPartSearchTimer = RandomInterval(0.1f, 0.3f);
  m_hPartTarget = nullptr;
  m_bPartRepairable = m_bPartReplaceable = false;
  m_vToolPoint = {};
  const Orientation& camera = Camera.m_Orientation;
  SegmentHit hit;
  if (!TestSegment(Camera.m_vPosition, Camera.m_vPosition + camera.forward * kPartRay, FilterNotSelf, m_hObject,
                   &hit))
    return;
  // The object becomes the target even without a building path; both flags then stay false and a
  // click does nothing.
  HOBJECT o = m_hPartTarget = hit.object;
  if (const BuildingPath* path = CMaterials::FindBuildingPath(o->pBuilding, o->nBuildingPartId)) {
    const int32_t selected = Materials.m_iCurrentMaterial;
    for (int32_t i = 0; i < path->nCount; ++i) {
      const BuildingPartDef* part = CMaterials::FindBuildingPart(o->pBuilding, path->nParts[i]);
      if (!part) continue;
      // A negative material marks a part that can be repaired; one such part on the path is
      // enough.
      if (m_iHandMode == HAND_REPAIR && part->nMaterial < 0) {
        m_bPartRepairable = true;
        break;
      }
      if (m_iHandMode == HAND_BUILD && selected >= 0 && selected < MAX_MATERIALS && part->nMaterial == selected) {
        m_bPartReplaceable = true;
        break;
      }
    }
  }
  m_vToolPoint = hit.point;
  // Pulls the tool back towards the camera, off the surface: a hit at 2.0 puts it at 1.8, while
  // one at 0.7 stays where it is.
  if (hit.distance > kToolPullFrom) m_vToolPoint = m_vToolPoint - camera.forward * kToolPull;
  if (m_iHandMode == HAND_REPAIR)
    m_vToolPoint = m_vToolPoint + camera.right * kRepairToolRight - camera.up * kRepairToolDown;
}

void CPlayer::ReadClickKey() {
  if (!Pressed(kCmdClick, m_bClickLatch) || !m_hPartTarget) return;
  if (m_iHandMode == HAND_REPAIR && m_bPartRepairable) {
    Materials.StartPartChange(m_hPartTarget, kNoMaterial);
  } else if (m_iHandMode == HAND_BUILD && m_bPartReplaceable && Materials.m_iCurrentMaterial >= 0) {
    Materials.StartPartChange(m_hPartTarget, Materials.m_iCurrentMaterial);
  }
}

// --- hand modes by tab ---

bool CPlayer::IsTabAvailable(int tab) const {
  // With something carried only the cancel tab is left, so cycling in either direction ends on
  // empty hands.
  if (m_hCarried) return tab == kTabCancel;
  switch (tab) {
    case 0:
      return g_PlayerData.repairAllowed != 0;
    case 1:
      return g_PlayerData.rebuildAllowed && m_hMaterialsFrom;
    case 2:
      return g_PlayerData.ladderAllowed != 0;
    case kTabCancel:
      return true;
    default:
      return false;
  }
}

// The inverse of SelectTab: tab n stands for hand mode n + 1, and the cancel tab for HAND_EMPTY.
int CPlayer::CurrentTab() const { return m_iHandMode == HAND_EMPTY ? kTabCancel : m_iHandMode - 1; }

int CPlayer::NextTab(int tab) const {
  // The position of the tab in the cycle; 3 and 4 come just before the cancel tab.
  int at = tab <= 2 ? tab : tab == kTabCancel ? 3 : 2;
  // Four steps visit each position once and come back to the start, so a tab that is the only one
  // available returns itself.
  for (int step = 0; step < 4; ++step) {
    at = (at + 1) % 4;
    if (IsTabAvailable(kTabCycle[at])) return kTabCycle[at];
  }
  return tab;
}

int CPlayer::PreviousTab(int tab) const {
  // Tabs 3 and 4 share the cancel tab's position here, so stepping back from them tries tab 2
  // first.
  int at = tab <= 2 ? tab : 3;
  for (int step = 0; step < 4; ++step) {
    // Adding 3 modulo 4 steps back by one without going negative: from position 0 it gives 3, the
    // cancel tab.
    at = (at + 3) % 4;
    if (IsTabAvailable(kTabCycle[at])) return kTabCycle[at];
  }
  return tab;
}

void CPlayer::SelectTab(int tab) { SetHandMode(tab == kTabCancel ? HAND_EMPTY : tab + 1); }

void CPlayer::CycleHandMode() {
  const double wheel = Mouse.m_State.wheel;
  if (m_bDrive || Dialog.IsHeroDialogActive() || Menu.m_bActive || WithinFramesAfterLoad(kCyclingFramesAfterLoad)) {
    // Follows the wheel while cycling is blocked, so that turns made meanwhile do not change the
    // tab afterwards.
    m_dWheelSeen = wheel;
    // A pad button held through the blocked time must be let go before it counts as a press.
    m_bPadCycleLatch = true;
    SetHandMode(HAND_EMPTY);
    return;
  }
  const bool pad = g_Input.activeDevice >= 0 && g_Input.activeDevice <= 3;
  if (pad) {
    const bool down = IsPadNextVehicleDown() || IsPadPreviousVehicleDown();
    // Either pad button steps forward; there is no backward step on the pad.
    if (down && !m_bPadCycleLatch) SelectTab(NextTab(CurrentTab()));
    m_bPadCycleLatch = down;
    return;
  }
  const double change = wheel - m_dWheelSeen;
  // Small turns add up, since m_dWheelSeen moves only on a step: two turns of 0.3 make 0.6 and
  // change one tab. A larger turn within one call still changes just one.
  if (std::fabs(change) <= kWheelStep) return;
  m_dWheelSeen = wheel;
  SelectTab(change < 0.0 ? PreviousTab(CurrentTab()) : NextTab(CurrentTab()));
}

// --- the cursor mode ---

bool CPlayer::UpdateCursorMode() {
  const bool blocked = m_bPartChanged || m_bEnteringVehicle || m_bCursorBlocked;
  // The block lasts for one call; whoever needs it longer must set it again before each one.
  m_bCursorBlocked = false;
  const bool was = m_bCursorMode;
  const bool pad = g_Input.activeDevice >= 0 && g_Input.activeDevice <= 3;
  const bool toggle = Pressed(kCmdCursor, m_bCursorLatch) && (!pad || IsPadAlternateHeld());
  // A block wins over the toggle and also ends a cursor mode that is already on.
  if (blocked)
    m_bCursorMode = false;
  else if (toggle)
    m_bCursorMode = !m_bCursorMode;
  else if (m_bCursorMode && CommandMgr.IsCommandActive(kCmdMenu))
    m_bCursorMode = false;

  MouseState& mouse = Mouse.m_State;
  if (m_bCursorMode && !was) {
    // Angles from 0 to pi span the screen: a yaw of pi/2 on a width of 1280 puts the cursor at
    // 640.
    Menu.m_fCursorX = static_cast<float>(mouse.yaw / kPi) * static_cast<float>(g_D3DMain.ScreenWidth);
    Menu.m_fCursorY = static_cast<float>(mouse.pitch / kPi) * static_cast<float>(g_D3DMain.ScreenHeight);
    m_dWheelSeen = mouse.wheel;
    if (m_iHandMode == HAND_TOOL || m_iHandMode == HAND_PART_TARGET) SetHandMode(HAND_EMPTY);
    Action.SetSitting(nullptr);
    Action.SetMilking(nullptr);
  } else if (!m_bCursorMode && was) {
    Mouse.RestoreState();  // the view comes back as it was
  }
  if (!m_bCursorMode) {
    // Saved on each call outside the cursor mode, so entering it finds the state of the call
    // before. On leaving, the restore above must come first, or the cursor's angles would be saved
    // as the view.
    Mouse.SaveState();
    if (m_bResetBuildingRequest) StartBuildingReset();
    return false;
  }
  const float width = static_cast<float>(g_D3DMain.ScreenWidth), height = static_cast<float>(g_D3DMain.ScreenHeight);
  // Clamps the mouse state itself, so that movement past an edge does not pile up and have to be
  // undone before the cursor comes back.
  mouse.yaw = std::clamp(mouse.yaw, 0.0, kPi);
  mouse.pitch = std::clamp(mouse.pitch, 0.0, kPi);
  // The margin is in virtual-screen units: at a width of 1280 the scale is 1.25, so the cursor
  // stops at 1270.
  Menu.m_fCursorX = std::clamp(static_cast<float>(mouse.yaw / kPi) * width, 0.0f,
                               width - kCursorMargin * g_D3DMain.ScaleX);
  Menu.m_fCursorY = std::clamp(static_cast<float>(mouse.pitch / kPi) * height, 0.0f,
                               height - kCursorMargin * g_D3DMain.ScaleY);
  // Keeps the previous call's button beside the current one, so a new click shows as now set and
  // before clear.
  m_bClickBefore = m_bClickNow;
  m_bClickNow = mouse.buttons[0] != 0 || (pad && g_Input.buttons[0] != 0);
  return true;
}

void CPlayer::StartBuildingReset() {
  UpdateFreeLook();
  // Done before the page opens: once Menu.m_bActive is set, ComputeFieldOfView returns the menu's
  // fixed 1.3 instead of the player's view.
  Camera.UpdateProjection();
  Console.Printf("Starting MResetBuilding, frame %u", Engine.m_nFrame);
  Menu.On(kResetBuildingPage);
  m_bResetBuildingRequest = false;
}
