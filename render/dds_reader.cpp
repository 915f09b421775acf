/*
 * Turns a DDS image, from a file or from memory, into a GPU texture, a shader view of it, or both.
 * The header becomes a Description, Place finds the mip levels in the data and drops those above a
 * size limit, and CreateResources hands the rest to the device. A Placement points into the source
 * bytes without copying them, so they must outlive the creation calls. If creation fails with no
 * limit set, the last two steps may run again with a limit taken from the feature level. File
 * loads fill a per-thread buffer and then follow the same path.
 */
#include "render/dds_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/os/files.h"

namespace {

using gpu::Format;

// The first character lands in the lowest byte, as U32 reads it from the file: 'D', 'D', 'S', ' '
// gives 0x20534444. The uint8_t cast stops a negative char from spreading its sign into the higher
// bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// The file's layout.
constexpr uint32_t kMagic = FourCC('D', 'D', 'S', ' ');
constexpr size_t kHeaderEnd = 128;  // magic and the 124-byte header
constexpr size_t kExtensionEnd = 148;  // and the 20-byte DX10 extension
// The cap keeps the pitches of any level that fits in the file within 32 bits, which Place relies
// on when it narrows them.
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFu;

// Header flags, pixel-format flags, caps and DX10 values.
constexpr uint32_t kHeightFlag = 0x2;
constexpr uint32_t kVolumeFlag = 0x800000;
constexpr uint32_t kPixelAlpha = 0x2;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kPixelBump = 0x80000;
constexpr uint32_t kCubeMap = 0x200;
// Six face bits, 0xFC00, together with the cube bit 0x200 itself.
constexpr uint32_t kCubeAllFaces = 0xFE00;
constexpr uint32_t kMiscTextureCube = 0x4;

// The largest textures Direct3D 11 takes.
constexpr uint32_t kMaxMipLevels = 15;
constexpr uint32_t kMaxArraySize = 2048;
// Halving 16384 down to 1 gives 15 levels, which is why kMaxMipLevels matches this size.
constexpr uint32_t kMaxTextureSize = 16384;
constexpr uint32_t kMaxVolumeSize = 2048;

// Headers that contradict themselves give invalid data, formats and sizes the reader does not take
// give not supported, and levels that run past the data give end of file. A wrong signature or an
// unacceptable file size gives plain E_FAIL.
constexpr HRESULT kInvalidData = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
constexpr HRESULT kNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
constexpr HRESULT kEndOfFile = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);

// Builds the number byte by byte, so neither the alignment of p nor the byte order of the machine
// matters. The caller must have checked that four bytes are there.
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

struct PixelFormat {
  uint32_t flags, fourCC, bitCount, r, g, b, a;
};

// Legacy pixel formats described by bit masks: the kind of flag, the bit
// count and the four masks must all match.
struct MaskedFormat {
  uint32_t flag, bitCount, r, g, b, a;
  Format format;
};
// The first match wins, so with both the RGB and the bump flag set, the RGB entry is taken. The
// alpha mask can decide alone: the masks 0x00FF0000, 0x0000FF00 and 0x000000FF give B8G8R8A8 with
// alpha 0xFF000000 but B8G8R8X8 with alpha 0.
constexpr MaskedFormat kMaskedFormats[] = {
    {kPixelRgb, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, Format::B5G5R5A1_UNORM},
    {kPixelRgb, 16, 0xF800, 0x07E0, 0x001F, 0, Format::B5G6R5_UNORM},
    {kPixelRgb, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, Format::B4G4R4A4_UNORM},
    {kPixelRgb, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, Format::R8G8B8A8_UNORM},
    {kPixelRgb, 32, 0x0000FFFF, 0xFFFF0000, 0, 0, Format::R16G16_UNORM},
    {kPixelRgb, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, Format::B8G8R8A8_UNORM},
    {kPixelRgb, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, Format::B8G8R8X8_UNORM},
    {kPixelRgb, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000, Format::R10G10B10A2_UNORM},
    {kPixelRgb, 32, 0xFFFFFFFF, 0, 0, 0, Format::R32_FLOAT},
    {kPixelLuminance, 8, 0xFF, 0, 0, 0, Format::R8_UNORM},
    {kPixelLuminance, 16, 0xFFFF, 0, 0, 0, Format::R16_UNORM},
    {kPixelLuminance, 8, 0xFF, 0, 0, 0xFF00, Format::R8G8_UNORM},
    {kPixelLuminance, 16, 0xFF, 0, 0, 0xFF00, Format::R8G8_UNORM},
    {kPixelBump, 16, 0x00FF, 0xFF00, 0, 0, Format::R8G8_SNORM},
    {kPixelBump, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, Format::R8G8B8A8_SNORM},
    {kPixelBump, 32, 0x0000FFFF, 0xFFFF0000, 0, 0, Format::R16G16_SNORM},
};

struct CodedFormat {
  uint32_t fourCC;
  Format format;
};
// DXT2 and DXT4 differ from DXT3 and DXT5 just in having premultiplied alpha, which the block
// formats do not record, so the pairs share a format. The plain numbers are compared with the same
// field as whole values: 113 there means R16G16B16A16_FLOAT.
constexpr CodedFormat kCodedFormats[] = {
    {FourCC('D', 'X', 'T', '1'), Format::BC1_UNORM},
    {FourCC('D', 'X', 'T', '2'), Format::BC2_UNORM},
    {FourCC('D', 'X', 'T', '3'), Format::BC2_UNORM},
    {FourCC('D', 'X', 'T', '4'), Format::BC3_UNORM},
    {FourCC('D', 'X', 'T', '5'), Format::BC3_UNORM},
    {FourCC('A', 'T', 'I', '1'), Format::BC4_UNORM},
    {FourCC('B', 'C', '4', 'U'), Format::BC4_UNORM},
    {FourCC('B', 'C', '4', 'S'), Format::BC4_SNORM},
    {FourCC('A', 'T', 'I', '2'), Format::BC5_UNORM},
    {FourCC('B', 'C', '5', 'U'), Format::BC5_UNORM},
    {FourCC('B', 'C', '5', 'S'), Format::BC5_SNORM},
    {FourCC('R', 'G', 'B', 'G'), Format::R8G8_B8G8_UNORM},
    {FourCC('G', 'R', 'G', 'B'), Format::G8R8_G8B8_UNORM},
    {FourCC('Y', 'U', 'Y', '2'), Format::YUY2},
    {36, Format::R16G16B16A16_UNORM},
    {110, Format::R16G16B16A16_SNORM},
    {111, Format::R16_FLOAT},
    {112, Format::R16G16_FLOAT},
    {113, Format::R16G16B16A16_FLOAT},
    {114, Format::R32_FLOAT},
    {115, Format::R32G32_FLOAT},
    {116, Format::R32G32B32A32_FLOAT},
};

// The DXGI format of a file without the DX10 extension; UNKNOWN for pixel
// formats the reader does not take (24-bit RGB among them).
Format LegacyFormat(const PixelFormat& pf) {
  for (const MaskedFormat& m : kMaskedFormats)
    if ((pf.flags & m.flag) && pf.bitCount == m.bitCount && pf.r == m.r && pf.g == m.g && pf.b == m.b && pf.a == m.a)
      return m.format;
  if ((pf.flags & kPixelAlpha) && pf.bitCount == 8) return Format::A8_UNORM;
  // The code field counts only when its flag is set; otherwise its contents are ignored.
  if (pf.flags & kPixelFourCC)
    for (const CodedFormat& c : kCodedFormats)
      if (pf.fourCC == c.fourCC) return c.format;
  return Format::UNKNOWN;
}

// A format a texture can have: one with a known size that is not a palette.
bool IsTextureFormat(Format f) {
  // DescribeExtension casts the format straight from the file, so f can be any 32-bit number, not
  // just a listed enum value.
  return gpu::BitsPerPixel(f) != 0 && f != Format::AI44 && f != Format::IA44 && f != Format::P8 &&
         f != Format::A8P8;
}

// The texture a header describes.
struct Description {
  gpu::ResourceDimension dimension = gpu::ResourceDimension::Texture2D;
  Format format = Format::UNKNOWN;
  uint32_t width = 0, height = 0, depth = 1;
  uint32_t arraySize = 1;  // 2D slices; six per cube
  uint32_t mipCount = 1;
  bool cube = false;
  size_t dataOffset = kHeaderEnd;
};

// Exactly 128 bytes passes, as this looks at the header alone; whether the pixels are there is
// left to Place. ReadWholeFile asks the same question before it allocates anything.
HRESULT CheckFileSize(uint64_t size) { return size < kHeaderEnd || size > kMaxFileSize ? E_FAIL : S_OK; }

// Expects the sizes from the main header to be in d already. Dimensions the texture kind does not
// use are set to 1, so Place can treat the three kinds alike.
HRESULT DescribeExtension(const uint8_t* data, size_t size, uint32_t flags, Description& d, uint64_t& arraySize) {
  if (size < kExtensionEnd) return E_FAIL;
  d.dataOffset = kExtensionEnd;
  d.format = static_cast<Format>(U32(data + 128));
  const uint32_t dimension = U32(data + 132);
  const uint32_t misc = U32(data + 136);
  arraySize = U32(data + 140);
  if (arraySize == 0) return kInvalidData;
  if (!IsTextureFormat(d.format)) return kNotSupported;
  switch (dimension) {
    case 2:
      // A height that the header does not flag as present is ignored and replaced by 1 below.
      if ((flags & kHeightFlag) && d.height != 1) return kInvalidData;
      d.dimension = gpu::ResourceDimension::Texture1D;
      d.height = d.depth = 1;
      return S_OK;
    case 3:
      d.dimension = gpu::ResourceDimension::Texture2D;
      if (misc & kMiscTextureCube) {
        d.cube = true;
        // The file counts cubes, the device counts faces: 2 cubes become 12 slices. In 32 bits,
        // 715827883 cubes would wrap round to 2 slices and pass the limit check; the 64-bit count
        // stays too large and is refused.
        arraySize *= 6;
      }
      d.depth = 1;
      return S_OK;
    case 4:
      // Without this flag the depth field has no stated meaning. An array of volumes gets through
      // here and is refused by WithinLimits.
      if (!(flags & kVolumeFlag)) return kInvalidData;
      d.dimension = gpu::ResourceDimension::Texture3D;
      return S_OK;
    default: return kNotSupported;
  }
}

HRESULT DescribeLegacy(const uint8_t* data, uint32_t flags, Description& d, uint64_t& arraySize) {
  // Seven consecutive words, in the order PixelFormat declares its members, because the braces
  // fill them by position.
  const PixelFormat pf{U32(data + 80), U32(data + 84), U32(data + 88), U32(data + 92),
                       U32(data + 96), U32(data + 100), U32(data + 104)};
  d.format = LegacyFormat(pf);
  if (d.format == Format::UNKNOWN) return kNotSupported;
  // Tested before the cube bits, so a header that carries both describes a volume.
  if (flags & kVolumeFlag) {
    d.dimension = gpu::ResourceDimension::Texture3D;
    return S_OK;
  }
  d.dimension = gpu::ResourceDimension::Texture2D;
  d.depth = 1;
  const uint32_t caps2 = U32(data + 112);
  if (caps2 & kCubeMap) {
    // A Direct3D 11 cube needs its six faces, so a file with some of them left out is refused
    // rather than filled in.
    if ((caps2 & kCubeAllFaces) != kCubeAllFaces) return kNotSupported;
    d.cube = true;
    arraySize = 6;
  }
  return S_OK;
}

// For cubes the slice limit counts faces: 341 cubes make 2046 slices and fit, 342 make 2052 and do
// not.
bool WithinLimits(const Description& d, uint64_t arraySize) {
  switch (d.dimension) {
    case gpu::ResourceDimension::Texture1D: return arraySize <= kMaxArraySize && d.width <= kMaxTextureSize;
    case gpu::ResourceDimension::Texture3D:
      return arraySize == 1 && d.width <= kMaxVolumeSize && d.height <= kMaxVolumeSize && d.depth <= kMaxVolumeSize;
    default: return arraySize <= kMaxArraySize && d.width <= kMaxTextureSize && d.height <= kMaxTextureSize;
  }
}

HRESULT Describe(const uint8_t* data, size_t size, Description& d) {
  if (const HRESULT hr = CheckFileSize(size); FAILED(hr)) return hr;
  // The two numbers are the sizes the format stores for its own header and its pixel-format block.
  // CheckFileSize has to come first, since the reads here and below reach up to byte 116.
  if (U32(data) != kMagic || U32(data + 4) != 124 || U32(data + 76) != 32) return E_FAIL;
  const uint32_t flags = U32(data + 8);
  d.height = U32(data + 12);
  d.width = U32(data + 16);
  d.depth = U32(data + 24);
  // A stored count of 0 means the file has just the main level.
  d.mipCount = std::max(1u, U32(data + 28));
  uint64_t arraySize = 1;  // wide enough for six faces a cube
  const bool extended = (U32(data + 80) & kPixelFourCC) && U32(data + 84) == FourCC('D', 'X', '1', '0');
  const HRESULT hr =
      extended ? DescribeExtension(data, size, flags, d, arraySize) : DescribeLegacy(data, flags, d, arraySize);
  if (FAILED(hr)) return hr;
  // Must come before the array size is narrowed to 32 bits. It also bounds the work in Place to
  // 2048 slices of 15 levels.
  if (d.mipCount > kMaxMipLevels || !WithinLimits(d, arraySize)) return kNotSupported;
  d.arraySize = static_cast<uint32_t>(arraySize);
  return S_OK;
}

// The levels taken from the file: the texture's size and level count, and
// where each kept level of each item lies (mip + item x levels).
struct Placement {
  uint32_t width = 0, height = 0, depth = 0, mipLevels = 0;
  std::vector<gpu::SubresourceData> levels;
};

// Walks the data in file order: the levels of item 0 from large to small, then those of item 1.
// Take an 8x8 R8G8B8A8 texture with 4 levels and a limit of 4. The levels take 256, 64, 16 and 4
// bytes from offset 128; the first is dropped, and the texture becomes 4x4 with 3 levels, starting
// at offset 384.
HRESULT Place(const uint8_t* data, size_t size, const Description& d, uint32_t maxSize, Placement& p) {
  // The second try reuses the same Placement, so levels from the first must not remain.
  p = {};
  p.levels.reserve(size_t{d.arraySize} * d.mipCount);
  uint64_t offset = d.dataOffset;
  uint32_t dropped = 0;
  for (uint32_t item = 0; item < d.arraySize; ++item) {
    uint32_t w = d.width, h = d.height, depth = d.depth;
    for (uint32_t level = 0; level < d.mipCount; ++level) {
      const gpu::SurfaceInfo info = gpu::GetSurfaceInfo(d.format, w, h);
      // The slices of a volume level lie together, so the offset moves past the whole depth. A
      // 2048-cubed level of 16-byte texels takes 2^37 bytes, hence the 64-bit sum.
      const uint64_t bytes = info.levelBytes * depth;
      // The device reads every row of every slice; a planar level of odd
      // height has more rows than its size rule counts bytes for.
      const uint64_t read = depth == 0 ? 0 : info.levelBytes * (depth - 1) + info.rows * info.rowBytes;
      // Runs before the choice to keep or drop, so a dropped level must be present too; its size
      // is needed to find the next one.
      if (offset + std::max(bytes, read) > size) return kEndOfFile;
      // A sole level is kept whatever its size, as there is no smaller one to fall back on. A
      // limit of 0 means no limit.
      if (d.mipCount == 1 || maxSize == 0 || (w <= maxSize && h <= maxSize && depth <= maxSize)) {
        // The first level kept is the largest, and its size becomes the size of the texture.
        if (p.levels.empty()) {
          p.width = w;
          p.height = h;
          p.depth = depth;
        }
        // Both pitches fit: the level lies within a file of less than 4 GB.
        p.levels.push_back(
            {data + offset, static_cast<uint32_t>(info.rowBytes), static_cast<uint32_t>(info.levelBytes)});
      } else if (item == 0) {
        // Items share their sizes and so lose the same levels. Counting them for six faces would
        // turn 2 dropped levels into 12, more than a 10-level chain has.
        ++dropped;
      }
      offset += bytes;
      // Halves round down and stop at 1, so a width of 5 goes 5, 2, 1, 1 while a longer side is
      // still shrinking.
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
      depth = std::max(1u, depth / 2);
    }
  }
  // Happens when even the smallest stored level is over the limit, such as a 64x64 texture with 2
  // levels and a limit of 16.
  if (p.levels.empty()) return E_FAIL;
  p.mipLevels = d.mipCount - dropped;
  return S_OK;
}

// The view over the whole texture.
gpu::ShaderResourceViewDesc ViewOf(const Description& d, const Placement& p) {
  gpu::ShaderResourceViewDesc v;
  v.format = d.format;
  v.mipLevels = p.mipLevels;
  v.arraySize = d.arraySize;
  switch (d.dimension) {
    case gpu::ResourceDimension::Texture1D:
      // A single item gets the plain view rather than an array of one, because the view type has
      // to match what the shader declares.
      v.viewDimension = d.arraySize > 1 ? gpu::ViewDimension::Texture1DArray : gpu::ViewDimension::Texture1D;
      break;
    case gpu::ResourceDimension::Texture3D: v.viewDimension = gpu::ViewDimension::Texture3D; break;
    default:
      if (d.cube) {
        v.viewDimension = d.arraySize > 6 ? gpu::ViewDimension::TextureCubeArray : gpu::ViewDimension::TextureCube;
        // A cube view counts whole cubes while the texture counts faces, so 12 slices become 2
        // here.
        v.arraySize = d.arraySize / 6;
      } else {
        v.viewDimension = d.arraySize > 1 ? gpu::ViewDimension::Texture2DArray : gpu::ViewDimension::Texture2D;
      }
      break;
  }
  return v;
}

struct Flags {
  gpu::Usage usage;
  uint32_t bind, cpu;
};

// Expects p.levels in the order Place leaves them, as the device takes the mips of one slice
// before those of the next. On success the caller owns the reference in resource.
HRESULT CreateTexture(gpu::Device* device, const Description& d, const Placement& p, const Flags& f,
                      gpu::Resource** resource) {
  HRESULT hr = E_FAIL;
  switch (d.dimension) {
    case gpu::ResourceDimension::Texture1D: {
      const gpu::Texture1DDesc desc{p.width, p.mipLevels, d.arraySize, d.format, f.usage, f.bind, f.cpu, 0};
      gpu::Texture1D* texture = nullptr;
      hr = device->CreateTexture1D(&desc, p.levels.data(), &texture);
      *resource = texture;
      break;
    }
    case gpu::ResourceDimension::Texture3D: {
      const gpu::Texture3DDesc desc{p.width, p.height, p.depth, p.mipLevels, d.format, f.usage, f.bind, f.cpu, 0};
      gpu::Texture3D* texture = nullptr;
      hr = device->CreateTexture3D(&desc, p.levels.data(), &texture);
      *resource = texture;
      break;
    }
    default: {
      // A cube is an ordinary 2D array with its faces as slices; the misc flag is what allows a
      // cube view to be made of it.
      const gpu::Texture2DDesc desc{p.width, p.height, p.mipLevels, d.arraySize, d.format, {}, f.usage, f.bind, f.cpu,
                                    d.cube ? gpu::RESOURCE_MISC_TEXTURECUBE : 0u};
      gpu::Texture2D* texture = nullptr;
      hr = device->CreateTexture2D(&desc, p.levels.data(), &texture);
      *resource = texture;
      break;
    }
  }
  return hr;
}

// The texture and, when asked for, its view; nothing is handed out unless
// both were made.
HRESULT CreateResources(gpu::Device* device, const Description& d, const Placement& p, const Flags& f,
                        gpu::Resource** texture, gpu::ShaderResourceView** view) {
  gpu::Resource* resource = nullptr;
  if (const HRESULT hr = CreateTexture(device, d, p, f, &resource); FAILED(hr)) return hr;
  if (view) {
    const gpu::ShaderResourceViewDesc desc = ViewOf(d, p);
    if (const HRESULT hr = device->CreateShaderResourceView(resource, &desc, view); FAILED(hr)) {
      // The caller gets no texture on this path, so the reference must be dropped here or it would
      // leak.
      resource->Release();
      return hr;
    }
  }
  // A caller who wants just the view gets no texture pointer. The view holds its own reference, so
  // releasing this one leaves the texture alive for as long as the view is.
  if (texture)
    *texture = resource;
  else
    resource->Release();
  return S_OK;
}

// The maximum size of the second try: what the feature level surely takes.
uint32_t RetrySize(gpu::FeatureLevel level, const Description& d) {
  // The result is used as maxSize in Place, which compares it with width, height and depth. A
  // 16384-wide 2D texture with 15 levels on a feature level above 9_3 gets 8192 and so keeps 14
  // levels.
  const bool volume = d.dimension == gpu::ResourceDimension::Texture3D;
  if (level <= gpu::FeatureLevel::Level_9_2) return d.cube ? 512 : volume ? 256 : 2048;
  if (level == gpu::FeatureLevel::Level_9_3) return volume ? 256 : 4096;
  return volume ? 2048 : 8192;
}

// Converts zero-terminated UTF-16. The pair D83D DE00 becomes 0x1F600 and then the bytes F0 9F 98
// 80.
std::string Utf8(const char16_t* text) {
  std::string out;
  for (size_t i = 0; text[i]; ++i) {
    char32_t c = text[i];
    // Looking one unit ahead stays within the text: after a last high surrogate it reads the
    // terminator, which fails the test. A matched pair moves i on by one more, so its second half
    // is not converted again.
    if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;  // an unpaired surrogate
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The shift binds tighter than the bit-or, so the top bits of c join the lead byte; the
      // bytes that follow carry six bits apiece.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The Win32 error of a file that cannot be opened, as a result.
HRESULT OpenError(const std::string& path, int error) {
  // ENOENT covers a missing file and a missing folder alike, while Win32 tells them apart, so the
  // folder is looked up. A bare name, or one whose last slash is its first character, counts as
  // having its folder.
  if (error == ENOENT) {
    const size_t slash = path.find_last_of("\\/");
    const bool folderThere = slash == std::string::npos || slash == 0 || os::DirectoryExists(path.substr(0, slash));
    return HRESULT_FROM_WIN32(folderThere ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  }
  if (error == ENOTDIR) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  if (error == EACCES || error == EPERM || error == EISDIR) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  return E_FAIL;
}

struct FileCloser {
  // A unique_ptr does not call its deleter for null, so a failed open does not reach fclose.
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The bytes of the files a thread reads, kept for its next file: a fresh
// buffer for every texture costs its page faults each time, as glibc hands
// a big block back to the kernel when it is freed.
struct ReadBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  // Can be more than the current file needs. Bytes beyond that file may be left from an earlier
  // one, so the file's own size has to travel alongside.
  size_t capacity = 0;
};
constexpr size_t kKeptReadBuffer = size_t{64} << 20;  // a larger file's buffer goes with its load

HRESULT ReadWholeFile(const std::string& path, ReadBuffer& buffer, size_t& size) {
  if (os::DirectoryExists(path)) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);  // as opening a folder is
  const std::unique_ptr<std::FILE, FileCloser> file(os::OpenFile(path, "rb"));
  // errno is read at once, before the folder lookup in OpenError can change it.
  if (!file) return OpenError(path, errno);
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return E_FAIL;
  const long length = std::ftell(file.get());
  if (length < 0 || FAILED(CheckFileSize(static_cast<uint64_t>(length)))) return E_FAIL;
  std::rewind(file.get());
  size = static_cast<size_t>(length);
  // A buffer that is large enough is used again as it is. When it must grow, the new block is
  // allocated before the old one is freed, so both exist for a moment.
  if (size > buffer.capacity || !buffer.bytes) {
    buffer.bytes.reset(new (std::nothrow) uint8_t[std::max<size_t>(size, 1)]);
    // Capacity drops to 0 when the allocation fails, so the next load tries to allocate again
    // instead of writing through null.
    buffer.capacity = buffer.bytes ? size : 0;
  }
  if (!buffer.bytes) return E_OUTOFMEMORY;
  // A file that yields fewer bytes than its measured length fails here, so stale bytes in the
  // buffer are not taken for its pixels.
  return std::fread(buffer.bytes.get(), 1, size, file.get()) == size ? S_OK : E_FAIL;
}

}  // namespace

HRESULT CreateDDSTextureFromMemory(gpu::Device* device, const uint8_t* data, size_t size, uint32_t maxSize,
                                   gpu::Usage usage, uint32_t bindFlags, uint32_t cpuAccessFlags,
                                   gpu::Resource** texture, gpu::ShaderResourceView** view) {
  // The outputs are cleared before the arguments are checked, so a caller who ignores the result
  // finds null rather than an old pointer.
  if (texture) *texture = nullptr;
  if (view) *view = nullptr;
  if (!device || !data || (!texture && !view)) return E_INVALIDARG;
  Description d;
  if (const HRESULT hr = Describe(data, size, d); FAILED(hr)) return hr;
  Placement p;
  if (const HRESULT hr = Place(data, size, d, maxSize, p); FAILED(hr)) return hr;
  const Flags flags{usage, bindFlags, cpuAccessFlags};
  HRESULT hr = CreateResources(device, d, p, flags, texture, view);
  // A device that refuses the full size may take a smaller one: once more
  // without the levels above what the feature level surely takes.
  if (FAILED(hr) && maxSize == 0 && d.mipCount > 1) {
    // Place starts afresh from the same data, so nothing is read again. If the limit leaves no
    // level, its error replaces the device's.
    hr = Place(data, size, d, RetrySize(device->GetFeatureLevel(), d), p);
    if (SUCCEEDED(hr)) hr = CreateResources(device, d, p, flags, texture, view);
  }
  return hr;
}

HRESULT LoadDDSTextureEx(gpu::Device* device, const char16_t* fileName, uint32_t maxSize, gpu::Usage usage,
                         uint32_t bindFlags, uint32_t cpuAccessFlags, gpu::Resource** texture,
                         gpu::ShaderResourceView** view) {
  if (texture) *texture = nullptr;
  if (view) *view = nullptr;
  if (!device || !fileName || (!texture && !view)) return E_INVALIDARG;
  // One buffer per thread lets several threads load at once without a lock. The next load on the
  // thread overwrites it, so nothing may keep a pointer into it after this function returns.
  thread_local ReadBuffer kept;
  size_t size = 0;
  HRESULT hr = ReadWholeFile(Utf8(fileName), kept, size);
  if (SUCCEEDED(hr))
    hr = CreateDDSTextureFromMemory(device, kept.bytes.get(), size, maxSize, usage, bindFlags, cpuAccessFlags, texture,
                                    view);
  // Has to wait until the texture is made, since the levels point into this buffer. The test is on
  // capacity, so a buffer above 64 MB is also freed when the load failed.
  if (kept.capacity > kKeptReadBuffer) kept = ReadBuffer{};
  return hr;
}

HRESULT LoadDDSTexture(gpu::Device* device, const char16_t* fileName, uint32_t maxSize,
                       gpu::ShaderResourceView** view) {
  if (view) *view = nullptr;
  // The view is the sole output here, and with no texture pointer handed out, releasing the view
  // also gives up the texture.
  if (!view) return E_INVALIDARG;
  return LoadDDSTextureEx(device, fileName, maxSize, gpu::Usage::Default, gpu::BIND_SHADER_RESOURCE, 0, nullptr,
                          view);
}
