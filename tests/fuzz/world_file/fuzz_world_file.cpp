// Any bytes as a world file, read in a game folder with a mesh, a model and
// a text key: no read or write outside a buffer or a table, every kept text
// terminated within its field, bezier parameters only with their state,
// and a table that counts what it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/action_params.h"
#include "engine/bezier_movers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/world_mgr.h"
#include "platform/os/files.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"
#include "tests/support/x_meshes.h"
#include "world/env.h"

namespace {

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The meshes the seed world names, each as the triangle: most inputs are
// that world changed here and there, and a mesh missing from the folder
// fails at every line that names it, so that its object's lines went
// untested and its lookups and log lines made up most of each run.
void WriteSeedWorldMeshes() {
  std::ifstream seed(TILLHOLM_SOURCE_DIR "/game/maps/map1.map");
  for (std::string line; std::getline(seed, line);) {
    std::istringstream words(line);
    std::string keyword, file;
    if (!(words >> keyword >> file) || (keyword != "mesh" && keyword != "sky_mesh")) continue;
    for (size_t slash = file.find('\\'); slash != std::string::npos; slash = file.find('\\', slash + 1))
      if (os::CreateDirectory(file.substr(0, slash)) == os::DirResult::Failed) std::abort();
    fuzzing::WriteFile(file, testing_support::kTriangleX);
  }
  // The triangle's texture: a missing one is searched for, reported and
  // replaced by the white texture at every object that uses it.
  std::ifstream white(TILLHOLM_SOURCE_DIR "/game/textures/misc/system_white.dds", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(white), std::istreambuf_iterator<char>()};
  if (bytes.empty()) std::abort();
  fuzzing::WriteFile("plain.dds", bytes);
}

void EnterScratchGame() {
  static bool entered = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"data", "maps", "meshes", "models", "scripts", "scripts\\lockit"});
    // Files that load: a mesh or model that fails is read and reported
    // again for each line that names it, and the lines after it go
    // untested as the world's objects.
    fuzzing::WriteFile("meshes\\box.x", testing_support::kTriangleX);
    fuzzing::WriteFile("models\\farmer.x", testing_support::kSkinnedModelX);
    WriteSeedWorldMeshes();
    fuzzing::WriteFile("scripts\\lockit\\text_keys.txt", ">Lamp Barn lamp\n");
    EFileMgr::AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
    TextMgr.Init("");
    Engine.Construct();
    return true;
  }();
  (void)entered;
}

FUZZ_UNTRACED bool Terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

// Every object the world made, and the table's count of them.
FUZZ_UNTRACED void CheckObjects() {
  int32_t used = 0;
  for (const StrObject& o : Engine.UsedObjects()) {
    Check(o.bUsed);
    ++used;
    Check(Terminated(o.szName, sizeof o.szName) && Terminated(o.szFileName, sizeof o.szFileName));
    if (o.pSound) Check(Terminated(o.pSound->szFile, 256) && Terminated(o.pSound->szCondition, 64));
    if (const StrActionParams* p = o.pActionParams.get()) {
      Check(p->nEnabled == 1 && (p->nUsable == 0 || p->nUsable == 1));
      Check(Terminated(p->szIfSet, sizeof p->szIfSet) && Terminated(p->szShootWeapon, sizeof p->szShootWeapon));
      Check(Terminated(p->szRespawnForceSkinmesh, sizeof p->szRespawnForceSkinmesh));
    }
    if (const StrBezierMovingParameter* b = o.pBezierParams)
      Check(b->bInUse == 1 && o.pBezierState && Terminated(b->szStartNode, sizeof b->szStartNode));
  }
  Check(used == Engine.m_TotalObjects);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchGame();
  fuzzing::WriteFile("maps\\fuzz.map", data, size);
  bool loaded = WorldMgr.LoadWorld("maps\\fuzz.map");
  Check(loaded == (size > 0));

  CheckObjects();
  Engine.DeleteAllObjects();
  Env.OnLeaveWorld();
  Check(Engine.m_TotalObjects == 0);
  return 0;
}
