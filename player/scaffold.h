#pragma once
// Scaffolds the player puts up at buildings to reach high parts. The places
// come from the world's scaffold file ("<world>.scf"); in the ladder hand
// mode the free places near the player show as ghosts, the one ahead is
// selected, and the key hints build or take it down. Which places are built
// is kept in the save slot, by the places' ids.
#include <cstdint>
#include <vector>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/vector.h"

class SaveStream;
namespace gpu {
class DeviceContext;
}

constexpr uint32_t MAX_SCAFFOLD_MESHES = 4000;
constexpr uint32_t MAX_SCAFFOLD_DEFS = 64;

// What a place shows (`nScaffoldState` of its object).
enum ScaffoldDisplay : int32_t {
  SCAFFOLD_NONE = 0,
  SCAFFOLD_SELECTED = 1,
  SCAFFOLD_FREE = 2,     // a free place within reach
  SCAFFOLD_BLOCKED = 3,  // selected, but a vehicle stands on it
};

struct ScaffoldRecord {
  bool bUsed = false;
  bool bBuilt = false;
  int32_t nDisplayState = SCAFFOLD_NONE;
  char szMesh[256] = {};
  bool bBlocked = false;
  HOBJECT hObject = nullptr;  // the ghost or the built scaffold
  math::Float3 vPosition;
  Orientation orientation;
  Pesel id;  // given to the record's object, so the built state saves by id
};

class CScaffold {
 public:
  static constexpr int kMaxPoints = 20;

  // "scripts\scaffold.txt" (game start).
  void ReadDefs();
  // The world's scaffold file; without one the world has no places.
  void OnEnterWorld();
  void OnLeaveWorld();
  // Every frame: ghosts, the selection, the built limit.
  void Update();
  // The ghosts, while they are to be shown.
  void Render(gpu::DeviceContext* context);
  // The selected place built (its ghost goes; the next update makes the
  // scaffold) or taken down.
  void Build();
  void Remove();
  ScaffoldRecord* FindById(const Pesel& id);
  // What the keys may do with the selected place: build it once its ghost
  // has stood 10 frames and no vehicle blocks it, take it down once the
  // scaffold has stood 40 frames.
  bool CanBuildSelected() const;
  bool CanRemoveSelected() const;

  // The save slot's block: the built places' ids. The check reads one
  // without applying it.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  static bool CheckBlock(SaveStream* stream);

  std::vector<ScaffoldRecord> m_Records;  // the places read, MAX_SCAFFOLD_MESHES at most
  char m_szDefs[MAX_SCAFFOLD_DEFS][256] = {};
  uint32_t m_nDefs = 0;
  ScaffoldRecord* m_pSelected = nullptr;
  int m_nBuiltCount = 0;  // built places met in this frame's update
  // The positions of the built scaffolds, which hold back the turning
  // objects beside them.
  math::Float3 m_Points[kMaxPoints];
  int m_nPoints = 0;
  bool m_bBusy = false;  // the update is making or deleting objects
  bool m_bShow = false;  // the ghosts are drawn

 private:
  // The record's object, ghost or scaffold; false when it cannot be made
  // (the record is then dropped).
  bool CreateObject(ScaffoldRecord& r);
  static void DeleteObject(ScaffoldRecord& r);
  void ApplyBuiltLimit();
};

extern CScaffold Scaffold;
