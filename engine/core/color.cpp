/*
 * Converts between packed 32-bit colours and float channels. Channel and Pack hold the byte
 * layout, and the conversions all go through them, while LerpColor blends the raw bytes without
 * needing to know which channel is which.
 */
#include "engine/core/color.h"

#include <algorithm>

namespace {

float Channel(uint32_t color, int shift) { return static_cast<float>((color >> shift) & 0xFF) / 255.0f; }

uint32_t ToChannel(float value, int shift) {
  // The clamp comes before the cast, so 1.5 gives 255 instead of spilling into the next channel's
  // bits. The cast truncates: 0.5 gives 127.
  auto c = static_cast<uint32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
  return c << shift;
}

uint32_t Pack(float r, float g, float b, float a) {
  return ToChannel(a, 24) | ToChannel(r, 16) | ToChannel(g, 8) | ToChannel(b, 0);
}

}  // namespace

uint32_t LerpColor(uint32_t a, uint32_t b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
    result |= static_cast<uint32_t>(ca + (cb - ca) * t) << shift;
  }
  return result;
}

math::Float3 ColorToRGB(uint32_t color) { return {Channel(color, 16), Channel(color, 8), Channel(color, 0)}; }

math::Float4 ColorToFloat4(uint32_t color) {
  return {Channel(color, 16), Channel(color, 8), Channel(color, 0), Channel(color, 24)};
}

uint32_t Float4ToColor(const math::Float4* rgba) { return rgba ? Pack(rgba->x, rgba->y, rgba->z, rgba->w) : 0; }

uint32_t RGBFloatToColor(float r, float g, float b) { return Pack(r, g, b, 1.0f); }

uint32_t RGBToColor(const math::Float3& rgb) { return RGBFloatToColor(rgb.x, rgb.y, rgb.z); }
