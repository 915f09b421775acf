// Any bytes as "scripts\windmill.txt", read as the game's start reads it,
// then each definition's windmill built on a tower (the tower's mesh taking
// the definition's name) and turned by day and by night: at most eight
// definitions with every name terminated, parts only where the definition
// names meshes, the rotor angle a finite number, and the motors and rotors
// gone again after leaving.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "render/mesh_sockets.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"
#include "tests/support/x_meshes.h"
#include "world/env.h"
#include "world/windmills.h"

namespace {

// The checks trace nothing for coverage: they pass for every input, so
// their branches tell the fuzzer nothing. AddressSanitizer still checks
// every byte they read.
FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// An empty name is settled by its first byte: most of a definition's
// names are empty.
template <size_t N>
FUZZ_UNTRACED bool Terminated(const char (&text)[N]) {
  return text[0] == 0 || std::memchr(text, 0, N) != nullptr;
}

FUZZ_UNTRACED void CheckDefinitions() {
  Check(Windmills.m_dwDefs <= MAX_WINDMILL_DEFS);
  for (const WindmillDef& def : Windmills.m_Defs) {
    Check(Terminated(def.szName) && Terminated(def.szMotorMesh) && Terminated(def.szMotorSocket) &&
          Terminated(def.szRotorMesh) && Terminated(def.szRotorSocket) && Terminated(def.szNightFx) &&
          Terminated(def.szNightFxSocket));
    Check(std::isfinite(def.fNightFxInterval) && std::isfinite(def.fMotorRandomAngle) &&
          std::isfinite(def.fRotorMaxVel));
  }
}

// A tower, motor and rotor mesh with sockets the script may name; the
// container holds the meshes' sockets, then each input. The sockets are
// read once, as the engine's start reads them: no input can change them,
// since none is packed under "scripts\mesh_sockets".
struct Scene {
  HOBJECT tower;
  fuzzing::Container data;
};

const Scene& EnterGame() {
  static const Scene scene = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"data", "scripts", "scripts\\mesh_sockets", "meshes"});
    for (const char* mesh : {"meshes\\tower.x", "meshes\\motor.x", "meshes\\rotor.x"})
      fuzzing::WriteFile(mesh, testing_support::kTriangleX);
    fuzzing::WriteFile("scripts\\mesh_sockets\\mill.txt",
                       "mesh_filename meshes\\tower.x\nsocket top 0 0 20\nmesh_filename meshes\\motor.x\n"
                       "socket hub 0 1 0.5\nsocket light 0 0 1\n");
    Engine.Construct();
    const math::Float3 at{5.0f, 0.0f, 5.0f};
    HOBJECT tower = Engine.CreateObject(OBJ_MESH, "meshes\\tower.x", 13, 0, &at, nullptr, nullptr);
    fuzzing::Container data("GameData", "scripts\\mesh_sockets\\mill.txt", true);
    ReadMeshSockets();
    return Scene{tower, data};
  }();
  return scene;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scene& scene = EnterGame();
  HOBJECT tower = scene.tower;
  if (!tower) __builtin_trap();
  scene.data.Reset();
  scene.data.Add("scripts\\windmill.txt", data, size, true);
  Windmills.ReadScript();

  CheckDefinitions();

  const int32_t objects = Engine.m_TotalObjects;
  for (uint32_t d = 0; d < Windmills.m_dwDefs; ++d) {
    WindmillDef& def = Windmills.m_Defs[d];
    std::strcpy(def.szName, "meshes\\tower.x");
    Windmills.AddWindmill(tower);
    Check(Windmills.m_dwInstances == 1);
    const WindmillInst& mill = Windmills.m_Instances[0];
    Check(mill.hTower == tower && mill.pDef == &def);
    Check(def.szMotorMesh[0] || !mill.hMotor);
    Check(def.szRotorMesh[0] || !mill.hRotor);
    for (float hour : {12.0f, 23.0f}) {
      Env.m_fHour = hour;
      Engine.m_fFrameTime = 0.25f;
      for (int frame = 0; frame < 8; ++frame) Windmills.Update();
      Check(std::isfinite(mill.fRotorAngle) && std::isfinite(mill.fNightFxTimer));
    }
    Windmills.RemoveAll();
    Check(Engine.m_TotalObjects == objects && Windmills.m_dwInstances == 0);
    def.szName[0] = 0;  // the next definition is the only one of the tower's name
  }
  return 0;
}
