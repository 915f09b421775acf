// Any bytes as the farm animals' block of a save slot: the check accepts
// exactly what the load takes; a refused block changes nothing; a taken one
// leaves every stock finite and not negative, the maxima at their fixed
// values, no record with an object, and what it saves (13,720 bytes) loads
// back to the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/save_stream.h"
#include "people/animals.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"

namespace {

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<uint8_t> Saved() {
  SaveStream out;
  Animals.Save(&out);
  return out.Bytes();
}

FUZZ_UNTRACED void CheckState() {
  for (float stock : {Animals.m_fCowHay, Animals.m_fBirdFood, Animals.m_fManure})
    Check(std::isfinite(stock) && stock >= 0.0f);
  Check(Animals.m_fCowHayCapacity == 10000.0f && Animals.m_fBirdFoodCapacity == 1000.0f &&
        Animals.m_fManureCapacity == 50000.0f);
  for (const FarmAnimal& a : Animals.m_Cows) Check(!a.hObject && a.nMilk >= 0 && a.nMilk <= 3);
  for (int32_t i = 0; i < kFirstNest; ++i) Check(!Animals.m_Hens[i].hObject);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  const std::vector<uint8_t> input(data, data + size);
  const std::vector<uint8_t> before = Saved();
  SaveStream checked(input);
  const bool accepted = CAnimals::CheckBlock(&checked);
  SaveStream block(input);
  Animals.Load(&block);
  const std::vector<uint8_t> after = Saved();
  Check(after.size() == kFarmAnimalsBlockBytes);
  if (!accepted) {
    Check(after == before);
    return 0;
  }
  Check(size >= kFarmAnimalsBlockBytes);
  CheckState();
  SaveStream again(after);
  Check(CAnimals::CheckBlock(&again));
  SaveStream reload(after);
  Animals.Load(&reload);
  Check(Saved() == after);
  return 0;
}
