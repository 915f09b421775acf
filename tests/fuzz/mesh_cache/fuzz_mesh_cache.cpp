// Any bytes as a mesh cache: read or refused without a crash. What is read
// keeps its subsets inside the arrays, so the collision arrays and the
// subsets' draws can be built from it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/save_stream.h"
#include "render/mesh_cache.h"
#include "render/mesh_mgr.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  SaveStream in(std::vector<uint8_t>(data, data + size));
  auto mesh = std::make_unique<strMesh>();
  if (!ReadArd(&in, size, "fuzz", mesh.get())) return 0;
  Check(mesh->dwSubsets >= 0 && mesh->dwSubsets <= kMaxSubsets);
  Check(static_cast<int32_t>(mesh->szSubsetTexture.size()) == mesh->dwSubsets);
  for (int s = 0; s < mesh->dwSubsets; ++s) {
    Check(mesh->dwSubsetVertexStart[s] + mesh->dwSubsetVertexCount[s] <= mesh->dwVertices);
    Check(mesh->dwSubsetFaceStart[s] + mesh->dwSubsetFaceCount[s] <= mesh->dwIndices);
  }
  CreateVerticesAndIndices(mesh.get());
  for (size_t i = 0; i < mesh->pPhysIndices.size(); ++i)
    Check(mesh->pPhysIndices[i] < static_cast<uint32_t>(mesh->dwVertices) || mesh->pPhysIndices[i] == 0);
  return 0;
}
