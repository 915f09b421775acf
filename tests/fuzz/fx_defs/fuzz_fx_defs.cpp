// Any bytes as an effect definition (twice in the container, behind a
// sample definition, so children can name either) and as both blood-drop
// lists: every count within its list, every text terminated within its
// field, children resolved into the cache, and an effect made from each
// definition and ended again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "render/fx.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"

namespace {

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr char kSample[] =
    "Type Sprite\nFilename fx_smoke.dds\nLife_Time 3.5\nAfter 0.1 fuzz 0.2\ndwColor 2\nColor 0 170 165 160\n"
    "Color 1 215 215 215\ndwAlpha 2\nAlpha 0 0\nAlpha 1 150\n";

constexpr const char* kInput = "data\\fx\\fuzz.fx";

// The game folder as a world entry finds it: the container packed with the
// sample definition, a mesh for the effects' objects. Both blood-drop lists
// are links to the input's file, so each input is written once and still
// read from every path the program opens.
const fuzzing::Container& EnterScratchGame() {
  static const fuzzing::Container container = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"data", "data\\fx", "meshes", "scripts"});
    fuzzing::WriteFile("meshes\\box.x", "xof 0303txt 0032\n");
    fuzzing::WriteFile("data\\fx\\sample.fx", kSample);
    fuzzing::WriteFile(kInput, "");
    for (const char* list : {"scripts/BloodDrops.txt", "scripts/BloodDropsOF.txt"})
      if (::symlink("../data/fx/fuzz.fx", list) != 0) std::abort();
    Engine.Construct();
    return fuzzing::Container("GameFX", "data\\fx\\sample.fx", true);
  }();
  return container;
}

FUZZ_UNTRACED bool Terminated(const char* text, size_t size) {
  return std::memchr(text, 0, size) != nullptr;
}

FUZZ_UNTRACED bool InCache(const strFXDef* def) {
  return !def || (def >= FX.m_FXCache && def < FX.m_FXCache + MAX_FXCACHE);
}

FUZZ_UNTRACED void CheckDefinition(const strFXDef& d) {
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

FUZZ_UNTRACED void CheckLoaded() {
  // Definitions fill the cache from its first slot; the first empty one ends them.
  for (const strFXDef& def : FX.m_FXCache) {
    CheckDefinition(def);
    if (!def.szName[0]) break;
  }
  for (const FXTextureList* list : {&FX.m_BloodDrops, &FX.m_BloodDropsOF}) {
    Check(list->count <= FXTextureList::kNames);
    for (uint32_t i = 0; i < list->count; ++i) Check(Terminated(list->names[i], FXTextureList::kNameLength));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::Container& container = EnterScratchGame();
  static fuzzing::KeptFile input(kInput);
  input.Write(data, size);  // the blood-drop lists link to it
  container.Reset();
  container.Add(kInput, data, size, true);
  container.Add(kInput, data, size, true);

  FX.LoadDefinitions();
  CheckLoaded();
  FX.WriteFxBugs();

  for (const char* name : {"sample", "fuzz"}) {
    const strFXInstance* fx = FX.CreateEffect(name, nullptr);
    Check(fx == nullptr || (fx >= FX.m_Instances && fx < FX.m_Instances + MAX_FX_INSTANCES));
    if (fx && fx->m_bUsed) Check(fx->m_dwSlot > 0 && fx->m_dwSlot < FX.m_dwMaxInstances);
  }
  FX.Update();
  FX.DeleteAllInstances();
  Check(Engine.m_TotalObjects == 0);
  return 0;
}
