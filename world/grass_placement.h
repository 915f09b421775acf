#pragma once
// What the crop prefab of a field plant and its drawn instance share: the
// group of a stage, the crop index of a code, and the description's random
// turn and offset at a position.
#include <cstdint>

#include "platform/math/vector.h"

struct PlDsc;
struct Orientation;

// The group of a growth stage (1 -> prefab0, 2 -> 1, 3 -> 2, 4..7 -> 3),
// -1 for stage 0.
int32_t StageGroup(uint32_t stage);
// code - 1 when that is a crop index 0..10, else 0.
uint32_t CropIndex(uint32_t code);
// Turns the orientation about the vertical axis as the description asks.
void ApplyRandomRotation(const PlDsc& dsc, const math::Float3& position, Orientation* orientation);
// The horizontal offset, strictly within the description's random position.
math::Float3 RandomOffset(const PlDsc& dsc, const math::Float3& position);
