#pragma once
// Buildings: their parts, markers and the building worker. Seen from afar a
// building is shown as one display object whose mesh merges its parts: the
// building worker builds that mesh in memory and the main thread uploads it
// and shows it, handed from one to the other by the marker's status.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "render/mesh_merge.h"

constexpr uint32_t MAX_BUILDING_MARKERS = 256;
constexpr uint32_t MAX_BUILDING_MESHES = 1024;  // parts per marker

// Marker states: the parts are shown; the worker has built the merged mesh
// and waits for the main thread; the display object is shown instead of
// the parts.
constexpr int32_t kMarkerParts = 0;
constexpr int32_t kMarkerBuilt = -1;
constexpr int32_t kMarkerWhole = 1;

struct BuildingPart {
  HOBJECT hObject = nullptr;
};

struct BuildingMarker {
  HOBJECT hMarker = nullptr;   // the marker object; its name is used in messages
  HOBJECT hDisplay = nullptr;  // the whole-building object
  // The merge under way: the scratch table (null when idle), its entries in
  // use, and the source subsets and meshes added (statistics).
  std::unique_ptr<StrMergeSubset[]> pAddMesh;
  int32_t nAddMeshSubsets = 0;
  int32_t nAddedSubsets = 0;
  int32_t nAddedMeshes = 0;
  strMesh* pMergedMesh = nullptr;      // a record of the mesh manager
  strMesh* pDisplayOwnMesh = nullptr;  // the display object's mesh before its first merged one
  BuildingPart parts[MAX_BUILDING_MESHES];
  uint32_t nParts = 0;
  // The worker moves it from parts to built, the main thread from built on;
  // the worker's release store hands the merge over with it.
  std::atomic<int32_t> iStatus{kMarkerParts};
};

class CBuildingMgr {
 public:
  // Forgets an object of a building before it is deleted.
  void UnregisterObject(HOBJECT object);
  // Whether the building of the marker (by name, without case) is
  // repaired. Until the repair of building parts is built this is a
  // recorded answer: the names asked are kept, and only a name in
  // `m_RepairedBuildings` answers yes.
  bool IsBuildingRepaired(const char* marker);
  std::vector<std::string> m_RepairedBuildings;
  std::vector<std::string> m_RepairQuestions;
  // Makes the object a part of the building whose marker contains it.
  void RegisterPart(HOBJECT object);
  void OnEnterWorld();
  // The markers are cleared with their merges under way.
  void OnLeaveWorld();
  // Per frame: a marker whose merged mesh the worker has built gets it
  // uploaded onto its display object, which is then shown instead of the
  // parts.
  void Update();
  // One tick of the building worker, under its mutex.
  void MTUpdate();
  // On the building worker: merges the marker's parts (those that exist,
  // are not placed by the instanced-object manager, have no action record,
  // a mesh and a radius of at least 0.4, are not the display object nor of
  // a vehicle) into a mesh for its display object, then marks the marker
  // built. False for an unknown index, a marker without marker or display
  // object, or a merge that cannot be made.
  bool MTStworzDaneVerteksowIIndeksow(uint32_t index);

  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex
  // Before a save: the building worker leaves the markers alone and waiting
  // parts are made again.
  void PrepareSave();
  // Writes the slot's ".bld" file.
  void Save();
  // Puts the building the player stands at back as it was first built.
  void ResetCurrentBuilding();
  // Mends the building records of the slot's files; the number mended.
  uint32_t CheckSaveIntegrity(int slot);

  // The objects registered as parts; they join their buildings once the
  // markers exist.
  std::vector<HOBJECT> m_hParts;
  std::vector<BuildingMarker> m_Markers = std::vector<BuildingMarker>(MAX_BUILDING_MARKERS);
  uint32_t m_nMarkers = 0;
};

extern CBuildingMgr BuildingMgr;
