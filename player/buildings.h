#pragma once
// Buildings: their parts, markers and the building worker. Each building is
// framed by an invisible marker object; the manager keeps, per marker, the
// part objects inside it. Seen from afar a building is shown as one display
// object ("<marker>_disp") whose mesh merges its parts: the building worker
// builds that mesh in memory, the main thread uploads it, stores the parts'
// descriptions and deletes their objects; near again, the parts are made
// anew a few per frame. The marker's status hands a building from one
// thread to the other.
//
// The worker never reads a live object: it works from a copy of each
// marker (its place, size, display object's space and its parts' meshes,
// transforms, radii and flags) that the main thread makes again, under a
// short lock of its own, whenever it changes the marker's parts.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/matrix.h"
#include "render/mesh_merge.h"

class SaveStream;
struct BldIndexEntry;

constexpr uint32_t MAX_BUILDING_MARKERS = 256;
constexpr uint32_t MAX_BUILDING_MESHES = 1024;  // parts per marker

// Marker states: the parts are objects; the worker has built the merged
// mesh and waits for the main thread; the display object shows the merged
// mesh in place of the parts; near again, the parts are to be made anew.
constexpr int32_t kMarkerParts = 0;
constexpr int32_t kMarkerBuilt = -1;
constexpr int32_t kMarkerWhole = 1;
constexpr int32_t kMarkerRestoring = -2;

struct BuildingMarker;

// A part as it is kept while its object is deleted, and as the building
// files carry it.
struct BuildingPartDescription {
  char szMesh[256] = {};
  char szName[64] = {};  // object names hold at most 31 characters
  math::Float3 position;
  Orientation orientation;
  math::Float3 scale{1.0f, 1.0f, 1.0f};
  int32_t nFlags = 0, nFlags2 = 0, nFlags3 = 0;  // as CreateObject and SetObjectFlags3 take them
  int32_t nDrawDistance = 0;
};

struct BuildingPart : BuildingPartDescription {
  HOBJECT hObject = nullptr;  // null while the part is kept as a description only
  BuildingMarker* pMarker = nullptr;
  bool bStored = false;  // the description is current; the object was deleted
};

// What the worker reads of a marker and of its part objects.
struct BuildingPartCopy {
  const strMesh* pMesh = nullptr;
  Matrix4x4 world;
  float fRadius = 0.0f;
  bool bScripted = false;  // has an action record
  bool bOwned = false;     // placed by the instanced-object manager or a vehicle's
  bool bDisplay = false;
  uint32_t nFlags3 = 0;
};
struct BuildingMarkerCopy {
  char szName[32] = {};
  bool bDisplay = false;  // the marker has its display object
  bool bStatic = false;
  math::Float3 position;
  float fRadius = 0.0f;
  Matrix4x4 displayInverse;
  uint32_t nSlots = 0;  // slots in use, stored descriptions included
  uint32_t nGeneration = 0;
  std::vector<BuildingPartCopy> parts;
};

struct BuildingMarker {
  HOBJECT hMarker = nullptr;   // the marker object; its name is the building's
  HOBJECT hDisplay = nullptr;  // the whole-building object
  int32_t index = 0;
  int32_t reserved[2] = {};
  bool bStatic = false;  // "building_static.x": stays whole once merged
  // The merge under way: the scratch table (null when idle), its entries in
  // use, and the source subsets and meshes added (statistics).
  std::unique_ptr<StrMergeSubset[]> pAddMesh;
  int32_t nAddMeshSubsets = 0;
  int32_t nAddedSubsets = 0;
  int32_t nAddedMeshes = 0;
  strMesh* pMergedMesh = nullptr;      // a record of the mesh manager
  strMesh* pDisplayOwnMesh = nullptr;  // the display object's mesh before its first merged one
  math::Float3 position;
  // Slots 0 .. nParts-1; a deque, so the slots the objects point to stay put.
  std::deque<BuildingPart> parts;
  uint32_t nParts = 0;
  // The worker moves it 0 to -1 and 1 to -2, the main thread -1 to 1 and -2
  // to 0; the worker's release store hands the merge over with it.
  std::atomic<int32_t> iStatus{kMarkerParts};
  uint32_t nRestored = 0;
  // The copy the worker reads (under the manager's copy lock), its
  // generation, and the generation the finished merge was built from.
  std::shared_ptr<const BuildingMarkerCopy> pCopy;
  uint32_t nGeneration = 0;
  uint32_t nMergedGeneration = 0;

  const char* Name() const { return hMarker ? hMarker->szName : "UNKNOWN MARKER"; }
  // The slot, made when it lies past those made so far.
  BuildingPart& Slot(uint32_t i);
};

class CBuildingMgr {
 public:
  CBuildingMgr();

  // --- world hooks (buildings.cpp) ---
  // Markers from the marker objects of the world, each with its display object.
  void OnEnterWorld();
  void OnLeaveWorld();
  // Per frame: the building file once, the inside test, the switches
  // between parts and whole buildings, the re-check of moved objects.
  void Update();

  // --- the worker (buildings.cpp) ---
  // One tick of the building worker, under its mutex.
  void MTUpdate();
  // On the building worker: merges the marker's parts (those that exist,
  // are not owned, have no action record, a mesh and a radius of at least
  // 0.4, are not the display object nor of a vehicle) into a mesh for its
  // display object, then marks the marker built. False for an unknown
  // index, a marker without marker or display object, or a merge that
  // cannot be made.
  bool MTStworzDaneVerteksowIIndeksow(uint32_t index);
  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex

  // --- parts (buildings.cpp) ---
  // Makes the object a part of the first marker whose box holds its centre.
  void RegisterPart(HOBJECT object);
  // Forgets an object of a building before it is deleted: a part's slot
  // loses it; a marker makes its parts objects again, lets them go and
  // deletes its display object.
  void UnregisterObject(HOBJECT object);
  // Keeps the part's description in its slot; recreates the part of a slot.
  bool Backup(uint32_t marker, uint32_t part);
  bool Recreate(BuildingMarker& marker, uint32_t part);
  // Every missing part made again and shown; the display object hidden.
  void RecreateAll(BuildingMarker& marker);
  // The marker's copy for the worker, made anew after its parts changed.
  void RefreshCopy(BuildingMarker& marker);
  // A part object's mesh or place changed (a repair): its marker's copy is renewed.
  void OnPartChanged(HOBJECT object);
  // The marker object, display object or part of the object's marker; null
  // when it belongs to none.
  BuildingMarker* MarkerOf(HOBJECT object) const;

  // --- questions (buildings.cpp) ---
  // The first marker of the name (without case) decides: false unless its
  // parts are objects; then true unless a part object still needs repair.
  // A name no marker carries answers false.
  bool IsBuildingRepaired(const char* marker);
  bool IsMarkerRepaired(const BuildingMarker& marker) const;

  // --- saves (building_file.cpp) ---
  // Before a save: the worker leaves the markers alone and waiting parts
  // are made again.
  void PrepareSave();
  // Writes the slot's ".bld" file; false when it could not be written.
  bool Save();
  // Reads the building file chosen for this world entry.
  void Load();
  // The file to read (from a save when it exists, else the world's own) or
  // to write (the slot's).
  static std::string BuildingFilePath(bool forWriting);
  // The building at `m_pWBuildingMarker` as the world's own file has it.
  void ResetCurrentBuilding();
  // Mends the slot's building file from the world's: returns the number of
  // the world's markers missing or incomplete in it (0: nothing rewritten).
  int32_t CheckSaveIntegrity();

  // --- state ---
  uint32_t m_nMarkers = 0;
  std::vector<BuildingMarker> m_Markers = std::vector<BuildingMarker>(MAX_BUILDING_MARKERS);
  BuildingMarker* m_pWBuilding = nullptr;        // the building the camera is inside
  BuildingMarker* m_pWBuildingMarker = nullptr;  // the first marker whose box holds the camera
  std::atomic<bool> m_bStop{false};              // a save is being prepared and written
  bool m_bInside = false;  // the camera is inside a building (post-processing, action places)
  math::Float3 m_vLastInsideTest{9999.0f, 9999.0f, 9999.0f};
  float m_fInsideCountdown = 0.0f;
  std::atomic<bool> m_bLoaded{false};  // the building file of this world has been read
  // Published by the main thread for the worker: the switch distance and
  // whether the console lets the worker run.
  std::atomic<float> m_fSwitchDistance{20.0f};
  std::atomic<bool> m_bWorkerEnabled{true};
  // Objects created and deleted by this frame's building work.
  uint32_t m_nCreated = 0, m_nDeleted = 0;

 private:
  void CreateMarkers();
  void FreeMarkers();
  void InsideTest();
  void SwitchToWhole(BuildingMarker& m);
  void RestoreSlice(BuildingMarker& m);
  // The display object gets its own mesh back and is hidden; state 0.
  void ShowParts(BuildingMarker& m);
  void RecheckObjects();
  void CollectParts(BuildingMarker& m);
  // The part's slot in the marker: the first free one, else a new one.
  void AddPart(BuildingMarker& m, HOBJECT o, bool logged);
  // Every live part object of the marker deleted and its slots emptied.
  void DeleteLiveParts(BuildingMarker& m);
  std::shared_ptr<const BuildingMarkerCopy> CopyOf(uint32_t index);

  std::mutex m_CopyLock;  // guards the markers' worker copies
};

extern CBuildingMgr BuildingMgr;

// Whether the object may become a building part (the creation-flag bit
// aside): a static, unowned mesh that is no marker, display object,
// vehicle, scripted object or scaffold piece, and not yet a part.
bool IsPartCandidate(HOBJECT object);
// Placed by the instanced-object manager or owned by a vehicle.
bool IsOwnedObject(HOBJECT object);
