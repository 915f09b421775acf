#pragma once
// The player on foot and at the wheel.
#include <cstdint>
#include <string>

#include "engine/object.h"
#include "platform/math/vector.h"
#include "player/player_data.h"

class SaveStream;
namespace gpu {
class DeviceContext;
}

class CPlayer {
 public:
  // The six one-frame flags the engine clears at the start of its update.
  void ClearFrameFlags();
  void UpdateLookAndHighlight();
  void OnEnterWorld();
  void OnLeaveWorld();
  // The player's frame; it also steps the physics world.
  void Update();
  void Render();
  void SetHandMode(int mode);  // -1: none
  // The player's block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  // The starting items, for a save that has no inventory file.
  void SetStartingInventory();
  // Throws a hay box in front of the camera.
  void ThrowHaybox();
  // The player lets go of what he carries; nothing when he carries nothing.
  void DropCarriedObject();
  // The one line a save slot is titled with: money, social points, family
  // and condition (at most 255 characters).
  std::string GetSaveSummary() const;
  // Puts the player at the point: its stored position and engine object,
  // a ground-contact refresh, and the camera held still for 4 s.
  void TeleportTo(const math::Float3& position);
  // From now on the player moves only within the circle of the radius
  // round where it stands; clearing lifts the limit.
  void SetMovementRadius(float radius);
  void ClearMovementRadius();
  // Walks (or runs) the player along the named bezier path; an empty name
  // stops the walk.
  void StartBezierWalk(const char* path, bool running);
  void StopBezierWalk();
  // The camera's look smoothing; 0 restores the normal look.
  void SetCameraSmoothing(float factor);
  // The engine start ramp of the driven vehicle, raised while at least four
  // of its wheels stand on a marked start surface, else lowered.
  void RaiseEngineStartRamp();
  void LowerEngineStartRamp();
  // A looping engine sound of the driven vehicle at the player, kept by the
  // caller (the main engine sound or the secondary one); null when it
  // cannot be played.
  SoundRecord* PlayVehicleSound(const char* file, bool mainSound);
  // The crane hook: the object it aims at (null when none) and, while it
  // holds or carries something, its own object at its position and
  // orientation (false when it holds nothing).
  HOBJECT GetCraneHookTarget() const { return m_hCraneTarget; }
  bool GetCraneHookState(HOBJECT* hook, Orientation* orientation, math::Float3* position) const;
  // The player's second effect pass, after the crane lines.
  void RenderSecondEffectPass(gpu::DeviceContext* context);

  bool m_bFrameFlags[6] = {};
  bool m_bDrive = false;      // driving a vehicle
  bool m_bTabScreen = false;  // the Tab screen: mouse and pads drive the cursor, not the camera
  bool m_bSleeping = false;        // lies in the bed: the sun shadows refresh both cascades
  bool m_bInsideBuilding = false;  // set by the building code: the sun rays ease down
  bool m_bCovered = false;  // something lies above the player: no rain reaches the camera glass
  bool m_bDrivingOption = false;  // pad throttle values below 0.75 are dropped
  float m_fCondition = 1.0f;  // the status record's condition, 0..1; running with a pad needs 0.3
  HTRUCK* m_hTruck = nullptr;        // the vehicle the player drives
  HOBJECT m_hTruckObject = nullptr;  // its engine object
  math::Float3 m_vPosition;
  float m_fSpeed = 0.0f;               // signed, forward positive
  // The driven vehicle's engine and controls, read by the vehicles: rpm,
  // load 0..1, the extra engine frequency of wheel spin, torque, the
  // smoothed steering, throttle and brake 0..1 and the reverse gear.
  float m_fEngineRpm = 0.0f;
  float m_fEngineLoad = 0.0f;
  float m_fExtraFrequency = 0.0f;
  float m_fTorque = 0.0f;
  float m_fSteeringSmoothed = 0.0f;
  float m_fThrottle = 0.0f;
  float m_fBrake = 0.0f;
  bool m_bReverseGear = false;
  bool m_bHideDriver = false;  // the driver figure sinks out of sight
  bool m_bInVehicle = false;
  bool m_bSecondState = false;
  HOBJECT m_hObject = nullptr;         // the player's engine object
  HOBJECT m_hTouchedObject = nullptr;  // what the walking player stands on or touches
  HOBJECT m_hPickCandidate = nullptr;  // what the use key would pick up
  HOBJECT m_hCarried = nullptr;        // held in the hands
  bool m_bRefreshGroundContact = false;
  bool m_bBuildingReset = false;  // a building reset is carried on by the player's update
  int32_t m_nHandMode = -1;
  int32_t m_nSelectedSeedling = -1;  // the greenhouse seedling kind chosen in the menu; -1 none
  float m_fHeading = 0.0f;     // the view's turn about the up axis, radians
  float m_fCameraHold = 0.0f;  // seconds the camera stays still after a teleport
  float m_fMovementRadius = 0.0f;  // 0: no limit
  math::Float3 m_vMovementCentre;
  bool m_bBezierWalk = false;
  bool m_bBezierWalkRunning = false;
  int32_t m_iCrouchRequest = 0;  // frames the player is to crouch for (the level scripts' "Crouch")
  float m_fCameraSmoothing = 0.0f;
  uint32_t m_nUpdates = 0;  // player frames since the program started
  InventoryBlock m_Inventory{}, m_SecondInventory{};
  // The camera: the vehicle camera while driving (0, 1 the cab and near
  // cameras, 2 and 3 the far ones) and the zoom, which widens or narrows.
  int32_t m_nCameraMode = 2;
  bool m_bZoom = false;
  bool m_bZoomWiden = false;
  // The crane hook: what it aims at, and its object while it holds or
  // carries something.
  HOBJECT m_hCraneTarget = nullptr;
  HOBJECT m_hCraneHook = nullptr;
  Orientation m_CraneHookOrientation;
  math::Float3 m_vCraneHookPosition;
};

extern CPlayer Player;
