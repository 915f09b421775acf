// Any bytes as a text .x mesh: read or refused without a crash. What is
// read has dense subsets that partition the vertex and triangle arrays, and
// every index stays inside its subset. The run happens in a scratch folder
// (the log goes there) without writing caches.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/console.h"
#include "render/mesh_mgr.h"
#include "render/x_reader.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool Setup() {
  fuzzing::EnterScratchFolder();
  Console.SetVariable("UseOPT", 0.0f);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  auto mesh = std::make_unique<strMesh>();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ReadMeshFromXText("fuzz.x", text, mesh.get(), size % 2 == 0)) return 0;
  Check(mesh->dwSubsets > 0 && mesh->dwSubsets <= kMaxSubsets);
  int32_t vertices = 0, faces = 0;
  for (int s = 0; s < mesh->dwSubsets; ++s) {
    Check(mesh->dwSubsetVertexStart[s] == vertices && mesh->dwSubsetFaceStart[s] == faces);
    Check(mesh->dwSubsetFaceCount[s] > 0);
    for (int32_t i = 3 * faces; i < 3 * (faces + mesh->dwSubsetFaceCount[s]); ++i)
      Check(mesh->pIndices[i] < static_cast<uint32_t>(mesh->dwSubsetVertexCount[s]));
    vertices += mesh->dwSubsetVertexCount[s];
    faces += mesh->dwSubsetFaceCount[s];
  }
  Check(vertices == mesh->dwVertices && faces == mesh->dwIndices);
  return 0;
}
