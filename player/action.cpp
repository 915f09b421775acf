#include "player/action.h"

#include <algorithm>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "ui/panel.h"

namespace {

constexpr float kStorageRange = 9.0f;
constexpr int32_t kFirstKindNotStored = 7;
constexpr float kGrainPerParticle = 5.0f;
constexpr float kOtherKindAbove = 10.0f;
constexpr int32_t kWarningStorageFull = 17, kWarningOtherKind = 28, kWarningNotInUse = 29;
constexpr size_t kActionLineLength = 512;

// The storages at world entry, and the place objects their fill and take
// points come from (the sale points have no take point).
struct StorageStart {
  const char* fillPlace;
  const char* takePlace;
  bool used;
  float capacity;
};
constexpr StorageStart kStorageStarts[kHomeStorages] = {
    {"HOME_SILO_CHUTE", "HOME_SILO_DISPOSAL", false, 50000.0f},  // used once "home_silo" is repaired
    {"HOME_GRAIN_STORAGE", "HOME_GRAIN_DISPOSAL", true, 20000.0f},
    {"GRAIN_MARKET", nullptr, true, 0.0f},
    {"OLD_MILL_CHUTE", nullptr, true, 0.0f},
};

int32_t PlaceId(const char* name) { return name ? static_cast<int32_t>(HashName(name)) : 0; }

// One line of an "action" block into its definition.
void ReadActionLine(CActionDef& d, const char* line) {
  const struct {
    const char* keyword;
    char* field;
    size_t capacity;
  } words[] = {{"name", d.szNameKey, sizeof d.szNameKey},
               {"action_label", d.szLabelKey, sizeof d.szLabelKey},
               {"icon", d.icon, sizeof d.icon},
               {"icon_map", d.icon_map, sizeof d.icon_map},
               {"description", d.szDescriptionKey, sizeof d.szDescriptionKey},
               {"socket_NPC", d.socket_NPC, sizeof d.socket_NPC},
               {"socket_camera", d.socket_camera, sizeof d.socket_camera}};
  for (const auto& w : words)
    if (IsKeyword(line, w.keyword)) GetWordInto(w.field, w.capacity, line, 1);
  if (IsKeyword(line, "icon_distance")) d.icon_distance = GetWordFloat(line, 1);
  if (IsKeyword(line, "description_distance")) d.description_distance = GetWordFloat(line, 1);
  if (IsKeyword(line, "icon_map_social")) d.icon_map_social = true;
  if (IsKeyword(line, "prefab") && d.dwPrefabs < MAX_ACTION_PREFABS) GetWordInto(d.szPrefabs[d.dwPrefabs++], line, 1);
}

}  // namespace

CAction Action;

void CAction::ReadActions() {
  Console.Print("CAction::ReadActions");
  m_Defs.clear();
  if (!FileMgr.OpenTextFile("GameData", "scripts\\action_params.txt")) {
    Console.Print("action_params.txt NOT FOUND!");
    return;
  }
  CActionDef* current = nullptr;
  char line[kActionLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLine(line, kActionLineLength);
    if (IsKeyword(line, "action"))
      current = AddAction(GetWord(line, 1).c_str());
    else if (current)
      ReadActionLine(*current, line);
  }
  FileMgr.CloseTextFile();
  Console.Print("CAction::ReadActions OK");
}

CActionDef* CAction::AddAction(const char* textId) {
  if (!textId) {
    Console.Print("*** ERROR: CAction::AddAction !text_id");
    return nullptr;
  }
  if (!textId[0]) {
    Console.Print("*** ERROR: CAction::AddAction empty text_id");
    return nullptr;
  }
  CActionDef d;
  CopyLeft(d.text_id, textId, sizeof d.text_id - 1);  // a longer id is cut, never written past its field
  d.nId = PlaceId(d.text_id);
  for (const CActionDef& held : m_Defs) {
    if (CompareNoCase(held.text_id, d.text_id) == 0) {
      Console.PrintStr3("*** ERROR: CAction::AddAction text_id ", d.text_id, " ALREADY EXISTS!");
      return nullptr;
    }
    if (held.nId == d.nId) {
      Console.PrintStr3("*** ERROR: CAction::AddAction text_id ", d.text_id, " CRC ALREADY EXISTS!");
      return nullptr;
    }
  }
  return &m_Defs.emplace_back(d);
}

const CActionDef* CAction::FindActionDef(const char* textId) const {
  if (!textId || !textId[0]) return nullptr;
  for (const CActionDef& d : m_Defs)
    if (CompareNoCase(d.text_id, textId) == 0) return &d;
  return nullptr;
}

const CActionDef* CAction::FindActionDefById(int32_t id) const {
  if (id == 0) return nullptr;
  for (const CActionDef& d : m_Defs)
    if (d.nId == id) return &d;
  return nullptr;
}

void CAction::AssignObjectAction(HOBJECT object) {
  m_hAssigned.push_back(object);
  if (!object) return;
  if (object->nActionPlace == PlaceId("PLAYERS_HENHOUSE")) object->nActionPlace = PlaceId("FARMERS_HENHOUSE");
  if (object->nActionPlace == PlaceId("PLAYERS_GARDEN")) object->nActionPlace = PlaceId("FARMERS_GARDEN");
  if (object->type != OBJ_MESH || !object->bUsed) return;
  for (const CActionDef& d : m_Defs)
    for (uint32_t i = 0; i < d.dwPrefabs; ++i)
      if (CompareNoCase(d.szPrefabs[i], object->szFileName) == 0) {
        object->nActionPlace = d.nId;
        return;
      }
}

bool CAction::PourIntoStorage(const math::Float3& point, float, int32_t* index) {
  for (int32_t i = 0; i < 2; ++i) {
    const HomeStorage& s = m_HomeStorage[i];
    const float dx = point.x - s.position.x, dz = point.z - s.position.z;
    if (dx * dx + dz * dz >= kStorageRange * kStorageRange) continue;
    if (index) *index = i;
    return true;
  }
  return false;
}

bool CAction::PourIntoStorage(const math::Float3& point, int32_t kind, HOBJECT) {
  int32_t i = 0;
  if (!PourIntoStorage(point, kGrainPerParticle, &i)) return false;
  if (kind >= kFirstKindNotStored) return true;
  HomeStorage& s = m_HomeStorage[i];
  if (!s.bUsed) {
    ShowPanelWarning(kWarningNotInUse);
  } else if (s.nKind != kind && s.fAmount > kOtherKindAbove) {
    ShowPanelWarning(kWarningOtherKind);
  } else {
    s.nKind = kind;
    s.fAmount += kGrainPerParticle;
    if (s.fAmount > s.fCapacity) {
      s.fAmount = s.fCapacity;
      ShowPanelWarning(kWarningStorageFull);
    }
  }
  return true;
}

void CAction::Update() {}
// Comes with the action places' icons and boxes.
void CAction::DrawHud() {}
void CAction::PreEnterWorld() { ReadActions(); }

void CAction::OnEnterWorld() {
  for (int i = 0; i < kHomeStorages; ++i) {
    HomeStorage& s = m_HomeStorage[i];
    const StorageStart& start = kStorageStarts[i];
    s = HomeStorage{};
    m_vStorageTakePoint[i] = {};
    s.bUsed = start.used;
    s.fCapacity = start.capacity;
    const int32_t fill = PlaceId(start.fillPlace), take = PlaceId(start.takePlace);
    for (const StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes)) {
      if (o.nActionPlace == 0) continue;
      if (o.nActionPlace == fill) s.position = o.worldCentre;
      if (o.nActionPlace == take) m_vStorageTakePoint[i] = o.worldCentre;
    }
  }
}

void CAction::OnLeaveWorld() { m_Defs.clear(); }
void CAction::Save(SaveStream*) {}
void CAction::Load(SaveStream*) {}

// The timed actions, the poses and the grain dump come with the action
// places' use.
void CAction::StartAction(int32_t, Postac*, bool) {}
void CAction::SetMilking(HOBJECT cow) { m_hMilkedCow = cow; }
void CAction::SetSitting(HOBJECT seat) { m_hSeat = seat; }
void CAction::StartGrainDump(uint32_t) {}
