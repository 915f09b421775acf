#pragma once
// The scratch game the vegetation targets share: a tuft mesh and its LOD,
// the grass definitions of the world "maps\fuzz.map" (31 tufts and the
// regrowth), the engine made, the camera over the grid and the world past
// its 60th frame, so every worker tick may build.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/program.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "render/camera.h"
#include "tests/fuzz/bare_triangle.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"
#include "world/grass.h"
#include "world/plants.h"

namespace vegetation_fuzz {

FUZZ_UNTRACED inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

template <size_t N>
FUZZ_UNTRACED bool Terminated(const char (&text)[N]) {
  return std::memchr(text, 0, N) != nullptr;
}

constexpr const char* kGrassScript = "scripts\\grass_fuzz.txt";

// The text of kGrassScript: the world "maps\fuzz.map", a texture and the
// 32 tufts.
inline const std::string& GrassScriptText() {
  static const std::string script = [] {
    std::string text = "world maps\\fuzz.map\ntexture grass.dds\n";
    for (int i = 0; i < 31; ++i) text += "prefab meshes\\tuft.x\n";
    return text + "prefab meshes\\lod.x\n";
  }();
  return script;
}

// Makes the folder once; the returned container holds the grass script
// first, then whatever an input adds.
inline const fuzzing::Container& EnterScene() {
  static const fuzzing::Container data = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"data", "maps", "meshes", "scripts", "user", "user\\save"});
    // Tufts without a texture: a missing one is looked for and reported
    // again for each template object an input makes.
    fuzzing::WriteFile("meshes\\tuft.x", fuzzing::kBareTriangleX);
    fuzzing::WriteFile("meshes\\lod.x", fuzzing::kBareTriangleX);
    fuzzing::WriteFile(kGrassScript, GrassScriptText());
    g_UserFolder = "user";
    Engine.Construct();
    std::strcpy(Engine.m_szCurrentWorld, "maps\\fuzz.map");
    MainGame.m_nFrame = 100;
    Camera.PublishPosition({8.0f, 0.0f, 8.0f});
    return fuzzing::Container("GameData", kGrassScript, true);
  }();
  return data;
}

// What every rebuild must keep: no table above its 800 instances, none
// drawn without a mesh; the instances of all tables. Not inlined: inlined,
// it would be traced as part of its caller.
[[gnu::noinline]] FUZZ_UNTRACED inline uint32_t CheckedInstances() {
  uint32_t instances = 0;
  for (uint32_t t = 0; t < MAX_FIELDS_INSTANCE_TABLES; ++t) {
    const GrassInstanceTable& table = PGrsMgr.m_pTables[t];
    Check(table.dwWorkerCount <= kTableInstances);
    Check(!table.dwWorkerCount || table.hWorkerMesh);
    instances += table.dwWorkerCount;
  }
  return instances;
}

// A worker tick that rebuilds, and the check of its tables.
inline uint32_t RebuildAndCheck() {
  PGrsMgr.m_bReady = false;
  PGrsMgr.InvalidateRebuildPosition();
  PGrsMgr.ThreadUpdate();
  return CheckedInstances();
}

}  // namespace vegetation_fuzz
