#pragma once
// The fields: at most 160, each a rectangle with a grid of plants 0.5 m
// apart, read from the world's field file ".fld" and saved with the game.
// Field work is queued on the main thread and applied by the field worker
// every 200 ms, which also grows the plants; the state derived from the
// plants (shares, crops, hectares) is what quests, the HUD and the menus
// read. One global manager, `FieldMgr`.
//
// Threads: the main thread owns the main queues and hands them to the
// worker under `g_hFUpdateMutex` (waiting at most 10 ms); the worker owns
// the worker queues. Both change plant flag words, each change one atomic
// operation (field_records.h). Lookups are main-thread calls that read the
// plants without a lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/orientation.h"
#include "platform/math/vector.h"
#include "world/field_records.h"

class SaveStream;
struct StrObject;
namespace gpu {
class Buffer;
}

// Warnings raised on the field worker wait here until the main thread's
// update shows them, in the order raised; a code already waiting is not
// queued twice.
class FieldWarningQueue {
 public:
  void Raise(int32_t code);
  void ShowWaiting();

 private:
  static constexpr uint32_t kCapacity = 8;
  std::mutex m_Lock;
  int32_t m_Codes[kCapacity] = {};
  uint32_t m_nCodes = 0;
};

class EFieldMgr {
 public:
  static constexpr uint32_t kFileVersion = 12;
  static constexpr uint32_t kNoField = MAX_FIELDS;  // m_iCurrentField: none
  static constexpr uint32_t kQueueLength = 940;
  static constexpr uint32_t kFirstWorkerFrame = 40;  // world frames before the worker works
  static constexpr uint32_t kPostLoadRefreshFrames = 40;
  static constexpr uint32_t kOverlayVertexBytes = 40;
  static constexpr uint32_t kOverlayVertices = 6;
  static constexpr uint32_t kOutlineVertexBytes = 28;
  static constexpr uint32_t kOutlineVertices = 8;
  static constexpr uint32_t kBlockFieldBytes = 76;  // one field's record in the save block
  // The warnings of wrong-order work (HUD codes).
  enum Warning : int32_t { kNotPloughed = 1, kSowNotPloughed = 2, kSowNotCultivated = 3, kCropDestroyed = 4 };

  // The tables, the statistics zeroed and the first yearly step of the
  // price factors. Touches no file.
  EFieldMgr();
  EFieldMgr(const EFieldMgr&) = delete;
  EFieldMgr& operator=(const EFieldMgr&) = delete;

  // --- world entry, leave and the frame (main thread) ---
  // Clears the queues and the field table, then loads the field file.
  void OnEnterWorld();
  // Releases every field's buffers, plants and marker; no fields.
  void OnLeaveWorld();
  // Per frame: shows the worker's warnings; with fields and "UpdateGrass"
  // on, keeps the frame time, runs the implements' field work and hands the
  // queues over.
  void Update();

  // --- lookups (main thread); a field index is 0..m_dwFields-1 ---
  // The plant index of the grid cell holding the point (x and z; halves
  // round up); false outside the rectangle or the grid, or without plants.
  // Column and row are optional.
  bool GetPlantIndex(const math::Float3& point, uint32_t field, uint32_t* index, uint32_t* column = nullptr,
                     uint32_t* row = nullptr) const;
  // The plant of that cell when it is part of the field, else null.
  PlantRec* GetPlantAt(const math::Float3& point, uint32_t field, uint32_t* index = nullptr, uint32_t* column = nullptr,
                       uint32_t* row = nullptr) const;
  bool IsPointInField(uint32_t field, const math::Float3& point) const;
  // The first field in index order holding the point; false outside every field.
  bool FindFieldAt(const math::Float3& point, uint32_t* field) const;
  // The same search, returning the plant (null outside every field).
  PlantRec* FindPlantAt(const math::Float3& point, uint32_t* field, uint32_t* index = nullptr,
                        uint32_t* column = nullptr, uint32_t* row = nullptr) const;
  // Writes the plant's world position and returns the field's plants;
  // writes nothing and returns null for an index out of range or a field
  // without plants or columns.
  PlantRec* GetPlantPosition(uint32_t field, uint32_t index, math::Float3* position) const;

  // --- the field file and the save block ---
  // "<per-user folder>\save\save<slot>.fld" for writing, and for reading
  // while a save is loaded and that file exists; else the world's own
  // "<world file without extension>.fld".
  std::string GetFieldFilePath(bool forWriting) const;
  // Reads the field file, then builds the markers; false (logged) when it
  // cannot be opened or has another version. A file that ends early keeps
  // its complete fields.
  bool LoadFieldFile();
  // Writes every field and its plants to the slot's file (the save manager
  // calls it once a save, with the slot's other files); false, logged with
  // the path, when the file cannot be written.
  bool SaveFieldFile();
  // True when the stream holds a field file whole: of this version, no
  // more fields than the table holds, each with its plants, up to the end.
  static bool IsWholeFieldFile(SaveStream* stream);
  // The manager's block of a save slot; nothing for a null stream.
  void SaveState(SaveStream* stream);
  void LoadState(SaveStream* stream);
  // Reads a block as LoadState reads it, without applying it; false when a
  // number in it is not finite. A share outside 0..1, a negative area or
  // more fields than the table holds mark the stream out of range.
  static bool CheckState(SaveStream* stream);

  // --- the work queues and the field worker ---
  // Append to the main-thread queues; dropped without a message when full.
  void QueueFieldWork(uint8_t kind, uint32_t field, const math::Float3& from, const math::Float3& to,
                      const math::Float3& direction, uint8_t crop, bool byPlayer);
  void QueueHarvest(uint32_t field, uint32_t plant, bool clearCrop);
  // Main thread: gives the main queues to the worker when its queues are
  // empty and the field mutex can be had within 10 ms.
  void HandOverWork();
  // One tick of the field worker, under the field mutex: the work queue,
  // growth, the harvest queue and the current field's statistics.
  void ThreadUpdate();
  // Applies one piece of work to the plants of the field; true when any
  // plant changed. Worker only.
  bool ApplyFieldWork(const math::Float3* from, const math::Float3* to, const math::Float3* direction, uint32_t field,
                      uint8_t kind, uint8_t crop, bool byPlayer);
  // Advances the stage of every sown plant to the day of the year.
  void GrowPlants();
  void ApplyHarvestQueue();
  // New year (main thread): every field nobody tends is sown with a random
  // crop or cleared by the next worker ticks.
  void ReplantForeignFields();
  // New year: the first ten yearly price factors take a random step.
  void RandomizeYearFactors();
  // --- field work by implements (main thread, world/field_work.cpp) ---
  // The field of the first workable one holding the player, the implement
  // behind him or the point 6 m ahead; kNoField when none.
  void FindCurrentField();
  void UpdatePlough();
  void UpdateCultivator();
  void UpdateSeeder();
  // Working effect `entry` of the implement at its socket: the effect, and
  // for a coverage kind 1..10 a furrow stamp once the socket moved 0.5 m.
  void UpdateWorkingFX(HOBJECT implement, uint32_t entry, int32_t coverageKind, bool reversed, bool attachEffect,
                       bool onlyBelowGround);
  // A coverage stamp of the kind and the 9 x 8 grid of terrain samples
  // around the point pressed into furrows; nothing at terrain detail -1.
  void StampFurrows(int32_t kind, const math::Float3& point, const math::Float3& direction);
  // Cuts the grass at the point, else the current field's plant; true when
  // one was cut. Grass cut within 10 days is left.
  bool CutPlantAt(const math::Float3& point);
  // CutPlantAt every 0.2 m from `from` toward `to`.
  void CutPlantsAlongSegment(const math::Float3& from, const math::Float3& to);
  // A wheel (or marker) of the width over the plant at the point; with a
  // stamp object the ground takes a trampling stamp.
  void TramplePlants(uint32_t field, const math::Float3& point, HOBJECT stampObject, float width);
  // From 2 m above to 4 m below the point onto the ground; true when the
  // point then lies in the current field.
  bool SnapToFieldGround(math::Float3* point) const;

  // --- harvesting and mowing (main thread, world/harvest.cpp) ---
  // The combine work of the object (the player's) on the current field.
  void UpdateKoszenie(HOBJECT object);
  void HarvestWithCombine(uint32_t field, HOBJECT object);
  void DropCombineStraw(uint32_t field, HOBJECT object);
  // Called by the player's driving update; the four share one pacing timer.
  void UpdateMotorScythe();
  void MowWithRearMower();
  void MowWithFrontMower();
  void MowWithSelfPropelledMower();
  void PickUpStraw();
  // Short-lived objects of cut plants: fall mode sinks and fades (grass),
  // throw mode tumbles away (plants cut or trampled), neither flies
  // (combines). Nothing without a free slot.
  void AddHarvestedFX(HOBJECT source, const char* mesh, const math::Float3& position, const Orientation& orientation,
                      bool throwMode, bool fallMode);
  void AddHarvestedFXForPlant(HOBJECT source, const PlantRec* plant, const math::Float3& position, bool throwMode);
  void UpdateAllHarvestedFX();
  void UpdateHarvestedFX(uint32_t slot);
  void DeleteHarvestedFX(uint32_t slot);
  void DeleteAllHarvestedFX();

  struct HarvestedFXSlot {
    uint8_t bUsed = 0;
    HOBJECT hObject = nullptr;
    Orientation orientation;  // of what caused it
    math::Float3 position;    // on the ground
    float t = 0.0f;
    uint8_t bThrow = 0, bFall = 0;
  };
  static constexpr uint32_t kHarvestedFXSlots = 192;
  HarvestedFXSlot m_HarvestedFX[kHarvestedFXSlots];
  float m_fMowTimer = 0.0f;     // the mowers' pacing
  float m_fPickUpTimer = 0.0f;  // the baler's

  // --- statistics, markers and permissions ---
  // Recomputes one field's shares from its plants.
  void UpdateFieldStats(uint32_t field);
  // Each workable field's marker object, overlay and outline buffers,
  // corners and hectares; work permissions are cleared.
  void CreateFieldMarkers();
  // The point onto the first ground surface from 20 m above to 80 m below
  // it; false, the point untouched, when there is none.
  static bool DropToGround(math::Float3* point);
  // The first field of that name (without regard to case) may or may not be
  // worked by the player; an unknown name goes to "!QSErrors.txt".
  void AllowFieldWork(const char* name);
  void ForbidFieldWork(const char* name);
  // The text of the crop kind's name (0..9; "" for others), in a buffer the
  // next call overwrites.
  const char* GetCropName(int32_t kind);
  void ResetStatistics();
  void CountBale();  // the baler made one
  // Console "seed": every arable plant of the field under the camera is
  // sown with the crop kind (clamped to 0..7); "Sown OK.".
  void DebugSowField(int32_t kind);
  // Console "cut": every arable plant of the field under the camera is
  // harvested, with straw or hay on the ground here and there.
  void DebugHarvestField();

  // --- the fields ---
  FieldStats m_Stats;
  FieldRec m_Fields[MAX_FIELDS];
  uint32_t m_dwFields = 0;
  gpu::Buffer* m_pPlayerFieldVB[MAX_FIELDS] = {};  // the overlay, 6 vertices
  gpu::Buffer* m_pLineVB[MAX_FIELDS] = {};         // the outline, 8 vertices
  FieldInfo m_FieldInfo[MAX_FIELDS];
  RelaxedAtomic<uint32_t> m_iCurrentField = kNoField;  // the field the player works in
  float fBlockValue = 0.0f;                            // first in the save block; 80 in a world
  float m_fFrameTime = 0.0f;                           // the frame's time, copied by the update
  float m_fWarningTime = 0.0f;                         // frame times summed since entering the world
  bool m_bFieldsLoaded = false;

  // --- the queues: the main thread's, then the worker's ---
  FieldWorkItem m_WorkQueue[kQueueLength];
  uint32_t m_dwWorkQueue = 0;
  HarvestItem m_HarvestQueue[kQueueLength];
  uint32_t m_dwHarvestQueue = 0;
  FieldWorkItem m_WorkerWorkQueue[kQueueLength];
  uint32_t m_dwWorkerWorkQueue = 0;
  HarvestItem m_WorkerHarvestQueue[kQueueLength];
  uint32_t m_dwWorkerHarvestQueue = 0;
  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex

  // --- per crop kind 0..10 ---
  float CropYieldFactor[kCropTableKinds];
  float CropSalePrice[kCropTableKinds];
  float CropPurchasePrice[kCropTableKinds];
  float YearPriceFactor[kCropTableKinds];  // the shops multiply both prices by it
  float ShopFactor[3];

 private:
  // Loads what the file holds into the table; false for a wrong version.
  bool ReadFieldFile(SaveStream* stream, uint64_t size, const std::string& path);
  void SetFieldWork(const char* name, uint8_t allowed, const char* command);
  // The field under the camera when it has plants, else kNoField.
  uint32_t FieldUnderCamera() const;

  // The mowers' shared pacing: true (and restarted) once `every` has run.
  bool MowerPaced(float every);
  // Every plant of the current field within reach of a working-effect
  // socket of the mower is cut, some into hay lying on the ground.
  void MowPlants(HOBJECT mower, float reach, bool oddToo, float hayDrop);

  FieldWarningQueue m_Warnings;
  char m_szCropName[256] = {};
};

extern EFieldMgr FieldMgr;

// Asks the terrain worker for a refresh: the request word goes from 0 to 2,
// and stays as it is when already set. Either thread.
void RequestTerrainRefresh();
