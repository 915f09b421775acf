// Any bytes as a world's placement file: no read outside the file, no
// allocation the file cannot back, every kept name terminated within its
// field, and at most 512 definitions.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/engine.h"
#include "render/object_mgr.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool entered = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"maps"});
    Engine.Construct();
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
