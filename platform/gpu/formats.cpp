/*
 * Tells how much memory a pixel format takes, which typeless family it belongs to and how a colour
 * is stored in it. Sizes come from the bits per pixel or the bytes per block, which GetSurfaceInfo
 * turns into rows and levels. Families come from one table, and the check of a view against a
 * resource rests on it. Encoding and decoding share one description of a format's components and
 * the same helper for their order, so both accept the same formats. No state is kept between
 * calls.
 */
#include "platform/gpu/formats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace gpu {
namespace {

using F = Format;

uint32_t Value(Format f) { return static_cast<uint32_t>(f); }
// Relies on the numeric order of the enum: a range holds whatever is numbered between its ends.
bool Between(Format f, Format first, Format last) { return Value(f) >= Value(first) && Value(f) <= Value(last); }

// Typeless families: the parent and the range of its typed members.
struct Family {
  Format parent, first, last;
};
// The parent lies outside its range, so lookups test it separately. Depth formats sit in the
// ranges too, which lets an R32_TYPELESS resource take a D32_FLOAT view. The B8G8R8 formats are
// missing because their members do not form one range each; TypelessOf and IsTypeless handle them
// by name.
constexpr Family kFamilies[] = {
    {F::R32G32B32A32_TYPELESS, F::R32G32B32A32_FLOAT, F::R32G32B32A32_SINT},
    {F::R32G32B32_TYPELESS, F::R32G32B32_FLOAT, F::R32G32B32_SINT},
    {F::R16G16B16A16_TYPELESS, F::R16G16B16A16_FLOAT, F::R16G16B16A16_SINT},
    {F::R32G32_TYPELESS, F::R32G32_FLOAT, F::R32G32_SINT},
    {F::R32G8X24_TYPELESS, F::D32_FLOAT_S8X24_UINT, F::X32_TYPELESS_G8X24_UINT},
    {F::R10G10B10A2_TYPELESS, F::R10G10B10A2_UNORM, F::R10G10B10A2_UINT},
    {F::R8G8B8A8_TYPELESS, F::R8G8B8A8_UNORM, F::R8G8B8A8_SINT},
    {F::R16G16_TYPELESS, F::R16G16_FLOAT, F::R16G16_SINT},
    {F::R32_TYPELESS, F::D32_FLOAT, F::R32_SINT},
    {F::R24G8_TYPELESS, F::D24_UNORM_S8_UINT, F::X24_TYPELESS_G8_UINT},
    {F::R8G8_TYPELESS, F::R8G8_UNORM, F::R8G8_SINT},
    {F::R16_TYPELESS, F::R16_FLOAT, F::R16_SINT},
    {F::R8_TYPELESS, F::R8_UNORM, F::R8_SINT},
    {F::BC1_TYPELESS, F::BC1_UNORM, F::BC1_UNORM_SRGB},
    {F::BC2_TYPELESS, F::BC2_UNORM, F::BC2_UNORM_SRGB},
    {F::BC3_TYPELESS, F::BC3_UNORM, F::BC3_UNORM_SRGB},
    {F::BC4_TYPELESS, F::BC4_UNORM, F::BC4_SNORM},
    {F::BC5_TYPELESS, F::BC5_UNORM, F::BC5_SNORM},
    {F::BC6H_TYPELESS, F::BC6H_UF16, F::BC6H_SF16},
    {F::BC7_TYPELESS, F::BC7_UNORM, F::BC7_UNORM_SRGB},
};

enum class Kind { None, Float, Unorm, Snorm, Uint, Sint };

// How the encodable formats store their components.
struct Layout {
  // None marks a format that cannot be encoded, and is what LayoutOf returns for one it does not
  // list.
  Kind kind = Kind::None;
  int components = 0;
  int bits = 0;         // per component (all the same, except the 10:10:10:2 packing)
  bool bgra = false;    // stored blue, green, red, alpha
  bool srgb = false;
  bool packed1010102 = false;
  bool noAlpha = false; // the fourth byte is padding (B8G8R8X8)
};

// Typeless, depth and block-compressed formats fall to the default. A case added here is at once
// accepted by IsColorEncodable, EncodeColor and DecodeColor, so its fields must describe the bytes
// fully.
Layout LayoutOf(Format f) {
  switch (f) {
    case F::R32G32B32A32_FLOAT: return {Kind::Float, 4, 32};
    case F::R32G32B32A32_UINT: return {Kind::Uint, 4, 32};
    case F::R32G32B32A32_SINT: return {Kind::Sint, 4, 32};
    case F::R32G32B32_FLOAT: return {Kind::Float, 3, 32};
    case F::R32G32B32_UINT: return {Kind::Uint, 3, 32};
    case F::R32G32B32_SINT: return {Kind::Sint, 3, 32};
    case F::R16G16B16A16_FLOAT: return {Kind::Float, 4, 16};
    case F::R16G16B16A16_UNORM: return {Kind::Unorm, 4, 16};
    case F::R16G16B16A16_UINT: return {Kind::Uint, 4, 16};
    case F::R16G16B16A16_SNORM: return {Kind::Snorm, 4, 16};
    case F::R16G16B16A16_SINT: return {Kind::Sint, 4, 16};
    case F::R32G32_FLOAT: return {Kind::Float, 2, 32};
    case F::R32G32_UINT: return {Kind::Uint, 2, 32};
    case F::R32G32_SINT: return {Kind::Sint, 2, 32};
    case F::R10G10B10A2_UNORM: return {Kind::Unorm, 4, 10, false, false, true};
    case F::R10G10B10A2_UINT: return {Kind::Uint, 4, 10, false, false, true};
    case F::R8G8B8A8_UNORM: return {Kind::Unorm, 4, 8};
    case F::R8G8B8A8_UNORM_SRGB: return {Kind::Unorm, 4, 8, false, true};
    case F::R8G8B8A8_UINT: return {Kind::Uint, 4, 8};
    case F::R8G8B8A8_SNORM: return {Kind::Snorm, 4, 8};
    case F::R8G8B8A8_SINT: return {Kind::Sint, 4, 8};
    case F::R16G16_FLOAT: return {Kind::Float, 2, 16};
    case F::R16G16_UNORM: return {Kind::Unorm, 2, 16};
    case F::R16G16_UINT: return {Kind::Uint, 2, 16};
    case F::R16G16_SNORM: return {Kind::Snorm, 2, 16};
    case F::R16G16_SINT: return {Kind::Sint, 2, 16};
    case F::R32_FLOAT: return {Kind::Float, 1, 32};
    case F::R32_UINT: return {Kind::Uint, 1, 32};
    case F::R32_SINT: return {Kind::Sint, 1, 32};
    case F::R8G8_UNORM: return {Kind::Unorm, 2, 8};
    case F::R8G8_UINT: return {Kind::Uint, 2, 8};
    case F::R8G8_SNORM: return {Kind::Snorm, 2, 8};
    case F::R8G8_SINT: return {Kind::Sint, 2, 8};
    case F::R16_FLOAT: return {Kind::Float, 1, 16};
    case F::R16_UNORM: return {Kind::Unorm, 1, 16};
    case F::R16_UINT: return {Kind::Uint, 1, 16};
    case F::R16_SNORM: return {Kind::Snorm, 1, 16};
    case F::R16_SINT: return {Kind::Sint, 1, 16};
    case F::R8_UNORM: return {Kind::Unorm, 1, 8};
    case F::R8_UINT: return {Kind::Uint, 1, 8};
    case F::R8_SNORM: return {Kind::Snorm, 1, 8};
    case F::R8_SINT: return {Kind::Sint, 1, 8};
    case F::B8G8R8A8_UNORM: return {Kind::Unorm, 4, 8, true};
    case F::B8G8R8A8_UNORM_SRGB: return {Kind::Unorm, 4, 8, true, true};
    case F::B8G8R8X8_UNORM: return {Kind::Unorm, 4, 8, true, false, false, true};
    case F::B8G8R8X8_UNORM_SRGB: return {Kind::Unorm, 4, 8, true, true, false, true};
    default: return {};
  }
}

// Rounds to the nearest half, ties to even, working on the bits. The tests run from the largest
// magnitudes down, and each later step relies on the earlier ones having returned.
uint16_t FloatToHalf(float value) {
  const uint32_t f = std::bit_cast<uint32_t>(value);
  const uint32_t sign = (f >> 16) & 0x8000u;
  const uint32_t absf = f & 0x7FFFFFFFu;
  // Infinity stays infinity. A NaN keeps its sign but not its payload, and the extra bit keeps it
  // from turning into infinity.
  if (absf >= 0x7F800000u) return static_cast<uint16_t>(sign | 0x7C00u | (absf > 0x7F800000u ? 0x200u : 0));
  // The bound is 65520, halfway between the largest half, 65504, and 65536; the tie already goes
  // up.
  if (absf >= 0x477FF000u) return static_cast<uint16_t>(sign | 0x7C00u);  // overflows to infinity
  // The bound is 2^-14, the smallest normal half.
  if (absf < 0x38800000u) {                                                // a subnormal half or zero
    const float scaled = std::bit_cast<float>(absf) * 16777216.0f;         // 2^24: units of the smallest half
    // A value just under the bound may round to 1024, or 0x400, which is exactly the encoding of
    // 2^-14, so no special case is needed.
    return static_cast<uint16_t>(sign | static_cast<uint32_t>(std::nearbyint(scaled)));
  }
  // Adds just under half a unit of the last kept bit, plus one when that bit is odd, so ties move
  // only odd values up. A carry runs on into the exponent correctly.
  const uint32_t rounded = absf + 0xFFFu + ((absf >> 13) & 1u);  // round to nearest even
  // Subtracting 112 << 23 moves the exponent bias from 127 to 15: 1.0f, 0x3F800000, becomes
  // 0x3C00.
  return static_cast<uint16_t>(sign | ((rounded - 0x38000000u) >> 13));
}

// Exact for every finite half, since a float has room for all of them.
float HalfToFloat(uint16_t h) {
  const uint32_t sign = (h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1Fu;
  const uint32_t mantissa = h & 0x3FFu;
  if (exponent == 0) {
    const float magnitude = static_cast<float>(mantissa) / 16777216.0f;
    // The sign is applied by negation, so a negative zero stays negative.
    return sign ? -magnitude : magnitude;
  }
  if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
  // 112 is the difference of the biases, 127 - 15: 0x3C00 has exponent 15, which becomes 127, so
  // the result is 1.0.
  return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

float LinearToSrgb(float v) {
  // The curve is used for values from 0 to 1 only, so anything outside is cut off first. Linear
  // 0.5 gives about 0.735, stored as 188 in 8 bits.
  v = std::clamp(v, 0.0f, 1.0f);
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}
float SrgbToLinear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

// Returns the component in the low bits with the rest zero, except that a Float of any width but
// 32 is taken as a half. The arithmetic is in double, so that 32-bit limits are exact.
uint32_t EncodeComponent(Kind kind, int bits, float v) {
  const double maxUnsigned = std::ldexp(1.0, bits) - 1.0;
  const double maxSigned = std::ldexp(1.0, bits - 1) - 1.0;
  // Shifting a 32-bit value by 32 is undefined, hence the separate case.
  const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
  switch (kind) {
    case Kind::Float: return bits == 32 ? std::bit_cast<uint32_t>(v) : FloatToHalf(v);
    // 0.5 in 8 bits is 127.5, which rounds to the even 128 in the default rounding mode.
    case Kind::Unorm: return static_cast<uint32_t>(std::nearbyint(std::clamp<double>(v, 0.0, 1.0) * maxUnsigned));
    case Kind::Snorm:
      // The mask cuts the sign extension: -1.0 in 8 bits is -127, stored as 0x81. The code -128 is
      // not produced.
      return static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(std::clamp<double>(v, -1.0, 1.0) * maxSigned))) &
             mask;
    // Drops the fraction, then holds the value to the range: 300.7 in 8 bits becomes 255.
    case Kind::Uint: return static_cast<uint32_t>(std::clamp<double>(std::trunc(v), 0.0, maxUnsigned));
    case Kind::Sint:
      // Goes through int64_t because converting a negative double straight to an unsigned type is
      // undefined.
      return static_cast<uint32_t>(static_cast<int64_t>(std::clamp<double>(std::trunc(v), -maxSigned - 1, maxSigned))) &
             mask;
    case Kind::None: break;
  }
  return 0;
}

// Expects raw with zeros above the component's bits, since Unorm and Uint use it whole.
float DecodeComponent(Kind kind, int bits, uint32_t raw) {
  const double maxUnsigned = std::ldexp(1.0, bits) - 1.0;
  const double maxSigned = std::ldexp(1.0, bits - 1) - 1.0;
  // Extends the sign by hand for the narrower widths: 0xFF in 8 bits is 255 - 256 = -1.
  const int64_t signedValue =
      bits == 32 ? static_cast<int32_t>(raw)
                 : (raw & (1u << (bits - 1))) ? static_cast<int64_t>(raw) - (int64_t{1} << bits) : raw;
  switch (kind) {
    case Kind::Float: return bits == 32 ? std::bit_cast<float>(raw) : HalfToFloat(static_cast<uint16_t>(raw));
    case Kind::Unorm: return static_cast<float>(raw / maxUnsigned);
    // Both 0x80 and 0x81 mean -1.0 in 8 bits; -128 / 127 would fall below it without the max.
    case Kind::Snorm: return static_cast<float>(std::max(-1.0, signedValue / maxSigned));
    // A float holds whole numbers exactly up to 2^24, so larger 32-bit ones may be rounded.
    case Kind::Uint: return static_cast<float>(raw);
    case Kind::Sint: return static_cast<float>(signedValue);
    case Kind::None: break;
  }
  return 0;
}

// The stored order of the components: which of r, g, b, a sits at each place.
int SourceIndex(const Layout& layout, int place) {
  // Swaps places 0 and 2 and leaves green and alpha. The swap is its own inverse, so encoding and
  // decoding can both use it.
  if (layout.bgra && place < 3) return 2 - place;
  return place;
}

}  // namespace

// Single formats are picked out first, then the runs of neighbouring ones by range. 0 means that
// the format has no known size.
uint32_t BitsPerPixel(Format f) {
  switch (f) {
    case F::R1_UNORM: return 1;
    // An average over the block: 8 bytes for 4x4 pixels make 4 bits each.
    case F::BC1_TYPELESS: case F::BC1_UNORM: case F::BC1_UNORM_SRGB:
    case F::BC4_TYPELESS: case F::BC4_UNORM: case F::BC4_SNORM: return 4;
    case F::NV12: case F::OPAQUE_420: case F::NV11: return 12;
    case F::P010: case F::P016: return 24;
    case F::AI44: case F::IA44: case F::P8: case F::A8_UNORM: return 8;
    case F::B5G6R5_UNORM: case F::B5G5R5A1_UNORM: case F::A8P8: case F::B4G4R4A4_UNORM: return 16;
    case F::R9G9B9E5_SHAREDEXP: case F::R8G8_B8G8_UNORM: case F::G8R8_G8B8_UNORM: case F::AYUV:
    case F::Y410: case F::YUY2: case F::R10G10B10_XR_BIAS_A2_UNORM: return 32;
    case F::Y416: case F::Y210: case F::Y216: return 64;
    default: break;
  }
  if (Between(f, F::R32G32B32A32_TYPELESS, F::R32G32B32A32_SINT)) return 128;
  if (Between(f, F::R32G32B32_TYPELESS, F::R32G32B32_SINT)) return 96;
  if (Between(f, F::R16G16B16A16_TYPELESS, F::X32_TYPELESS_G8X24_UINT)) return 64;
  if (Between(f, F::R10G10B10A2_TYPELESS, F::X24_TYPELESS_G8_UINT)) return 32;
  if (Between(f, F::R8G8_TYPELESS, F::R16_SINT)) return 16;
  if (Between(f, F::R8_TYPELESS, F::R8_SINT)) return 8;
  if (Between(f, F::BC2_TYPELESS, F::BC3_UNORM_SRGB) || Between(f, F::BC5_TYPELESS, F::BC5_SNORM) ||
      Between(f, F::BC6H_TYPELESS, F::BC7_UNORM_SRGB))
    return 8;
  if (Between(f, F::B8G8R8A8_UNORM, F::B8G8R8X8_UNORM) || Between(f, F::B8G8R8A8_TYPELESS, F::B8G8R8X8_UNORM_SRGB))
    return 32;
  return 0;
}

// 0 also serves as the answer that a format is not block-compressed, which GetSurfaceInfo branches
// on.
uint32_t BlockBytes(Format f) {
  if (Between(f, F::BC1_TYPELESS, F::BC1_UNORM_SRGB) || Between(f, F::BC4_TYPELESS, F::BC4_SNORM)) return 8;
  if (Between(f, F::BC2_TYPELESS, F::BC3_UNORM_SRGB) || Between(f, F::BC5_TYPELESS, F::BC5_SNORM) ||
      Between(f, F::BC6H_TYPELESS, F::BC7_UNORM_SRGB))
    return 16;
  return 0;
}

SurfaceInfo GetSurfaceInfo(Format f, uint32_t width, uint32_t height) {
  SurfaceInfo info;
  // Widened to 64 bits so that the products below do not overflow in 32.
  const uint64_t w = width, h = height;
  if (const uint32_t block = BlockBytes(f)) {
    // Part of a block counts as a whole one, and there is at least one even for size 0. A 5x5 BC1
    // level has 2 rows of 2 blocks: 16 bytes a row, 32 in all.
    info.rowBytes = std::max<uint64_t>(1, (w + 3) / 4) * block;
    info.rows = std::max<uint64_t>(1, (h + 3) / 4);
  } else if (f == F::R8G8_B8G8_UNORM || f == F::G8R8_G8B8_UNORM || f == F::YUY2) {
    // Two pixels share 4 bytes, so an odd width is rounded up: 3 pixels take 8 bytes.
    info.rowBytes = (w + 1) / 2 * 4;
    info.rows = h;
  } else if (f == F::Y210 || f == F::Y216) {
    info.rowBytes = (w + 1) / 2 * 8;
    info.rows = h;
  } else if (f == F::NV11) {
    info.rowBytes = ((w + 3) / 4) * 4;
    info.rows = h * 2;
  } else if (f == F::NV12 || f == F::OPAQUE_420 || f == F::P010 || f == F::P016) {
    // A full plane is followed by one of half the height with equally long rows. For 4x4 NV12 that
    // is 4 bytes a row, 16 + 8 = 24 bytes and 6 rows. The size is summed by plane, so this returns
    // before the common product.
    info.rowBytes = (w + 1) / 2 * (f == F::P010 || f == F::P016 ? 4 : 2);
    info.levelBytes = info.rowBytes * h + (info.rowBytes * h) / 2;
    info.rows = h + (h + 1) / 2;
    return info;
  } else {
    // Rounds up to whole bytes, which matters for R1_UNORM: 9 pixels take 2 bytes. An unknown
    // format gives 0.
    info.rowBytes = (w * BitsPerPixel(f) + 7) / 8;
    info.rows = h;
  }
  info.levelBytes = info.rowBytes * info.rows;
  return info;
}

Format TypelessOf(Format f) {
  for (const Family& family : kFamilies)
    if (f == family.parent || Between(f, family.first, family.last)) return family.parent;
  if (f == F::B8G8R8A8_UNORM || f == F::B8G8R8A8_UNORM_SRGB) return F::B8G8R8A8_TYPELESS;
  if (f == F::B8G8R8X8_UNORM || f == F::B8G8R8X8_UNORM_SRGB) return F::B8G8R8X8_TYPELESS;
  // A format without a family, or already typeless, is its own answer.
  return f;
}

bool IsTypeless(Format f) {
  for (const Family& family : kFamilies)
    if (f == family.parent) return true;
  return f == F::B8G8R8A8_TYPELESS || f == F::B8G8R8X8_TYPELESS;
}

// Typeless parents do not count, even those with depth members such as R24G8_TYPELESS.
bool IsDepthFormat(Format f) {
  return f == F::D32_FLOAT_S8X24_UINT || f == F::D32_FLOAT || f == F::D24_UNORM_S8_UINT || f == F::D16_UNORM;
}

bool ViewFormatFits(Format resource, Format view) {
  if (view == F::UNKNOWN || IsTypeless(view)) return false;
  // A typed resource takes only its own format, a typeless one any typed member of its family. So
  // R8G8B8A8_TYPELESS accepts the SRGB view, but R8G8B8A8_UNORM does not.
  return view == resource || (IsTypeless(resource) && TypelessOf(view) == resource);
}

bool IsColorEncodable(Format f) { return LayoutOf(f).kind != Kind::None; }

// Writes one pixel of up to 16 bytes, for which the caller must have room. On false nothing is
// written.
bool EncodeColor(Format f, const float rgba[4], uint8_t* pixel) {
  const Layout layout = LayoutOf(f);
  if (layout.kind == Kind::None) return false;
  float value[4];
  // Alpha has no sRGB curve and is stored as given.
  for (int i = 0; i < 4; ++i) value[i] = layout.srgb && i < 3 ? LinearToSrgb(rgba[i]) : rgba[i];
  if (layout.noAlpha) value[3] = 1.0f;
  if (layout.packed1010102) {
    // Red takes the lowest ten bits and alpha the top two, so opaque red in the UNORM format is
    // 0xC00003FF.
    const uint32_t packed = EncodeComponent(layout.kind, 10, value[0]) | EncodeComponent(layout.kind, 10, value[1]) << 10 |
                            EncodeComponent(layout.kind, 10, value[2]) << 20 | EncodeComponent(layout.kind, 2, value[3]) << 30;
    std::memcpy(pixel, &packed, 4);
    return true;
  }
  const int bytes = layout.bits / 8;
  for (int place = 0; place < layout.components; ++place) {
    const uint32_t raw = EncodeComponent(layout.kind, layout.bits, value[SourceIndex(layout, place)]);
    std::memcpy(pixel + place * bytes, &raw, bytes);  // little-endian: the low bytes
  }
  return true;
}

bool DecodeColor(Format f, const uint8_t* pixel, float rgba[4]) {
  const Layout layout = LayoutOf(f);
  if (layout.kind == Kind::None) return false;
  // What a format does not store reads as 0, and alpha as 1: R8_UNORM decodes to (r, 0, 0, 1).
  float value[4] = {0, 0, 0, 1};
  if (layout.packed1010102) {
    uint32_t packed;
    std::memcpy(&packed, pixel, 4);
    for (int i = 0; i < 3; ++i) value[i] = DecodeComponent(layout.kind, 10, (packed >> (10 * i)) & 0x3FFu);
    value[3] = DecodeComponent(layout.kind, 2, packed >> 30);
  } else {
    const int bytes = layout.bits / 8;
    for (int place = 0; place < layout.components; ++place) {
      // Cleared first, because the copy fills only the low bytes of a narrower component.
      uint32_t raw = 0;
      std::memcpy(&raw, pixel + place * bytes, bytes);
      value[SourceIndex(layout, place)] = DecodeComponent(layout.kind, layout.bits, raw);
    }
  }
  // The padding byte may hold anything, so what was read from it is replaced.
  if (layout.noAlpha) value[3] = 1.0f;
  for (int i = 0; i < 4; ++i) rgba[i] = layout.srgb && i < 3 ? SrgbToLinear(value[i]) : value[i];
  return true;
}

}  // namespace gpu
