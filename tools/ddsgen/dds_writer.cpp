/*
 * Builds the bytes of a DDS texture file from a description and can save them to disk. WriteDds
 * first has Check refuse what cannot be written, then emits the magic, the header, the optional
 * DX10 block and the data of each item and level. LevelData sizes a level through the gpu format
 * functions and fills it with a byte pattern or, for encodable formats, with FillColor's colours
 * pixel by pixel. SaveDds writes WriteDds's result to a file and takes an empty one as refusal. No
 * state is kept between calls, so equal descriptions give equal bytes.
 */
#include "tools/ddsgen/dds_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace ddsgen {
namespace {

using gpu::Format;

// Header flags and caps.
constexpr uint32_t kCapsFlag = 0x1, kHeightFlag = 0x2, kWidthFlag = 0x4, kPitchFlag = 0x8;
constexpr uint32_t kPixelFormatFlag = 0x1000, kMipCountFlag = 0x20000, kLinearSizeFlag = 0x80000;
constexpr uint32_t kDepthFlag = 0x800000;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
// The cube value is the cube bit 0x200 plus the six face bits 0x400 to 0x8000, so a cube is
// declared with every face present.
constexpr uint32_t kCaps2CubeAllFaces = 0xFE00, kCaps2Volume = 0x200000;
constexpr uint32_t kMiscTextureCube = 0x4;

// The usual legacy encodings. The writer keeps this table of its own, apart
// from the reader's, so that the tests check the reader against it.
struct Legacy {
  Format format;
  PixelFormat pixelFormat;
};
// The numeric codes in the table below (36, 110 to 116) go into the same field as the
// four-character ones; bit count and masks stay 0.
constexpr PixelFormat Code(uint32_t fourCC) { return {kPixelFourCC, fourCC}; }
// An alpha mask adds the alpha-pixels flag only beside RGB or luminance: B5G5R5A1 gets 0x40 | 0x1
// = 0x41, while A8 and the bump formats keep their flags as passed.
constexpr PixelFormat Masks(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  const bool alphaPixels = a != 0 && (flags & (kPixelRgb | kPixelLuminance)) != 0;
  return {flags | (alphaPixels ? kPixelAlphaPixels : 0u), 0, bits, r, g, b, a};
}
// Masks apply to the pixel read as a little-endian number: red 0x000000FF is the first byte in
// memory, red 0x00FF0000 the third.
constexpr Legacy kLegacy[] = {
    {Format::BC1_UNORM, Code(FourCC('D', 'X', 'T', '1'))},
    {Format::BC2_UNORM, Code(FourCC('D', 'X', 'T', '3'))},
    {Format::BC3_UNORM, Code(FourCC('D', 'X', 'T', '5'))},
    {Format::BC4_UNORM, Code(FourCC('A', 'T', 'I', '1'))},
    {Format::BC4_SNORM, Code(FourCC('B', 'C', '4', 'S'))},
    {Format::BC5_UNORM, Code(FourCC('A', 'T', 'I', '2'))},
    {Format::BC5_SNORM, Code(FourCC('B', 'C', '5', 'S'))},
    {Format::R8G8_B8G8_UNORM, Code(FourCC('R', 'G', 'B', 'G'))},
    {Format::G8R8_G8B8_UNORM, Code(FourCC('G', 'R', 'G', 'B'))},
    {Format::YUY2, Code(FourCC('Y', 'U', 'Y', '2'))},
    {Format::R16G16B16A16_UNORM, Code(36)},
    {Format::R16G16B16A16_SNORM, Code(110)},
    {Format::R16_FLOAT, Code(111)},
    {Format::R16G16_FLOAT, Code(112)},
    {Format::R16G16B16A16_FLOAT, Code(113)},
    {Format::R32_FLOAT, Code(114)},
    {Format::R32G32_FLOAT, Code(115)},
    {Format::R32G32B32A32_FLOAT, Code(116)},
    {Format::B5G5R5A1_UNORM, Masks(kPixelRgb, 16, 0x7C00, 0x03E0, 0x001F, 0x8000)},
    {Format::B5G6R5_UNORM, Masks(kPixelRgb, 16, 0xF800, 0x07E0, 0x001F, 0)},
    {Format::B4G4R4A4_UNORM, Masks(kPixelRgb, 16, 0x0F00, 0x00F0, 0x000F, 0xF000)},
    {Format::R8G8B8A8_UNORM, Masks(kPixelRgb, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000)},
    {Format::R16G16_UNORM, Masks(kPixelRgb, 32, 0x0000FFFF, 0xFFFF0000, 0, 0)},
    {Format::B8G8R8A8_UNORM, Masks(kPixelRgb, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)},
    {Format::B8G8R8X8_UNORM, Masks(kPixelRgb, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0)},
    {Format::R10G10B10A2_UNORM, Masks(kPixelRgb, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000)},
    {Format::R8_UNORM, Masks(kPixelLuminance, 8, 0xFF, 0, 0, 0)},
    {Format::R16_UNORM, Masks(kPixelLuminance, 16, 0xFFFF, 0, 0, 0)},
    {Format::R8G8_UNORM, Masks(kPixelLuminance, 16, 0xFF, 0, 0, 0xFF00)},
    {Format::A8_UNORM, Masks(kPixelAlpha, 8, 0, 0, 0, 0xFF)},
    {Format::R8G8_SNORM, Masks(kPixelBump, 16, 0x00FF, 0xFF00, 0, 0)},
    {Format::R8G8B8A8_SNORM, Masks(kPixelBump, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000)},
    {Format::R16G16_SNORM, Masks(kPixelBump, 32, 0x0000FFFF, 0xFFFF0000, 0, 0)},
};

// The index of a name is the numeric value of its format, which FormatByName casts back, so the
// order must match gpu::Format. R8G8B8A8_UNORM, for example, stands at 28. An entry dropped or
// inserted in the middle would shift every name after it.
constexpr const char* kFormatNames[] = {
    "UNKNOWN", "R32G32B32A32_TYPELESS", "R32G32B32A32_FLOAT", "R32G32B32A32_UINT", "R32G32B32A32_SINT",
    "R32G32B32_TYPELESS", "R32G32B32_FLOAT", "R32G32B32_UINT", "R32G32B32_SINT", "R16G16B16A16_TYPELESS",
    "R16G16B16A16_FLOAT", "R16G16B16A16_UNORM", "R16G16B16A16_UINT", "R16G16B16A16_SNORM", "R16G16B16A16_SINT",
    "R32G32_TYPELESS", "R32G32_FLOAT", "R32G32_UINT", "R32G32_SINT", "R32G8X24_TYPELESS", "D32_FLOAT_S8X24_UINT",
    "R32_FLOAT_X8X24_TYPELESS", "X32_TYPELESS_G8X24_UINT", "R10G10B10A2_TYPELESS", "R10G10B10A2_UNORM",
    "R10G10B10A2_UINT", "R11G11B10_FLOAT", "R8G8B8A8_TYPELESS", "R8G8B8A8_UNORM", "R8G8B8A8_UNORM_SRGB",
    "R8G8B8A8_UINT", "R8G8B8A8_SNORM", "R8G8B8A8_SINT", "R16G16_TYPELESS", "R16G16_FLOAT", "R16G16_UNORM",
    "R16G16_UINT", "R16G16_SNORM", "R16G16_SINT", "R32_TYPELESS", "D32_FLOAT", "R32_FLOAT", "R32_UINT", "R32_SINT",
    "R24G8_TYPELESS", "D24_UNORM_S8_UINT", "R24_UNORM_X8_TYPELESS", "X24_TYPELESS_G8_UINT", "R8G8_TYPELESS",
    "R8G8_UNORM", "R8G8_UINT", "R8G8_SNORM", "R8G8_SINT", "R16_TYPELESS", "R16_FLOAT", "D16_UNORM", "R16_UNORM",
    "R16_UINT", "R16_SNORM", "R16_SINT", "R8_TYPELESS", "R8_UNORM", "R8_UINT", "R8_SNORM", "R8_SINT", "A8_UNORM",
    "R1_UNORM", "R9G9B9E5_SHAREDEXP", "R8G8_B8G8_UNORM", "G8R8_G8B8_UNORM", "BC1_TYPELESS", "BC1_UNORM",
    "BC1_UNORM_SRGB", "BC2_TYPELESS", "BC2_UNORM", "BC2_UNORM_SRGB", "BC3_TYPELESS", "BC3_UNORM", "BC3_UNORM_SRGB",
    "BC4_TYPELESS", "BC4_UNORM", "BC4_SNORM", "BC5_TYPELESS", "BC5_UNORM", "BC5_SNORM", "B5G6R5_UNORM",
    "B5G5R5A1_UNORM", "B8G8R8A8_UNORM", "B8G8R8X8_UNORM", "R10G10B10_XR_BIAS_A2_UNORM", "B8G8R8A8_TYPELESS",
    "B8G8R8A8_UNORM_SRGB", "B8G8R8X8_TYPELESS", "B8G8R8X8_UNORM_SRGB", "BC6H_TYPELESS", "BC6H_UF16", "BC6H_SF16",
    "BC7_TYPELESS", "BC7_UNORM", "BC7_UNORM_SRGB", "AYUV", "Y410", "Y416", "NV12", "P010", "P016", "OPAQUE_420",
    "YUY2", "Y210", "Y216", "NV11", "AI44", "IA44", "P8", "A8P8", "B4G4R4A4_UNORM",
};

uint32_t Items(const DdsDesc& d) { return d.shape == Shape::Cube ? d.arraySize * 6 : d.arraySize; }
uint32_t Height(const DdsDesc& d) { return d.shape == Shape::Texture1D ? 1 : d.height; }
uint32_t Depth(const DdsDesc& d) { return d.shape == Shape::Texture3D ? d.depth : 1; }
// A side never falls below 1: 5 gives 5, 2, 1, 1 for levels 0 to 3. The shift is capped at 31
// because shifting a 32-bit value by 32 or more is undefined.
uint32_t Half(uint32_t size, uint32_t level) { return std::max(1u, size >> std::min(level, 31u)); }

// Least significant byte first, whatever the host's byte order: 124 becomes 7C 00 00 00.
void Put(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::string Check(const DdsDesc& d) {
  // Uses the effective sizes, so a height of 0 is accepted for a one-dimensional texture and a
  // depth of 0 for anything but a volume.
  if (d.width == 0 || Height(d) == 0 || Depth(d) == 0 || d.arraySize == 0) return "a size of 0";
  if (gpu::BitsPerPixel(d.format) == 0) return "a format without a size";
  // The remaining tests concern only the legacy header, so a DX10 file passes here.
  if (d.dx10) return {};
  if (d.shape == Shape::Texture1D) return "a one-dimensional texture needs the DX10 extension";
  if (d.arraySize > 1) return "an array needs the DX10 extension";
  // WriteDds relies on this test when it dereferences the result of LegacyPixelFormat.
  if (!d.pixelFormat && !LegacyPixelFormat(d.format)) return "the format has no legacy pixel format";
  return {};
}

// A pattern that differs between the levels and items of a file.
void FillPattern(std::vector<uint8_t>& bytes, uint32_t item, uint32_t level) {
  // Item 1, level 2 gives seed 16 + 2 + 1 = 19, so its first byte is 19 * 61 = 1159, cut to 135.
  // Seeds stay distinct between items while levels are below 16.
  const uint32_t seed = item * 16 + level + 1;
  // i * 7 alone would repeat every 256 bytes; the second term shifts each further block of 256 by
  // 3, so a misplaced block shows.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 3 + seed * 61);
}

// The colour of a pixel of a w x h level under a colour fill.
std::array<float, 4> FillColor(const DdsDesc& d, uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t h) {
  const uint32_t cell = std::max(1u, d.cell);
  // Cells are counted in pixels of the level itself, not scaled with it. With a cell of 8, pixel
  // (8, 0) sums to 1 and takes color2, (8, 8) sums to 2 and takes color, and a 4 x 4 level is all
  // color.
  if (d.fill == Fill::Checker) return (x / cell + y / cell + z / cell) % 2 == 1 ? d.color2 : d.color;
  std::array<float, 4> c;
  if (d.fill == Fill::Vertical) {
    // Dividing by h - 1 puts the last row exactly on color2: with 5 rows, row 1 gets 0.25. A level
    // of a single row takes color and avoids a division by 0.
    const float s = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.0f;
    for (int i = 0; i < 4; ++i) c[i] = d.color[i] + (d.color2[i] - d.color[i]) * s;
    return c;
  }
  if (d.fill != Fill::Radial) return d.color;
  const float radius = 0.5f * static_cast<float>(std::min(w, h));
  // Distances run from the pixel's centre to the level's centre. In a 4 x 4 level the radius is 2:
  // pixel (1, 1) is about 0.71 away, giving t = 0.35 and s = 0.29, while corner (0, 0) is 2.12
  // away and is clamped to color2.
  const float dx = static_cast<float>(x) + 0.5f - 0.5f * static_cast<float>(w);
  const float dy = static_cast<float>(y) + 0.5f - 0.5f * static_cast<float>(h);
  const float t = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / radius);
  const float s = t * t * (3.0f - 2.0f * t);  // eases in at the centre and out at the rim
  for (int i = 0; i < 4; ++i) c[i] = d.color[i] + (d.color2[i] - d.color[i]) * s;
  return c;
}

}  // namespace

std::optional<PixelFormat> LegacyPixelFormat(Format format) {
  for (const Legacy& l : kLegacy)
    if (l.format == format) return l.pixelFormat;
  return std::nullopt;
}

uint32_t LevelCount(const DdsDesc& d) {
  // A count given by the caller is not capped at the full chain; levels past the smallest repeat
  // it at 1 x 1.
  if (d.mipLevels) return d.mipLevels;
  // The largest side decides, rounding down at each halving: 8 x 4 gives 8, 4, 2, 1, so 4 levels,
  // and 5 x 3 gives 3.
  uint32_t largest = std::max({d.width, Height(d), Depth(d)}), levels = 1;
  while (largest > 1) {
    largest /= 2;
    ++levels;
  }
  return levels;
}

std::vector<uint8_t> LevelData(const DdsDesc& d, uint32_t item, uint32_t level) {
  const uint32_t w = Half(d.width, level), h = Half(Height(d), level), depth = Half(Depth(d), level);
  const gpu::SurfaceInfo info = gpu::GetSurfaceInfo(d.format, w, h);
  std::vector<uint8_t> bytes(info.levelBytes * depth);
  const uint32_t pixelBytes = gpu::BitsPerPixel(d.format) / 8;
  // Formats that EncodeColor cannot write fall back to the pattern whatever fill was asked for, so
  // the per-pixel offsets below are used only for encodable formats.
  if (d.fill == Fill::Pattern || !gpu::IsColorEncodable(d.format)) {
    FillPattern(bytes, item, level);
    return bytes;
  }
  // Slices follow each other without gaps. With 4-byte pixels, 16-byte rows and 64-byte slices,
  // pixel (3, 2) of slice 1 starts at 64 + 32 + 12 = 108.
  for (uint32_t z = 0; z < depth; ++z)
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        gpu::EncodeColor(d.format, FillColor(d, x, y, z, w, h).data(),
                         bytes.data() + z * info.levelBytes + y * info.rowBytes + x * pixelBytes);
  return bytes;
}

std::vector<uint8_t> WriteDds(const DdsDesc& d, std::string* error) {
  if (const std::string problem = Check(d); !problem.empty()) {
    if (error) *error = problem;
    return {};
  }
  const uint32_t levels = LevelCount(d);
  const gpu::SurfaceInfo top = gpu::GetSurfaceInfo(d.format, d.width, Height(d));
  const bool block = gpu::BlockBytes(d.format) != 0;
  const bool volume = d.shape == Shape::Texture3D, cube = d.shape == Shape::Cube;
  std::vector<uint8_t> out;
  Put(out, FourCC('D', 'D', 'S', ' '));
  // The header's size without the magic: 31 values of 4 bytes. The data therefore starts at byte
  // 128, or at 148 after the five DX10 values.
  Put(out, 124);
  Put(out, kCapsFlag | kHeightFlag | kWidthFlag | kPixelFormatFlag | (levels > 1 ? kMipCountFlag : 0) |
               (block ? kLinearSizeFlag : kPitchFlag) | (volume ? kDepthFlag : 0));
  Put(out, Height(d));
  Put(out, d.width);
  // Holds the bytes of the whole top level for block formats and of one row otherwise, matching
  // the flag chosen above.
  Put(out, static_cast<uint32_t>(block ? top.levelBytes : top.rowBytes));
  Put(out, volume ? d.depth : 0);
  Put(out, levels);
  for (int i = 0; i < 11; ++i) Put(out, 0);
  // The DX10 code wins over a pixel format supplied by the caller, which in turn wins over the
  // table's.
  const PixelFormat pf = d.dx10          ? Code(FourCC('D', 'X', '1', '0'))
                         : d.pixelFormat ? *d.pixelFormat
                                         : *LegacyPixelFormat(d.format);
  Put(out, 32);
  for (uint32_t v : {pf.flags, pf.fourCC, pf.bitCount, pf.rMask, pf.gMask, pf.bMask, pf.aMask}) Put(out, v);
  Put(out, kCapsTexture | (levels > 1 || cube || volume ? kCapsComplex : 0) | (levels > 1 ? kCapsMipMap : 0));
  Put(out, cube ? kCaps2CubeAllFaces : volume ? kCaps2Volume : 0);
  for (int i = 0; i < 3; ++i) Put(out, 0);
  if (d.dx10) {
    Put(out, static_cast<uint32_t>(d.format));
    // The resource dimension: 2, 3 and 4 stand for one, two and three dimensions. A cube is
    // written as two-dimensional and told apart by the flag that follows.
    Put(out, d.shape == Shape::Texture1D ? 2 : volume ? 4 : 3);
    Put(out, cube ? kMiscTextureCube : 0);
    // Counts cubes, not faces, for a cube, although six items per cube follow in the data.
    Put(out, d.arraySize);
    Put(out, 0);
  }
  // All levels of one item come before the next item: a single cube with 2 levels is written as
  // face 0 level 0, face 0 level 1, face 1 level 0 and so on, 12 pieces in all.
  for (uint32_t item = 0; item < Items(d); ++item)
    for (uint32_t level = 0; level < levels; ++level) {
      const std::vector<uint8_t> data = LevelData(d, item, level);
      out.insert(out.end(), data.begin(), data.end());
    }
  return out;
}

bool SaveDds(const std::string& path, const DdsDesc& desc, std::string* error) {
  const std::vector<uint8_t> bytes = WriteDds(desc, error);
  // WriteDds has already set the error, and returning before the open leaves an existing file at
  // the path untouched.
  if (bytes.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed write.
  // The file is closed after a short write too, and what was written stays on disk.
  if (file && std::fclose(file) != 0) written = false;
  if (!written && error) *error = "cannot write " + path;
  return written;
}

Format FormatByName(std::string_view name) {
  // Compares exactly, including case. Index 0 can be skipped because "UNKNOWN" ends in the same
  // result as a name not found.
  for (size_t i = 1; i < std::size(kFormatNames); ++i)
    if (name == kFormatNames[i]) return static_cast<Format>(i);
  return Format::UNKNOWN;
}

}  // namespace ddsgen
