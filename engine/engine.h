#pragma once
// The engine object: quit path, frame gate and clocks, the world queue and
// the world's entry and leave, the engine-side frame and the object table.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/relaxed_atomic.h"
#include "engine/core/used_slots.h"
#include "engine/object.h"
#include "platform/os/result.h"
#include "platform/os/window.h"

struct BezierNode;
struct BezierRoadParams;
struct MeshSocketRef;

namespace gpu {
class Device;
class DeviceContext;
}  // namespace gpu

// Each section names the file that holds its bodies; the application
// frame's (engine/frame/) are called only from there.
class EEngine {
 public:
  // --- start-up and release (Construct: engine/engine.cpp; Init, Release:
  // engine/frame/engine_init.cpp) ---
  // What the engine does once at program start, before `WinMain`'s steps:
  // the table is cleared, the name prefixes are loaded and the millisecond
  // clock starts.
  void Construct();
  // The run's resources, after the device exists, in their fixed order.
  bool Init();
  // Leaves a world that was entered, deletes every object and releases what
  // `Init` made.
  void Release();
  bool IsInitialised() const { return m_bInitialised; }

  // --- quit path (engine/engine.cpp) ---
  // Asks the program to end; returns whether a message is now kept.
  bool QuitWithMessage(const char* text);
  bool m_bQuit = false;
  bool m_bQuitMessage = false;
  char m_szQuitMessage[256] = {};

  // --- keys from the window (engine/engine.cpp) ---
  void OnKeyDown(uint32_t virtualKey);
  void OnKeyUp(uint32_t virtualKey);
  void EnableDirectKeyboard();
  void DisableDirectKeyboard();
  bool m_bDirectKeyboard = false;

  // --- world queue (engine/engine.cpp) ---
  // Queues the world that the main loop enters after this frame (at most
  // 127 characters) and stops drawing the world until then.
  void SetWorldToStart(const char* name);
  char m_szWorldToStart[128] = {};
  bool m_bRenderWorld = false;

  // --- frame gate and the engine's frame update (engine/frame/main_loop.cpp) ---
  bool AcceptFrame();
  uint32_t ReadClockMs();
  bool Update();
  void StartEngineClock();

  double m_dPrevTime = 0.0;
  double m_dFrameTimeRaw = 0.0;
  float m_fFrameTime = 0.0f;
  float m_fFpsAccum = 0.0f;
  uint32_t m_nFpsFrames = 0;
  float m_fFps[3] = {};
  float m_fFpsAverage = 0.0f;
  uint32_t m_nFrame = 0;  // accepted frames, counted by the renderer
  bool m_bFastForward = false;
  bool m_bEngineTimeRunning = false;
  RelaxedAtomic<float> m_fEngineTime = 0.0f;  // read by the path worker
  uint32_t m_nMatrixUpdates = 0;
  uint64_t m_nMsNow = 0;
  uint64_t m_nMsPrev = 0;
  uint64_t m_nQpcPerMs = 0;
  uint64_t m_nQpcStart = 0;
  bool m_bConsoleKeyHeld = false;

  // --- world entry and leave (engine/frame/world_entry.cpp) ---
  // The enter steps of the engine side, in their fixed order.
  void OnEnterWorld();
  // Every manager's leave step, in their fixed order; the worker threads are
  // stopped before any of them frees what the workers update.
  void LeaveWorld();
  bool m_bWorldLoaded = false;
  bool m_bLoadingWorld = false;
  // Set when the enter steps ran and cleared by the leave steps, so the empty
  // world (which never counts as loaded) is left as well.
  bool m_bEnterStepsRan = false;
  char m_szCurrentWorld[257] = {};

  // --- render hooks (engine/engine_render.cpp) ---
  // Once per frame from the frame render before drawing: the skinned poses,
  // tied objects and vehicle loads, then the camera at the object pair (or
  // the game layer's camera move), the view and the sound listener.
  void UpdateCamera();
  // The scene, from the frame render while a world is loaded.
  void Render(gpu::DeviceContext* context);
  // After the sky: the load overlays of vehicles.
  void RenderSkyPass(gpu::DeviceContext* context);
  // After the opaque scene: debug bodies, lens flares, the crane hook,
  // translucent surfaces, the part being changed, scaffolds, glowing lamps,
  // rain, skeletons, effects, tyre tracks and the debug paths.
  void RenderEffectsPass(gpu::DeviceContext* context);
  // The skeletons of the skinned objects drawn within 50 of the camera.
  void DrawSkeletons(gpu::DeviceContext* context);
  // Before the frame is presented; nothing yet.
  void AfterRenderHook();

  // --- object camera (SetCameraObject: engine/engine.cpp; SetCameraTied:
  // engine/engine_render.cpp) ---
  // Puts the camera at the object, which is hidden while it holds the camera
  // (its flags come back when it lets go), looking at the other; nulls
  // release the camera.
  void SetCameraObject(HOBJECT object, HOBJECT lookAt);
  HOBJECT m_hCameraObject = nullptr;
  HOBJECT m_hCameraLookAt = nullptr;
  uint32_t m_nCameraObjectFlags = 0;  // the camera object's own flags
  // The camera is driven by an object pair or the game layer's camera move
  // in this frame. The HUD keeps a twin of the byte for the pair alone.
  bool m_bCameraTiedToObject = false;
  // Both bytes at once.
  void SetCameraTied(bool tied);

  // --- object table (engine/object_table.cpp) ---
  // A new object of the parameters' type in the first free slot of its
  // range, or null (full range, unknown type, mesh or model not loaded).
  HOBJECT AddObject(const StrAddObjectParams* params);
  // Default parameters with the given fields (null pointers keep the default).
  HOBJECT CreateObject(uint8_t type, const char* fileName, uint32_t flags, uint32_t flags2,
                       const math::Float3* position, const math::Float3* scale, const Orientation* orientation);
  // Deletes at once; null or an unused slot is ignored.
  void DeleteObject(HOBJECT object);
  // Meshes first, then lights and projectors, then the rest.
  void DeleteAllObjects();
  // The first object in slot order with the name (without regard to case);
  // unnamed objects never match. `onlyMeshesLightsSkinned` skips projectors,
  // `onlyVehicles` keeps objects whose file names a vehicle definition.
  HOBJECT FindObject(const char* name, bool onlyMeshesLightsSkinned = false, bool onlyVehicles = false);
  HOBJECT FindObjectById(const Pesel& id);
  // The first mesh object of the file, else a hidden placeholder that keeps
  // the mesh loaded; null for an empty name.
  HOBJECT FindOrCreateMeshObject(const char* fileName);
  // The type's prefix and the first number from `first` up (at least four
  // digits) that no object is named yet.
  void MakeUniqueName(HOBJECT object, int32_t first);
  void SetObjectName(HOBJECT object, const char* text);  // at most 31 characters
  const char* GetNamePrefix(uint8_t type) const;         // "" for other types
  // Reads "save\NamePrefixes.cfg", or writes the defaults to it.
  void LoadNamePrefixes();
  void SetDefaultNamePrefixes();
  // Loads a resource before it is needed: kind 4 a mesh, kind 8 a sound.
  void PreloadResource(const char* fileName, int kind);
  // Deletes every object whose distance from the camera, in whole units,
  // less its radius is at least `range`.
  void WipeOut(float range);

  uint32_t GetObjectFlags(HOBJECT object) const;
  uint32_t GetObjectFlags3(HOBJECT object) const;
  // Masked writes: flags = (flags & ~mask) | (value & mask).
  void SetObjectFlags(HOBJECT object, uint32_t value, uint32_t mask);
  void SetObjectFlags2(HOBJECT object, uint32_t value, uint32_t mask);
  void SetObjectFlags3(HOBJECT object, uint32_t value, uint32_t mask);
  void SetObjectRange(HOBJECT object, int32_t range);
  // Index 0..31: the value limited to 0..1 and kept as 0..255.
  void SetObjectCustomParam(HOBJECT object, float value, int index);
  // Stops and frees the old sound; a non-empty file gets a new active sound
  // block with the range and the condition variable (may be null).
  void SetObjectSound(HOBJECT object, const char* file, float range, const char* condition);
  // The sound's file, range and condition; empty and 0 without a sound.
  void GetObjectSound(HOBJECT object, char (&file)[256], float* range, char (&condition)[64]) const;
  // Mesh objects only: copies the block in (null frees it). From the second
  // game frame a placed object without a body that is not from the world
  // file gets its body at once.
  void SetObjectPhysicsParams(HOBJECT object, const BodyParams* params);
  // Copies the object's block; false when it has none.
  bool GetObjectPhysicsParams(HOBJECT object, BodyParams* params) const;
  // A record whose enabled value is non-zero is copied into the object's
  // own; one with 0 frees it.
  void SetActionParams(HOBJECT object, const StrActionParams& params);
  // The object's record, or the defaults when it has none.
  void GetActionParams(HOBJECT object, StrActionParams* params) const;
  // A subset index >= 0 replaces its texture; a negative one ends the override.
  void SetObjectTextureOverride(HOBJECT object, int index);
  // The road settings of a bezier node, copied whole; a node without any
  // gets the defaults first. Nothing for a null node or record (false).
  bool GetBezierRoadParams(BezierNode* node, BezierRoadParams* params) const;
  void SetBezierRoadParams(BezierNode* node, const BezierRoadParams& params);

  // --- object actions (engine/object_actions.cpp) ---
  // A run in mode 1 (on behalf of the triggering object).
  void TriggerObjectAction(HOBJECT object, HOBJECT triggering);
  // Runs the action of the first mesh, light or skinned object of the name
  // in mode 0; nothing for an empty name.
  void FireObjectAction(const char* name);

  // --- animations of skinned objects (nothing, or true, for other objects) ---
  // Starts the animation, blended in over `blend` seconds unless the camera
  // is driven by an object pair or a camera move. True when the animation
  // exists and starts.
  bool SetAnimation(HOBJECT object, const char* name, bool loop, float blend, float speed);
  void SetAnimationTime(HOBJECT object, float time);
  // The neck turn (radians) the object's head moves to.
  void SetSkinMeshTargetValue(HOBJECT object, float value);
  bool HasAnimation(HOBJECT object, const char* name) const;
  bool IsAnimationFinished(HOBJECT object) const;

  // --- bezier movers (engine/bezier_movers.cpp) ---
  // Copies the parameters into the object's block, giving it a state block
  // and then a parameter block when it lacks them; the block, or null (and
  // nothing copied) when a pool is full.
  StrBezierMovingParameter* SetBezierMoving(HOBJECT object, const StrBezierMovingParameter* params);
  // Copies the object's parameters; without a block only clears the move
  // flag of the output.
  void GetBezierMoving(HOBJECT object, StrBezierMovingParameter* params) const;
  // Sends the object along its path from the start node (blocks given when
  // missing); nothing without move set, and three log lines when no node
  // has the start node's name.
  void StartBezierMoving(HOBJECT object);
  void StopBezierMoving(HOBJECT object);
  // True while the object has a state block with moving set.
  bool IsBezierMoving(HOBJECT object) const;
  // Slows the object to a stop, or brings it up to full speed, over two
  // seconds; the path manager's step plays the ramp out.
  void BeginBezierStop(HOBJECT object);
  void BeginBezierStart(HOBJECT object);
  // Whether the object goes on past the path's stop nodes.
  void SetPassingThroughBlockers(HOBJECT object, bool allow);

  // --- transforms (engine/object_transform.cpp) ---
  // Place and turn, moving the body too when asked; the start position
  // follows.
  void SetObjectTransform(HOBJECT object, const math::Float3& position, const Orientation& orientation, bool moveBody);
  void SetObjectPosition(HOBJECT object, const math::Float3& position, bool keepStart);
  void SetObjectOrientation(HOBJECT object, const Orientation& orientation);
  void SetObjectScale(HOBJECT object, const math::Float3& scale);
  // Copies into the outputs; scale only for meshes and skinned meshes,
  // orientation for meshes, projectors and skinned meshes.
  void GetObjectPosition(HOBJECT object, math::Float3* position) const;
  void GetObjectOrientation(HOBJECT object, Orientation* orientation) const;
  void GetObjectScale(HOBJECT object, math::Float3* scale) const;
  void SetLightRadius(HOBJECT object, float radius);
  void SetLightCone(HOBJECT object, float angle);
  void SetProjectorTexture(HOBJECT object, const char* name);
  // The size when it is a power of two from 16 to 2048 (projectors only), else 0.
  int CheckShadowMapSize(HOBJECT object, int size) const;
  void SetObjectBlinking(HOBJECT object, const StrBlinkParams* blink);
  // Keeps the effect's name (an empty one removes the effect) and ends the
  // running instance; the object update creates the named effect once the
  // world is drawn.
  void SetObjectFX(HOBJECT object, const char* name);
  // The final orientation, and for all but lights the matrices and bounds;
  // the kept matrices change only when they moved by more than 0.001 (or
  // with `force`).
  void UpdateObjectMatrices(HOBJECT object, bool force = false);
  // Points and directions through a mesh object's world matrix or its
  // inverse; false (output untouched) for anything else.
  bool LocalToWorld(HOBJECT object, const math::Float3& point, math::Float3* out) const;
  bool WorldToLocal(HOBJECT object, const math::Float3& point, math::Float3* out) const;
  bool LocalDirToWorld(HOBJECT object, const math::Float3& direction, math::Float3* out) const;
  bool WorldDirToLocal(HOBJECT object, const math::Float3& direction, math::Float3* out) const;
  void RemoveObjectBody(HOBJECT object);

  // --- ties (engine/object_transform.cpp) ---
  // Keeps the names until the target can be found.
  void SetTieNames(HOBJECT object, const char* target, const char* socket);
  // Ties the object to a socket of the named target (or unties it).
  void TieObjectToSocket(HOBJECT object, bool tie, const char* target, const char* socket);
  // A socket's place in the world and, when asked, its orientation (a mesh
  // object's own; a skinned socket's bone turned by the socket's angles).
  bool GetObjectSocket(HOBJECT object, const char* socket, math::Float3* position, Orientation* orientation);
  // The same for a socket read every frame: a mesh's socket through the
  // caller's kept reference for that name (render/mesh_sockets.h).
  bool GetObjectSocket(HOBJECT object, const char* socket, MeshSocketRef* kept, math::Float3* position,
                       Orientation* orientation);

  // --- object constant buffers (render/object_cbs.cpp) ---
  // The buffers are made on the device, whose immediate context fills them.
  HRESULT CreateWorldCBs(gpu::Device* device);
  void ReleaseWorldCBs();
  // The object's world matrix (a projector's light parameters) for the next draw.
  void UploadWorldCB(HOBJECT object);
  // The same at another orientation and position (the object's scale kept).
  void UploadWorldCBFromOrientation(HOBJECT object, const Orientation& orientation, const math::Float3& position);

  StrObject m_Objects[MAX_OBJECTS];
  // The slots in use, kept by creation and deletion: the per-frame walks go
  // over these only, in slot order.
  UsedSlots<MAX_OBJECTS> m_UsedSlots;
  UsedSlots<MAX_OBJECTS>::Walk<StrObject> UsedObjects(int32_t first = 0, int32_t end = MAX_OBJECTS) {
    return m_UsedSlots.Over(m_Objects, first, end);
  }
  int32_t m_nNextFreeMesh = 0;  // every mesh slot below it is in use
  // One past the highest slot in use of the skinned and projector ranges, as
  // g_nEndMeshes is of the meshes: a name lookup's walk stops there.
  int32_t m_nEndSkinned = FIRST_SKINNED_SLOT;
  int32_t m_nEndProjectors = FIRST_PROJECTOR_SLOT;
  int32_t m_TotalObjects = 0;
  // Mesh, skinned mesh, light, projector and a fifth that naming does not use.
  char m_NamePrefixes[5][4] = {};
  // Buckets of the name index, more than there are slots.
  static constexpr size_t kNameBuckets = 16384;

 private:
  void DeleteMarkedObjects();
  // The object's slot; -1 for a record outside the table.
  int32_t SlotOf(const StrObject* object) const;
  // Enters or removes the slot under the object's present name.
  void IndexName(const StrObject* object, bool add);
  void UploadWorld(HOBJECT object, const Matrix4x4& world);

  // The slots named through the naming calls, chained per bucket of their
  // name's NoCaseKey hash: FindObject's candidates, each checked against the
  // record. Fixed tables, each entry a slot or bucket plus one (0: none): a
  // map of names to slot lists cost a node, a key and a list per name.
  int32_t m_NameChainHead[kNameBuckets] = {};
  int32_t m_NameChainNext[MAX_OBJECTS] = {};
  int32_t m_NameBucketOf[MAX_OBJECTS] = {};
  bool m_bInitialised = false;
  os::WindowHandle m_hWnd = nullptr;
  gpu::DeviceContext* m_pWorldCBContext = nullptr;
};

extern EEngine Engine;

// One past the highest slot in use of the mesh and light ranges (never below
// the range's first slot). Loops over meshes run to the first, loops over
// meshes, skinned meshes and lights to the second.
extern int32_t g_nEndMeshes;
extern int32_t g_nEndLights;

// An object's world matrix at the orientation and position: scale, then
// the turn, then the place; a projector is scaled by its radius.
Matrix4x4 ObjectWorldMatrix(const StrObject& object, const Orientation& orientation, const math::Float3& position);

// Pushes an in-use mesh object through its rigid body, which it is given
// first when it has none; nothing for other objects.
void PutForceToObject(HOBJECT object, const math::Float3& force);

// Set at every world entry, never cleared.
extern bool g_bWorldEntered;

// Ties every object whose tie waited for its world.
void RecreateTieSocketParams();
