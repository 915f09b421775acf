#pragma once
// The per-frame work on engine objects: their set-up, distances, visibility
// and detail levels, proximity triggers, doors, ties, object sounds and the
// ambience, hedges and sinking bushes, the HUD's direction pointer and the
// engine-object block of a save.
#include <cstdint>

#include "engine/action_params.h"
#include "engine/object.h"
#include "platform/math/vector.h"

class SaveStream;
struct SoundRecord;

class EEngineObject {
 public:
  static constexpr int kCounters = 32;  // a 128-byte block; the first counts proximity triggers
  static constexpr float kVisibilityInterval = 0.3f;

  // The direction pointer, the zoom, the ambient pair's handles and the
  // timers start afresh in every world.
  void OnEnterWorld();
  // Stops and frees the ambient pair.
  void OnLeaveWorld();
  // Per frame from the engine's update: the ambience, the object loop, the
  // camera zoom, the visibility pass and camera-facing objects.
  void Update();
  void UpdateObjects();
  void ResetRotatingNearScaffolds();
  // Keeps the detector's door open while the player or a vehicle is inside.
  void UpdateDoorDetection(HOBJECT object);
  // Every 0.3 s (or on a refresh) decides which objects are drawn and which
  // get detailed sky shadows.
  void UpdateVisibility();
  // The visibility pass at once, with the instanced objects streamed again.
  void ForceUpdateVisibility();
  void FaceCamera();
  // Before the frame is drawn.
  void AnimateSkinMeshes();
  // Tied objects follow their target's socket.
  void UpdateTiedObjects();

  // Distances, the in-front flag and the full visibility decision.
  void UpdateObjectDistances(HOBJECT object);
  // The shorter decision of lights and projectors.
  void ComputeObjectVisibility(HOBJECT object);
  // Per frame before the scene passes: the camera's matrices of the frame,
  // and world x view (and x projection) of every object drawn in this pass.
  void ComputeViewMatrices();
  // The object's sound follows its position.
  void MoveObjectSound(HOBJECT object);
  // The looping sound within its range, and while its condition variable is set.
  void UpdateObjectSound(HOBJECT object);
  void UpdateBushEffect(HOBJECT object);
  void UpdateSinking(HOBJECT object);
  // For meshes the point must lie within the radius of the bounds centre;
  // every other object accepts it.
  bool IsPointInRadius(HOBJECT object, const math::Float3& point) const;
  void MarkUpdateNeeds(HOBJECT object);
  // The ambient stereo pair: both names or nothing; it follows the camera
  // once a second.
  void PlayAmbientSound(const char* left, const char* right);
  void UpdateAmbientSound();
  void StopAmbientSound();

  // Completes an object once per mesh: its kinds (special, tree, hedge,
  // building part, vehicle, ladder, action place), its physics body and its
  // draw distance.
  void SetupObject(HOBJECT object);
  // Swaps a mesh object's mesh for the file's, which is loaded first: false,
  // with the object untouched, when it cannot be had. The body and texture
  // entries are renewed, the radius taken from the new mesh and the object
  // set up again at its place; its file name becomes the new mesh's.
  bool ReplaceObjectMesh(HOBJECT object, const char* mesh);
  // --- object actions ---
  // Runs the object's action when its conditions allow: mode 1 for runs on
  // the player's behalf (refused unless the action is usable) and runs
  // restored from a save, 0 for every other caller.
  void RunAction(HOBJECT object, int mode);
  // A run in mode 1; nothing for a null object.
  void TriggerAction(HOBJECT object);
  // 0 no usable action, 1 it may run now, 2 present but blocked (0 when the
  // record hides blocked actions and a variable or a running motion blocks).
  int CanRunAction(HOBJECT object) const;
  // Per frame for an object whose run or delayed hand-over is pending: the
  // hand-over timer, the straight movement and the rotation; the state
  // flips when both have ended.
  void UpdateActionMotion(HOBJECT object);
  // One axis of the rotation step toward the limit (degrees), or back to 0
  // from the destination state; sets `turning` while it has not arrived.
  void UpdateActionRotation(HOBJECT object, float& angle, bool& turning, float limit);
  // Keeps the object's camera-positioning group and starts its zoom.
  void ApplyActionCamera(HOBJECT object);
  // Per frame: eases the field of view toward the kept group's target while
  // the camera is tied to an object, and drops the zoom once it is not.
  void UpdateCameraZoom();
  // The camera's field-of-view factor back to the console variable "FOV",
  // and the projection rebuilt.
  void ResetFieldOfView();
  // Every object of the sector is hidden, or shown again (and the visibility
  // pass decides anew). Sector 0 is no sector: nothing happens for it.
  void SetSectorDisabled(int32_t sector, bool disabled);
  // The non-zero entries of the table; showing makes the visibility pass
  // decide again.
  void ShowSectors(const int32_t (&sectors)[StrActionParams::kSectorSlots]);
  void HideSectors(const int32_t (&sectors)[StrActionParams::kSectorSlots]);
  // Deletes every object of the sector.
  void DeleteSector(int32_t sector);

  // The point the HUD's direction pointer points to; a null position or a
  // clear flag switches it off.
  void SetDirectionPoint(const math::Float3* position, bool on);
  // The object the pointer points to, found by name (any kind); a null or
  // empty name, or one that begins with "*", leaves none.
  void SetDirectionTarget(const char* name);
  // The save block: the direction target's name. Loading looks the object
  // up again; the handle is null when it is gone.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);

  // The camera of the frame, as the last ComputeViewMatrices took it.
  Matrix4x4 m_mView = math::MatrixIdentity();
  Matrix4x4 m_mProjection = math::MatrixIdentity();
  Matrix4x4 m_mViewProjection = math::MatrixIdentity();
  Matrix4x4 m_mViewInverse = math::MatrixIdentity();
  Matrix4x4 m_mViewProjectionInverse = math::MatrixIdentity();
  math::Float3 m_vCameraPosition;

  int32_t m_Counters[kCounters] = {};
  int32_t m_nUpdates = 0;
  float m_fFrameTime = 0.0f;
  bool m_bActionsAllowed = false;
  math::Float3 m_vPlayerPosition;
  math::Float3 m_vPrevPlayerPosition;
  bool m_bRefreshVisibility = false;
  float m_fVisibilityTimer = 0.0f;
  float m_fScaffoldTimer = 0.0f;
  HOBJECT m_hLastTriggered = nullptr;
  // The direction pointer: a point or an object, and a flag of the HUD's
  // that each new point or target clears.
  bool m_bDirectionPoint = false;
  math::Float3 m_vDirectionPoint;
  char m_szDirectionTarget[64] = {};
  HOBJECT m_hDirectionTarget = nullptr;
  bool m_bDirectionChanged = false;
  bool m_bDirectionArmed = false;  // the player went 20 units from the point: coming back clears it
  bool m_bZoomActive = false;  // an action's camera zoom is on (no saving meanwhile)
  SoundRecord* m_hAmbient[2] = {};
  float m_fAmbientTimer = 0.0f;
  // The last camera-positioning group an action applied, and its zoom.
  StrCameraPositioning m_CameraPositioning;

 private:
  // The reference point (a mesh's bounds centre, else the position, which
  // then becomes the centre) and its camera and player distances.
  math::Float3 MeasureDistances(HOBJECT object);
  void PlaceAmbientPair();
  // Drawn this pass: the renderer's flags and the detailed sky shadow of
  // a close dynamic object.
  void MarkDrawn(HOBJECT object, bool skinned);
};

extern EEngineObject EngineObject;
