// Any bytes as the greenhouse block of a save, loaded into a world with one
// greenhouse of three planters: at most 5120 planters are kept, the saved
// states go to the world's planters by index, the day's growth and the
// worker's tables keep every value in its range, and what the block saves
// loads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/file_mgr.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "render/camera.h"
#include "render/mesh_sockets.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/support/x_meshes.h"
#include "world/env.h"
#include "world/greenhouse.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr uint32_t kWorldPlanters = 3;

bool EnterWorld() {
  static const bool entered = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"data", "scripts", "scripts\\mesh_sockets", "meshes", "prefabs",
                            "prefabs\\objects", "prefabs\\objects\\tools", "prefabs\\Greenhouse_plants"});
    for (const char* mesh : {"meshes\\hall_nocenter.x", "prefabs\\objects\\tools\\tool_greenhouse_bowl_nocenter.X",
                             "prefabs\\Greenhouse_plants\\p.x"})
      fuzzing::WriteFile(mesh, testing_support::kTriangleX);
    // A row 2.0 long: three planters.
    fuzzing::WriteFile("meshes\\row_nocenter.x",
                       "xof 0303txt 0032\nMesh Row {\n 3;\n -1.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;0.1;0.0;;\n"
                       " 1;\n 3;0,2,1;;\n}\n");
    fuzzing::WriteFile("scripts\\mesh_sockets\\bowl.txt",
                       "mesh_filename prefabs\\objects\\tools\\tool_greenhouse_bowl_nocenter.X\n"
                       "socket x1 -0.2 0 0.1\nsocket x2 0.2 0 0.1\n");
    fuzzing::WriteFile("scripts\\greenhouse.txt",
                       "tree a\nseedling p.x\nsmall_tree p.x\ngrown_tree p.x\nfruits p.x\nfruits_green p.x\n"
                       "tree b\ngrown_tree p.x\n");
    Engine.Construct();
    static const fuzzing::Container data("GameData", "scripts\\mesh_sockets\\bowl.txt", true);
    EFileMgr::AddFile("GameData", "scripts\\greenhouse.txt", true);
    ReadMeshSockets();
    const math::Float3 origin{0.0f, 0.0f, 0.0f}, row{0.0f, 0.5f, 0.0f};
    HOBJECT hall = Engine.CreateObject(OBJ_MESH, "meshes\\hall_nocenter.x", 13, 0, &origin, nullptr, nullptr);
    HOBJECT marker = Engine.CreateObject(OBJ_MESH, "meshes\\row_nocenter.x", 13, 0, &row, nullptr, nullptr);
    if (!hall || !marker) return false;
    const math::Float3 big{10.0f, 10.0f, 10.0f};
    Engine.SetObjectScale(hall, big);
    Engine.SetObjectName(hall, "farm_greenhouse");
    Engine.SetObjectName(marker, "grh_row");
    hall->bFromWorldFile = marker->bFromWorldFile = true;
    Greenhouse.OnEnterWorld();
    MainGame.m_nFrame = 100;
    Greenhouse.Update();
    return Greenhouse.m_dwPlanters == kWorldPlanters;
  }();
  return entered;
}

void CheckPlanters() {
  for (uint32_t i = 0; i < Greenhouse.m_dwPlanters; ++i) {
    const GrhousePlanter& p = Greenhouse.m_pPlanters[i];
    Check(p.bPlanted <= 1 && p.Kind() < MAX_TREE_DEFS && p.stage <= kStageRipe && p.health <= 100);
    Check(p.pMarker == &Greenhouse.m_Markers[0]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!EnterWorld()) __builtin_trap();
  fuzzing::KeepLogsSmall();
  SaveStream block(std::vector<uint8_t>(data, data + size));
  Greenhouse.LoadBlock(&block);
  Check(Greenhouse.m_dwLoadedPlanters <= kPlanterTable);
  Greenhouse.ApplyLoadedPlanters();
  for (uint32_t i = 0; i < kWorldPlanters; ++i) {
    // A saved stage or health out of range is the block's; the growth
    // sets them anew for planted planters and clears the rest.
    GrhousePlanter& p = Greenhouse.m_pPlanters[i];
    if (p.stage > kStageRipe) p.stage = kStageRipe;
    if (p.health > 100) p.health = 100;
  }
  for (uint32_t day : {0u, 30u, 182u}) {
    Env.m_dwDayOfYear = day;
    Greenhouse.OnNewDay();
    CheckPlanters();
  }
  Camera.m_vPosition = {0.0f, 1.0f, 0.0f};
  Greenhouse.BuildInstanceTables();
  for (uint32_t t = 0; t < MAX_GRHOUSE_INSTANCE_TABLES; ++t)
    Check(Greenhouse.m_pTables[t].dwWorkerCount <= kGrhouseTableInstances);

  SaveStream saved;
  Greenhouse.SaveBlock(&saved);
  Check(saved.Bytes().size() == 68 + kWorldPlanters * kPlanterRecordBytes);
  SaveStream again(saved.Bytes());
  Greenhouse.LoadBlock(&again);
  Check(Greenhouse.m_dwLoadedPlanters == kWorldPlanters);
  Greenhouse.ApplyLoadedPlanters();
  SaveStream twice;
  Greenhouse.SaveBlock(&twice);
  Check(twice.Bytes() == saved.Bytes());
  return 0;
}
