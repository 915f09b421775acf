// Any bytes as the physics section of a save, loaded into a small world
// with the sample game's vehicle definitions and meshes: no read or write
// outside a buffer, every vehicle's item counts within their tables, every
// loaded item an object in use. What a load made goes again through the
// deletion that leaving a world runs, so each input starts from the same
// world.
//
// With TILLHOLM_PHYSICS_SAVE_SEEDS set to a folder the program instead
// writes sections saved from that world there, the target's seeds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/file_mgr.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "physics/hitching.h"
#include "physics/physics.h"
#include "platform/os/files.h"
#include "render/mesh_sockets.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void EnterScratchWorld() {
  static bool entered = [] {
    fuzzing::EnterScratchFolder();
    namespace fs = std::filesystem;
    const fs::path source = fs::path(TILLHOLM_SOURCE_DIR) / "game";
    for (const char* folder : {"prefabs", "scripts"})
      fs::copy(source / folder, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    os::CreateDirectory("data");
    FileMgr.DeleteContainer("GameData");
    FileMgr.PackDirectory("GameData", "scripts", "txt", true);
    Engine.Construct();
    ReadMeshSockets();
    Physics.LoadVehicleDefinitions();
    Physics.OnEnterWorld();
    return true;
  }();
  (void)entered;
}

void Load(const uint8_t* data, size_t size) {
  SaveStream stream(std::vector<uint8_t>(data, data + size));
  SaveMgr.m_bLoading = true;
  Physics.Load(&stream);
  SaveMgr.m_bLoading = false;
}

HOBJECT Add(const char* file, const char* name, const math::Float3& at) {
  HOBJECT o = Engine.CreateObject(OBJ_MESH, file, FLAG_VISIBLE, 0, &at, nullptr, nullptr);
  if (!o) {
    std::fprintf(stderr, "cannot make %s\n", file);
    std::exit(1);
  }
  if (name) Engine.SetObjectName(o, name);
  EngineObject.SetupObject(o);
  return o;
}

void WriteSeed(const std::string& folder, const char* name) {
  SaveStream stream;
  Physics.Save(&stream);
  const std::string path = folder + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(stream.Bytes().data(), 1, stream.Bytes().size(), f) != stream.Bytes().size()) std::exit(1);
  std::fclose(f);
}

// The sections of three worlds: empty; the tractor with its plough coupled
// and the trailer half full; the same with bales and goods lying about.
void WriteSeeds(const std::string& folder) {
  EnterScratchWorld();
  WriteSeed(folder, "empty.bin");
  HOBJECT tractor = Add("prefabs\\vehicles\\tractor.x", "Tractor1", {0.0f, 1.7f, 0.0f});
  HOBJECT plough = Add("prefabs\\implements\\plough.x", "Plough1", {0.0f, 0.5f, -3.0f});
  HOBJECT trailer = Add("prefabs\\vehicles\\trailer.x", "Trailer1", {10.0f, 1.2f, 0.0f});
  MainGame.m_nFrame = 45;
  Engine.m_fFrameTime = 1.0f / 60.0f;
  for (int i = 0; i < 5; ++i) Physics.Update();
  Attach3PTo3P(tractor, plough);
  trailer->hTruck->dCargo = 4000.0;
  trailer->hTruck->dFill = 0.5;
  WriteSeed(folder, "tractor_plough_trailer.bin");
  HOBJECT bale = Add("prefabs\\vehicles\\tractor_wheel.x", nullptr, {5.0f, 0.5f, 5.0f});
  bale->bBale = true;
  bale->fWrapProgress = 0.5f;
  Add("prefabs\\vehicles\\trailer_body.x", nullptr, {8.0f, 0.5f, 5.0f})->bSquareBale = true;
  HOBJECT goods = Add("prefabs\\vehicles\\tractor_pto.x", nullptr, {11.0f, 0.5f, 5.0f});
  goods->bContents = true;
  goods->nContents[0] = goods->nContentsTotal = 3;
  WriteSeed(folder, "bales_and_goods.bin");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("TILLHOLM_PHYSICS_SAVE_SEEDS")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchWorld();
  Load(data, size);
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes)) {
    const HTRUCK* t = o.hTruck;
    if (!t) continue;
    Check(t->dwItems <= 127 && t->dwItemSlots <= 128);
    for (uint32_t i = 0; i < t->dwItems; ++i) Check(!t->hItems[i] || t->hItems[i]->bUsed);
  }
  Engine.DeleteAllObjects();
  return 0;
}
