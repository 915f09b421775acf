/*
 * Loads the action definitions from their script and ties world objects and points to them.
 * ReadActions fills m_Defs through AddAction, and ResolveDefinitions later turns the stored keys
 * and file names into texts and texture handles. AssignObjectAction writes a definition's nId into
 * an object's nActionPlace, and the point and distance lookups read only that field, not the list.
 * The definitions therefore have to be read before the objects are set up, or no mesh gets its
 * place from a prefab list.
 */
#include "player/action.h"

#include <string>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "render/renderer.h"

CAction Action;

namespace {

constexpr size_t kActionLineLength = 512;
constexpr float kNoNearestYet = 99999.0f;

// One line of an "action" block into its definition.
void ReadActionLine(ActionDef& d, const char* line) {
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
  // The count is tested before it is used as an index, so a ninth prefab line is ignored instead
  // of written past the array.
  if (IsKeyword(line, "prefab") && d.dwPrefabs < MAX_ACTION_PREFABS) GetWordInto(d.szPrefabs[d.dwPrefabs++], line, 1);
}

// The text of ">" + the key into the field, cut to it; nothing for no key.
template <size_t N>
void ResolveText(char (&field)[N], const char* key) {
  // Without a key the field keeps what it held, which for a fresh definition is an empty text.
  if (!key[0]) return;
  CopyLeft(field, TextMgr.GetText((std::string(">") + key).c_str()), N - 1);
}

int32_t TextureOf(const char* file) { return file[0] ? Renderer.AddTexture(file, false) : 0; }

}  // namespace

void CAction::ReadActions() {
  Console.Print("CAction::ReadActions");
  m_Defs.clear();
  if (!FileMgr.OpenTextFile("GameData", "scripts\\action_params.txt")) {
    Console.Print("action_params.txt NOT FOUND!");
    return;
  }
  ActionDef* current = nullptr;
  char line[kActionLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    // Emptied first, so a read that stores nothing cannot have the previous line parsed a second
    // time.
    line[0] = 0;
    FileMgr.ReadTextLine(line, kActionLineLength);
    // A refused action sets current to null, so the lines of its block are skipped up to the next
    // "action" line and do not land in the definition before it.
    if (IsKeyword(line, "action"))
      current = AddAction(GetWord(line, 1).c_str());
    else if (current)
      ReadActionLine(*current, line);
  }
  FileMgr.CloseTextFile();
  Console.Print("CAction::ReadActions OK");
}

ActionDef* CAction::AddAction(const char* textId) {
  if (!textId) {
    Console.Print("*** ERROR: CAction::AddAction !text_id");
    return nullptr;
  }
  if (!textId[0]) {
    Console.Print("*** ERROR: CAction::AddAction empty text_id");
    return nullptr;
  }
  char id[sizeof ActionDef::text_id];
  CopyLeft(id, textId, sizeof id - 1);  // a longer id is cut, never written past its field
  // The hash is taken from the cut id, so nId belongs to the text_id as stored. Two ids that share
  // their first 63 characters count as the same one and the second is refused.
  const int32_t hash = static_cast<int32_t>(HashName(id));
  for (const ActionDef& held : m_Defs) {
    if (CompareNoCase(held.text_id, id) == 0) {
      Console.PrintStr3("*** ERROR: CAction::AddAction text_id ", id, " ALREADY EXISTS!");
      return nullptr;
    }
    // Objects carry only the hash, so two definitions with the same one could not be told apart.
    if (held.nId == hash) {
      Console.PrintStr3("*** ERROR: CAction::AddAction text_id ", id, " CRC ALREADY EXISTS!");
      return nullptr;
    }
  }
  // A list leaves its elements in place as it grows, so pointers handed out earlier stay valid
  // until the list is cleared.
  ActionDef& d = m_Defs.emplace_back();
  CopyLeft(d.text_id, id, sizeof d.text_id - 1);
  d.nId = hash;
  return &d;
}

const ActionDef* CAction::FindActionDef(const char* textId) const {
  if (!textId || !textId[0]) return nullptr;
  for (const ActionDef& d : m_Defs)
    if (CompareNoCase(d.text_id, textId) == 0) return &d;
  return nullptr;
}

const ActionDef* CAction::FindActionDefById(int32_t id) const {
  // In an object's nActionPlace 0 means no place, so it must not match a definition.
  if (id == 0) return nullptr;
  for (const ActionDef& d : m_Defs)
    if (d.nId == id) return &d;
  return nullptr;
}

const char* CAction::GetActionName(int32_t id) const {
  const ActionDef* d = FindActionDefById(id);
  return d ? d->szName : "*Unknown*";
}

void CAction::ResolveDefinitions() {
  for (ActionDef& d : m_Defs) {
    ResolveText(d.szLabel, d.szLabelKey);
    ResolveText(d.szDescription, d.szDescriptionKey);
    ResolveText(d.szName, d.szNameKey);
    d.nIcon = TextureOf(d.icon);
    d.nIconMap = TextureOf(d.icon_map);
  }
}

void CAction::AssignObjectAction(HOBJECT object) {
  if (!object) return;
  if (object->nActionPlace == g_APlayersHenhouse) object->nActionPlace = g_AFarmersHenhouse;
  if (object->nActionPlace == g_APlayersGarden) object->nActionPlace = g_AFarmersGarden;
  if (object->nActionPlace == g_ATreasureChest) RegisterChest(object);
  if (object->type != OBJ_MESH || !object->bUsed) return;
  for (const ActionDef& d : m_Defs)
    for (uint32_t i = 0; i < d.dwPrefabs; ++i)
      if (CompareNoCase(d.szPrefabs[i], object->szFileName) == 0) {
        // The id is stored before the chest is registered, because RegisterChest refuses an object
        // whose place is not the treasure chest. The first definition in file order that lists the
        // mesh wins.
        object->nActionPlace = d.nId;
        if (d.nId == g_ATreasureChest) RegisterChest(object);
        return;
      }
}

int32_t CAction::FindActionAtPoint(const math::Float3& point) const {
  // Where boxes overlap, the lower slot wins, not the nearer object.
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT))
    if (o.nActionPlace != 0 && IsPointInObjectBox(&o, &point, true, true)) return o.nActionPlace;
  return 0;
}

HOBJECT CAction::FindNearestActionObject(const math::Float3& point, float maxDistance, int32_t id,
                                         HOBJECT skip) const {
  HOBJECT nearest = nullptr;
  float best = kNoNearestYet;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (o.nActionPlace != id || &o == skip) continue;
    const float d = math::Length(o.position - point);
    // The limit itself still counts, and of two equally near objects the first in slot order is
    // kept. As best starts at 99999, nothing that far away or farther is found, whatever
    // maxDistance allows.
    if (d <= maxDistance && d < best) {
      best = d;
      nearest = &o;
    }
  }
  return nearest;
}
