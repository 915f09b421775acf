// Any bytes as the materials' section of a save slot, in a world with one
// building part outside any marker (a record whose id byte has its top bit
// set names it: the part's id is written over the record's): the check and
// the load read alike; after the load no change is under way, no object
// came or went, and the part shows a mesh of its building with that mesh's
// part id; what a sound section loads saves again as a sound section that
// loads to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "player/materials.h"
#include "tests/fuzz/bare_triangle.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/script_game.h"

namespace {

constexpr const char* kBroken = "meshes\\wall_broken.x";
constexpr size_t kValues = MAX_MATERIALS * 4;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The shed's script (a part 3 whose mesh is missing) and its broken wall.
HOBJECT EnterWorld() {
  static const HOBJECT wall = [] {
    const fuzzing::Container& container = fuzzing::EnterScriptGame();
    fuzzing::WriteFile(kBroken, fuzzing::kBareTriangleX);
    fuzzing::WriteFile("meshes\\wall_fixed.x", fuzzing::kBareTriangleX);
    container.Reset();
    const char script[] =
        "part 1 -1 WALL meshes\\wall_broken.x\npart 2 0 WALL meshes\\wall_fixed.x\n"
        "part 3 0 WALL meshes\\gone.x\npath 1 2 3\n";
    container.Add("scripts\\buildings\\shed.txt", script, sizeof script - 1, true);
    Materials.ReadBuildingScripts();
    HOBJECT made = Engine.CreateObject(OBJ_MESH, kBroken, 13, 0, nullptr, nullptr, nullptr);
    if (!made) return made;
    // A part of the world file: such a mesh learns its building at its set-up.
    made->bFromWorldFile = true;
    EngineObject.SetupObject(made);
    made->pesel = {0x01020304u, 0x0506, 0x0708u};
    return made;
  }();
  return wall;
}

std::vector<uint8_t> Saved() {
  SaveStream out;
  Materials.Save(&out);
  return out.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HOBJECT wall = EnterWorld();
  if (!wall || Materials.BuildingDefCount() != 1) __builtin_trap();
  if (!EngineObject.ReplaceObjectMesh(wall, kBroken) || wall->nBuildingPartId != 1) __builtin_trap();
  const int32_t objects = Engine.m_TotalObjects;

  std::vector<uint8_t> bytes(data, data + size);
  if (size >= kValues + 17 && (bytes[kValues + 1] & 0x80)) std::memcpy(&bytes[kValues + 1], &wall->pesel, sizeof(Pesel));
  SaveStream check(bytes);
  const bool sound = CMaterials::CheckSection(&check);
  SaveStream load(bytes);
  Materials.Load(&load);
  Check(sound == (!load.ShortRead() && !load.OutOfRange()));
  Check(!Materials.m_bChangeActive && Engine.m_TotalObjects == objects && wall->bUsed);
  const BuildingPartDef* shown = CMaterials::FindBuildingPart(wall->pBuilding, wall->nBuildingPartId);
  Check(shown && CompareNoCase(shown->szMesh, wall->szFileName) == 0);
  if (!sound) return 0;

  const std::vector<uint8_t> saved = Saved();
  SaveStream again(saved);
  Check(CMaterials::CheckSection(&again) && again.AtEnd());
  SaveStream reload(saved);
  Materials.Load(&reload);
  Check(Saved() == saved);
  return 0;
}
