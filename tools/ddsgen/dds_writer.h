#pragma once
// A small DDS writer of our own, for the tests and the sample game's
// textures: the header with a legacy pixel format or the DX10 extension,
// then for each array item (each cube face) every mip level from the
// largest. Block-compressed, packed and planar data are a byte pattern of
// the right size; the plain colour formats can be filled with a colour or a
// checker instead.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/formats.h"

namespace ddsgen {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Pixel-format flags of the header.
constexpr uint32_t kPixelAlphaPixels = 0x1;
constexpr uint32_t kPixelAlpha = 0x2;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kPixelBump = 0x80000;

// The legacy pixel-format block of the header.
struct PixelFormat {
  uint32_t flags = 0, fourCC = 0, bitCount = 0, rMask = 0, gMask = 0, bMask = 0, aMask = 0;
};

// The legacy pixel format that files of this format carry, for the formats
// that have one (the usual four-character codes and bit masks).
std::optional<PixelFormat> LegacyPixelFormat(gpu::Format format);

enum class Shape { Texture1D, Texture2D, Cube, Texture3D };
// Radial: a soft round spot, the colour at the centre easing into the
// other colour at the rim (half the smaller side) and beyond. Vertical: the
// colour along the top row turning linearly into the other colour along the
// bottom row (a sky dome's rows run from the zenith to the horizon).
enum class Fill { Pattern, Solid, Checker, Radial, Vertical };

struct DdsDesc {
  gpu::Format format = gpu::Format::R8G8B8A8_UNORM;  // decides the size of every level
  Shape shape = Shape::Texture2D;
  uint32_t width = 1, height = 1, depth = 1;
  uint32_t mipLevels = 1;  // 0: the full chain down to 1 x 1
  uint32_t arraySize = 1;  // items; cubes for a cube
  bool dx10 = false;       // the DX10 extension; otherwise a legacy pixel format
  // A legacy pixel format of the caller's choosing in place of the usual one,
  // for files the reader is to refuse.
  std::optional<PixelFormat> pixelFormat;
  // Pattern for any format; Solid, Checker, Radial and Vertical for the formats
  // gpu::EncodeColor takes (the others keep the pattern).
  Fill fill = Fill::Pattern;
  std::array<float, 4> color{1, 1, 1, 1};
  std::array<float, 4> color2{0, 0, 0, 1};  // the checker's, the rim's and the bottom row's colour
  uint32_t cell = 8;                        // checker squares, in pixels
};

// The levels the file holds (the full chain when mipLevels is 0).
uint32_t LevelCount(const DdsDesc& desc);
// The data of one level of one item (a face of a cube counts as an item:
// item = cube x 6 + face), every depth slice, as the file holds them.
std::vector<uint8_t> LevelData(const DdsDesc& desc, uint32_t item, uint32_t level);
// The whole file; empty with `error` set when the description cannot be
// written (a size of 0, a legacy header for an array, a one-dimensional
// texture or a format without a legacy pixel format).
std::vector<uint8_t> WriteDds(const DdsDesc& desc, std::string* error = nullptr);
// Writes the file at a host path.
bool SaveDds(const std::string& path, const DdsDesc& desc, std::string* error = nullptr);

// The format of a DXGI name without its prefix ("BC1_UNORM"); UNKNOWN for
// names no format has.
gpu::Format FormatByName(std::string_view name);

}  // namespace ddsgen
