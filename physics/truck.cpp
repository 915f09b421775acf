/*
 * Creates, resets and frees vehicle records; the constructor sets the fixed values and Reset adds
 * the random ones.
 */
#include "physics/truck.h"

#include <algorithm>
#include <new>

#include "engine/core/math_helpers.h"
#include "platform/os/random.h"

static_assert(alignof(HTRUCK) == 16, "the record embeds 16-byte vectors");

namespace {

constexpr float kTwoPi = 6.2831853f;

// One component of a cargo offset: (rand & 0xFFFF) steps of 6.103516e-06,
// so below 0.2 with the 15-bit generator, and a random sign.
float CargoJitter() {
  const float magnitude = static_cast<float>(os::rand() & 0xFFFF) * 6.103516e-06f;
  return (os::rand() & 1) ? -magnitude : magnitude;
}

}  // namespace

HTRUCK::HTRUCK() {
  // An initialiser of {1.0f} would set only the first element, so arrays with non-zero defaults
  // are filled here.
  std::fill(std::begin(fWheelRadius), std::end(fWheelRadius), 1.0f);
  std::fill(std::begin(iParentAttachment), std::end(iParentAttachment), -1);
  std::fill(std::begin(iAttachmentWheelWheel), std::end(iAttachmentWheelWheel), -1);
  std::fill(std::begin(iSecondIndex), std::end(iSecondIndex), -1);
}

void HTRUCK::Reset() {
  *this = HTRUCK();
  // Drawn after the assignment, which would zero them; 20 offsets of three components take 120
  // os::rand calls.
  for (math::Float3& offset : vCargoJitter) offset = {CargoJitter(), CargoJitter(), CargoJitter()};
  for (float& phase : fSlotPhase) phase = RandomFloat(kTwoPi);
}

HTRUCK* NewTruck() {
  HTRUCK* truck = new (std::nothrow) HTRUCK;
  if (truck) truck->Reset();
  return truck;
}

// Frees the record, not the bodies or joints its raw pointers name.
void DeleteTruck(HTRUCK* truck) { delete truck; }
