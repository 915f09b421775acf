// Any bytes as "keys.cfg": read or refused without a crash; what is read
// binds only real key codes, keeps every setting in its range, and writes
// back as a whole file that reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/command_mgr.h"
#include "engine/core/save_stream.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool InRange(float v, float low, float high) { return v >= low && v <= high; }

std::vector<uint8_t> Written() {
  SaveStream out;
  CommandMgr.WriteKeySettings(&out);
  return out.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  SaveStream in(std::vector<uint8_t>(data, data + size));
  if (!CommandMgr.ReadKeySettings(&in)) return 0;
  for (int command = 0; command < kKeyCodes; ++command) {
    int code = CommandMgr.GetBinding(command);
    Check(code >= 0 && code < kKeyCodes);
    for (int preset = 0; preset < kKeyPresets; ++preset) {
      code = CommandMgr.GetPresetBinding(preset, command);
      Check(code >= 0 && code < kKeyCodes);
    }
  }
  const KeySettings& k = g_KeySettings;
  Check(InRange(k.MSensitivity, 0.01f, 1.0f) && InRange(k.MSmoothness, 0.0f, 1.0f));
  Check(InRange(k.MusicVolume, 0.0f, 1.0f) && InRange(k.SoundVolume, 0.0f, 1.0f));
  Check(InRange(k.VolumeLimit, 0.0f, 1.0f) && InRange(k.FieldOfView, 0.0f, 1.0f));
  Check(InRange(k.Gamma, 0.01f, 0.99f) && k.MusicMode <= 2);

  std::vector<uint8_t> once = Written();
  Check(once.size() == kKeySettingsSize);
  SaveStream again(once);
  Check(CommandMgr.ReadKeySettings(&again));
  Check(Written() == once);
  return 0;
}
