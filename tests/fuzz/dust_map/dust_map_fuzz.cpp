// Any bytes as the world's dust map "maps\fuzz.dst": a map is taken only
// with positive sizes whose points all lie in the file, and then writes back
// exactly the bytes it was read from; anything else leaves no map.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "world/dust.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void EnterDustWorld() {
  static const bool entered = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"maps"});
    std::strcpy(Engine.m_szCurrentWorld, "maps\\fuzz.map");
    return true;
  }();
  (void)entered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterDustWorld();
  fuzzing::WriteFile("maps\\fuzz.dst", data, size);
  CDust dust;
  if (!dust.LoadDustMap()) {
    Check(!dust.m_pvCoords && dust.m_iSzer == 0 && dust.m_iDl == 0);
    return 0;
  }
  Check(dust.m_iSzer > 0 && dust.m_iDl > 0 && dust.m_pvCoords);
  const size_t used = 8 + 12 * static_cast<size_t>(dust.m_iSzer) * static_cast<size_t>(dust.m_iDl);
  Check(used <= size);
  SaveStream written;
  dust.WriteDustMap(&written);
  Check(written.Bytes().size() == used && std::memcmp(written.Bytes().data(), data, used) == 0);
  return 0;
}
