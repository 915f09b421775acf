#pragma once
// Vector and orientation steps that the effects' creation, update and
// drawing share.
#include <cstdint>

#include "engine/core/orientation.h"
#include "platform/math/vector.h"

namespace fx_math {

// The rotation of a, then of b.
Orientation Multiplied(Orientation a, const Orientation& b);
// The vector with its length, turned as its own direction followed by `by`.
math::Float3 Redirected(const math::Float3& v, const Orientation& by);
bool IsZero(const math::Float3& v);
// x·right + y·up + z·forward of the transform.
math::Float3 InAxes(const math::Float3& v, const Orientation& transform);
// A 0..255 channel truncated to a byte (kept within 0..255).
uint32_t ChannelByte(float value);
// 0x00RRGGBB from three 0..255 channels.
uint32_t PackRGB(const math::Float3& rgb);

}  // namespace fx_math
