#pragma once
// The world the greenhouse target plays in, shared with the seed maker: one
// greenhouse hall with a row of three planters and two plant kinds, entered
// in the current folder.
#include <cstdint>

#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "render/mesh_sockets.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/support/x_meshes.h"
#include "world/greenhouse.h"

namespace fuzzing {

constexpr uint32_t kGreenhousePlanters = 3;

// Makes the folder's files and enters the world once; false when the
// world does not hold its three planters.
inline bool EnterGreenhouseWorld() {
  static const bool entered = [] {
    CreateFolders({"data", "scripts", "scripts\\mesh_sockets", "meshes", "prefabs", "prefabs\\objects",
                   "prefabs\\objects\\tools", "prefabs\\Greenhouse_plants"});
    for (const char* mesh : {"meshes\\hall_nocenter.x", "prefabs\\objects\\tools\\tool_greenhouse_bowl_nocenter.X",
                             "prefabs\\Greenhouse_plants\\p.x"})
      WriteFile(mesh, testing_support::kTriangleX);
    // A row 2.0 long: three planters.
    WriteFile("meshes\\row_nocenter.x",
              "xof 0303txt 0032\nMesh Row {\n 3;\n -1.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;0.1;0.0;;\n"
              " 1;\n 3;0,2,1;;\n}\n");
    WriteFile("scripts\\mesh_sockets\\bowl.txt",
              "mesh_filename prefabs\\objects\\tools\\tool_greenhouse_bowl_nocenter.X\n"
              "socket x1 -0.2 0 0.1\nsocket x2 0.2 0 0.1\n");
    WriteFile("scripts\\greenhouse.txt",
              "tree a\nseedling p.x\nsmall_tree p.x\ngrown_tree p.x\nfruits p.x\nfruits_green p.x\n"
              "tree b\ngrown_tree p.x\n");
    Engine.Construct();
    static const Container data("GameData", "scripts\\mesh_sockets\\bowl.txt", true);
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
    return Greenhouse.m_dwPlanters == kGreenhousePlanters;
  }();
  return entered;
}

}  // namespace fuzzing
