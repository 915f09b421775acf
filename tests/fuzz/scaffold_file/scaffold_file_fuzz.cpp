// Any bytes as a world's scaffold file: the places read are the whole
// records before the first end byte, at most 4000, every mesh name ends
// within its field, and the built places' block of them reads back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "player/scaffold.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"

namespace {

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  std::snprintf(Engine.m_szCurrentWorld, sizeof Engine.m_szCurrentWorld, "fuzz.map");
  std::ofstream(Engine.m_szCurrentWorld + std::string(".scf"), std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Scaffold.OnEnterWorld();
  uint32_t used = 0;
  bool gap = false;
  for (ScaffoldRecord& r : Scaffold.m_Records) {
    Check(r.szMesh[sizeof r.szMesh - 1] == 0);
    Check(!r.bUsed || !gap);  // the places fill the first records
    gap = gap || !r.bUsed;
    used += r.bUsed ? 1 : 0;
    r.bBuilt = r.bUsed;
  }
  Check(used <= MAX_SCAFFOLD_MESHES);
  SaveStream block;
  Scaffold.Save(&block);
  Check(block.Bytes().size() == used * 13 + 1);
  SaveStream check(block.Bytes());
  Check(CScaffold::CheckBlock(&check) && check.AtEnd());
  Scaffold.OnLeaveWorld();
  return 0;
}
