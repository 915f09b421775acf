// Files the reader refuses, each with its result: unreadable files, broken
// or contradictory headers, formats and sizes not offered, data that end too
// soon; and bad arguments.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "platform/gpu/record.h"
#include "render/dds_reader.h"
#include "tests/render_dds/dds_fixture.h"

namespace {

using dds_testing::DdsTest;
using dds_testing::Put32;
using gpu::Format;
using ddsgen::Shape;

// These tell refusals apart: contradictory headers, things not offered, and data that end too
// soon. Damage to the basic header gives plain E_FAIL instead.
constexpr HRESULT kInvalidData = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
constexpr HRESULT kNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
constexpr HRESULT kEndOfFile = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);

// Offsets of the header fields.
constexpr size_t kHeaderSize = 4, kFlags = 8, kHeight = 12, kWidth = 16, kDepth = 24, kMipCount = 28;
// The magic and the basic header take 128 bytes, so the fields at 128 and beyond exist only in
// files written with dx10 set. Patching them in a legacy file would change pixels instead.
constexpr size_t kPixelFormatSize = 76, kCaps2 = 112, kDxgiFormat = 128, kDimension = 132, kArraySize = 140;
constexpr uint32_t kHeightFlag = 0x2, kVolumeFlag = 0x800000;

// Every extent is 8, so the default of three levels gives sizes 8, 4 and 2. The cases start from
// such a valid file and break one thing in it.
ddsgen::DdsDesc File(Shape shape, bool dx10, Format format = Format::R8G8B8A8_UNORM, uint32_t mips = 3) {
  ddsgen::DdsDesc desc;
  desc.shape = shape;
  desc.format = format;
  desc.width = desc.height = desc.depth = 8;
  desc.mipLevels = mips;
  desc.dx10 = dx10;
  return desc;
}
// Without the extension the file can name its format only through the pixel format block, which is
// what these cases vary.
ddsgen::DdsDesc Legacy(ddsgen::PixelFormat pf) {
  ddsgen::DdsDesc desc = File(Shape::Texture2D, false);
  desc.pixelFormat = pf;
  return desc;
}

using Patch = std::function<void(std::vector<uint8_t>&)>;
Patch Set(size_t offset, uint32_t value) {
  return [=](std::vector<uint8_t>& b) { Put32(b, offset, value); };
}
// Reads the field low byte first and writes it back without the given bits, so the other flags in
// it survive.
Patch Clear(size_t offset, uint32_t bits) {
  return [=](std::vector<uint8_t>& b) {
    const uint32_t v = b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 | uint32_t{b[offset + 3]} << 24;
    Put32(b, offset, v & ~bits);
  };
}
// Takes bytes off the end, where the last level of the last item lies; the count must not exceed
// the file's size.
Patch Cut(size_t bytes) {
  return [=](std::vector<uint8_t>& b) { b.resize(b.size() - bytes); };
}
Patch Both(Patch a, Patch b) {
  return [=](std::vector<uint8_t>& bytes) { a(bytes), b(bytes); };
}

// An empty patch means the file is used just as the writer made it.
struct HeaderCase {
  const char* name;
  ddsgen::DdsDesc file;
  Patch patch;
  HRESULT result;
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class Headers : public DdsTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(Headers, AreCheckedWithTheirResults) {
  const HeaderCase& c = GetParam();
  std::vector<uint8_t> bytes = ddsgen::WriteDds(c.file);
  ASSERT_FALSE(bytes.empty());
  if (c.patch) c.patch(bytes);
  WriteBytes("t.dds", bytes);
  EXPECT_EQ(Load("t.dds"), c.result);
  // A refused file must leave no half-made result behind. After a success the fixture releases
  // both objects.
  if (FAILED(c.result)) {
    EXPECT_EQ(texture_, nullptr);
    EXPECT_EQ(view_, nullptr);
  }
}

// Some rows sit on a limit. 341 cubes are 2046 faces and pass the limit of 2048, so they fail only
// for lack of data, while 342 make 2052. 0x80000000 cubes times 6 wraps to 0 in 32 bits and must
// still be refused. A size of 16384 is allowed and has 15 levels, so 16 levels are too many.
// Cutting 8 bytes from the BC1 cube removes one block, the whole 2 by 2 last level of its last
// face.
INSTANTIATE_TEST_SUITE_P(
    Cases, Headers,
    testing::Values(
        HeaderCase{"Plain", File(Shape::Texture2D, false), nullptr, S_OK},
        HeaderCase{"BadMagic", File(Shape::Texture2D, false), Set(0, 0x21534444), E_FAIL},
        HeaderCase{"HeaderSize123", File(Shape::Texture2D, false), Set(kHeaderSize, 123), E_FAIL},
        HeaderCase{"PixelFormatSize31", File(Shape::Texture2D, false), Set(kPixelFormatSize, 31), E_FAIL},
        HeaderCase{"ExtensionCutShort", File(Shape::Texture2D, true, Format::R8_UNORM, 1), [](auto& b) { b.resize(140); }, E_FAIL},
        HeaderCase{"NoArrayItems", File(Shape::Texture2D, true), Set(kArraySize, 0), kInvalidData},
        HeaderCase{"PaletteFormat", File(Shape::Texture2D, true), Set(kDxgiFormat, 113), kNotSupported},
        HeaderCase{"UnknownFormat", File(Shape::Texture2D, true), Set(kDxgiFormat, 0), kNotSupported},
        HeaderCase{"FormatBeyondTheList", File(Shape::Texture2D, true), Set(kDxgiFormat, 200), kNotSupported},
        HeaderCase{"TypelessFormatHasNoView", File(Shape::Texture2D, true, Format::R8G8B8A8_TYPELESS), nullptr, E_INVALIDARG},
        HeaderCase{"LineOfHeight2", File(Shape::Texture1D, true), Set(kHeight, 2), kInvalidData},
        HeaderCase{"LineWithoutHeightFlag", File(Shape::Texture1D, true), Both(Set(kHeight, 2), Clear(kFlags, kHeightFlag)), S_OK},
        HeaderCase{"BufferDimension", File(Shape::Texture2D, true), Set(kDimension, 1), kNotSupported},
        HeaderCase{"DimensionBeyondVolumes", File(Shape::Texture2D, true), Set(kDimension, 5), kNotSupported},
        HeaderCase{"VolumeWithoutFlag", File(Shape::Texture3D, true), Clear(kFlags, kVolumeFlag), kInvalidData},
        HeaderCase{"VolumeArray", File(Shape::Texture3D, true), Set(kArraySize, 2), kNotSupported},
        HeaderCase{"Rgb24", Legacy({ddsgen::kPixelRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}), nullptr, kNotSupported},
        HeaderCase{"UnknownFourCC", Legacy({ddsgen::kPixelFourCC, ddsgen::FourCC('A', 'B', 'C', 'D')}), nullptr, kNotSupported},
        HeaderCase{"CubeWithoutNegativeY", File(Shape::Cube, false), Clear(kCaps2, 0x2000), kNotSupported},
        HeaderCase{"SixteenLevels", File(Shape::Texture2D, false), Set(kMipCount, 16), kNotSupported},
        HeaderCase{"ZeroLevelsReadAsOne", File(Shape::Texture2D, false), Set(kMipCount, 0), S_OK},
        HeaderCase{"Wider16384", File(Shape::Texture2D, false), Set(kWidth, 16385), kNotSupported},
        HeaderCase{"Higher16384", File(Shape::Texture2D, true), Set(kHeight, 16385), kNotSupported},
        HeaderCase{"LineLonger16384", File(Shape::Texture1D, true), Set(kWidth, 16385), kNotSupported},
        HeaderCase{"Items2049", File(Shape::Texture2D, true), Set(kArraySize, 2049), kNotSupported},
        HeaderCase{"Cubes342", File(Shape::Cube, true), Set(kArraySize, 342), kNotSupported},
        HeaderCase{"Cubes341WithoutTheirData", File(Shape::Cube, true), Set(kArraySize, 341), kEndOfFile},
        HeaderCase{"HugeCubeCount", File(Shape::Cube, true), Set(kArraySize, 0x80000000u), kNotSupported},
        HeaderCase{"VolumeDeeper2048", File(Shape::Texture3D, false), Set(kDepth, 2049), kNotSupported},
        HeaderCase{"VolumeWider2048", File(Shape::Texture3D, true), Set(kWidth, 2049), kNotSupported},
        HeaderCase{"LastLevelShort", File(Shape::Texture2D, false), Cut(1), kEndOfFile},
        HeaderCase{"LastCubeFaceShort", File(Shape::Cube, true, Format::BC1_UNORM), Cut(8), kEndOfFile},
        HeaderCase{"HeaderClaims16384", File(Shape::Texture2D, false), Both(Set(kWidth, 16384), Set(kHeight, 16384)), kEndOfFile},
        HeaderCase{"ExtraBytesAfterTheData", File(Shape::Texture2D, false), [](auto& b) { b.resize(b.size() + 100); }, S_OK}),
    dds_testing::CaseName());

// Every prefix of a file is refused without a read past its end: before the
// header's end with E_FAIL, then with the end-of-file result.
TEST_F(DdsTest, EveryTruncationIsRefused) {
  for (const bool dx10 : {false, true}) {
    const std::vector<uint8_t> file = ddsgen::WriteDds(File(Shape::Cube, dx10, Format::R8G8_UNORM, 0));
    // The extension adds 20 bytes to the 128 of magic and basic header.
    const size_t headerEnd = dx10 ? 148 : 128;
    for (size_t size = 1; size < file.size(); ++size) {
      // A copy of exactly this length, so the buffer ends where the data end and does not run on
      // into the rest of the file.
      const std::vector<uint8_t> prefix(file.begin(), file.begin() + size);
      gpu::Resource* texture = nullptr;
      const HRESULT hr = CreateDDSTextureFromMemory(device_, prefix.data(), size, 0, gpu::Usage::Default,
                                                    gpu::BIND_SHADER_RESOURCE, 0, &texture, nullptr);
      ASSERT_EQ(hr, size < headerEnd ? E_FAIL : kEndOfFile) << "dx10 " << dx10 << ", " << size << " bytes";
      ASSERT_EQ(texture, nullptr);
    }
  }
  // Many prefixes hold complete levels and still no texture was ever created, so the reader must
  // check the length of all the data before it asks the device for anything.
  EXPECT_EQ(gpu::GetRecord().Created(gpu::ObjectKind::Texture2D), 0u);
}

// Game paths: backslashes, any case; and files that cannot be read give
// the system's error as a result.
TEST_F(DdsTest, FilesAreFoundByGamePathAndUnreadableOnesGiveTheSystemError) {
  const ddsgen::DdsDesc file = File(Shape::Texture2D, false);
  Write("Textures/Misc/System_White.dds", file);
  EXPECT_EQ(Load("textures\\misc\\SYSTEM_WHITE.DDS"), S_OK);
  Write("łąka/🌾.dds", file);
  gpu::ShaderResourceView* view = nullptr;
  // Called directly rather than through Load, whose widening would break these letters into single
  // bytes. The view is therefore released by the test itself.
  EXPECT_EQ(LoadDDSTexture(device_, u"łąka\\🌾.dds", 0, &view), S_OK);
  gpu::ReleaseAndNull(view);

  EXPECT_EQ(Load("textures\\misc\\missing.dds"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Load("textures\\nowhere\\missing.dds"), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  // This names a folder, not a file, and the system answers that with access denied.
  EXPECT_EQ(Load("textures\\misc"), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  dir_.Write("empty.dds", "");
  EXPECT_EQ(Load("empty.dds"), E_FAIL);
  // One byte short of magic and basic header together, so this fails for its length before its
  // zero content could matter.
  WriteBytes("short.dds", std::vector<uint8_t>(127, 0));
  EXPECT_EQ(Load("short.dds"), E_FAIL);
}

TEST_F(DdsTest, BadArgumentsClearTheOutsAndAreInvalid) {
  Write("t.dds", File(Shape::Texture2D, false));
  // Made-up addresses that are never followed. They only need to be non-null, so that clearing the
  // outputs can be seen.
  auto* const stale = reinterpret_cast<gpu::ShaderResourceView*>(8);
  auto* const staleTexture = reinterpret_cast<gpu::Resource*>(8);
  gpu::ShaderResourceView* view = stale;
  EXPECT_EQ(LoadDDSTexture(nullptr, u"t.dds", 0, &view), E_INVALIDARG);
  EXPECT_EQ(view, nullptr);
  // Set again because the call before has just nulled it; without this the next check would pass
  // even if nothing were cleared.
  view = stale;
  EXPECT_EQ(LoadDDSTexture(device_, nullptr, 0, &view), E_INVALIDARG);
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(LoadDDSTexture(device_, u"t.dds", 0, nullptr), E_INVALIDARG);
  // With neither a texture nor a view to return, the call has no purpose and counts as a bad
  // argument although device and file are good.
  EXPECT_EQ(LoadDDSTextureEx(device_, u"t.dds", 0, gpu::Usage::Default, gpu::BIND_SHADER_RESOURCE, 0, nullptr, nullptr),
            E_INVALIDARG);
  gpu::Resource* texture = staleTexture;
  view = stale;
  EXPECT_EQ(LoadDDSTextureEx(nullptr, u"t.dds", 0, gpu::Usage::Default, gpu::BIND_SHADER_RESOURCE, 0, &texture, &view),
            E_INVALIDARG);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(view, nullptr);
}

// The terrain reads its texture arrays back on the CPU: a staging texture
// with no view, in the caller's flags.
TEST_F(DdsTest, CallersFlagsAndATextureWithoutView) {
  const ddsgen::DdsDesc file = File(Shape::Texture2D, true, Format::BC3_UNORM, 0);
  Write("t.dds", file);
  // Kept in a local instead of the fixture's texture_, so the test has to release it itself;
  // otherwise the count in TearDown would fail.
  gpu::Resource* texture = nullptr;
  ASSERT_EQ(LoadDDSTextureEx(device_, u"t.dds", 0, gpu::Usage::Staging, 0, gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE,
                             &texture, nullptr),
            S_OK);
  gpu::Texture2DDesc desc;
  static_cast<gpu::Texture2D*>(texture)->GetDesc(&desc);
  EXPECT_EQ(desc.usage, gpu::Usage::Staging);
  EXPECT_EQ(desc.bindFlags, 0u);
  EXPECT_EQ(desc.cpuAccessFlags, gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE);
  gpu::MappedSubresource mapped;
  // Subresource 1 is the second level, 4 by 4 pixels, which in BC3 is a single block of 16 bytes.
  // With only one row, the mapped bytes can be compared directly without regard to the row pitch.
  ASSERT_EQ(context_->Map(texture, 1, gpu::Map::Read, 0, &mapped), S_OK);
  const std::vector<uint8_t> level = ddsgen::LevelData(file, 0, 1);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(mapped.data), static_cast<uint8_t*>(mapped.data) + level.size()),
            level);
  context_->Unmap(texture, 1);
  texture->Release();
  // A null view pointer must mean that no view is created at all, not that one is made and
  // dropped; a staging texture could not have one.
  EXPECT_EQ(gpu::GetRecord().Created(gpu::ObjectKind::ShaderResourceView), 0u);
}

}  // namespace
