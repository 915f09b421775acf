#pragma once
// Greenhouses: the plant definitions of "scripts\greenhouse.txt", the
// seedling stock, the rows of planters found in the farm's greenhouse
// buildings, planting, daily growth and harvest, the humidity and the
// watering of the hydro system, and the plants drawn as instanced meshes.
//
// Threads: the greenhouse worker (every 100 ms, holding g_hGrhUpdateMutex)
// fills the worker side of up to 256 tables of 1000 instances when the
// camera has moved 8 units or a rebuild was asked for; the render thread
// takes them over within a 1 ms try-lock and uploads each used table whole.
// The main thread changes the planters' state (planting, harvest, growth)
// while the worker reads it: those fields are relaxed atomics, so one build
// may see a planter before or after a change. A rebuild is asked for by
// writing the stored camera position, also without the lock.
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/core/orientation.h"
#include "engine/core/relaxed_atomic.h"
#include "engine/object.h"
#include "platform/math/vector.h"

class SaveStream;
struct SoundRecord;
namespace gpu {
class Buffer;
class DeviceContext;
}  // namespace gpu

constexpr uint32_t MAX_TREE_DEFS = 16;
constexpr uint32_t kTreeDefMeshes = 8;
constexpr uint32_t MAX_GRHOUSE = 15;
constexpr uint32_t MAX_GRHOUSE_MARKERS = 127;
constexpr uint32_t MAX_GRHOUSE_PLANTERS = 5119;
constexpr uint32_t kPlanterTable = MAX_GRHOUSE_PLANTERS + 1;
constexpr uint32_t MAX_GRHOUSE_INSTANCE_TABLES = 256;
constexpr uint32_t kGrhouseTableInstances = 1000;
constexpr uint32_t kGrhouseDoors = 15;
constexpr uint32_t kSprinklers = 14;
constexpr uint32_t kPlanterRecordBytes = 408;  // one planter in the save block
constexpr float kPlanterSpacing = 0.86f;

// A list of up to eight meshes and their hidden template objects.
struct TreeDefMeshes {
  char szNames[kTreeDefMeshes][256] = {};
  HOBJECT hObjects[kTreeDefMeshes] = {};
  uint32_t dwCount = 0;
};

// One greenhouse plant; its index is the plant kind.
struct TreeDef {
  char szName[64] = {};
  float fPrice = 10.0f;  // read by the shop
  char szSeedlingName[64] = {};
  TreeDefMeshes seedlings, small, grown;
  // One list of ripe and of green fruit meshes per grown mesh; the objects
  // are kept by the line's place in its list.
  char szFruits[kTreeDefMeshes][kTreeDefMeshes][256] = {};
  uint32_t dwFruits[kTreeDefMeshes] = {};
  char szFruitsGreen[kTreeDefMeshes][kTreeDefMeshes][256] = {};
  uint32_t dwFruitsGreen[kTreeDefMeshes] = {};
  HOBJECT hFruits[kTreeDefMeshes] = {};
  HOBJECT hFruitsGreen[kTreeDefMeshes] = {};
};

struct GrhouseRec {
  HOBJECT hObject = nullptr;  // the building
  int32_t nPlanted[MAX_TREE_DEFS] = {};
  int32_t nTotal = 0;
};

// One row of planters.
struct GrhouseMarker {
  HOBJECT hObject = nullptr;
  GrhouseRec* pGreenhouse = nullptr;
  math::Float3 vPosition, vStart, vEnd;
};

// Growth stages.
constexpr uint8_t kStageSeedling = 0, kStageSmall = 1, kStageGreen = 2, kStageRipe = 3;
constexpr int32_t kDeadAge = 99;

// One planter. The fields the worker reads while the main thread changes
// them are relaxed atomics; the places are fixed once the rows are built.
struct GrhousePlanter {
  RelaxedAtomic<uint8_t> bPlanted = 0;
  RelaxedAtomic<uint8_t> kindBits = 0;  // bits 0-3 the plant kind
  int32_t nNumber = 0;
  math::Float3 vPosition;
  Orientation orientation;
  Orientation placeOrientation[2];
  math::Float3 vPlace[2];
  GrhouseMarker* pMarker = nullptr;
  RelaxedAtomic<uint8_t> stage = 0;
  RelaxedAtomic<uint8_t> health = 0;
  int32_t nPlantingDay = 0;
  int32_t nAge = 0;

  uint32_t Kind() const { return kindBits & 0x0f; }
};

// One drawn instance: the transposed world matrix.
struct GrhouseInstance {
  float mWorld[16] = {};
};
static_assert(sizeof(GrhouseInstance) == 64);

struct GrhouseInstanceTable {
  HOBJECT hWorkerMesh = nullptr;  // null while the table is free
  HOBJECT hRenderMesh = nullptr;
  GrhouseInstance entries[kGrhouseTableInstances];
  gpu::Buffer* pBuffer = nullptr;  // "CBWorld", made on first upload
  uint32_t dwWorkerCount = 0;
  uint32_t dwRenderCount = 0;
};

class CGrhouseMgr {
 public:
  CGrhouseMgr();
  CGrhouseMgr(const CGrhouseMgr&) = delete;
  CGrhouseMgr& operator=(const CGrhouseMgr&) = delete;

  // --- world steps ---
  // A new game's stock, the definitions, the planter template and the
  // hydro system.
  void OnEnterWorld();
  // After the worker has stopped: objects, sound, definitions and buffers
  // go, and everything found in the world is forgotten.
  void OnLeaveWorld();

  // --- definitions ---
  void ReadTreeDefs();
  // Deletes every template object and resets the table.
  void ClearTreeDefs();

  // --- the world's greenhouses ---
  void FindGreenhouses();
  void FindMarkers();
  void BuildPlanters();
  void CountPlants();
  // The greenhouse whose building holds the point (x and z within its
  // local box); the current one for null; null when none.
  GrhouseRec* FindGreenhouseAt(const math::Float3* point);
  // The current greenhouse's planter nearest to the point, strictly within
  // 1.6; null when none.
  GrhousePlanter* FindPlanterNear(const math::Float3& point);

  // --- per frame, main thread ---
  void Update();
  void ApplyLoadedPlanters();
  void UpdateTarget();
  void PlantOrHarvest();
  // The day's growth (six o'clock and a set day).
  void OnNewDay();
  // The worker's next tick rebuilds the instances.
  void RequestRebuild();

  // --- hydro system ---
  void InitHydroSystem();
  void UpdateHydroSystem();
  void UpdateHumidity();
  void UpdateWatering();
  void UpdateHumidityArrow();
  void StopWateringSound();

  // --- worker ---
  // One tick, under g_hGrhUpdateMutex.
  void ThreadUpdate();
  void BuildInstanceTables();
  // Nothing for a null mesh; "MAX_GRHOUSE_INSTANCE_TABLES EXCEEDED!" when
  // no table can take it.
  void AddInstance(HOBJECT mesh, const math::Float3& position, const Orientation& orientation);

  // --- render thread ---
  bool TablesReady() const { return m_bTablesReady.load(std::memory_order_acquire); }
  // The frame's take-over, under the mutex: the upload when the tables are ready.
  void CheckIfRebuild();
  void RebuildVB(gpu::DeviceContext* context);
  // The plants in three passes by their textures' flags.
  void Render(gpu::DeviceContext* context);
  // The planter bowl where the player would plant.
  void RenderPreview(gpu::DeviceContext* context);
  // After the world block of the frame: the preview on the immediate context.
  void RenderAfterScene();

  // --- save block: the stock, the planter count and the planters ---
  void SaveBlock(SaveStream* stream);
  // At most 5120 planters are kept; the rest are skipped, and a short
  // stream ends the block.
  void LoadBlock(SaveStream* stream);
  // Reads past a block: false when its count is negative or the stream
  // ends inside it.
  static bool CheckBlock(SaveStream* stream);

  // --- state ---
  TreeDef m_TreeDefs[MAX_TREE_DEFS];
  uint32_t m_dwTreeDefs = 0;
  int32_t m_nSeedlings[MAX_TREE_DEFS] = {};
  int32_t m_nHarvested[MAX_TREE_DEFS] = {};  // fruit taken by kind since the world was entered

  GrhouseRec m_Greenhouses[MAX_GRHOUSE + 1];
  uint32_t m_dwGreenhouses = 0;
  GrhouseMarker m_Markers[MAX_GRHOUSE_MARKERS + 1];
  uint32_t m_dwMarkers = 0;
  std::unique_ptr<GrhousePlanter[]> m_pPlanters;        // kPlanterTable
  std::unique_ptr<GrhousePlanter[]> m_pLoadedPlanters;  // kPlanterTable
  RelaxedAtomic<uint32_t> m_dwPlanters = 0;
  uint32_t m_dwLoadedPlanters = 0;
  bool m_bPlantersBuilt = false;
  bool m_bLoadedApplied = false;
  HOBJECT m_hPlanter = nullptr;  // the bowl template with its "x1" and "x2" sockets

  GrhouseRec* m_pCurrent = nullptr;
  GrhousePlanter* m_pTarget = nullptr;
  bool m_bPreview = false;

  // Hydro system.
  HOBJECT m_hHydro = nullptr;
  HOBJECT m_hArrow = nullptr;
  math::Float3 m_vSprinklers[kSprinklers];
  bool m_bSprinklerFound[kSprinklers] = {};
  HOBJECT m_hDoors[kGrhouseDoors] = {};
  math::Float3 m_vArrowSocket;
  bool m_bArrowSocket = false;
  SoundRecord* m_pWateringSound = nullptr;
  float m_fDoorsOpen = 0.0f;  // 0..1
  float m_fWateringTimer = 1.0f;

  // Worker and render sides.
  std::unique_ptr<GrhouseInstanceTable[]> m_pTables;  // MAX_GRHOUSE_INSTANCE_TABLES
  RelaxedAtomic<float> m_fLastCamera[3] = {9999.0f, 9999.0f, 9999.0f};
  std::atomic<bool> m_bTablesReady = false;
  std::atomic<bool> m_bHasInstances = false;
  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex

 private:
  void ReleaseTables();
  GrhouseInstanceTable* TableFor(HOBJECT mesh);
  void DrawPass(gpu::DeviceContext* context, int pass);
};

extern CGrhouseMgr Greenhouse;

class CGreenhouse {
 public:
  // Switches the watering of the greenhouses (the action of their button).
  static void Watering(bool on);
};

// Growth thresholds and harvest of a plant kind.
struct GreenhouseKind {
  int32_t nSmall, nGreen, nRipe, nWithered;
  const char* szItem;
  int32_t nItemsPerBand;
};
const GreenhouseKind& GreenhouseKindOf(uint32_t kind);
// A mesh object of the file at the origin, unscaled; null when the file is
// missing or the object cannot be made.
HOBJECT CreateMeshAtOrigin(const char* file, uint32_t flags);
// The items a ripe plant of the kind gives at that health: its band 1..5
// times the kind's items per band.
int32_t HarvestCount(uint32_t kind, int32_t health);
