// Any bytes as the ground-effect block of a save, loaded into a world's two
// types: the load never reads past its data or indexes outside the type
// table, keeps within the fixed arrays, reads exactly what the save
// manager's check of the block reads, and what it loaded sorts and saves.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "platform/gpu/device.h"
#include "render/d3dmain.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "world/ground_fx.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A device without a window (for the instance buffers) and the types set
// up as a world entry sets them up; the straw mesh is missing.
void EnterWorld() {
  static bool entered = [] {
    fuzzing::EnterScratchFolder();
    gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr,
                                  &g_D3DMain.g_pd3dDevice, nullptr, &g_D3DMain.g_pImmediateContext);
    Engine.Construct();
    PGroundMgr.Init();
    PGroundMgr.OnEnterWorld();
    return true;
  }();
  (void)entered;
}

size_t Unread(SaveStream& stream) {
  size_t left = 0;
  while (ReadChar(&stream) >= 0) ++left;
  return left;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterWorld();
  PGroundMgr.ClearAll();
  const std::vector<uint8_t> bytes(data, data + size);
  SaveStream block(bytes);
  PGroundMgr.Load(&block);
  SaveStream checked(bytes);
  CPGroundMgr::SkipBlock(&checked);
  Check(Unread(block) == Unread(checked));

  for (const GroundEffectType& type : PGroundMgr.m_Types) {
    Check(type.count <= kGroundEffectsUsed);
    for (uint32_t i = 0; i < type.count; ++i) Check(type.items[i].deleted <= 1);
  }
  Engine.m_fFrameTime = 0.1f;
  PGroundMgr.Update();
  for (const GroundEffectType& type : PGroundMgr.m_Types) Check(type.placed <= kGroundInstancesPlaced);

  SaveStream saved;
  PGroundMgr.Save(&saved);
  SaveStream again(saved.Bytes());
  CPGroundMgr::SkipBlock(&again);
  Check(again.AtEnd() && !again.ShortRead());
  return 0;
}
