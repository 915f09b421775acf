#pragma once
// Grass and crops, drawn as instanced prefab meshes around the camera.
// The grass comes from the world's grid file "<world>.pgr", the crops from
// the field plants. The grass worker (every 400 ms, holding
// g_hPGUpdateMutex) fills up to 256 tables of 800 instances when the camera
// has moved a unit; the render thread takes them over within a 1 ms
// try-lock, uploads each used table whole and draws each with one
// instanced draw. Cut grass hides for 30 days, regrows through prefab 31
// until day 60, and its days are saved with the slot ("save%i.sks").
//
// Threads: the worker writes the worker side of the tables, the stored
// camera, the ready flag and cleared cut days; the render thread writes
// the render side and the buffers. Cut days are single atomic bytes: the
// field code on the main thread writes them while the worker clears them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/object.h"
#include "platform/math/vector.h"

namespace gpu {
class Buffer;
class DeviceContext;
}  // namespace gpu
struct PlDsc;
struct PlantRec;
struct Orientation;

constexpr uint32_t kCropDefs = 11;
constexpr uint32_t kCropGroups = 5;  // prefab0..prefab3, prefab_cut
constexpr uint32_t kCropGroupNames = 8;
constexpr uint32_t kCropCutGroup = 4;
constexpr uint32_t MAX_FLD_DEFS = 8;
constexpr uint32_t MAX_FLD_DEFS_PREFABS = 228;
constexpr uint32_t kNoPrefabSlot = MAX_FLD_DEFS_PREFABS;  // a "*" entry: no mesh
constexpr uint32_t kRegrowthPrefab = 31;
constexpr uint32_t MAX_FIELDS_INSTANCE_TABLES = 256;
constexpr uint32_t kTableInstances = 800;
constexpr uint32_t kPgrVersion = 2;
constexpr uint32_t kPgrHeaderBytes = 44;  // after the version
constexpr uint32_t kBendPoints = 4;

struct CropPrefabGroup {
  char szNames[kCropGroupNames][256] = {};
  HOBJECT hObjects[kCropGroupNames] = {};
  PlDsc* pDsc[kCropGroupNames] = {};  // never null once the manager is made
  uint32_t dwCount = 0;
};

struct CropDsc {
  CropPrefabGroup groups[kCropGroups];
};

struct GrassDef {
  char szTexture[256] = {};  // stored, read by nothing else
  uint32_t dwFirstPrefab = 0;
  uint32_t dwPrefabs = 0;
};

struct GrassPrefab {
  char szName[256] = {};
  uint32_t dwSlot = 0;  // the template object that draws this entry
  PlDsc* pDsc = nullptr;
};

// One cell of the grass file, 16 bytes.
struct PgrRecord {
  float fHeight = 0.0f;  // world y of the instance
  uint8_t kind = 0;      // 1-based grass prefab; 0 and 255: no grass
  uint8_t unused5[3] = {};
  uint8_t offset = 0;  // bits 4-6 x in quarters, bit 7 negative; bits 0-2 z, bit 3 negative
  int8_t height = 0;   // height scale |1 + height / 127|
  uint8_t rgb[3] = {};
  uint8_t unused13[3] = {};
};
static_assert(sizeof(PgrRecord) == 16);

class SaveStream;
// Reads `count` zeroed records from the stream in one read: a record is the
// file's 16 little-endian bytes as the platform holds them (two field reads
// a record were most of a grass file's load). A stream cut short gives the
// records it still held and zeros after them; a record cut inside is zeroed
// as its two field reads zeroed it: the height whole when cut within it,
// the rest whole when cut after the height.
void ReadPgrRecords(SaveStream* file, PgrRecord* records, uint32_t count);

// The header after the version, as the file holds it.
struct PgrHeader {
  float fUnused4 = 0.0f;
  float fCellHeight = 0.0f;  // y of GetCellPosition
  float fUnused12 = 0.0f;
  float fMinX = 0.0f, fMaxX = 0.0f, fMinZ = 0.0f, fMaxZ = 0.0f;
  uint32_t dwColumns = 0, dwRows = 0, dwRecords = 0;
  uint32_t dwIgnored = 0;
};

// One drawn instance, 80 bytes: the per-instance vertex of the grass shader.
struct GrassInstance {
  float mWorld[16] = {};  // transposed: the rows are the columns of scale x rotation x translation
  float colour[3] = {};
  float fFadeDistance = 0.0f;  // half the build radius
};
static_assert(sizeof(GrassInstance) == 80);

// The fields every walk over the tables reads come before the entries: a
// walk reads one cache line of each table, not two 64 KB apart.
struct GrassInstanceTable {
  HOBJECT hWorkerMesh = nullptr;  // null while the table is free
  HOBJECT hRenderMesh = nullptr;
  gpu::Buffer* pBuffer = nullptr;  // "CBWorld", made on first upload
  uint32_t dwWorkerCount = 0;
  uint32_t dwRenderCount = 0;
  GrassInstance entries[kTableInstances];
};

class EPGrsMgr {
 public:
  EPGrsMgr();
  EPGrsMgr(const EPGrsMgr&) = delete;
  EPGrsMgr& operator=(const EPGrsMgr&) = delete;

  // --- engine and world steps ---
  void Init();  // reads "scripts\crops.txt"
  void OnEnterWorld();
  // After the worker threads have stopped: templates, buffers, records and
  // definitions go; both sides of every table are emptied.
  void OnLeaveWorld();

  // --- definitions ---
  void ReadCropDefs();
  // The first "scripts\grass..." file of GameData whose "world" line names
  // the current world, read with ReadGrassDefs.
  void FindGrassDefs();
  void ReadGrassDefs(const char* file);
  void CreateHPrefabs();
  void CreateCropPrefabs();
  void DeleteCropPrefabs();
  void DeleteGrassPrefabs();
  void ClearGrassDefs();
  // The crop prefab mesh name, moved position and orientation of one field
  // plant; false for null arguments, harvested plants, stage 0 or no object.
  bool GetPlantPrefab(const PlantRec* plant, char* name, math::Float3* position, Orientation* orientation);

  // --- the grass file and the cut days ---
  void ClearPgr();
  // "<world>.pgr": the header, the records and a cleared cut-day array.
  void ReadPgr();
  // The records a world's grass file gives the manager when that world is
  // entered (0 without a readable file): as many bytes as the slot's
  // cut-grass file of that world holds.
  static uint32_t CountGrassRecords(const char* world);
  // The slot's cut-grass file "save%i.sks": one day a record. Every save
  // writes one, empty in a world without grass, so a slot without it is
  // damaged.
  void SaveCutGrass();
  void LoadCutGrass();
  static std::string CutGrassPath();
  // Column and row of a position, each clamped to 0..cells; nothing for a
  // null argument.
  void GetGridCell(const math::Float3* position, uint32_t* column, uint32_t* row) const;
  void GetCellPosition(uint32_t column, uint32_t row, math::Float3* point) const;

  // --- the worker ---
  // One tick, under g_hPGUpdateMutex.
  void ThreadUpdate();
  // The worker's next pass rebuilds the instances (a set day). Any thread.
  void InvalidateRebuildPosition();
  void BuildGrassTables();
  void BuildCropTables();
  void AddGrassInstance(const PgrRecord& record, const math::Float3& position, bool regrowth, float radius);
  void AddCropInstance(const PlantRec& plant, const math::Float3& position, float scale, float radius);

  // --- the render thread ---
  // The take-over: true while the worker's tables wait for the upload.
  bool TablesReady() const { return m_bReady.load(std::memory_order_acquire); }
  // The frame's take-over, timed as "FieldMgr.CheckIfRebuild": the upload
  // when the tables are ready. Under the mutex.
  void CheckIfRebuild();
  // Uploads every used table; clears the ready flag.
  void rebuildGrassVB(gpu::DeviceContext* context);
  void Render(gpu::DeviceContext* context);
  void RenderMirror();
  void ClearBendQueue();
  void AddBend(const math::Float3& point);  // at most 4 a frame
  void ApplyQualitySetting();

  // --- state ---
  CropDsc m_Crops[kCropDefs];
  GrassDef m_Defs[MAX_FLD_DEFS];
  uint32_t m_dwDefs = 0;
  GrassPrefab m_Prefabs[MAX_FLD_DEFS_PREFABS];
  uint32_t m_dwPrefabs = 0;
  HOBJECT m_hPrefabObjects[MAX_FLD_DEFS_PREFABS + 1] = {};  // the last always null
  char m_szGrassDefsFile[256] = {};

  PgrHeader m_Header;
  std::unique_ptr<PgrRecord[]> m_pRecords;
  std::unique_ptr<std::atomic<uint8_t>[]> m_pCutDays;  // one per record
  uint32_t m_dwCutDays = 0;
  bool m_bGrassFileRead = false;

  std::unique_ptr<GrassInstanceTable[]> m_pTables;  // MAX_FIELDS_INSTANCE_TABLES
  math::Float3 m_vLastCamera{0.0f, 0.0f, -9999.0f};
  std::atomic<bool> m_bReady = false;
  std::atomic<bool> m_bForceRebuild = false;  // raised by any thread, taken by the worker

  struct BendQueue {
    float points[kBendPoints][4] = {};
    int32_t count = 0;
    uint8_t padding[12] = {};
  } m_Bends;
  gpu::Buffer* m_pCBWaveCue = nullptr;

  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex
  uint32_t m_nDensityWidth = 0, m_nDensityHeight = 0;  // the grass density map, 0 when absent

 private:
  // The definitions of the rest of the open text file.
  void ReadOpenGrassDefs();
  void ReleaseTables();
  // The table for another instance of the mesh: the first with room, else
  // the first free one; null when all are taken.
  GrassInstanceTable* TableFor(HOBJECT mesh);
  void DrawTables(gpu::DeviceContext* context, bool mirror);
};
static_assert(sizeof(EPGrsMgr::BendQueue) == 80);

extern EPGrsMgr PGrsMgr;
