// Any bytes as the player's block of a save slot: the check accepts exactly
// what the load applies; a refused block changes nothing the block holds; a
// taken one leaves the feet and the view finite and the status record
// sound, and what the player then saves is a block the check accepts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/save_stream.h"
#include "player/player.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"

namespace {

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<uint8_t> Saved() {
  SaveStream out;
  Player.Save(&out);
  return out.Bytes();
}

FUZZ_UNTRACED bool Finite(const math::Float3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  const std::vector<uint8_t> input(data, data + size);
  const std::vector<uint8_t> before = Saved();
  SaveStream checked(input);
  const bool accepted = CPlayer::CheckBlock(&checked);
  SaveStream block(input);
  Player.Load(&block);
  const std::vector<uint8_t> after = Saved();
  if (!accepted) {
    Check(after == before);
    return 0;
  }
  Check(Finite(Player.m_vPosition) && Finite(Player.m_ViewOrientation.forward) && std::isfinite(Player.m_dPlayTime));
  Check(IsSoundPlayerData(g_PlayerData));
  SaveStream again(after);
  Check(CPlayer::CheckBlock(&again) && again.AtEnd());
  return 0;
}
