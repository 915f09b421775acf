#pragma once
// The player: the first-person walker, the driver of vehicles, the holder of
// tools and carried things and the owner of the player's inventory. One
// instance, `Player`, lives for the whole run; other subsystems read its
// members directly and only the player's own code writes them (except where
// a member says otherwise). The bodies are split by concern:
//   player.cpp          the frame update, hand modes, teleports, input, districts
//   player_needs.cpp    needs, achievements and progress values
//   player_walk.cpp     walking, jumping, swimming and the scripted moves
//   player_camera.cpp   the first-person, vehicle and free-flight cameras
//   player_start.cpp    construction, world entry, start vehicles and leave
//   player_vehicle.cpp  entering, leaving and driving vehicles
//   player_driving.cpp  the driving input and the engine start ramp
//   carrying.cpp        carrying, the building store and the crane hook
//   targets.cpp         cursor mode, hand-mode cycling and interaction targets
//   tab_panel.cpp       the tab panel and the player's overlay
//   hands.cpp           the hands, hand tools and held objects
//   fishing.cpp         the render hook, fishing and the fish school
//   player_save.cpp     the player's block of a save slot
#include <cstdint>
#include <string>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/vector.h"
#include "player/inventory.h"
#include "player/items.h"
#include "player/player_data.h"
#include "render/rect.h"

class SaveStream;
struct SegmentHit;
namespace gpu {
class DeviceContext;
}

// Hand modes (`m_iHandMode`), in the order of the HUD's tabs.
enum HandMode : int32_t {
  HAND_EMPTY = 0,
  HAND_REPAIR = 1,
  HAND_BUILD = 2,
  HAND_LADDER = 3,
  HAND_TOOL = 4,
  HAND_PART_TARGET = 5,
};

constexpr int kPlayerSkills = 12;
constexpr int kStorageSlots = 9;
constexpr int kTabIcons = 6;
constexpr float kNoFall = -100000000.0f;  // `m_fFallStartY` when no fall is under way

class CPlayer {
 public:
  CPlayer();
  virtual ~CPlayer();
  CPlayer(const CPlayer&) = delete;
  CPlayer& operator=(const CPlayer&) = delete;

  // --- frame (player.cpp) ---
  // The player's frame: decides which of its states runs and steps the
  // physics world once for it.
  void Update();
  // The six per-frame prompt flags, also cleared at the start of the
  // engine's update.
  void ClearFrameFlags();
  // Values above 5 (and below 0) select empty hands; a change hides the
  // held things and reloads the hands model; any mode but 0 ends sitting
  // and milking.
  void SetHandMode(int mode);
  // Puts the player at the point and holds the camera there for 4 s (the
  // screen fading in from black); no fall sound on the landing.
  void TeleportTo(const math::Float3& point);
  // The same without the camera hold: a scripted move placing the player
  // frame by frame.
  void PlaceAt(const math::Float3& point);
  // The keys and pads of this frame: walking or driving, the hand-mode
  // keys, the map key and the place-use key.
  void ReadInput();
  // The driven vehicle's object and record; null on foot.
  HOBJECT DrivenVehicle() const { return m_bDrive ? m_hObject : nullptr; }
  HTRUCK* DrivenTruck() const { return m_bDrive && m_hObject ? m_hObject->hTruck : nullptr; }

  // --- status record and progress values (player_needs.cpp) ---
  // Eat and sleep fall with the clock; their messages; the condition.
  void UpdateNeeds();
  // The marriage announcement every frame, the achievement tests every 2..4 s.
  void UpdateAchievements();
  // Raises a progress value (0..11) with diminishing returns, never past 100.
  void RaiseSkill(int index, float amount);
  std::string GetSaveSummary() const { return SaveSummary(g_PlayerData); }

  // --- walking (player_walk.cpp) ---
  void ReadOnFootInput();
  // Speed limit, friction, fall and step sounds.
  void UpdateWalk();
  // The walking player's physics frame: walk, jump, the world's step, then
  // the position and the object under the feet.
  void PhysicsUpdate();
  // An empty name stops the walk; a path shorter than 0.1 is refused.
  void StartBezierWalk(const char* path, bool fast);
  void StopBezierWalk();
  // The player rides on the object's socket, out of the physics world.
  void StartMovingOnObject(const char* object, const char* socket);
  void StopMovingOnObject();
  // The ride step: the player follows the socket of the object ridden on.
  void FollowMovementSocket();
  // The player stays within the radius round where it stands now.
  void SetMovementRadius(float radius);
  void ClearMovementRadius();

  // --- cameras (player_camera.cpp) ---
  // The free look and the damaged-part highlight, every frame from the
  // engine's look step.
  void UpdateLookAndHighlight();
  void UpdateFreeLook();
  // The eyes of the walking player: eye height, catch-up, bob and sway.
  void UpdateFirstPersonCamera();
  void UpdateSprintSway();
  // The camera of the driven vehicle: the driver's eyes or an outside one.
  void UpdateVehicleCamera();
  void UpdateFreeFlight();
  // 0 restores the default smoothing.
  void SetCameraSmoothing(float factor);
  // The vehicle the outside camera looks at: the driven one or one of the
  // chain hitched behind it (by `m_iCameraMode`).
  HOBJECT GetCameraTargetVehicle(bool wrap, bool quick);
  // The smoothing blend factor of this frame.
  float FreeLookBlend() const;

  // --- world entry and leave (player_start.cpp) ---
  void OnEnterWorld();
  void OnLeaveWorld();
  void CreateHero();
  void PlaceAtStartPoint();
  void SetStartingInventory();
  void SpawnStartVehicles();
  void SpawnVehicleAtMarker(const char* marker, const char* mesh, bool owned);

  // --- vehicles: entering, leaving and the frame at the wheel
  // (player_vehicle.cpp) ---
  // On foot, every frame: the vehicle looked at and, on the use key, its
  // entry (or, for one not yet owned, the store's page); true when an entry
  // starts.
  bool FindVehicleToEnter();
  // Seats the player in `m_hVehicleToEnter`; false without one or without
  // its truck.
  bool EnterVehicle();
  // Takes the player out of the driven vehicle: at the point (1 above it)
  // or, without one, on the free place left of the vehicle.
  void ExitVehicle(const math::Float3* point);
  // The pending enter or leave, the frame after its key (it replaces the
  // rest of the player's frame).
  void UpdateEnterLeaveAnimation();
  // The frame while driving (it steps the physics).
  void UpdateInVehicle();
  // Every 0.1 s while driving: is there a free place left of the vehicle,
  // and the use key; true when a leave starts.
  bool CheckLeaveVehicle();
  // Puts the vehicle in use (`EPhysics::SetTruckParked`); the driven one
  // keeps its chassis factor (1, 0.8, 1).
  void UseDrivenVehicle(HOBJECT vehicle);
  // Its engine started, the same way.
  void StartDrivenEngine(HOBJECT vehicle);
  // The pad's vehicle switch: out of this vehicle and into the next (or
  // previous) owned drivable one in slot order.
  void SwitchToNextVehicle();
  void SwitchToPreviousVehicle();
  // The player takes the vehicle's place and axes; the speed and the
  // direction of travel.
  void CopyVehiclePose();
  void UpdateVehicleMotion();
  // Exhaust puffs at the vehicle's "rura" socket, more with speed and
  // thick ones under full throttle at low speed.
  void UpdateExhaust();
  void EmitExhaust(bool thick);
  // Whether something lies above the vehicle.
  void TestCover();
  // The door sound of an enter or leave (once per sequence) and the door
  // value of a definition with a door attachment.
  void UpdateVehicleDoor();
  void CloseVehicleDoor();
  // The developer's test drive of the "TestWywalania" console mode.
  void UpdateTestDrive();
  // A vehicle sound for the truck update, at the player: no file stops and
  // releases the one the handle holds; no handle plays the file once;
  // otherwise the held sound is replaced by the file, kept in the handle
  // (lowered 40 m while the camera is in the cab).
  void PlayVehicleSound(const char* file, SoundRecord** handle, bool loop, bool frequencyControl);

  // --- the driving input, engine model and automatic control
  // (player_driving.cpp) ---
  // The keys and pads at the wheel: throttle, brake, steering, cruise and
  // reverse, the implement, light and camera keys.
  void ReadDrivingInput();
  // What the implement keys do beside the implement commands: the tram-line
  // marker, a wrapper's or catcher's bale (when `keysCount`, the pad's
  // alternate button held with a pad), and a mower or rake that may not
  // work switched off.
  void ReadImplementActions(bool keysCount);
  // Speed and throttle through the torque curve to the engine force.
  void UpdateEngine();
  // The controls of an `automatic` definition.
  void DriveAutomatic();

  // --- driving control (player_drive_control.cpp) ---
  // The steering value approaches the input at a rate that falls with speed.
  void UpdateSteering();
  // The engine start's brake, the automatic or manual law, a baler's
  // bale output brake.
  void DriveVehicle();
  // The drive law of every definition but `automatic`.
  void DriveManual();
  // The end both laws share: the reversing lights, the engine's drag
  // (unless braked, or `engineBraking` is false), the brake against rolling
  // the wrong way, then the parking.
  void FinishDriving(float force, float brake, bool braked, bool engineBraking);
  // In use while the throttle is on, woken while rolling, parked at rest.
  void UpdateVehicleParking();
  // The engine level behind the engine sound and the fuel use.
  void UpdateEngineLoad();
  // A combine's load value and its over-speed warning.
  void UpdateCombineLoad();
  // The engine start ramp of the driven vehicle, raised while at least four
  // of its wheels stand on a marked start surface, else lowered; at 1 the
  // vehicle's start state is set.
  void RaiseEngineStartRamp();
  void LowerEngineStartRamp();

  // --- hitching (player_hitching.cpp) ---
  // Wakes the towed chain under throttle; the reverse beep.
  void UpdateHitching();
  // Each frame in this order: a trailer at the chain's end, a 3-point
  // implement, a front attachment, a vehicle to link, a combine's header;
  // each offers what it finds and couples or uncouples on the hitch key.
  void SearchDrawbarHitch();
  void Search3PointHitch();
  void SearchFrontAttachment();
  void SearchVehicleLink();
  void SearchHeader();
  // What the searches offer the HUD this frame (null for nothing).
  HOBJECT GetHitchTarget() const { return m_bDrawbarFound ? m_hDrawbarTarget : nullptr; }
  HOBJECT GetTrailerHitchTarget() const { return m_b3PointFound ? m_h3PointTarget : nullptr; }
  HOBJECT GetTrailerAttachTarget() const { return m_bFrontFound ? m_hFrontTarget : nullptr; }
  // The link kind into `kind` when given; the target while the kind is set.
  HOBJECT GetAttachTarget(int32_t* kind) const;
  HOBJECT GetHeaderTarget() const { return m_bHeaderFound ? m_hHeaderTarget : nullptr; }

  // --- carrying (carrying.cpp) ---
  // Every 0.2..0.5 s: the building store and its storage found once, then
  // which of the nine storage slots something stands in.
  void UpdateStorageSlots();
  // On foot: the pick-up candidate and the pick-up, or, while carrying, the
  // load target and the use key on the carried object.
  void UpdatePickTarget();
  // The material source in front (every 0.1..0.3 s).
  void UpdateMaterialTarget();
  // The use key on the material target: bought in the building store, else
  // selected as the source of the hand mode 2.
  void UseMaterialTarget();
  // The carried object in front of the camera (from the render hook).
  void PlaceCarriedObject();
  // The player lets go of what he carries: only a carryable object falls,
  // pushed along the view; nothing when he carries nothing.
  void DropCarriedObject();
  // Throws a hay box in front of the camera.
  void ThrowHaybox();
  // The point raised by 0.5 lies in the building store's box; false without
  // a store.
  bool IsInsideBuildingStore(const math::Float3& point) const;
  bool HasFreeStorageSlot() const;
  // The material source is used up: it is taken off any crane holding it
  // and deleted; nothing for a fixed source or one never used up.
  void DeleteMaterialsFrom();
  // The crane hook of the driven `HDS` vehicle, every frame from the
  // engine's effects pass: its aim, the preview of a placing and the use
  // key that lifts or places.
  void UpdateCrane();
  // The aimed material source once the aim has rested 1.2 s, else null.
  HOBJECT GetCraneHookTarget() const;
  // The preview state: 0 none, 1 onto a load slot, 2 onto the ground, with
  // the preview's position and orientation when not 0.
  int32_t GetCraneHookState(math::Float3* position, Orientation* orientation) const;

  // --- cursor mode and targets (targets.cpp, tab_panel.cpp) ---
  // The cursor mode's frame and the building reset; true while it is on.
  bool UpdateCursorMode();
  void UpdateInteractionTarget();
  void UpdatePartTarget();
  void CycleHandMode();
  // The game frame's overlay: the tab panel and the machine names.
  void Render();
  // Some item with a count and a positive food value is held.
  bool HasFoodItem() const;
  // The item of the highest positive food value (null for none); with
  // `take` one of it is removed.
  const ItemDef* TakeBestFoodItem(bool take);
  // The driven vehicle; on foot the player's own vehicle 4 ahead of the
  // camera, else null.
  HOBJECT GetOwnVehicleInFront() const;
  // The tabs of the hand modes: 0..4 for modes 1..5, 5 the cancel tab.
  bool IsTabAvailable(int tab) const;
  int CurrentTab() const;
  int NextTab(int tab) const;
  int PreviousTab(int tab) const;
  void SelectTab(int tab);

  // --- tools and held objects (hands.cpp) ---
  // Hides the hands, the repair tools and every material's tool; a new
  // hands animation starts next time.
  void HideHands();
  void ResetHandsAnimation() { m_iHandsAnimation = -1; }
  // Per frame from the render hook: the hands with the tool in them, then
  // the held ladder or material (which places the hands first).
  void UpdateHandsModel();
  void UpdateHeldObject();

  // --- fishing (fishing.cpp) ---
  // Per frame from the main render: the carried object, the held object,
  // then the rod and its float while fishing.
  void RenderHook();
  // Per frame on foot: the school of fish near the player.
  void UpdateFishSchool();
  // The fishing line, in the engine's effects pass.
  void RenderFishingLine();
  // The rod's states with their hands animations: idle, casting (the
  // player's place kept) and reeling in (the bite timer cleared).
  void RodIdle();
  void RodCast();
  void RodReel();
  // The water surface under the point (1 above the water's hit) when no
  // solid object lies above the water there.
  bool FindWaterSurface(const math::Float3& point, math::Float3* water) const;

  // --- save section (player_save.cpp) ---
  void Save(SaveStream* stream);
  // Applies the block only when it is whole and sound; a saved drive
  // leaves the vehicle in `m_hVehicleToEnter` for the enter logic.
  void Load(SaveStream* stream);
  // Reads a block without applying it: whether it is one this program
  // could have written.
  static bool CheckBlock(SaveStream* stream);

  // ===== members other subsystems read =====
  int32_t m_iHandMode = HAND_EMPTY;
  int32_t m_iToolKind = 0;  // 0 motor scythe, 1 chainsaw, 2 fishing rod
  math::Float3 m_vLastRipplePos{9999.0f, 9999.0f, 9999.0f};
  float m_fRippleTimer = 0.0f;
  bool m_bCursorLatch = false;
  bool m_bCursorMode = false;  // the free mouse cursor and the tab panel
  bool m_bCursorBlocked = false;
  float m_fCameraHold = 0.0f;  // seconds the camera stays at the player after a teleport
  HOBJECT m_hBuildingStore = nullptr;
  HOBJECT m_hMaterialStorage = nullptr;
  math::Float3 m_vStorageSlots[kStorageSlots];
  bool m_bStorageSlotTaken[kStorageSlots] = {};
  HOBJECT m_hMaterialsFrom = nullptr;  // where building material comes from
  int32_t m_iToolModeDelay = 0;
  int32_t m_iMenuDelay = 0;
  float m_fLastEat = 0.0f;
  float m_fLastSleep = 0.0f;
  float m_fComplaintTimer = 0.0f;
  // One latch per edge-triggered key: held in the previous frame.
  bool m_bRepairKeyLatch = false;
  bool m_bBuildKeyLatch = false;
  bool m_bLadderKeyLatch = false;
  bool m_bCancelKeyLatch = false;
  bool m_bMapKeyLatch = false;
  bool m_bPlaceKeyLatch = false;
  bool m_bUseLatch = false;
  bool m_bScaffoldBuildLatch = false, m_bScaffoldRemoveLatch = false;
  HOBJECT m_hHome = nullptr;
  float m_fShelterTimer = 0.0f;
  bool m_bEnteringVehicle = false;
  bool m_bSheltered = false;  // something lies above the player, or no rain can reach him
  float m_fSkills[kPlayerSkills] = {};
  HOBJECT m_hPanPot = nullptr;
  float m_fFrameTime = 0.0f;  // this frame's step, from the engine
  double m_dFrameTime = 0.0;
  double m_dPlayTime = 0.0;
  HOBJECT m_hCarried = nullptr;
  HOBJECT m_hVehicleToEnter = nullptr;
  HOBJECT m_hKupVehicle = nullptr;  // the vehicle for sale the player stands at
  bool m_bAtHome = false;
  bool m_bMenuLatch = false;
  bool m_bWading = false;
  math::Float3 m_vPosition;  // the feet
  math::Float3 m_vPrevPosition;
  math::Float3 m_vCapsule{0.25f, 0.92f, 0.25f};
  float m_fSpeed = 0.0f;  // the driven vehicle's, signed, forward positive
  bool m_bVehiclesSpawned = false;
  HOBJECT m_hObject = nullptr;  // "hero" on foot, the vehicle while driving
  HOBJECT m_hHeroObject = nullptr;
  HOBJECT m_hTalkTarget = nullptr;
  bool m_bDrive = false;
  float m_fEnterProgress = 0.0f;
  // Vehicle camera: 0, 1 the driver's eyes, 2 near outside, 3 far outside,
  // 4 and up outside on the n-th hitched vehicle.
  int32_t m_iCameraMode = 2;
  bool m_bSleeping = false;  // in bed: the player is frozen

  // ===== at the wheel: what the vehicles read =====
  float m_fEngineRpm = 0.0f;       // the engine speed, at least 900 while driving
  float m_fEngineLoad = 0.0f;      // the engine level 0..2.6 (the engine sound's load, full from 1)
  float m_fExtraFrequency = 0.0f;  // the engine sound's extra frequency of spinning wheels
  float m_fTorque = 0.0f;          // the torque curve's output
  float m_fTorqueShown = 0.0f;     // the vehicle debug display's copy, cleared every frame
  float m_fSteeringSmoothed = 0.0f;  // the steering value given to the vehicle, -1..1
  float m_fThrottle = 0.0f;  // 0..1; holds the brake key's value while reversing
  float m_fBrake = 0.0f;     // 0..1
  bool m_bReverseGear = false;  // the driven vehicle's reverse flag, as last driven
  bool m_bCruise = false;

  // ===== at the wheel: input and engine =====
  float m_fSteeringInput = 0.0f;  // wheel angle in radians, within the maximum angle
  bool m_bPedal = false;          // a pedal or the pad's throttle was used this frame
  bool m_bCruiseLatch = false;
  bool m_bCmd0Latch = false, m_bCmd1Latch = false, m_bCmd2Latch = false, m_bCmd3Latch = false;
  bool m_bImplementActionLatch = false;
  bool m_bFrontCmd3Latch = false, m_bLightsLatch = false, m_bCameraKeyLatch = false;
  bool m_bCameraSnap = false;  // the camera mode changed; the vehicle camera clears it
  float m_fSpeedRatio = 0.0f;  // |speed| / 12
  float m_fEngineForce = 0.0f;
  float m_fKindLimit = 1.0f;   // m/s: the vehicle kind's speed limit
  float m_fShownLimit = 1.0f;  // m/s: the limit the dashboard shows
  float m_fWheelSpinLoad = 0.0f, m_fImplementLoad = 0.0f;
  float m_fPullLoad = 0.0f;  // 8 in a frame the vehicle pulls hard
  float m_fLoadBlink = 0.0f;  // the combine load warning's blink, 0..0.26 s
  float m_fStartRamp = 0.0f;  // the engine start ramp, 0..1
  // Shown by the dashboard and the HUD: the vehicle was just entered, its
  // lights are on, a combine goes too fast on a field.
  bool m_bJustEntered = false, m_bLightsShown = false, m_bOverSpeed = false;

  // ===== at the wheel: entering, leaving and pose =====
  bool m_bEnterDirection = false;  // the pending change: true enter, false leave
  HOBJECT m_hPendingVehicle = nullptr;
  int32_t m_iEnterPhase = 0;
  float m_fEnterDistance = 0.0f;
  float m_fEnterBob = 0.0f;
  bool m_bDoorSoundPlayed = false;  // in this enter or leave sequence
  bool m_bCanLeave = false;         // the leave hint
  float m_fLeaveCheckTimer = 0.0f;
  float m_fExhaustTimer = 0.0f;
  float m_fReverseBeepTimer = 0.0f;
  math::Float3 m_vVehicleForward{0.0f, 0.0f, 1.0f}, m_vVehicleRight{1.0f, 0.0f, 0.0f}, m_vVehicleUp{0.0f, 1.0f, 0.0f};
  math::Float3 m_vVelocity;  // forward x speed
  math::Float3 m_vTravelDirection, m_vTravelVelocity;
  math::Float3 m_vLastVehiclePosition;
  bool m_bMovingForward = true;
  bool m_bCovered = false;  // something lies above the vehicle
  // The test drive: the hero model, the leg, the distance along it and
  // the smoothed height.
  HOBJECT m_hTestHero = nullptr;
  int32_t m_iTestWaypoint = 0;
  float m_fTestLegDistance = 0.0f;
  float m_fTestHeight = 0.0f;

  // ===== at the wheel: hitching =====
  float m_fDrawbarTimer = 0.0f, m_f3PointTimer = 0.0f, m_fFrontTimer = 0.0f, m_fHeaderTimer = 0.0f;
  HOBJECT m_hDrawbarTarget = nullptr, m_hDrawbarTower = nullptr;
  HOBJECT m_h3PointTarget = nullptr, m_hFrontTarget = nullptr, m_hLinkTarget = nullptr, m_hHeaderTarget = nullptr;
  bool m_bDrawbarFound = false, m_b3PointFound = false, m_bFrontFound = false, m_bHeaderFound = false;
  // 0 none; 2 or 1 a candidate ahead, -1 or -2 one behind (by the points paired).
  int32_t m_iLinkKind = 0;
  bool m_bPutOnTrolleyHint = false, m_bTakeFromTrolleyHint = false;

  bool m_bHideDriver = false;  // the driver figure sinks out of sight
  bool m_bInVehicle = false;
  bool m_bSecondState = false;
  bool m_bDrivingOption = false;  // pad throttle values below 0.75 are dropped
  int32_t m_iSelectedSeedling = -1;  // the orchard tree kind chosen in the menu; -1 none
  HOBJECT m_hPickCandidate = nullptr;  // what the use key would pick up
  HOBJECT m_hMaterialTarget = nullptr;
  HOBJECT m_hPartTarget = nullptr;
  // The aimed part can be repaired, or rebuilt with the current material;
  // a change just completed (the part target search clears it).
  bool m_bPartRepairable = false;
  bool m_bPartReplaceable = false;
  bool m_bPartChanged = false;
  HOBJECT m_hLoadTarget = nullptr;
  bool m_bResetBuildingRequest = false;  // the tab panel asked for a building reset
  // The interaction targets: the talk search, the last ray's length and
  // end, the part search and the point the hand tool works at.
  float m_fTalkSearchTimer = 0.0f;
  float m_fRayDistance = 0.0f;
  math::Float3 m_vRayHit;
  float m_fPartSearchTimer = 0.0f;
  math::Float3 m_vToolPoint;
  bool m_bClickLatch = false;
  bool m_bPadCycleLatch = false;
  // The cursor mode's button, now and in the frame before; the item chosen
  // in the tab panel's grid.
  bool m_bClickNow = false;
  bool m_bClickBefore = false;
  int m_iTabItem = -1;
  bool m_bFrameFlags[6] = {};
  // The camera's zoom: active, and widening rather than narrowing.
  bool m_bZoom = false;
  bool m_bZoomWiden = false;
  // Carrying: the searches' timers, the seconds since the last pick-up,
  // drop or load, whether the use key may act on the carried object, the
  // last load test's answer for the HUD (1 full) and the carry bob.
  float m_fPickSearchTimer = 0.0f;
  float m_fPickRest = 0.0f;
  bool m_bCarryActionReady = false;
  int32_t m_iCargoState = 0;
  bool m_bCargoBusy = false;
  float m_fCarryBobPhase = 0.0f;
  float m_fStorageTimer = 0.0f;
  float m_fMaterialSearchTimer = 0.0f;
  // The crane hook: the aim timer (since the last lift or placing), the
  // search timer, the aimed source, the preview (state, place, load slot),
  // whether the hook is over the load bed, and the names the HUD shows of
  // the held and the aimed material.
  float m_fCraneAimTimer = 0.0f;
  float m_fCraneSearchTimer = 0.0f;
  HOBJECT m_hHookTarget = nullptr;
  int32_t m_iHookPreview = 0;
  math::Float3 m_vHookPreviewPosition;
  Orientation m_HookPreviewOrientation;
  int32_t m_iHookSlot = -1;
  bool m_bHookOverLoadBed = false;
  bool m_bCraneKeyLatch = false;
  char m_szHookHeldText[256] = {};
  char m_szHookTargetText[256] = {};

  // ===== running timers =====
  float m_fTimeSinceEntry = 0.0f;  // since the last vehicle entry, every frame
  float m_fTimeInVehicle = 0.0f;   // grown only while driving
  float m_fTimeSinceUncouple = 0.0f;
  float m_fMaterialTargetAge = 0.0f;
  float m_fTimeSinceExit = 0.0f;  // since leaving a vehicle
  float m_fCarryTime = 0.0f;
  float m_fDistrictTimer = 0.0f;
  float m_fAchievementTimer = 0.0f;
  float m_fAchievementRecheckTimer = 0.0f;

  // ===== walking =====
  math::Float3 m_vWalkVelocity;  // per physics step, y always 0
  float m_fWalkLimit = 0.0f;
  float m_fWalkRamp = 0.0f;  // seconds of continuous walking
  bool m_bSprint = false;
  bool m_bFast = false;
  bool m_bBackward = false;
  bool m_bStrafeLeftFast = false;
  bool m_bStrafeRightFast = false;
  bool m_bMovedThisFrame = false;
  bool m_bCrouched = false;
  float m_fCrouchOffset = 0.0f;  // 0 .. -0.4
  int32_t m_iCrouchRequest = 0;  // frames, from the level scripts
  float m_fUprightTime = 0.0f;   // the crouch timer: zero while crouched
  bool m_bOnGround = false;
  bool m_bWasOnGround = false;
  bool m_bJumping = false;
  bool m_bJumpLatch = false;
  int32_t m_iJumpCooldown = 0;
  float m_fTimeSinceJump = 0.0f;
  float m_fFallStartY = kNoFall;
  float m_fStepTimer = 0.0f;
  bool m_bStepFoot = false;
  HOBJECT m_hGroundObject = nullptr;  // the mesh under the feet
  math::Float3 m_vGroundObjectPos;
  math::Float3 m_vGroundObjectMove;
  bool m_bSwimming = false;
  bool m_bWarpPending = false;  // the controller goes to `m_vPosition` before the next step
  bool m_bEarlyFrames = false;
  bool m_bRadiusActive = false;
  float m_fRadius = 0.0f;
  math::Float3 m_vRadiusCentre;
  bool m_bBezierWalk = false;
  bool m_bBezierFast = false;
  int32_t m_iBezierPhase = 0;
  char m_szBezierName[256] = {};
  double m_dBezierLength = 0.0;
  double m_dBezierDistance = 0.0;
  math::Float3 m_vBezierTarget;
  bool m_bOnObject = false;
  char m_szRideObject[256] = {};
  char m_szRideSocket[256] = {};

  // ===== cameras =====
  Orientation m_ViewOrientation;
  math::Float3 m_vPrevForward{0.0f, 0.0f, 1.0f};
  math::Float3 m_vPrevRight{1.0f, 0.0f, 0.0f};
  math::Float3 m_vPrevUp{0.0f, 1.0f, 0.0f};
  float m_fSmoothing = 0.0f;
  float m_fEyeHeight = 0.78f;
  float m_fCameraCatchUp = 0.0f;
  float m_fBobPhase = 0.0f;
  float m_fBobTimer = 0.0f;
  math::Float3 m_vSway;
  math::Float3 m_vSwayAngles;
  float m_fSwayWeight = 0.0f;
  int32_t m_iSwayIndex = 0;
  float m_fSwayFraction = 0.0f;
  float m_fSwayDelay = 0.0f;
  float m_fSwimDip = 0.0f;
  float m_fLookYaw = 0.0f;
  float m_fLookPitch = 0.0f;
  math::Float3 m_vCameraPos;
  float m_fZoom = 0.0f;
  float m_fZoomSmoothed = 0.0f;
  float m_fLateral = 0.0f;
  float m_fPullBack = 0.0f;
  bool m_bSpeedPullBack = false;
  float m_fLookIdle = 0.0f;

  // ===== fishing =====
  // Fishing this frame; the rod state (0 idle, 1 casting, 2 waiting, 4
  // reeling), its time and the time fished; the aim; the float's flight
  // 0..1, its water point and place, the rod tip and where the cast was
  // made; the bite, the next bite test, the fish on the line, the line's sag.
  bool m_bFishing = false;
  int32_t m_iRodState = 0;
  float m_fRodStateTime = 0.0f;
  float m_fFishingTime = 0.0f;
  bool m_bCastPossible = false;
  math::Float3 m_vCastTarget;
  float m_fFlight = 0.0f;
  math::Float3 m_vFloatWater, m_vRodTip, m_vFloatPosition, m_vCastFrom;
  bool m_bBite = false;
  float m_fBiteTimer = 0.0f;
  float m_fNextBiteTest = 0.0f;
  HOBJECT m_hCaughtFish = nullptr;
  float m_fLineSag = 1.0f;
  bool m_bRodClickLatch = false;
  // The school of five fish near the player.
  struct SchoolFish {
    HOBJECT hObject = nullptr;
    math::Float3 position, heading;
    float speed = 0.0f, swimTime = 0.0f;
  };
  math::Float3 m_vSchoolCentre;
  bool m_bSchoolVisible = false;
  float m_fSchoolTimer = 0.0f, m_fSchoolRippleTimer = 0.0f;
  float m_fSchoolNear = 20.0f, m_fSchoolFar = 30.0f, m_fSchoolRadius = 8.0f;
  SchoolFish m_Fish[5];

  // ===== world objects and images =====
  HOBJECT m_hFishingFloat = nullptr;
  HOBJECT m_hKitchen = nullptr;
  HOBJECT m_hSecondMarker = nullptr;  // the marker left behind while driving
  math::Float3 m_vCookPosition;
  Orientation m_CookOrientation;
  math::Float3 m_vHandsOffset{-0.85f, 0.12f, 0.0f};  // up, forward, right
  int32_t m_iHandsAnimation = -1;  // -1 none yet, 0 idle, 1 working, 2 walking idle
  float m_fHandWorkTimer = 0.0f;    // the work sound's 0.2 s
  float m_fHeldPush = 0.0f;         // -1..0: the held material sinks while a change waits
  float m_fHeldBobPhase = 0.0f;
  bool m_bReloadHands = false;
  double m_dWheelSeen = 0.0;  // the mouse wheel position last used for hand-mode cycling
  ERect m_CursorRect;
  ERect m_TabFrameRect;
  ERect m_TabIcons[kTabIcons];

  // The player's items: the last member.
  InventoryBlock m_Inventory{};

 private:
  // One edge-triggered command: true in the frame its key goes down.
  static bool Pressed(int command, bool& latch);
  void LogStep(const char* label) const;
  void ReadUseKey();
  void ReadClickKey();
  void StartBuildingReset();
  // The tab panel's parts, each true when it closed the panel.
  void DrawTabPanel();
  bool DrawTabSelector();
  bool DrawItemButtons();
  bool DrawServiceBox();
  void CloseTabPanel();
  void EatItem(const ItemDef& item);
  void RescueVehicle(HOBJECT vehicle);
  void AnimateHands(bool toolMode, int32_t kind);
  // Fishing's parts: the aim, the rod's states, the catch, the float and
  // its bite, the school's placing and swimming.
  void AimRod();
  void UpdateRod();
  void LandCatch();
  void UpdateFloat();
  void UpdateBite(float dt);
  void PlaceFishSchool();
  void HeadForCentre(SchoolFish& fish) const;
  void SwimFish(SchoolFish& fish, float dt);
  // Carrying's parts: the pick-up of the candidate, the frame while
  // carrying, and the crane hook's aim with and without a load.
  void PickUp();
  void UpdateCarry();
  void FindMaterialTarget();
  void ClearCraneHook();
  void AimHeldLoad(HOBJECT vehicle, HOBJECT held);
  void AimHookTarget(const math::Float3& hook);
  void UpdateTimers();
  void UpdateShelter();
  void UpdateDistrict();
  void UpdateRipples();
  void UpdateCameraHold();
  void ReadHandModeKeys();
  void ReadScaffoldKeys();
  void ResetWorldState();
  // Walking's parts.
  void ReadCrouch(bool fast);
  void ReadJump();
  void PlayStepSound();
  void UpdateGroundObject();
  void StepGroundObject();
  void StepBezierWalk();
  void ClampToMovementRadius();
};

extern CPlayer Player;
