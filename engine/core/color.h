#pragma once
// Colours packed as 0xAARRGGBB and their float forms (channels 0..1).
#include <cstdint>

#include "platform/math/vector.h"

// Each channel a + (b - a) * t, truncated; t clamped to 0..1.
uint32_t LerpColor(uint32_t a, uint32_t b, float t);
math::Float3 ColorToRGB(uint32_t color);     // r, g, b = channel / 255
math::Float4 ColorToFloat4(uint32_t color);  // r, g, b, a = channel / 255
// Each channel (int)(value * 255), kept to 0..255; 0 for null.
uint32_t Float4ToColor(const math::Float4* rgba);
// Opaque (alpha 255) from r, g, b.
uint32_t RGBFloatToColor(float r, float g, float b);
uint32_t RGBToColor(const math::Float3& rgb);
