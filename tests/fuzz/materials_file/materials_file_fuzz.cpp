// Any bytes as a slot's materials file, read in a world with a material
// whose piles are "meshes\pile.x", one such pile and a crane truck: the
// cut bushes stay within their table, every chest name ends within its
// field, the truck's slots and hook hold only objects in use, the player's
// material source is one; what was read saves, and that file read again
// saves to the same bytes. Objects the input made again are deleted after
// it, so that no input fills the table for the next.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/action.h"
#include "player/fireplace.h"
#include "player/materials.h"
#include "player/player.h"
#include "tests/fuzz/bare_triangle.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/script_game.h"
#include "world/wild_plants.h"

namespace {

constexpr const char* kPile = "meshes\\pile.x";

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

struct World {
  HOBJECT pile = nullptr;
  HOBJECT truck = nullptr;
  VehicleDsc dsc;
  HTRUCK record;
};

World* EnterWorld() {
  static World* world = [] {
    auto* w = new World;
    const fuzzing::Container& container = fuzzing::EnterScriptGame();
    fuzzing::WriteFile(kPile, fuzzing::kBareTriangleX);
    fuzzing::WriteFile("meshes\\truck.x", fuzzing::kBareTriangleX);
    container.Reset();
    const char defs[] = "material 3\nsource meshes\\pile.x\n";
    container.Add("scripts\\material_defs.txt", defs, sizeof defs - 1, true);
    Materials.ReadMaterialDefs();
    w->pile = Engine.CreateObject(OBJ_MESH, kPile, 13, 0, nullptr, nullptr, nullptr);
    w->truck = Engine.CreateObject(OBJ_MESH, "meshes\\truck.x", 13, 0, nullptr, nullptr, nullptr);
    if (w->truck) {
      Engine.SetObjectName(w->truck, "crane");
      w->dsc.HDS = 1;
      w->record.pDsc = &w->dsc;
      w->truck->hTruck = &w->record;
    }
    return w;
  }();
  return world;
}

std::vector<uint8_t> Written() {
  SaveStream out;
  Materials.WriteMts(&out);
  return out.Bytes();
}

bool InUse(HOBJECT o) { return !o || o->bUsed; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World* w = EnterWorld();
  if (!w->pile || !w->truck) __builtin_trap();
  std::vector<bool> used(MAX_OBJECTS);
  for (int32_t i = 0; i < MAX_OBJECTS; ++i) used[i] = Engine.m_Objects[i].bUsed;

  SaveStream file(std::vector<uint8_t>(data, data + size));
  Materials.ReadMts(&file);
  Check(Materials.m_nCutBushes >= 0 && Materials.m_nCutBushes <= CMaterials::MAX_CUT_BUSH);
  for (const TreasureChest& chest : Action.m_Chests) Check(fuzzing::Terminated(chest.szName));
  for (HOBJECT slot : w->record.hCraneSlotObjects) Check(InUse(slot));
  Check(InUse(w->record.hCraneHook) && InUse(Player.m_hMaterialsFrom));
  Check(WildPlants.m_dwCount <= MAX_WILD_PLANTS);

  const std::vector<uint8_t> saved = Written();
  SaveStream again(saved);
  Materials.ReadMts(&again);
  Check(again.AtEnd() && !again.ShortRead() && !again.OutOfRange());
  Check(Written() == saved);

  // Back to the world before the input.
  Fireplace.Extinguish();
  for (HOBJECT& slot : w->record.hCraneSlotObjects) slot = nullptr;
  w->record.hCraneHook = nullptr;
  Player.m_hMaterialsFrom = nullptr;
  for (int32_t i = 0; i < MAX_OBJECTS; ++i)
    if (Engine.m_Objects[i].bUsed && !used[i]) Engine.DeleteObject(&Engine.m_Objects[i]);
  Materials.ClearCutBushes();
  return 0;
}
