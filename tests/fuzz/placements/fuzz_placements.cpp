// Any bytes as a world's placement file: no read outside the file, no
// allocation the file cannot back, every kept name terminated within its
// field, and at most 512 definitions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/engine.h"
#include "platform/os/files.h"
#include "render/object_mgr.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/support/x_meshes.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The meshes the seed's definitions name, each as the triangle, found by
// reading the seed: most inputs are the seed changed here and there, and a
// missing mesh is searched for and reported at every definition and every
// kept-live instance that names it.
void WriteSeedMeshes() {
  std::ifstream seed(TILLHOLM_SOURCE_DIR "/game/maps/map1.map.om", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(seed), std::istreambuf_iterator<char>()};
  if (bytes.empty()) std::abort();
  fuzzing::WriteFile("maps\\fuzz.map.om", bytes);
  ObjectMgr.LoadWorld("maps\\fuzz.map");
  for (const ObjectDef& def : ObjectMgr.m_Defs) {
    const std::string file = def.szFileName;
    for (size_t slash = file.find('\\'); slash != std::string::npos; slash = file.find('\\', slash + 1))
      if (os::CreateDirectory(file.substr(0, slash)) == os::DirResult::Failed) std::abort();
    fuzzing::WriteFile(file, testing_support::kTriangleX);
  }
  ObjectMgr.ClearInstances();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool entered = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"maps"});
    Engine.Construct();
    WriteSeedMeshes();
    return true;
  }();
  (void)entered;
  fuzzing::WriteFile("maps\\fuzz.map.om", data, size);
  ObjectMgr.LoadWorld("maps\\fuzz.map");
  Check(ObjectMgr.m_Defs.size() <= MAX_OBJECTMGR_DEFS);
  size_t instances = 0;
  for (const ObjectDef& def : ObjectMgr.m_Defs) {
    Check(std::memchr(def.szFileName, 0, 255) != nullptr);
    for (const ObjectInstance& instance : def.instances) {
      Check(std::memchr(instance.szName, 0, sizeof instance.szName) != nullptr);
      Check(instance.hObject == nullptr);
    }
    instances += def.instances.size();
  }
  Check(instances * 252 <= size);
  ObjectMgr.ClearInstances();
  return 0;
}
