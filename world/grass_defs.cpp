// The crop definitions of "scripts\crops.txt", the world's grass
// definitions, their template objects and the prefab of one field plant.
#include <algorithm>
#include <cstring>
#include <numbers>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/math_helpers.h"
#include "engine/core/orientation.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "world/field_records.h"
#include "world/grass.h"
#include "world/grass_placement.h"
#include "world/plants.h"

namespace {

constexpr size_t kLineLength = 512;
constexpr uint32_t kTemplateFlags = 128;  // hidden, passed over by segment queries
// Template objects stand far below the origin; they lend their mesh to the instances and are not
// themselves the visible plants.
constexpr math::Float3 kGrassPlace{0.0f, -999.0f, 0.0f};
constexpr math::Float3 kCropPlace{0.0f, -9999.0f, 0.0f};
constexpr math::Float3 kUnitScale{1.0f, 1.0f, 1.0f};
constexpr uint32_t kLastCrop = kCropDefs - 1;
constexpr const char* kGroupKeywords[kCropGroups] = {"prefab0", "prefab1", "prefab2", "prefab3", "prefab_cut"};

// A line the definition reader acts on.
bool IsDefinition(const char* line) { return IsKeyword(line, "texture") || IsKeyword(line, "prefab"); }

}  // namespace

// Stages 1, 2 and 3 give groups 0, 1 and 2, and 4 or more stays at group 3. The result is never
// kCropCutGroup, so a caller wanting cut stubble must choose that group itself; -1 means there is
// nothing to draw.
int32_t StageGroup(uint32_t stage) {
  if (stage == 0) return -1;
  return stage >= 4 ? 3 : static_cast<int32_t>(stage) - 1;
}

// Codes 1 to 11 map to crops 0 to 10. Code 0 and codes above 11 fall back to crop 0, so a caller
// for which 0 means "no crop" has to test that first, as GetPlantPrefab does.
uint32_t CropIndex(uint32_t code) { return code >= 1 && code - 1 <= kLastCrop ? code - 1 : 0; }

// An nRandomRotation of -1 picks one of four quarter turns and 1 picks a free angle about the
// vertical axis; with other values the orientation is left as it came in.
void ApplyRandomRotation(const PlDsc& dsc, const math::Float3& position, Orientation* orientation) {
  constexpr float kPi = std::numbers::pi_v<float>;
  static constexpr math::Float3 kUp{0.0f, 1.0f, 0.0f};
  if (dsc.nRandomRotation == -1) {
    // The mask keeps the index within 0..3 whatever the noise value: 6 & 3 is 2, a turn of -90
    // degrees.
    static constexpr float kQuarterTurns[4] = {0.0f, kPi / 2, -kPi / 2, kPi};
    orientation->RotateAboutAxis(kQuarterTurns[PointNoise(&position) & 3], &kUp);
  } else if (dsc.nRandomRotation == 1) {
    orientation->RotateAboutAxis(PointRandom(&position, 2.0f * kPi), &kUp);
  }
}

// The two axes weigh x and z in opposite order so that they normally shift by different amounts.
// At x 0.5, z 0.2 the sums are 1.55 and 1.25; with r at 0.4 the offset is 0.22 in x and 0.1 in z.
// Height is never changed.
math::Float3 RandomOffset(const PlDsc& dsc, const math::Float3& position) {
  const float r = PointRandom(&position, dsc.fRandomPosition);
  return {Frac(2.5f * position.x + 1.5f * position.z) * r, 0.0f, Frac(1.5f * position.x + 2.5f * position.z) * r};
}

EPGrsMgr::EPGrsMgr() : m_pTables(new GrassInstanceTable[MAX_FIELDS_INSTANCE_TABLES]) {
  for (CropDsc& crop : m_Crops)
    for (CropPrefabGroup& group : crop.groups)
      for (PlDsc*& dsc : group.pDsc) dsc = &PlantDsc.m_Dsc[0];
}

void EPGrsMgr::Init() { ReadCropDefs(); }

// A "crop" line selects the crop that the group lines after it add names to; group lines before
// the first one go to crop 0. The counts are not reset here, so a second call would append to the
// lists.
void EPGrsMgr::ReadCropDefs() {
  if (!FileMgr.OpenTextFile("GameData", "scripts\\crops.txt")) {
    Console.Print("FAILED to read Crops defs!");
    LogErrorf("FAILED to read Crops defs!");
    return;
  }
  uint32_t crop = 0;
  char line[kLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kLineLength);
    if (IsKeyword(line, "crop")) {
      const float n = GetWordFloat(line, 1);
      // The range is tested before the cast because converting a negative or too large float to
      // unsigned is undefined. 3.7 becomes crop 3, while -1, 11 and NaN all become crop 10.
      crop = n >= 0.0f && n <= static_cast<float>(kLastCrop) ? static_cast<uint32_t>(n) : kLastCrop;
      continue;
    }
    for (uint32_t g = 0; g < kCropGroups; ++g) {
      if (!IsKeyword(line, kGroupKeywords[g])) continue;
      CropPrefabGroup& group = m_Crops[crop].groups[g];
      // Names past the eighth of a group are dropped without a message.
      if (group.dwCount < kCropGroupNames) GetWordInto(group.szNames[group.dwCount++], line, 1);
      break;
    }
  }
  FileMgr.CloseTextFile();
}

void EPGrsMgr::FindGrassDefs() {
  // The empty name doubles as the "no match" result tested after the search.
  m_szGrassDefsFile[0] = 0;
  if (!FileMgr.StartSearch("GameData", "scripts\\grass")) {
    Console.Print("FAILED to start search for grass mgr defs");
    return;
  }
  char line[kLineLength + 1];
  // Whether a definition came before the matching "world" line: without
  // one the rest of the open file holds every definition, and it is read
  // on, not opened and read again.
  bool definitionsBefore = false;
  do {
    // The found name is copied first: opening the script must not depend on
    // the search's own buffer.
    char found[256] = {};
    CopyLeft(found, FileMgr.FoundName(), sizeof found - 1);
    // In a do-while, continue still evaluates the condition, so the search moves on to the next
    // file.
    if (!FileMgr.OpenTextFile("GameData", found)) continue;
    bool match = false;
    definitionsBefore = false;
    while (!match && !FileMgr.TextFileEof()) {
      line[0] = 0;
      FileMgr.ReadTextLineWithKeys(line, kLineLength);
      match = IsKeyword(line, "world") && CompareNoCase(GetLineValue(line).c_str(), Engine.m_szCurrentWorld) == 0;
      definitionsBefore = definitionsBefore || IsDefinition(line);
    }
    if (match) {
      std::memcpy(m_szGrassDefsFile, found, sizeof found);
      // Leaves the matching script open, positioned just after its "world" line; both paths below
      // rely on that and close it.
      break;
    }
    FileMgr.CloseTextFile();
  } while (FileMgr.NextSearch());
  FileMgr.EndSearch();
  if (!m_szGrassDefsFile[0]) return;
  if (definitionsBefore) {
    FileMgr.CloseTextFile();
    ReadGrassDefs(m_szGrassDefsFile);
    return;
  }
  ReadOpenGrassDefs();
  FileMgr.CloseTextFile();
}

void EPGrsMgr::ReadGrassDefs(const char* file) {
  if (!FileMgr.OpenTextFile("GameData", file)) {
    Console.Printf("PGrsMgr failed to read %s", file);
    return;
  }
  ReadOpenGrassDefs();
  FileMgr.CloseTextFile();
}

// Reads from the current position, and leaves opening and closing to the caller. Definitions are
// appended to those already held.
void EPGrsMgr::ReadOpenGrassDefs() {
  char line[kLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kLineLength);
    // Prefab lines first: a script is mostly prefab lines.
    if (IsKeyword(line, "prefab")) {
      // A prefab belongs to the latest texture line; before the first one there is no definition
      // to count it in, and m_dwDefs - 1 would wrap.
      if (!m_dwDefs) continue;
      if (m_dwPrefabs >= MAX_FLD_DEFS_PREFABS) {
        Console.Print("MAX_FLD_DEFS_PREFABS EXCEEDED!");
        continue;
      }
      GrassPrefab& prefab = m_Prefabs[m_dwPrefabs++];
      prefab = GrassPrefab{};
      GetWordInto(prefab.szName, line, 1);
      ++m_Defs[m_dwDefs - 1].dwPrefabs;
    } else if (IsKeyword(line, "texture")) {
      if (m_dwDefs >= MAX_FLD_DEFS) {
        m_dwDefs = MAX_FLD_DEFS;
        Console.Print("MAX_FLD_DEFS EXCEEDED!");
        // Reading stops altogether here, since the prefabs following a refused texture would
        // otherwise be counted in the last accepted definition.
        break;
      }
      GrassDef& def = m_Defs[m_dwDefs];
      def = GrassDef{};
      GetWordInto(def.szTexture, line, 1);
      // Prefabs are only ever added to the newest definition, so the ranges are contiguous: after
      // definitions with 5 and 3 prefabs, the third starts at 8.
      if (m_dwDefs) def.dwFirstPrefab = m_Defs[m_dwDefs - 1].dwFirstPrefab + m_Defs[m_dwDefs - 1].dwPrefabs;
      ++m_dwDefs;
    }
  }
}

void EPGrsMgr::CreateHPrefabs() {
  for (uint32_t i = 0; i < m_dwPrefabs; ++i) {
    GrassPrefab& prefab = m_Prefabs[i];
    prefab.pDsc = PlantDsc.FindPlDsc(prefab.szName);
    if (prefab.szName[0] == '*') {
      // This slot indexes the extra last element of m_hPrefabObjects, which stays null, so the
      // lookup remains in bounds and finds no mesh.
      prefab.dwSlot = kNoPrefabSlot;
      continue;
    }
    prefab.dwSlot = i;
    // Equal names share one template. For "a", "b", "A" the third entry takes slot 0 and
    // m_hPrefabObjects[2] stays null. If creation failed for the first entry, its repeats share
    // that null slot and do not try again.
    for (uint32_t j = 0; j < i; ++j)
      if (CompareNoCase(m_Prefabs[j].szName, prefab.szName) == 0) {
        prefab.dwSlot = m_Prefabs[j].dwSlot;
        break;
      }
    if (prefab.dwSlot != i) continue;
    HOBJECT object =
        Engine.CreateObject(OBJ_MESH, prefab.szName, kTemplateFlags, 0, &kGrassPlace, &kUnitScale, nullptr);
    m_hPrefabObjects[i] = object;
    if (object)
      object->bInstanceFlag = true;
    else
      Console.Printf("EPGrsMgr::CreateHPrefabs FAILED to create grass prefab %s", prefab.szName);
  }
}

void EPGrsMgr::CreateCropPrefabs() {
  for (CropDsc& crop : m_Crops)
    for (CropPrefabGroup& group : crop.groups)
      for (uint32_t i = 0; i < group.dwCount; ++i) {
        group.hObjects[i] =
            Engine.CreateObject(OBJ_MESH, group.szNames[i], kTemplateFlags, 0, &kCropPlace, nullptr, nullptr);
        group.pDsc[i] = PlantDsc.FindPlDsc(group.szNames[i]);
      }
}

// Names, counts and descriptions stay, so CreateCropPrefabs can make the objects again without
// rereading the script.
void EPGrsMgr::DeleteCropPrefabs() {
  for (CropDsc& crop : m_Crops)
    for (CropPrefabGroup& group : crop.groups)
      for (uint32_t i = 0; i < group.dwCount; ++i) {
        if (group.hObjects[i]) Engine.DeleteObject(group.hObjects[i]);
        group.hObjects[i] = nullptr;
      }
}

// A shared template is stored only in its first entry's slot, so it is deleted once. Call this
// before ClearGrassDefs, which zeroes the count this loop runs on.
void EPGrsMgr::DeleteGrassPrefabs() {
  for (uint32_t i = 0; i < m_dwPrefabs; ++i) {
    if (m_hPrefabObjects[i]) Engine.DeleteObject(m_hPrefabObjects[i]);
    m_hPrefabObjects[i] = nullptr;
  }
}

void EPGrsMgr::ClearGrassDefs() {
  // Entries past the counts are cleared already: the reader clears each one
  // it takes, and the counts only grow by it.
  std::fill_n(m_Prefabs, m_dwPrefabs, GrassPrefab{});
  std::fill_n(m_Defs, m_dwDefs, GrassDef{});
  m_dwPrefabs = m_dwDefs = 0;
}

// The position is both input and output; on a false return neither it nor the other outputs have
// been written.
bool EPGrsMgr::GetPlantPrefab(const PlantRec* plant, char* name, math::Float3* position, Orientation* orientation) {
  if (!plant || !name || !position || !orientation) return false;
  const uint32_t flags = PlantFlags(*plant);
  const uint32_t code = CropCode(flags);
  if ((flags & PF_HARVESTED) || code == 0) return false;
  const int32_t g = StageGroup(Stage(flags));
  if (g < 0) return false;
  const CropPrefabGroup& group = m_Crops[CropIndex(code)].groups[g];
  if (group.dwCount == 0) return false;
  // The unsigned cast keeps a negative noise value from giving a negative index. Noise 7 with
  // three names picks entry 1.
  const uint32_t pick = static_cast<uint32_t>(PointNoise(position)) % group.dwCount;
  const HOBJECT object = group.hObjects[pick];
  if (!object) return false;
  std::strcpy(name, object->szFileName);
  const PlDsc& dsc = *group.pDsc[pick];
  Orientation turned;
  ApplyRandomRotation(dsc, *position, &turned);
  const math::Float3 offset = RandomOffset(dsc, *position);
  // Moved only now, because the pick, the turn and the offset all take the unmoved position.
  // Feeding the moved position back in could select another mesh or turn.
  position->x += offset.x;
  position->z += offset.z;
  *orientation = turned;
  return true;
}
