// Any bytes as an effect definition (twice in the container, so children
// can name it) and as a blood-drop list: every count within its list, every
// text terminated within its field, children resolved into the cache, and
// an effect made from each definition and ended again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "platform/os/files.h"
#include "render/fx.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void WriteFile(const char* path, const void* data, size_t size) {
  std::FILE* f = os::OpenFile(path, "wb");
  if (!f || std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

void EnterScratchGame() {
  static bool entered = [] {
    fuzzing::EnterScratchFolder();
    for (const char* dir : {"data", "data\\fx", "meshes", "scripts"}) os::CreateDirectory(dir);
    const char mesh[] = "xof 0303txt 0032\n";
    WriteFile("meshes\\box.x", mesh, sizeof mesh - 1);
    Engine.Construct();
    return true;
  }();
  (void)entered;
}

bool Terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

bool InCache(const strFXDef* def) { return !def || (def >= FX.m_FXCache && def < FX.m_FXCache + MAX_FXCACHE); }

void CheckDefinition(const strFXDef& d) {
  Check(Terminated(d.szName, sizeof d.szName));
  Check(d.dwFiles <= kFXMaxFiles);
  for (const char* file : d.Filename) Check(Terminated(file, kFXNameLength));
  Check(d.dwColor <= kFXKeys && d.dwAlpha <= kFXKeys && d.dwAlphaT <= kFXKeys);
  Check(d.m_dwAfter <= kFXChildren && d.m_dwEvery <= kFXChildren);
  for (uint32_t i = 0; i < kFXChildren; ++i) {
    Check(Terminated(d.m_szAfterName[i], kFXNameLength) && Terminated(d.m_szEveryName[i], kFXNameLength));
    Check(InCache(d.m_pAfterDef[i]) && InCache(d.m_pEveryDef[i]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchGame();
  os::DeleteFile("!ConsoleLog.txt");
  os::DeleteFile("!error.txt");
  WriteFile("data\\fx\\fuzz.fx", data, size);
  WriteFile("scripts\\BloodDrops.txt", data, size);
  WriteFile("scripts\\BloodDropsOF.txt", data, size);
  FileMgr.DeleteContainer("GameFX");
  FileMgr.AddFile("GameFX", "data\\fx\\fuzz.fx", true);
  FileMgr.AddFile("GameFX", "data\\fx\\fuzz.fx", true);

  FX.LoadDefinitions();
  for (const strFXDef& def : FX.m_FXCache) CheckDefinition(def);
  for (const FXTextureList* list : {&FX.m_BloodDrops, &FX.m_BloodDropsOF}) {
    Check(list->count <= FXTextureList::kNames);
    for (uint32_t i = 0; i < list->count; ++i) Check(Terminated(list->names[i], FXTextureList::kNameLength));
  }
  FX.WriteFxBugs();

  const strFXInstance* fx = FX.CreateEffect("fuzz", nullptr);
  Check(fx == nullptr || (fx >= FX.m_Instances && fx < FX.m_Instances + MAX_FX_INSTANCES));
  if (fx && fx->m_bUsed) Check(fx->m_dwSlot > 0 && fx->m_dwSlot < FX.m_dwMaxInstances);
  FX.Update();
  FX.DeleteAllInstances();
  Engine.DeleteAllObjects();
  Check(Engine.m_TotalObjects == 0);
  return 0;
}
