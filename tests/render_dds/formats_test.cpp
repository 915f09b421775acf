// Files of every pixel format the reader takes, with and without the DX10
// extension, the sample game's textures, and the DDS files a Debian package
// ships, when there are any.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "render/dds_reader.h"
#include "tests/render_dds/dds_fixture.h"

namespace {

using dds_testing::DdsTest;
using gpu::Format;
using Pf = ddsgen::PixelFormat;

// Each format case becomes a ddsgen::DdsDesc, is written as a DDS file and loaded through the
// reader, and the texture and view that come back are compared with the same description. Expected
// sizes and bytes thus come from ddsgen, not from stored images. The fill tests below check the
// generator itself by decoding single pixels into colours. The last two tests load files from
// disk, where no description exists, so there the result code is the main check.
constexpr uint32_t kRgb = ddsgen::kPixelRgb, kLum = ddsgen::kPixelLuminance, kBump = ddsgen::kPixelBump;
// Sets the flag and the code and leaves the bit count and masks at their defaults. Numeric codes
// such as 36 or 113 go through here as they are, without being spelled as characters.
constexpr Pf Code(uint32_t fourCC) { return {ddsgen::kPixelFourCC, fourCC}; }
// The array of 5 takes literals of exactly four characters plus the terminator, so a code of the
// wrong length does not compile.
constexpr Pf Code(const char (&c)[5]) { return Code(ddsgen::FourCC(c[0], c[1], c[2], c[3])); }

struct FormatCase {
  const char* name;
  Format format;   // the format the texture must get
  bool dx10;
  Pf pixelFormat;  // of a legacy header
  // Neither side is a multiple of 4 or a power of two, so halving has to round down (13 x 7, 6 x
  // 3, 3 x 1, 1 x 1) and block formats have partly filled blocks at the edges. With mips at 0 the
  // file gets its full chain.
  uint32_t width = 13, height = 7, mips = 0;
};

// Size and mips keep the defaults of FormatCase, so the legacy cases share one size.
FormatCase Legacy(const char* name, Pf pf, Format format) { return {name, format, false, pf}; }
// The empty pixel format is never used: the test copies it into the description for legacy cases
// alone.
FormatCase Dx10(const char* name, Format format, uint32_t width = 13, uint32_t height = 7, uint32_t mips = 0) {
  return {name, format, true, {}, width, height, mips};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class Formats : public DdsTest, public testing::WithParamInterface<FormatCase> {};

// A 13 x 7 file with its full chain of 4 levels (planar formats: one level
// of even size) gives a texture of that format whose first and last levels
// hold the file's bytes.
TEST_P(Formats, GiveTheirTextureWithTheFilesLevels) {
  const FormatCase& c = GetParam();
  ddsgen::DdsDesc desc;
  desc.format = c.format;
  desc.width = c.width;
  desc.height = c.height;
  desc.mipLevels = c.mips;
  desc.dx10 = c.dx10;
  // With the DX10 extension the description keeps its own default pixel format, and desc.format
  // alone says what is in the file.
  if (!c.dx10) desc.pixelFormat = c.pixelFormat;
  Write("t.dds", desc);
  // An assertion that ends the test, because the lines below use texture_ and view_, which need a
  // successful load.
  ASSERT_EQ(Load("t.dds"), S_OK);
  const dds_testing::TextureShape shape = dds_testing::ShapeOf(texture_);
  EXPECT_EQ(shape.format, c.format);
  EXPECT_EQ(shape.width, c.width);
  EXPECT_EQ(shape.height, c.height);
  // Counted from the description, since c.mips may be 0 while the texture must report the real
  // number, 4 for 13 x 7.
  const uint32_t levels = ddsgen::LevelCount(desc);
  EXPECT_EQ(shape.mipLevels, levels);
  EXPECT_EQ(ReadBack(0), ddsgen::LevelData(desc, 0, 0));
  // With a single array item the subresource index equals the level. Matching bytes in the last
  // level show that the sizes of the levels before it were added up correctly; for a file of one
  // level this repeats the check above.
  EXPECT_EQ(ReadBack(levels - 1), ddsgen::LevelData(desc, 0, levels - 1));
  gpu::ShaderResourceViewDesc view;
  view_->GetDesc(&view);
  EXPECT_EQ(view.format, c.format);
  EXPECT_EQ(view.viewDimension, gpu::ViewDimension::Texture2D);
  EXPECT_EQ(view.mipLevels, levels);
}

// The braces hold flags, four-character code, bit count and the red, green, blue and alpha masks.
// Several cases differ in one value alone, and that value must decide: equal masks give
// R8G8B8A8_UNORM under kRgb but R8G8B8A8_SNORM under kBump, and an alpha mask of 0 turns B8G8R8A8
// into B8G8R8X8. L8 and A8L8_in_8_bits both state 8 bits, so there the alpha mask 0xFF00 makes the
// difference. DXT2 and DXT3 share BC2, DXT4 and DXT5 share BC3.
INSTANTIATE_TEST_SUITE_P(
    LegacyPixelFormats, Formats,
    testing::Values(
        Legacy("B5G5R5A1", {kRgb, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000}, Format::B5G5R5A1_UNORM),
        Legacy("B5G6R5", {kRgb, 0, 16, 0xF800, 0x07E0, 0x001F, 0}, Format::B5G6R5_UNORM),
        Legacy("B4G4R4A4", {kRgb, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000}, Format::B4G4R4A4_UNORM),
        Legacy("R8G8B8A8", {kRgb, 0, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, Format::R8G8B8A8_UNORM),
        Legacy("R16G16", {kRgb, 0, 32, 0x0000FFFF, 0xFFFF0000, 0, 0}, Format::R16G16_UNORM),
        Legacy("B8G8R8A8", {kRgb, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, Format::B8G8R8A8_UNORM),
        Legacy("B8G8R8X8", {kRgb, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0}, Format::B8G8R8X8_UNORM),
        Legacy("R10G10B10A2", {kRgb, 0, 32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, Format::R10G10B10A2_UNORM),
        Legacy("R32_by_masks", {kRgb, 0, 32, 0xFFFFFFFF, 0, 0, 0}, Format::R32_FLOAT),
        Legacy("L8", {kLum, 0, 8, 0xFF, 0, 0, 0}, Format::R8_UNORM),
        Legacy("L16", {kLum, 0, 16, 0xFFFF, 0, 0, 0}, Format::R16_UNORM),
        Legacy("A8L8_in_8_bits", {kLum, 0, 8, 0xFF, 0, 0, 0xFF00}, Format::R8G8_UNORM),
        Legacy("A8L8", {kLum | ddsgen::kPixelAlphaPixels, 0, 16, 0xFF, 0, 0, 0xFF00}, Format::R8G8_UNORM),
        Legacy("A8", {ddsgen::kPixelAlpha, 0, 8, 0, 0, 0, 0xFF}, Format::A8_UNORM),
        Legacy("V8U8", {kBump, 0, 16, 0x00FF, 0xFF00, 0, 0}, Format::R8G8_SNORM),
        Legacy("Q8W8V8U8", {kBump, 0, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, Format::R8G8B8A8_SNORM),
        Legacy("V16U16", {kBump, 0, 32, 0x0000FFFF, 0xFFFF0000, 0, 0}, Format::R16G16_SNORM),
        Legacy("DXT1", Code("DXT1"), Format::BC1_UNORM), Legacy("DXT2", Code("DXT2"), Format::BC2_UNORM),
        Legacy("DXT3", Code("DXT3"), Format::BC2_UNORM), Legacy("DXT4", Code("DXT4"), Format::BC3_UNORM),
        Legacy("DXT5", Code("DXT5"), Format::BC3_UNORM), Legacy("ATI1", Code("ATI1"), Format::BC4_UNORM),
        Legacy("BC4U", Code("BC4U"), Format::BC4_UNORM), Legacy("BC4S", Code("BC4S"), Format::BC4_SNORM),
        Legacy("ATI2", Code("ATI2"), Format::BC5_UNORM), Legacy("BC5U", Code("BC5U"), Format::BC5_UNORM),
        Legacy("BC5S", Code("BC5S"), Format::BC5_SNORM), Legacy("RGBG", Code("RGBG"), Format::R8G8_B8G8_UNORM),
        Legacy("GRGB", Code("GRGB"), Format::G8R8_G8B8_UNORM), Legacy("YUY2", Code("YUY2"), Format::YUY2),
        Legacy("Code36", Code(36), Format::R16G16B16A16_UNORM),
        Legacy("Code110", Code(110), Format::R16G16B16A16_SNORM), Legacy("Code111", Code(111), Format::R16_FLOAT),
        Legacy("Code112", Code(112), Format::R16G16_FLOAT), Legacy("Code113", Code(113), Format::R16G16B16A16_FLOAT),
        Legacy("Code114", Code(114), Format::R32_FLOAT), Legacy("Code115", Code(115), Format::R32G32_FLOAT),
        Legacy("Code116", Code(116), Format::R32G32B32A32_FLOAT)),
    dds_testing::CaseName());

// Builds the case name and the enumerator from one word, so they cannot drift apart:
// DX10(R8_UNORM) becomes Dx10("R8_UNORM", Format::R8_UNORM). __VA_OPT__ adds the comma only when a
// size follows, as in DX10(NV12, 16, 8, 1).
#define DX10(name, ...) Dx10(#name, Format::name __VA_OPT__(, ) __VA_ARGS__)
// Some formats here, such as BC1_UNORM and B5G6R5_UNORM, also have a legacy case; both ways of
// naming a format must lead to the same texture format. The last four cases replace the default
// size, because formats with chroma halved in both directions need even sides.
INSTANTIATE_TEST_SUITE_P(
    Dx10Formats, Formats,
    testing::Values(DX10(R32G32B32A32_FLOAT), DX10(R32G32B32A32_UINT), DX10(R32G32B32_FLOAT),
                    DX10(R16G16B16A16_FLOAT), DX10(R16G16B16A16_UINT), DX10(R32G32_FLOAT), DX10(R10G10B10A2_UNORM),
                    DX10(R11G11B10_FLOAT), DX10(R8G8B8A8_UNORM), DX10(R8G8B8A8_UNORM_SRGB), DX10(R8G8B8A8_SINT),
                    DX10(R16G16_FLOAT), DX10(R32_UINT), DX10(R8G8_UNORM), DX10(R16_FLOAT), DX10(R8_UNORM),
                    DX10(R8_SNORM), DX10(A8_UNORM), DX10(R1_UNORM), DX10(R9G9B9E5_SHAREDEXP), DX10(R8G8_B8G8_UNORM),
                    DX10(BC1_UNORM), DX10(BC1_UNORM_SRGB), DX10(BC2_UNORM), DX10(BC3_UNORM_SRGB), DX10(BC4_SNORM),
                    DX10(BC5_UNORM), DX10(BC6H_UF16), DX10(BC6H_SF16), DX10(BC7_UNORM), DX10(BC7_UNORM_SRGB),
                    DX10(B5G6R5_UNORM), DX10(B8G8R8A8_UNORM_SRGB), DX10(B8G8R8X8_UNORM), DX10(B4G4R4A4_UNORM),
                    DX10(AYUV), DX10(Y410), DX10(Y416), DX10(YUY2), DX10(Y210), DX10(Y216), DX10(NV11),
                    DX10(NV12, 16, 8, 1), DX10(P010, 16, 8, 1), DX10(P016, 16, 8, 1), DX10(OPAQUE_420, 16, 8, 1)),
    dds_testing::CaseName());
#undef DX10

// The writer's colour fills are real pixels of the format: what a legacy
// BGRA file holds decodes to the colours asked for.
TEST_F(DdsTest, ColourFillsDecodeToTheirColours) {
  ddsgen::DdsDesc desc;
  desc.format = Format::B8G8R8A8_UNORM;
  desc.width = desc.height = 16;
  desc.fill = ddsgen::Fill::Checker;
  // Colours are given as red, green, blue, alpha, whatever the byte order of the format, so this
  // is opaque red although the file stores blue first.
  desc.color = {1, 0, 0, 1};
  desc.color2 = {0, 0, 1, 0.5f};
  Write("checker.dds", desc);
  ASSERT_EQ(Load("checker.dds"), S_OK);
  const std::vector<uint8_t> pixels = ReadBack(0);
  // Rows come back without padding, 16 x 16 x 4 = 1024 bytes. The test ends here on another size,
  // since the offsets below rely on it.
  ASSERT_EQ(pixels.size(), 16u * 16 * 4);
  float first[4], second[4];
  gpu::DecodeColor(Format::B8G8R8A8_UNORM, &pixels[0], first);
  gpu::DecodeColor(Format::B8G8R8A8_UNORM, &pixels[8 * 4], second);  // (8, 0): the next square
  // An exact comparison works because 0 and 1 are stored as 0 and 255. The extra parentheses keep
  // the commas of the braces from splitting the macro's arguments.
  EXPECT_EQ(std::vector<float>(first, first + 4), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_FLOAT_EQ(second[2], 1);
  // Eight bits cannot hold one half: the nearest values are 127/255 = 0.498 and 128/255 = 0.502.
  EXPECT_NEAR(second[3], 0.5f, 0.01f);
}

// A radial fill is a soft round spot: the centre's colour in the middle,
// the rim's colour from half the smaller side outwards, in between on the
// way from one to the other.
TEST_F(DdsTest, RadialFillFadesFromTheCentreToTheRim) {
  ddsgen::DdsDesc desc;
  desc.format = Format::R8G8B8A8_UNORM;
  desc.width = desc.height = 16;
  desc.fill = ddsgen::Fill::Radial;
  desc.color = {1, 1, 0.5f, 1};
  // Differs from the first colour in alpha alone, so alpha tells how far the blend has gone while
  // the other channels must stay put.
  desc.color2 = {1, 1, 0.5f, 0};
  Write("glow.dds", desc);
  ASSERT_EQ(Load("glow.dds"), S_OK);
  const std::vector<uint8_t> pixels = ReadBack(0);
  ASSERT_EQ(pixels.size(), 16u * 16 * 4);
  // Gives the alpha at (x, y) and checks blue on the way. Pixel (4, 8) starts at byte (8 * 16 + 4)
  // * 4 = 528. The check has to be an EXPECT, as an ASSERT returns without a value and would not
  // compile in a lambda that returns a float.
  auto alpha = [&](uint32_t x, uint32_t y) {
    float c[4];
    gpu::DecodeColor(Format::R8G8B8A8_UNORM, &pixels[(y * 16 + x) * 4], c);
    EXPECT_NEAR(c[2], 0.5f, 0.01f) << "the colour stays";
    return c[3];
  };
  EXPECT_GT(alpha(8, 8), 0.97f);
  // The corner is more than 10 pixels from the middle, beyond the radius of 8, so it has the rim's
  // colour exactly.
  EXPECT_EQ(alpha(0, 0), 0.0f);
  EXPECT_LT(alpha(0, 8), 0.02f) << "next to the rim";
  // About half way from the middle to the rim. The wide bounds ask for a value in between without
  // fixing the curve of the fade.
  EXPECT_GT(alpha(4, 8), 0.3f);
  EXPECT_LT(alpha(4, 8), 0.7f);
}

// A vertical fill runs from the top row's colour to the bottom row's, the
// same along each row.
TEST_F(DdsTest, VerticalFillRunsFromTheTopRowToTheBottomRow) {
  ddsgen::DdsDesc desc;
  desc.format = Format::R8G8B8A8_UNORM;
  desc.width = 8;
  desc.height = 5;
  desc.fill = ddsgen::Fill::Vertical;
  desc.color = {0, 0.2f, 1, 1};
  desc.color2 = {1, 0.6f, 1, 1};
  Write("sky.dds", desc);
  ASSERT_EQ(Load("sky.dds"), S_OK);
  const std::vector<uint8_t> pixels = ReadBack(0);
  ASSERT_EQ(pixels.size(), 8u * 5 * 4);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x : {0u, 7u}) {
      float c[4];
      gpu::DecodeColor(Format::R8G8B8A8_UNORM, &pixels[(y * 8 + x) * 4], c);
      // Five rows make four steps, so red is 0, 0.25, 0.5, 0.75 and 1, and green rises by 0.1 a
      // row from 0.2 to 0.6. The tolerance covers rounding to 8 bits, whose step is about 0.004.
      EXPECT_NEAR(c[0], y / 4.0f, 0.01f) << "row " << y;
      EXPECT_NEAR(c[1], 0.2f + 0.1f * y, 0.01f) << "row " << y;
    }
}

// The textures committed with the sample game load, and their paths keep
// to the characters a texture path may have.
TEST_F(DdsTest, SampleGameTexturesLoad) {
  namespace fs = std::filesystem;
  const char* source = std::getenv("TILLHOLM_SOURCE_DIR");
  // Ends the test before a null pointer reaches the path constructor.
  ASSERT_NE(source, nullptr);
  const fs::path textures = fs::path(source) / "game" / "textures";
  size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(textures)) {
    if (!entry.is_regular_file()) continue;
    // Taken relative to the textures directory, so that characters in the path of the checkout do
    // not count.
    const std::string relative = fs::relative(entry.path(), textures).string();
    EXPECT_EQ(relative.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!-._/"),
              std::string::npos)
        << relative;
    EXPECT_EQ(Load(entry.path().string()), S_OK) << relative;
    ++count;
  }
  // An empty directory would otherwise pass without a single check.
  EXPECT_GT(count, 0u);
}

// Real-world files: each loads, or is refused with one of the reader's
// results; none is read past its end (the sanitizer would say so).
TEST_F(DdsTest, FilesShippedByDebianPackagesLoadOrAreRefusedCleanly) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code overloads keep the walk from throwing: an error ends the loop, and the files
  // found so far are still tested.
  for (auto it = fs::recursive_directory_iterator("/usr/share", fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string extension = it->path().extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold.
    for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // An error set here does not end the walk, since it.increment overwrites ec before the loop
    // looks at it again.
    if (extension == ".dds" && it->is_regular_file(ec)) files.push_back(it->path().string());
  }
  if (files.empty()) GTEST_SKIP() << "no .dds file below /usr/share";
  // A result missing from this list fails the test, so a new kind of refusal in the reader has to
  // be added here.
  const HRESULT refusals[] = {E_FAIL, HRESULT_FROM_WIN32(ERROR_INVALID_DATA), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED),
                              HRESULT_FROM_WIN32(ERROR_HANDLE_EOF), E_INVALIDARG};
  for (const std::string& file : files) {
    const HRESULT hr = Load(file);
    if (hr == S_OK) {
      EXPECT_GT(dds_testing::ShapeOf(texture_).width, 0u) << file;
    } else {
      EXPECT_NE(std::find(std::begin(refusals), std::end(refusals), hr), std::end(refusals)) << file << ": " << hr;
    }
  }
}

}  // namespace
