#pragma once
// Straw dropped by combines and hay cut by mowers, lying on the ground as
// many small instanced meshes. One global manager keeps them in a fixed
// array per ground-effect type, adds them with a random scatter and turn,
// removes them where the soil is worked or balers pick them up, keeps an
// instance buffer of the ones nearest the camera, draws them instanced and
// saves them with the game. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/object.h"
#include "platform/math/vector.h"

class SaveStream;
namespace gpu {
class Buffer;
class DeviceContext;
}  // namespace gpu

constexpr int32_t kGroundEffectTypes = 2;        // 0 straw, 1 hay
constexpr uint32_t MAX_GROUND_EFFECTS = 36000;   // room per type
constexpr uint32_t kGroundEffectsUsed = 35997;   // at most this many are used
constexpr uint32_t kGroundInstances = 1000;      // room in an instance buffer
constexpr uint32_t kGroundInstancesPlaced = 999;  // at most this many are placed
constexpr uint32_t MAX_DELETE_CUE = 256;
constexpr int32_t kGroundBlockEnd = 2;  // ends the save block
constexpr float kDeletedItemY = -1000.0f;

struct GroundEffect {
  math::Float3 position;
  math::Float3 forward;  // horizontal unit vector
  math::Float3 normal;   // the ground's, unit
  float age = 0.0f;      // seconds; hay ages every frame, the rake sets it back to 0
  uint8_t deleted = 0;   // a deleted item also lies at y -1000 until compaction
};

struct GroundEffectType {
  int32_t index = 0;
  float scatterRadius = 0.0f;  // metres
  uint8_t saved = 0;           // the type is written to saves
  uint8_t allocated = 0;       // the type gets its arrays
  uint8_t quarterTurns = 0;    // each item gets a random extra turn of 0, 90, 180 or 270 degrees
  HOBJECT prefab = nullptr;    // the hidden mesh object whose mesh the items show
  GroundEffect* items = nullptr;  // MAX_GROUND_EFFECTS of them while the type is set up
  uint32_t count = 0;
  uint32_t placed = 0;  // instances in the buffer
};

class CPGroundMgr {
 public:
  CPGroundMgr();
  ~CPGroundMgr();
  CPGroundMgr(const CPGroundMgr&) = delete;
  CPGroundMgr& operator=(const CPGroundMgr&) = delete;

  // Engine start-up: no types.
  void Init();
  void OnEnterWorld();  // SetupTypes
  void OnLeaveWorld();  // ClearAll, then FreeAll
  // Straw with its prefab "prefabs\special\hay.x", hay without one; their
  // instance buffers and empty item arrays.
  void SetupTypes();
  // Releases the buffers, drops the item arrays and the prefab objects; no types.
  void FreeAll();

  // Adds an item of the type at the position scattered within the type's
  // radius, turned from the direction (along x when null) with the ground
  // normal. Nothing for an unknown type, a missing position or normal, a
  // full type (logged) or a type without an instance buffer.
  void AddEffect(int32_t type, const math::Float3* position, const math::Float3* direction,
                 const math::Float3* normal);
  // Hay item n to the position, no longer deleted; nothing for an item the
  // type does not hold.
  void MoveHayItem(int32_t n, const math::Float3& position);
  // Item n of the type is deleted (and invisible at the next re-sort);
  // nothing for an item the type does not hold.
  void MarkDeleted(int32_t type, int32_t n);
  // Every item within 1.6 of the point is deleted at the queue's next turn;
  // a full queue drops the point (logged).
  void QueueDelete(const math::Float3& position);
  // Removes every item of both types.
  void ClearAll();

  // Every frame: compaction, hay ageing, the delete queue and the re-sorts.
  void Update();
  // The instance buffer of the type from its nearest items.
  void Resort(int32_t type);
  // The scene pass: each type with placed items and a prefab, instanced.
  void Render(gpu::DeviceContext* context);

  // The ground-effect block of a save slot.
  void Save(SaveStream* stream);
  // Adds the block's items again (scattered anew); stops at the end mark, a
  // type it does not know and the end of the data.
  void Load(SaveStream* stream);
  // Reads a block without applying it, as a load in a world would read it.
  static void SkipBlock(SaveStream* stream);
  // As SkipBlock; false when an item's position is not a number or lies
  // outside the box from `low` to `high`.
  static bool CheckBlock(SaveStream* stream, const math::Float3& low, const math::Float3& high);

  GroundEffectType m_Types[kGroundEffectTypes];
  int32_t m_nTypes = 0;  // 2 in a world, 0 otherwise
  float m_fCompactTimer = 0.0f;
  gpu::Buffer* m_pVB[kGroundEffectTypes] = {};  // 1000 instances of 64 bytes each
  float m_fFrameTime = 0.0f;
  bool m_bDirty[kGroundEffectTypes] = {};
  math::Float3 m_vLastResortCamera;
  math::Float3 m_DeleteQueue[MAX_DELETE_CUE];
  uint32_t m_nDeleteQueue = 0;
  float m_fDeleteTimer = 0.0f;

 private:
  struct Storage;
  void Compact();
  void WorkDeleteQueue();
  // Allocated at the first set-up and kept for the manager's life, so that
  // a world runs without allocating.
  std::unique_ptr<Storage> m_pStorage;
};

extern CPGroundMgr PGroundMgr;
