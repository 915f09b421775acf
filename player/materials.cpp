/*
 * Reads the material definitions and the building-part scripts into fixed tables and ties mesh
 * objects to them. ReadBuildingScripts must run before AssignBuildingPart, which matches an object
 * to a script part by mesh name and stores a pointer into the table along with the part id. The
 * path queries start from that pair: the id picks a path, the path lists target parts, and the
 * sign of a target's material tells repair from rebuild. The pointers last only until
 * ClearBuildingDefs, so objects must be assigned anew after the scripts are read again.
 */
#include "player/materials.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "render/renderer.h"

CMaterials Materials;

namespace {

constexpr size_t kLineLength = 512;
// Fills the unused id slots of a record, which would otherwise hold 0 and read as entries for
// material 0.
constexpr int32_t kNoEntryId = -10;
constexpr float kWorkPerRadius = 0.9f;
// Upper limit of the work of a part, however large its radius.
constexpr float kMostWork = 4.0f;
constexpr uint32_t kToolFlags = 0x81;
constexpr uint32_t kHeldFlags = 0x80;
const math::Float3 kOutOfSight{0.0f, -9999.0f, 0.0f};

// A missing or non-numeric word gives 0, so a line without its number is taken as id 0, not
// refused.
int32_t WordInt(const char* line, int index) {
  return static_cast<int32_t>(std::strtol(GetWord(line, index).c_str(), nullptr, 10));
}

void CopyValue(char* field, size_t capacity, const char* line) {
  // The std::string gives the value a terminating zero and lives until the copy is done; capacity
  // - 1 leaves room for the field's own zero.
  CopyLeft(field, std::string(LineValue(line)).c_str(), capacity - 1);
}
// Takes the capacity from the array's type, so a plain pointer cannot be passed by mistake.
template <size_t N>
void CopyValue(char (&field)[N], const char* line) {
  CopyValue(field, N, line);
}

// The text of ">" + key, cut to the field.
void CopyKeyText(char* field, size_t capacity, const std::string& key) {
  CopyLeft(field, TextMgr.GetText((">" + key).c_str()), capacity - 1);
}

// Placed far below the world at full scale until something moves it.
HOBJECT CreateHiddenMesh(const char* model, uint32_t flags) {
  const math::Float3 scale{1.0f, 1.0f, 1.0f};
  return Engine.CreateObject(OBJ_MESH, model, flags, 0, &kOutOfSight, &scale, nullptr);
}

// "name speed" appended while fewer than 8; a speed below 0.01 is 1.0.
void AppendAnimation(MaterialDef::Animations& list, const char* line) {
  if (list.nCount >= 8) return;
  GetWordInto(list.szNames[list.nCount], line, 1);
  const float speed = GetWordFloat(line, 2);
  list.fSpeeds[list.nCount++] = speed < 0.01f ? 1.0f : speed;
}

// "id name" appended while fewer than 32: an effect or sound of the work
// on parts of that material.
template <size_t N>
void AppendByMaterial(int32_t (&ids)[32], char (&names)[32][N], int32_t& count, const char* line) {
  if (count >= 32) return;
  ids[count] = WordInt(line, 1);
  // The count goes up only with the name, so id and name land at the same index of their parallel
  // arrays.
  GetWordInto(names[count++], line, 2);
}

}  // namespace

// Zeroes the object handles without deleting the objects, so ClearMaterialDefs has to delete them
// first.
void MaterialDef::Reset() {
  *this = MaterialDef{};
  std::fill(std::begin(nMaterialEffectIds), std::end(nMaterialEffectIds), kNoEntryId);
  std::fill(std::begin(nMaterialSoundIds), std::end(nMaterialSoundIds), kNoEntryId);
}

CMaterials::CMaterials() : m_pMaterials(std::make_unique<MaterialDef[]>(MAX_MATERIALS)) {
  for (int32_t i = 0; i < MAX_MATERIALS; ++i) m_pMaterials[i].Reset();
  m_Default.Reset();
  for (MaterialDef& fix : m_Fix) fix.Reset();
  // Gives the plain repair a description key even before any definitions are read.
  CopyLeft(m_Default.szDescriptionKey, "Repair", sizeof m_Default.szDescriptionKey - 1);
}

// kNoMaterial yields the plain repair's record and an id out of range yields null. An id in range
// that no line defined yields an empty record, so test bDefined as well.
const MaterialDef* CMaterials::GetMaterialDef(int32_t id) const {
  if (id == kNoMaterial) return &m_Default;
  return id >= 0 && id < MAX_MATERIALS ? &m_pMaterials[id] : nullptr;
}

// --- material_defs.txt ---

void CMaterials::ClearMaterialDefs() {
  for (int32_t i = 0; i < MAX_MATERIALS; ++i) {
    MaterialDef& m = m_pMaterials[i];
    if (m.hTool) Engine.DeleteObject(m.hTool);
    if (m.hHeld) Engine.DeleteObject(m.hHeld);
    m.Reset();
  }
}

void CMaterials::ReadMaterialDefs() {
  ClearMaterialDefs();
  if (!FileMgr.OpenTextFile("GameData", "scripts\\material_defs.txt")) {
    Console.Print("FATAL - building material definitions NOT found (scripts\\material_defs.txt");
    return;
  }
  int32_t currentId = kNoMaterial;
  // Never null, so ReadMaterialLine can write through it without a test.
  MaterialDef* current = &m_pMaterials[0];
  char line[kLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    // If the read stores nothing, the line is empty and not a repeat of the one before.
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kLineLength);
    ReadMaterialLine(line, current, currentId);
  }
  FileMgr.CloseTextFile();
}

// Handles one line. "material" and "fix" choose the record that the following lines fill, through
// the two reference parameters; other keywords write into the current record. The chain needs
// IsKeyword to match whole words, since "tool" is tested before "tool_socket".
void CMaterials::ReadMaterialLine(const char* line, MaterialDef*& current, int32_t& currentId) {
  if (IsKeyword(line, "material")) {
    const int32_t id = WordInt(line, 1);
    if (id < kNoMaterial || id >= MAX_MATERIALS) {
      Console.PrintStrInt("ERROR: material definition out of range for ", id);
      return;
    }
    MaterialDef* record = id == kNoMaterial ? &m_Default : &m_pMaterials[id];
    if (record->bDefined) {
      Console.PrintStrInt("ERROR: material already defined for ", id);
      return;
    }
    record->bDefined = 1;
    current = record;
    currentId = id;
    return;
  }
  if (IsKeyword(line, "fix")) {
    const int32_t which = WordInt(line, 1);
    // Only the plain repair has fix records. currentId stays kNoMaterial while current moves to
    // the fix record, so "fix 2" is still accepted after "fix 1".
    if (currentId == kNoMaterial && (which == 1 || which == 2)) current = &m_Fix[which - 1];
    return;
  }
  MaterialDef& m = *current;
  if (IsKeyword(line, "fix_material")) {
    // One line gives at most 15 ids; further lines append to them until the record holds 16.
    for (int word = 1; word <= 15 && m.nFixMaterialCount < 16; ++word) {
      if (GetWord(line, word).empty()) break;
      m.nFixMaterials[m.nFixMaterialCount++] = WordInt(line, word);
    }
  } else if (IsKeyword(line, "source")) {
    CopyValue(m.szSource, line);
  } else if (IsKeyword(line, "description")) {
    CopyValue(m.szDescriptionKey, line);
    // Uses the key as just stored, so a key cut to its field is looked up in its cut form. The key
    // "Repair" fetches the text of ">Repair".
    CopyKeyText(m.szDescription, sizeof m.szDescription, m.szDescriptionKey);
  } else if (IsKeyword(line, "tool")) {
    CopyValue(m.szToolModel, line);
    // The record owns this object; ClearMaterialDefs deletes it. After a failure the handle stays
    // null and the rest of the record is still read.
    m.hTool = CreateHiddenMesh(m.szToolModel, kToolFlags);
    if (!m.hTool) Console.Print("FAILED to add tool object!");
  } else if (IsKeyword(line, "tool_socket")) {
    CopyValue(m.szToolSocket, line);
  } else if (IsKeyword(line, "held")) {
    CopyValue(m.szHeldModel, line);
    m.hHeld = CreateHiddenMesh(m.szHeldModel, kHeldFlags);
    if (!m.hHeld) Console.Print("FAILED to add held object!");
  } else if (IsKeyword(line, "held_socket")) {
    CopyValue(m.szHeldSocket, line);
  } else if (IsKeyword(line, "icon")) {
    CopyValue(m.szIcon, line);
    m.nIconTexture = Renderer.AddTexture(m.szIcon, false);
  } else if (IsKeyword(line, "FX_socket")) {
    CopyValue(m.szEffectSocket, line);
  } else if (IsKeyword(line, "FX_Material")) {
    AppendByMaterial(m.nMaterialEffectIds, m.szMaterialEffects, m.nMaterialEffects, line);
  } else if (IsKeyword(line, "FX")) {
    // Entries past the eighth are dropped without a message, and the count never leaves the array.
    if (m.nEffects < 8) CopyValue(m.szEffects[m.nEffects++], line);
  } else if (IsKeyword(line, "working_sound_material")) {
    AppendByMaterial(m.nMaterialSoundIds, m.szMaterialSounds, m.nMaterialSounds, line);
  } else if (IsKeyword(line, "working_sound")) {
    if (m.nWorkingSounds < 8) CopyValue(m.szWorkingSounds[m.nWorkingSounds++], line);
  } else if (IsKeyword(line, "working_animation")) {
    AppendAnimation(m.working, line);
  } else if (IsKeyword(line, "idle_animation")) {
    AppendAnimation(m.idle, line);
  } else if (IsKeyword(line, "idle_walk_animation")) {
    AppendAnimation(m.idleWalk, line);
  }
}

// --- the building-part scripts ---

void CMaterials::ClearBuildingDefs() {
  // Frees the records that assigned objects point to through pBuilding.
  m_pBuildings.reset();
  m_nBuildings = 0;
}

void CMaterials::ReadBuildingScripts() {
  ClearBuildingDefs();
  // Allocated once at full size, so pointers to a record stay valid while later scripts are read.
  // It exists even when the search finds nothing, leaving a valid table of no buildings.
  m_pBuildings = std::make_unique<BuildingDef[]>(MAX_BUILDINGS);
  if (!FileMgr.StartSearch("GameData", "scripts\\buildings")) {
    Console.Print("FAILED to start search for actors");
    return;
  }
  // In name order, so which script keeps a mesh named twice does not hang
  // on the order the container was packed in.
  std::vector<std::string> names;
  // StartSearch has already found the first name, hence the test at the end. All names are
  // collected and the search is closed before a script is opened.
  do names.emplace_back(FileMgr.FoundName());
  while (FileMgr.NextSearch());
  FileMgr.EndSearch();
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareNoCase(a.c_str(), b.c_str()) < 0; });
  for (const std::string& name : names) {
    // The last record of the table stays unused; each script beyond the limit is reported and
    // skipped.
    if (m_nBuildings >= MAX_BUILDINGS - 1) {
      Console.Print("MAX_BUILDINGS EXCEEDED!");
      continue;
    }
    BuildingDef& def = m_pBuildings[m_nBuildings];
    if (!ReadBuildingScript(name.c_str(), def)) {
      // The count has not gone up, so the next script reuses this record and must find it empty.
      def = BuildingDef{};
      continue;
    }
    CopyLeft(def.szName, FileTitle(name.c_str()).c_str(), sizeof def.szName - 1);
    ++m_nBuildings;
  }
  ReportDoubleMeshes();
}

// Fills the record in place and relies on it being empty at the start, as the counts go up from
// what they hold. A script without a single part is refused.
bool CMaterials::ReadBuildingScript(const char* name, BuildingDef& def) {
  if (!FileMgr.OpenTextFile("GameData", name)) {
    Console.PrintStr2("Materials FAILED to open building ", name);
    return false;
  }
  char line[kLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kLineLength);
    if (IsKeyword(line, "part")) {
      if (def.nParts >= MAX_BUILDING_PARTS) continue;
      BuildingPartDef& part = def.parts[def.nParts++];
      // "part 5 -1 wall a.X" gives id 5, a repair part (material below 0), the text of ">wall" and
      // the mesh a.X.
      part.nId = WordInt(line, 1);
      part.nMaterial = WordInt(line, 2);
      CopyKeyText(part.szText, sizeof part.szText, GetWord(line, 3));
      GetWordInto(part.szMesh, line, 4);
    } else if (IsKeyword(line, "path") && def.nParts > 0) {
      if (def.nPaths >= MAX_BUILDING_PATHS) continue;
      BuildingPath& path = def.paths[def.nPaths++];
      path.nId = WordInt(line, 1);
      // "path 3 5 7" gives path id 3 with the targets 5 and 7. The path id is the id of the part
      // an object has now; the targets are the parts it can become.
      for (int word = 2; path.nCount < MAX_PATH_TARGETS; ++word) {
        if (GetWord(line, word).empty()) break;
        path.nParts[path.nCount++] = WordInt(line, word);
      }
    }
  }
  FileMgr.CloseTextFile();
  return def.nParts > 0;
}

// Only logs: a doubled mesh stays in both scripts, and AssignBuildingPart takes the first. Repeats
// within one script are not looked for.
void CMaterials::ReportDoubleMeshes() const {
  for (uint32_t a = 0; a < m_nBuildings; ++a)
    for (uint32_t b = a + 1; b < m_nBuildings; ++b)
      for (int32_t i = 0; i < m_pBuildings[a].nParts; ++i)
        for (int32_t j = 0; j < m_pBuildings[b].nParts; ++j) {
          const char* mesh = m_pBuildings[a].parts[i].szMesh;
          if (CompareNoCase(mesh, m_pBuildings[b].parts[j].szMesh) != 0) continue;
          Console.PrintError("ERROR! Double mesh entry in two different building part scripts.");
          Console.PrintErrorf("%s exists in %s and in %s", mesh, m_pBuildings[a].szName, m_pBuildings[b].szName);
        }
}

// Accepts a null def, so the pBuilding of an object that matched no script can be passed as it is.
const BuildingPath* CMaterials::FindBuildingPath(const BuildingDef* def, int32_t id) {
  if (!def) return nullptr;
  for (int32_t i = 0; i < def->nPaths; ++i)
    if (def->paths[i].nId == id) return &def->paths[i];
  return nullptr;
}

const BuildingPartDef* CMaterials::FindBuildingPart(const BuildingDef* def, int32_t id) {
  if (!def) return nullptr;
  for (int32_t i = 0; i < def->nParts; ++i)
    if (def->parts[i].nId == id) return &def->parts[i];
  return nullptr;
}

// True if at least one target fits: material below 0 for repair, above 0 for rebuild. A target of
// material 0 counts for neither, and both questions can be true for the same object.
bool CMaterials::PathHasMaterial(HOBJECT o, bool repair) const {
  if (!o || !o->bUsed || o->bSpecial) return false;
  const BuildingPath* path = FindBuildingPath(o->pBuilding, o->nBuildingPartId);
  if (!path) return false;
  for (int32_t i = 0; i < path->nCount; ++i)
    if (const BuildingPartDef* part = FindBuildingPart(o->pBuilding, path->nParts[i]))
      if (repair ? part->nMaterial < 0 : part->nMaterial > 0) return true;
  return false;
}

bool CMaterials::NeedsRepair(HOBJECT object) const { return PathHasMaterial(object, true); }
bool CMaterials::CanRebuild(HOBJECT object) const { return PathHasMaterial(object, false); }

// The first match in script order wins. An object whose mesh is in no script is left unchanged.
void CMaterials::AssignBuildingPart(HOBJECT o) {
  if (!o || !o->bUsed || o->type != OBJ_MESH || o->bSpecial || !m_pBuildings) return;
  for (uint32_t d = 0; d < m_nBuildings; ++d) {
    BuildingDef& def = m_pBuildings[d];
    for (int32_t i = 0; i < def.nParts; ++i) {
      if (CompareNoCase(def.parts[i].szMesh, o->szFileName) != 0) continue;
      o->pBuilding = &def;
      o->nBuildingPartId = def.parts[i].nId;
      // Work rounded to whole units: radius 3 gives 2.7, so 3; radius 10 gives 9, cut to 4; radius
      // 0.5 gives 0.45, so 0. StartPartChange takes this as the hits needed.
      o->fWorkAmount = std::min(std::floor(kWorkPerRadius * o->fRadius + 0.5f), kMostWork);
      return;
    }
  }
}

// --- world hooks ---

void CMaterials::OnEnterWorld() {
  CreateHandObjects();
  ReadMaterialDefs();
  ResetChange();
  m_iCurrentMaterial = kNoMaterial;
}

void CMaterials::OnLeaveWorld() {
  // Goes first, while the target, the new part and the tables still exist; the calls after it
  // delete what a running change could still refer to.
  AbandonChange();
  DeleteHandObjects();
  ClearCutBushes();
  ClearMaterialDefs();
  ClearBuildingDefs();
}
