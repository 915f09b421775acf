// Any bytes as the fireplace block of a materials file, loaded in a world
// with one fireplace (a first byte with its top bit set names it: its id is
// written over the block's): the load reads the 33 bytes
// or, short, changes nothing; a fire burns only at the fireplace, with one
// light; the burn time and the flicker stay in their ranges; the fire
// burns on, and what it saves loads back to the same block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "player/fireplace.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/support/x_meshes.h"
#include "world/env.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

int Lights() {
  int n = 0;
  for (const StrObject& o : Engine.UsedObjects()) n += o.type == OBJ_LIGHT;
  return n;
}

HOBJECT EnterWorld() {
  static HOBJECT hearth = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"meshes"});
    fuzzing::WriteFile("meshes\\hearth.x", testing_support::kTriangleX);
    Engine.Construct();
    const math::Float3 at{2.0f, 0.0f, -3.0f};
    HOBJECT object = Engine.CreateObject(OBJ_MESH, "meshes\\hearth.x", 13, 0, &at, nullptr, nullptr);
    if (object) object->pesel = {0x11223344u, 0x5566, 0x77u};
    return object;
  }();
  return hearth;
}

void CheckState(HOBJECT hearth) {
  Check(!Fireplace.GetObject() || Fireplace.GetObject() == hearth);
  Check(Lights() == (Fireplace.GetObject() ? 1 : 0));
  Check(Fireplace.m_fBurnTime >= 0.0f && Fireplace.m_fBurnTime <= kFireBurnsFor);
  Check(Fireplace.m_fFlickerValue >= 0.0f && Fireplace.m_fFlickerValue <= kFireFlickerFrom + kFireFlickerSpread);
  Check(Fireplace.m_fFlickerTarget >= 0.0f && Fireplace.m_fFlickerTarget <= kFireFlickerFrom + kFireFlickerSpread);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HOBJECT hearth = EnterWorld();
  if (!hearth) __builtin_trap();
  Fireplace.Extinguish();
  Env.m_fWeather = 0.2f;

  std::vector<uint8_t> bytes(data, data + size);
  if (size >= 13 && (bytes[0] & 0x80)) std::memcpy(&bytes[1], &hearth->pesel, sizeof(Pesel));
  SaveStream block(bytes);
  Fireplace.Load(&block);
  if (size < kFireplaceBlockBytes) {
    Check(!Fireplace.GetObject() && Lights() == 0 && Fireplace.m_fBurnTime == 0.0f);
    return 0;
  }
  CheckState(hearth);
  const bool named = bytes[0] & 0x80;  // burning, at the hearth's id
  Check(!named || Fireplace.GetObject() == hearth);
  Check(bytes[0] || !Fireplace.GetObject());

  SaveStream saved;
  Fireplace.Save(&saved);
  Check(saved.Bytes().size() == kFireplaceBlockBytes);
  const HOBJECT burning = Fireplace.GetObject();
  Fireplace.Extinguish();
  SaveStream again(saved.Bytes());
  Fireplace.Load(&again);
  Check(Fireplace.GetObject() == burning);
  SaveStream twice;
  Fireplace.Save(&twice);
  Check(twice.Bytes() == saved.Bytes());

  Engine.m_fFrameTime = 0.5f;
  for (int frame = 0; frame < 6; ++frame) {
    Fireplace.Update();
    CheckState(hearth);
  }
  return 0;
}
