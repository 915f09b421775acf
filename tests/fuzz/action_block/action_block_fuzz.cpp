// Any bytes as the action block of a save slot: the check accepts exactly
// what the load takes; a refused block changes nothing; a taken one leaves
// every storage amount within 0..capacity, kinds 0..6, numbers finite and
// the owner name ended within its field, and what it saves (3070 bytes)
// loads back to the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/save_stream.h"
#include "player/action.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"

namespace {

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<uint8_t> Saved() {
  SaveStream out;
  Action.Save(&out);
  return out.Bytes();
}

FUZZ_UNTRACED void CheckState() {
  for (const HomeStorage& s : Action.m_HomeStorage) {
    Check(std::isfinite(s.fAmount) && std::isfinite(s.fCapacity) && s.fAmount >= 0.0f && s.fAmount <= s.fCapacity);
    Check(s.nKind >= 0 && s.nKind <= 6);
  }
  for (float seed : Action.m_fSeedStock) Check(std::isfinite(seed));
  Check(std::isfinite(Action.m_fFertiliser) && std::isfinite(Action.m_fFuelTank));
  const InventoryBlock& home = Action.m_HomeFoodStorage;
  Check(std::memchr(home.ownerName, 0, sizeof home.ownerName) != nullptr);
  for (uint8_t reserved : home.reserved) Check(reserved == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  const std::vector<uint8_t> input(data, data + size);
  const std::vector<uint8_t> before = Saved();
  SaveStream checked(input);
  const bool accepted = CAction::CheckBlock(&checked);
  SaveStream block(input);
  Action.Load(&block);
  const std::vector<uint8_t> after = Saved();
  Check(after.size() == ActionBlock::kBytes);
  if (!accepted) {
    Check(after == before);
    return 0;
  }
  Check(size >= ActionBlock::kBytes);
  CheckState();
  SaveStream again(after);
  Check(CAction::CheckBlock(&again));
  SaveStream reload(after);
  Action.Load(&reload);
  Check(Saved() == after);
  return 0;
}
