// Any bytes as "scripts\action_params.txt", read as the world's pre-enter
// step reads it: every definition's words end within their fields, at most
// eight prefabs each, text ids unique without case and ids unique, each id
// the hash of its text id, every definition found by both; an object of a
// definition's first prefab takes that definition's place (or an earlier
// one's) when it is set up.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/strings.h"
#include "engine/engine.h"
#include "player/action.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/script_game.h"
#include "tests/support/x_meshes.h"

namespace {

using fuzzing::Terminated;

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

FUZZ_UNTRACED void CheckDefinitions() {
  for (const ActionDef& d : Action.m_Defs) {
    Check(Terminated(d.text_id) && d.text_id[0] && Terminated(d.szNameKey) && Terminated(d.szLabelKey));
    Check(Terminated(d.socket_NPC) && Terminated(d.socket_camera) && Terminated(d.icon) && Terminated(d.icon_map));
    Check(Terminated(d.szDescriptionKey) && d.dwPrefabs <= MAX_ACTION_PREFABS);
    for (const auto& prefab : d.szPrefabs) Check(Terminated(prefab));
    Check(d.nId == static_cast<int32_t>(HashName(d.text_id)));
    Check(Action.FindActionDef(d.text_id) == &d && Action.FindActionDefById(d.nId) == &d);
  }
}

// An object set up with the first prefab of each definition that has one.
FUZZ_UNTRACED void CheckAssignment(HOBJECT object) {
  for (const ActionDef& d : Action.m_Defs) {
    if (d.dwPrefabs == 0 || std::strlen(d.szPrefabs[0]) >= sizeof object->szFileName) continue;
    std::strncpy(object->szFileName, d.szPrefabs[0], sizeof object->szFileName - 1);
    object->nActionPlace = 0;
    Action.AssignObjectAction(object);
    for (TreasureChest& chest : Action.m_Chests) chest = TreasureChest{};  // a chest prefab registers one
    const ActionDef* given = Action.FindActionDefById(object->nActionPlace);
    Check(given != nullptr);
    bool first = false;
    for (const ActionDef& e : Action.m_Defs) {
      if (&e == given) first = true;
      if (&e == &d) break;
    }
    Check(first);
  }
}

// The object the definitions' prefabs are tried on.
HOBJECT EnterGame() {
  fuzzing::EnterScriptGame();
  static HOBJECT object = [] {
    fuzzing::WriteFile("meshes\\one.x", testing_support::kTriangleX);
    return Engine.CreateObject(OBJ_MESH, "meshes\\one.x", 13, 0, nullptr, nullptr, nullptr);
  }();
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  HOBJECT object = EnterGame();
  const fuzzing::Container& container = fuzzing::EnterScriptGame();
  container.Reset();
  container.Add("scripts\\action_params.txt", data, size, true);
  Action.ReadActions();
  CheckDefinitions();
  if (!object) __builtin_trap();
  CheckAssignment(object);
  Action.m_Defs.clear();
  return 0;
}
