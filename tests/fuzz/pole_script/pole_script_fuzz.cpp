// Any bytes as a pole script of "scripts\slupy" (after a first byte whose
// low bit puts a "world" line of the world before them), read on entering
// the world, and the cables built
// around the camera: at most fifteen sockets a line, sockets read only on
// poles that were found, whole pieces of twelve vertices within the array,
// every vertex a finite point near its wire with colours in 0..1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "render/camera.h"
#include "render/mesh_sockets.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"
#include "tests/support/x_meshes.h"
#include "world/poles.h"

namespace {

// The checks trace nothing for coverage: they pass for every input, so
// their branches tell the fuzzer nothing, and traced, the look at each of
// up to 122,880 vertices costs a call per compare. AddressSanitizer still
// checks every byte they read.
FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

FUZZ_UNTRACED void CheckLines() {
  for (const PoleLine& line : PoleMgr.m_Lines) {
    Check(line.dwSockets <= kPoleSockets);
    for (const auto& socket : line.szSockets) Check(std::memchr(socket, 0, sizeof socket) != nullptr);
    for (const PolePoint& pole : line.poles) {
      Check(std::memchr(pole.szName, 0, sizeof pole.szName) != nullptr);
      for (uint32_t i = 0; i < line.dwSockets; ++i) {
        Check(!pole.bSocketFound[i] || pole.bFound);
        Check(pole.fSag[i] == 0.0f || (pole.fSag[i] >= 0.3f && pole.fSag[i] < 0.44f));
      }
    }
  }
}

// A wire runs between like sockets (x -0.8 or 0.8, 8 up) and hangs below
// them; its ribbons reach out by the cable's thickness at most.
FUZZ_UNTRACED void CheckCables(float thickest) {
  Check(PoleMgr.m_dwVertices <= kCableVertices && PoleMgr.m_dwVertices % kCablePieceVertices == 0);
  Check(PoleMgr.m_dwTriangles * 3 == PoleMgr.m_dwVertices);
  for (uint32_t v = 0; v < PoleMgr.m_dwVertices; ++v) {
    const CableVertex& vertex = PoleMgr.m_pVertices[v];
    for (float p : vertex.position) Check(std::isfinite(p));
    Check(vertex.position[1] <= 8.0f + 0.5f * thickest + 1e-3f);
    Check(std::fabs(vertex.position[0]) <= 0.8f + 0.7f * thickest + 1e-3f);
    for (float c : vertex.color) Check(c >= 0.0f && c <= 1.0f);
  }
}

// Three poles along z with two sockets, the last far away; the container
// holds the pole's sockets, then each input. The sockets are read once, as
// the engine's start reads them: no input can change them, since none is
// packed under "scripts\mesh_sockets".
const fuzzing::Container& EnterWorld() {
  static const fuzzing::Container container = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"data", "scripts", "scripts\\slupy", "scripts\\mesh_sockets", "meshes"});
    fuzzing::WriteFile("meshes\\pole.x", testing_support::kTriangleX);
    fuzzing::WriteFile("scripts\\mesh_sockets\\pole.txt",
                       "mesh_filename meshes\\pole.x\nsocket a -0.8 0 8\nsocket b 0.8 0 8\n");
    Engine.Construct();
    std::strcpy(Engine.m_szCurrentWorld, "maps\\fuzz.map");
    const float z[] = {0.0f, 30.0f, 4000.0f};
    for (int i = 0; i < 3; ++i) {
      const math::Float3 at{0.0f, 0.0f, z[i]};
      HOBJECT pole = Engine.CreateObject(OBJ_MESH, "meshes\\pole.x", 13, 0, &at, nullptr, nullptr);
      if (!pole) __builtin_trap();
      const char* names[] = {"pole1", "pole2", "pole3"};
      Engine.SetObjectName(pole, names[i]);
    }
    Camera.m_fFar = 1000.0f;
    fuzzing::Container data("GameData", "scripts\\mesh_sockets\\pole.txt", true);
    ReadMeshSockets();
    return data;
  }();
  return container;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::Container& container = EnterWorld();
  if (size == 0) return 0;
  std::string script = data[0] & 1 ? "world maps\\fuzz.map\n" : "";
  script.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  container.Reset();
  container.Add("scripts\\slupy\\fuzz.txt", script.data(), script.size(), true);
  PoleMgr.OnEnterWorld();
  CheckLines();

  float thickest = 0.0f;
  for (const PoleLine& line : PoleMgr.m_Lines) thickest = std::fmax(thickest, line.fThickness);
  for (const math::Float3& camera : {math::Float3{0, 0, 0}, math::Float3{0, 50, 3990}}) {
    PoleMgr.BuildCables(camera);
    CheckCables(thickest);
  }
  PoleMgr.OnLeaveWorld();
  Check(PoleMgr.m_Lines.empty());
  return 0;
}
