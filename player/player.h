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
//   player_carry.cpp    carrying, the building store and the crane hook
//   player_cursor.cpp   cursor mode, the tab panel and interaction targets
//   player_tools.cpp    hand tools, held objects and fishing
#include <cstdint>
#include <string>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/vector.h"
#include "player/inventory.h"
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

  // --- vehicles (player_vehicle.cpp, player_driving.cpp) ---
  // The enter animation's step (it steps the physics).
  void UpdateEnteringVehicle();
  // The frame while driving (it steps the physics).
  void UpdateInVehicle();
  // The use key at a vehicle on foot; true when entering starts.
  bool RequestVehicleEntry();
  void EnterVehicle(HOBJECT vehicle);
  // Leaves the driven vehicle, the player standing at the point.
  void ExitVehicle(const math::Float3& point);
  // The hero-model test drive of the "TestWywalania" console mode.
  void UpdateHeroModelTest();
  void ReadDrivingInput();
  // The engine start ramp of the driven vehicle, raised while at least four
  // of its wheels stand on a marked start surface, else lowered.
  void RaiseEngineStartRamp();
  void LowerEngineStartRamp();
  // A looping engine sound of the driven vehicle at the player, kept by the
  // caller (the main engine sound or the secondary one); null when it
  // cannot be played.
  SoundRecord* PlayVehicleSound(const char* file, bool mainSound);

  // --- carrying (player_carry.cpp) ---
  void UpdateStorageSlots();
  void UpdatePickTarget();
  void UpdateMaterialTarget();
  // The player lets go of what he carries; nothing when he carries nothing.
  void DropCarriedObject();
  // Throws a hay box in front of the camera.
  void ThrowHaybox();
  // The crane hook: the object it aims at (null when none) and, while it
  // holds or carries something, its own object at its position and
  // orientation (false when it holds nothing).
  HOBJECT GetCraneHookTarget() const { return m_hCraneTarget; }
  bool GetCraneHookState(HOBJECT* hook, Orientation* orientation, math::Float3* position) const;

  // --- cursor mode and targets (player_cursor.cpp) ---
  // The cursor mode's frame and the building reset; true while it is on.
  bool UpdateCursorMode();
  void UpdateInteractionTarget();
  void UpdatePartTarget();
  void CycleHandMode();
  // The game frame's overlay: the tab panel and the machine names.
  void Render();

  // --- tools and fishing (player_tools.cpp) ---
  void HideHeldObjects();
  void UpdateFishing();
  // The player's second effect pass, after the crane lines.
  void RenderSecondEffectPass(gpu::DeviceContext* context);

  // --- save section ---
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);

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

  // The driven vehicle's engine and controls, read by the vehicles: rpm,
  // load 0..1, the extra engine frequency of wheel spin, torque, the
  // smoothed steering, throttle and brake 0..1 and the reverse gear.
  float m_fEngineRpm = 0.0f;
  float m_fEngineLoad = 0.0f;
  float m_fExtraFrequency = 0.0f;
  float m_fTorque = 0.0f;
  float m_fTorqueShown = 0.0f;  // the vehicle debug display's copy, cleared every frame
  float m_fSteeringSmoothed = 0.0f;
  float m_fThrottle = 0.0f;
  float m_fBrake = 0.0f;
  bool m_bReverseGear = false;
  bool m_bCruise = false;
  bool m_bHideDriver = false;  // the driver figure sinks out of sight
  bool m_bInVehicle = false;
  bool m_bSecondState = false;
  bool m_bDrivingOption = false;  // pad throttle values below 0.75 are dropped
  bool m_bInsideBuilding = false;  // set by the building code: the sun rays ease down
  int32_t m_iSelectedSeedling = -1;  // the orchard tree kind chosen in the menu; -1 none
  HOBJECT m_hPickCandidate = nullptr;  // what the use key would pick up
  HOBJECT m_hMaterialTarget = nullptr;
  HOBJECT m_hPartTarget = nullptr;
  HOBJECT m_hLoadTarget = nullptr;
  bool m_bResetBuildingRequest = false;  // the tab panel asked for a building reset
  bool m_bFrameFlags[6] = {};
  // The camera's zoom: active, and widening rather than narrowing.
  bool m_bZoom = false;
  bool m_bZoomWiden = false;
  // The crane hook: what it aims at, and its object while it holds or
  // carries something.
  HOBJECT m_hCraneTarget = nullptr;
  HOBJECT m_hCraneHook = nullptr;
  Orientation m_CraneHookOrientation;
  math::Float3 m_vCraneHookPosition;

  // ===== running timers =====
  float m_fTimeInVehicle = 0.0f;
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

  // ===== world objects and images =====
  HOBJECT m_hFishingFloat = nullptr;
  HOBJECT m_hKitchen = nullptr;
  HOBJECT m_hSecondMarker = nullptr;  // the marker left behind while driving
  math::Float3 m_vCookPosition;
  Orientation m_CookOrientation;
  math::Float3 m_vHandsOffset{-0.85f, 0.12f, 0.0f};  // up, forward, right
  int32_t m_iHandsAnimation = -1;
  bool m_bReloadHands = false;
  double m_dWheelSeen = 0.0;  // the mouse wheel position last used for hand-mode cycling
  ERect m_CursorRect;
  ERect m_TabFrameRect;
  ERect m_TabIcons[kTabIcons];

  // The player's items: the last member.
  InventoryBlock m_Inventory{};

 private:
  void LogStep(const char* label) const;
  void UpdateTimers();
  void UpdateShelter();
  void UpdateDistrict();
  void UpdateRipples();
  void UpdateCameraHold();
  void ReadHandModeKeys();
  void UsePlace();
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
