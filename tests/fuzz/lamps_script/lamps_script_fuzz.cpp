// Any bytes as "scripts\lamps.txt", read on entering a world, then every
// definition built as a lamp on a mesh with sockets and taken down again:
// no more than sixteen definitions of up to eight effects, every name
// terminated within its field, no part beyond what the definition asks
// for, and the object table and the effects exactly as before afterwards.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "render/fx.h"
#include "render/mesh_sockets.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"
#include "tests/support/x_meshes.h"
#include "world/env.h"
#include "world/lamps.h"

namespace {

// The checks trace nothing for coverage: they pass for every input, so
// their branches tell the fuzzer nothing, and traced, the count of the 820
// effect slots after each definition cost more than building its lamp.
// AddressSanitizer still checks every byte they read.
FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// An empty name is settled by its first byte: most of a definition's
// names are empty.
template <size_t N>
FUZZ_UNTRACED bool Terminated(const char (&text)[N]) {
  return text[0] == 0 || std::memchr(text, 0, N) != nullptr;
}

FUZZ_UNTRACED int RunningEffects() {
  int n = 0;
  for (const strFXInstance& fx : FX.m_Instances) n += fx.m_bUsed;
  return n;
}

FUZZ_UNTRACED void CheckDefinitions() {
  Check(LampMgr.m_dwDefs <= MAX_LAMP_DEFS);
  for (const LampDef& def : LampMgr.m_Defs) {
    Check(Terminated(def.szName) && Terminated(def.szLightSocket) && Terminated(def.szProjectorSocket) &&
          Terminated(def.szProjectorTexture));
    Check(def.dwEffects <= kLampEffects);
    for (uint32_t i = 0; i < kLampEffects; ++i)
      Check(Terminated(def.szEffectSockets[i]) && Terminated(def.szEffectNames[i]));
  }
}

// The lamp built on the mesh of the definition: its parts no more than it
// asks for, at most a light and a projector more in the object table.
FUZZ_UNTRACED void CheckLamp(HOBJECT lamp, const LampDef& def, int32_t objects) {
  Check(lamp->pLamp && lamp->pLamp->hOwner == lamp);
  Check(def.bLight || !lamp->pLamp->hLight);
  Check(def.bProjector || !lamp->pLamp->hProjector);
  for (uint32_t i = def.dwEffects; i < kLampEffects; ++i) Check(!lamp->pLamp->pEffects[i]);
  Check(Engine.m_TotalObjects <= objects + 2);
}

// A lamp mesh with a few sockets, and one effect the script may name; the
// container holds the mesh's sockets, then each input. The sockets are read
// once, as the engine's start reads them: no input can change them, since
// none is packed under "scripts\mesh_sockets".
struct Scene {
  HOBJECT lamp;
  fuzzing::Container data;
};

const Scene& EnterWorld() {
  static const Scene scene = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"data", "data\\fx", "scripts", "scripts\\mesh_sockets", "meshes"});
    fuzzing::WriteFile("meshes\\lamp.x", testing_support::kTriangleX);
    fuzzing::WriteFile("scripts\\mesh_sockets\\lamp.txt",
                       "mesh_filename meshes\\lamp.x\nsocket light 0 0 5\nsocket fx 0.5 0 4\nsocket proj 0 1 4\n");
    fuzzing::WriteFile("data\\fx\\glow.fx", "Type Spark\nLife_Time -1\n");
    EFileMgr::PackDirectory("GameFX", "data\\fx", "fx", true);
    Engine.Construct();
    FX.LoadDefinitions();
    const math::Float3 at{3.0f, 0.0f, 4.0f};
    HOBJECT lamp = Engine.CreateObject(OBJ_MESH, "meshes\\lamp.x", 13, 0, &at, nullptr, nullptr);
    fuzzing::Container data("GameData", "scripts\\mesh_sockets\\lamp.txt", true);
    ReadMeshSockets();
    return Scene{lamp, data};
  }();
  return scene;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scene& scene = EnterWorld();
  HOBJECT lamp = scene.lamp;
  if (!lamp) __builtin_trap();
  scene.data.Reset();
  scene.data.Add("scripts\\lamps.txt", data, size, true);
  LampMgr.OnEnterWorld();

  CheckDefinitions();

  const int32_t objects = Engine.m_TotalObjects;
  const int effects = RunningEffects();
  for (uint32_t d = 0; d < LampMgr.m_dwDefs; ++d) {
    const LampDef& def = LampMgr.m_Defs[d];
    LampMgr.AddLamp(lamp, &def);
    CheckLamp(lamp, def, objects);
    LampMgr.DeleteLamp(lamp);
    Check(!lamp->pLamp && Engine.m_TotalObjects == objects && RunningEffects() == effects);
  }

  // A night's scan builds the lamp only for a definition of its mesh.
  Env.m_fHour = 23.0f;
  LampMgr.Update();
  Check(!lamp->pLamp || LampMgr.FindLampDef(lamp));
  LampMgr.OnLeaveWorld();
  Check(!lamp->pLamp && Engine.m_TotalObjects == objects && LampMgr.m_dwDefs == 0);
  return 0;
}
