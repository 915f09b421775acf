#pragma once
// Building materials, the building-part scripts and the change of a part.
// A building-part script ("scripts\buildings\<building>.txt") lists the
// parts of one building, each a mesh with the material that changes it, and
// its paths: the parts among which one place of the building changes. A
// placed mesh learns its building and part from these; the materials of
// "scripts\material_defs.txt" name the tools and sounds of the work. The
// player repairs (hand mode 1) or rebuilds (hand mode 2) an aimed part: a
// temporary object with the new part's mesh stands over the old one while
// work hits and time raise the progress to the part's work amount.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/object.h"
#include "platform/math/vector.h"

class SaveStream;
struct SoundRecord;
namespace gpu {
class DeviceContext;
}

constexpr int32_t MAX_MATERIALS = 256;
constexpr uint32_t MAX_BUILDINGS = 1024;  // definitions; 1023 are filled at most
constexpr int32_t MAX_BUILDING_PARTS = 64;
constexpr int32_t MAX_BUILDING_PATHS = 64;
constexpr int32_t MAX_PATH_TARGETS = 62;
constexpr int32_t kNoMaterial = -1;  // the plain repair; also "no current material"

struct MaterialDef {
  uint8_t bDefined = 0;
  char szDescriptionKey[256] = {};
  char szDescription[256] = {};
  char szSource[256] = {};  // the mesh file of the piles this material is taken from
  int32_t nFixMaterials[16] = {};
  int32_t nFixMaterialCount = 0;
  char szToolModel[256] = {};
  HOBJECT hTool = nullptr;
  char szToolSocket[64] = {};
  char szHeldModel[256] = {};
  HOBJECT hHeld = nullptr;
  char szHeldSocket[64] = {};
  char szIcon[256] = {};
  int32_t nIconTexture = 0;
  char szEffects[8][64] = {};
  int32_t nEffects = 0;
  char szEffectSocket[64] = {};
  char szMaterialEffects[32][64] = {};
  int32_t nMaterialEffectIds[32] = {};
  int32_t nMaterialEffects = 0;
  char szWorkingSounds[8][256] = {};
  int32_t nWorkingSounds = 0;
  char szMaterialSounds[32][256] = {};
  int32_t nMaterialSoundIds[32] = {};
  int32_t nMaterialSounds = 0;
  // Animations of the hands: working, idle and idle while walking.
  struct Animations {
    char szNames[8][64] = {};
    float fSpeeds[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    int32_t nCount = 0;
  };
  Animations working, idle, idleWalk;
  int32_t nReserved = 100;

  // The state of a record before any script line: ids -10, speeds 1.0.
  void Reset();
};

struct BuildingPartDef {
  int32_t nId = 0;
  int32_t nMaterial = 0;  // negative: repaired with the plain repair; positive: rebuilt with it; 0: nothing
  char szMesh[256] = {};
  char szText[256] = {};
};

struct BuildingPath {
  int32_t nId = 0;  // the part whose place the path describes
  int32_t nParts[64] = {};
  int32_t nCount = 0;
};

struct BuildingDef {
  char szName[256] = {};  // the script's title
  BuildingPartDef parts[MAX_BUILDING_PARTS];
  int32_t nParts = 0;
  BuildingPath paths[MAX_BUILDING_PATHS];
  int32_t nPaths = 0;
};

class CMaterials {
 public:
  CMaterials();

  // --- definitions (materials.cpp) ---
  // "scripts\material_defs.txt" from GameData; a missing file leaves every
  // material undefined.
  void ReadMaterialDefs();
  // The 256 records' tool and held objects deleted and the records reset;
  // the plain-repair record and the two fix records stay.
  void ClearMaterialDefs();
  // Every script under "scripts\buildings" of GameData, in name order, then
  // the check for meshes named in two scripts.
  void ReadBuildingScripts();
  void ClearBuildingDefs();
  // Linear searches; null when absent or for a null definition.
  static const BuildingPath* FindBuildingPath(const BuildingDef* def, int32_t id);
  static const BuildingPartDef* FindBuildingPart(const BuildingDef* def, int32_t id);
  // Whether a part of the object's path has a repair (negative) or rebuild
  // (positive) material; false for a free or special object or one without a path.
  bool NeedsRepair(HOBJECT object) const;
  bool CanRebuild(HOBJECT object) const;
  // The first definition and part whose mesh is the object's file: its
  // building, part id and work amount (0.9 x radius rounded, at most 4).
  void AssignBuildingPart(HOBJECT object);
  // The record of an id 0..255, -1 the plain repair, 1 and 2 of the fix
  // records through FixRecord; null otherwise.
  const MaterialDef* GetMaterialDef(int32_t id) const;
  const MaterialDef& FixRecord(int index) const { return m_Fix[index - 1]; }
  const BuildingDef* BuildingDefs() const { return m_pBuildings.get(); }
  uint32_t BuildingDefCount() const { return m_nBuildings; }

  // --- world hooks (materials.cpp) ---
  void OnEnterWorld();
  void OnLeaveWorld();
  // --- the save (player/materials_file.cpp) ---
  // The materials' section of a save slot: the 256 records' reserved
  // values, then the part shown by each building part outside any marker.
  // Loading swaps the meshes and ends any change under way.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  // Reads the section without applying it; false when it is cut short or
  // holds what no writer leaves.
  static bool CheckSection(SaveStream* stream);
  // The slot's ".mts" file at SaveMgr.GetMtsPath(), written through its
  // twin: false when it could not be written whole (the slot's save then
  // fails with it). A missing file loads nothing.
  bool SaveMts();
  void LoadMts();
  // Its blocks: the material sources, the fireplace, cut bushes and vehicle
  // looks, the treasure chests, the wild plants, the furniture and the
  // player's material source. Reading stops at the end of the stream or at
  // a field no writer leaves, keeping what was read before it.
  void WriteMts(SaveStream* stream) const;
  void ReadMts(SaveStream* stream);

  // --- the hands, the hand tools and the held objects (player/hands.cpp) ---
  // The hands model, the held ladder and the three tools (world entry), and
  // their deletion with the motor's loop sound (world exit).
  void CreateHandObjects();
  void DeleteHandObjects();
  // Stores the selection of this frame: -3 the current tool, -2 the ladder,
  // 0..255 a material's held object. Returns the ladder for -2, the
  // material's held object for 0..255, null otherwise.
  HOBJECT SelectHeldObject(int32_t index);
  // The fix kind of the aimed part (0 plain, 1 and 2 the fix records) in
  // hand mode 1; the other two records' tools hidden on a change.
  void UpdateFixTool();
  void HideRepairTools();
  // The record of the work in the hands: hand mode 1 the plain repair (for
  // the hands the fix record of the fix kind), mode 2 the current material
  // (the plain repair without one); null in other modes.
  const MaterialDef* GetActiveMaterialDef(bool forEffects) const;
  // A work sound and effect of the active record (null for none); the
  // animations with their speeds (the idle walk falls back to the idle).
  const char* GetWorkSound() const;
  const char* GetWorkEffect() const;
  const char* GetWorkAnimation(float* speed) const;
  const char* GetIdleAnimation(float* speed) const;
  const char* GetIdleWalkAnimation(float* speed) const;
  HOBJECT GetHandTool() const;
  const char* GetToolSocket() const;
  const char* GetHeldSocket() const;
  // The tool of the kind (0 motor scythe, 1 chainsaw, 2 fishing rod).
  HOBJECT ToolOfKind(int32_t kind) const { return kind >= 0 && kind < 3 ? m_hTools[kind] : nullptr; }
  // Cut bushes: one within 0.1 (3D) of the position; a new one is refused
  // within 0.1 of another or with 4096 stored ("MAX_CUT_BUSH EXCEEDED!").
  bool FindCutBush(const math::Float3& position) const;
  void AddCutBush(const math::Float3& position);
  void ClearCutBushes() { m_nCutBushes = 0; }

  struct CutBush {
    math::Float3 position;
    int32_t nDay = 0;
    uint8_t bFlags[2] = {};
  };
  static constexpr int32_t MAX_CUT_BUSH = 4096;
  std::unique_ptr<CutBush[]> m_pCutBushes;
  int32_t m_nCutBushes = 0;
  HOBJECT m_hHands = nullptr;
  HOBJECT m_hLadder = nullptr;
  HOBJECT m_hTools[3] = {};
  int32_t m_iSelectedHeld = -500;  // this frame's selection; -500 none
  bool m_bMotorRunning = false;
  int32_t m_iMotorKind = 0;  // the tool kind whose motor runs
  float m_fMotorRunTime = 0.0f;
  SoundRecord* m_pMotorSound = nullptr;  // the loop, or a cut sound in its place
  bool m_bMotorSoundLoops = false;
  float m_fMotorSoundTimer = 0.0f;
  int32_t m_iFixKind = 0;
  float m_fFixTimer = 0.0f;

  // --- the change of a part (material_change.cpp) ---
  // The click key on an aimed part: starts a change with the material, or
  // adds a work hit to the one running on that target.
  void StartPartChange(HOBJECT target, int32_t material);
  // Per frame while a change is active: progress, and completion.
  void UpdateChange();
  // Per frame from the frame render, before drawing: the repair tools of
  // the fix kind, the change going on, the held objects' fades and the
  // motor tool at work (player/hands.cpp).
  void UpdateHeldObjects();
  // 0..100 for the change effect and the HUD.
  float GetWorkProgressPercent() const;
  // The old part and the new one with the change effect: after the opaque
  // passes, and in the object effects pass.
  void Render(gpu::DeviceContext* context);
  void RenderObjectPass(gpu::DeviceContext* context);
  // The current material and the pile it comes from, by material id or by a pile.
  void SetCurrentMaterial(int32_t material);
  void SetMaterialsFrom(HOBJECT source);
  // The first defined material whose source is the object's file; -1 for none.
  int32_t FindMaterialBySource(HOBJECT object) const;
  // Ends a change without swapping (world leave, a load).
  void ResetChange();
  // The console's "MaxUpgrade": the parts of the building the camera is in
  // to the ends of their paths.
  void UpdatePodmiane();

  int32_t m_iCurrentMaterial = kNoMaterial;
  // The change under way.
  bool m_bChangeActive = false;
  HOBJECT m_hChangeTarget = nullptr;
  HOBJECT m_hNewPart = nullptr;  // the temporary object with the new mesh
  char m_szNewMesh[256] = {};
  int32_t m_iNewPartId = 0;
  int32_t m_iChangeMaterial = 0;
  float m_fProgress = 0.0f;
  float m_fHits = 1.0f;
  float m_fWorkNeeded = 1.0f;
  float m_fWorkSoundTimer = 0.2f;
  bool m_bWorking = false;  // the hands work in this frame
  float m_fProgressValue = -500.0f;

 private:
  // One line of material_defs.txt into the current record.
  void ReadMaterialLine(const char* line, MaterialDef*& current, int32_t& currentId);
  bool ReadBuildingScript(const char* name, BuildingDef& def);
  void ReportDoubleMeshes() const;
  bool PathHasMaterial(HOBJECT object, bool repair) const;
  // The completion of the change: the target takes the new part.
  void CompleteChange();
  // The fade of one held object toward shown or hidden.
  void FadeHeldObject(HOBJECT object, bool selected);
  // The selected motor tool at work: its sound, the grass or the bushes.
  void RunMotor(HOBJECT tool, int32_t kind);
  void CutGrass(const math::Float3& point);
  void CutBushes(const math::Float3& point);
  void UpdateMotorSound(const math::Float3& point, int32_t kind);
  void PlayMotorCutSound(const char* file, const math::Float3& point);
  // The material source pays for a completed change.
  void UseMaterial();
  // A change under way is dropped: the target is free, the new part deleted.
  void AbandonChange();
  // The blocks of the .mts file after the first.
  void ReadSources(SaveStream* stream);
  bool ReadWorldExtras(SaveStream* stream);
  bool ReadCutBushes(SaveStream* stream);
  void ReadVehicleLooks(SaveStream* stream);
  bool ReadChests(SaveStream* stream);
  void ReadMaterialsFrom(SaveStream* stream);

  std::unique_ptr<MaterialDef[]> m_pMaterials;  // 256, by id
  MaterialDef m_Default;                          // id -1, the plain repair
  MaterialDef m_Fix[2];
  std::unique_ptr<BuildingDef[]> m_pBuildings;  // 1024 while a world is entered
  uint32_t m_nBuildings = 0;
};

extern CMaterials Materials;
