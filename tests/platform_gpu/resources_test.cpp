/*
 * Checks how the GPU device creates, views, fills, clears and copies resources, and which requests
 * it turns away. Tests make objects through the fixture's helpers or straight from the device, act
 * on them through the context, then compare the bytes from ReadBack. Creation calls answer with an
 * HRESULT, while context calls such as updates and copies return nothing, so those are judged by
 * the counters in gpu::GetRecord. Description rules are held in tables that run one case per row,
 * and injected faults force the out-of-memory paths.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/gpu/faults.h"
#include "tests/platform_gpu/gpu_fixture.h"
#include "tests/support/case_name.h"

namespace {

using gpu::Format;
using gpu::Usage;

class Resources : public gpu_testing::DeviceTest {};

TEST_F(Resources, BufferWithInitialDataReadsBackThroughStaging) {
  // Sixteen different values, so a shifted, shortened or reordered copy cannot pass by chance.
  const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  gpu::Buffer* buffer = MakeBuffer(16, Usage::Immutable, gpu::BIND_VERTEX_BUFFER, 0, data);
  EXPECT_EQ(ReadBack(buffer), std::vector<uint8_t>(data, data + 16));
}

TEST_F(Resources, DynamicBufferTakesWriteDiscardMapsOnly) {
  // The size of 208 is 13 * 16; constant buffers must be a multiple of 16 bytes long.
  gpu::Buffer* buffer = MakeBuffer(208, Usage::Dynamic, gpu::BIND_CONSTANT_BUFFER, gpu::CPU_ACCESS_WRITE);
  gpu::MappedSubresource mapped;
  ASSERT_EQ(context_->Map(buffer, 0, gpu::Map::WriteDiscard, 0, &mapped), S_OK);
  // Discarded memory is undefined; it is not the old contents.
  EXPECT_EQ(static_cast<uint8_t*>(mapped.data)[0], 0xCD);
  // The refused second map must leave `mapped` alone, because the memset after it still writes
  // through the pointer from the first.
  EXPECT_EQ(context_->Map(buffer, 0, gpu::Map::WriteDiscard, 0, &mapped), E_INVALIDARG) << "mapped twice";
  std::memset(mapped.data, 7, 208);
  context_->Unmap(buffer, 0);
  // Only the map that succeeded is counted, not the refused one.
  EXPECT_EQ(gpu::GetRecord().frame.maps, 1u);

  // Read is refused because the buffer was made with write access only. WriteNoOverwrite on a
  // dynamic constant buffer is accepted alongside WriteDiscard.
  EXPECT_EQ(context_->Map(buffer, 0, gpu::Map::Read, 0, &mapped), E_INVALIDARG);
  EXPECT_EQ(context_->Map(buffer, 0, gpu::Map::WriteNoOverwrite, 0, &mapped), S_OK);
  context_->Unmap(buffer, 0);
  // Default usage gives the CPU no access, so even the discarding map is refused.
  gpu::Buffer* plain = MakeBuffer(16, Usage::Default, gpu::BIND_CONSTANT_BUFFER);
  EXPECT_EQ(context_->Map(plain, 0, gpu::Map::WriteDiscard, 0, &mapped), E_INVALIDARG);
}

// One table row: a description, whether initial data goes with it, and the result the device must
// give.
struct BufferCase {
  const char* what;
  gpu::BufferDesc desc;
  bool withData;
  HRESULT result;
};

class BufferRules : public gpu_testing::DeviceTest, public testing::WithParamInterface<BufferCase> {};

TEST_P(BufferRules, DescriptionsAreCheckedAsTheRuntimeDoes) {
  const BufferCase& c = GetParam();
  // The 16 extra bytes keep the vector from being empty in the size 0 row, so data() still points
  // at real storage there.
  std::vector<uint8_t> data(c.desc.byteWidth + 16);
  const gpu::SubresourceData initial{data.data()};
  gpu::Buffer* buffer = nullptr;
  EXPECT_EQ(device_->CreateBuffer(&c.desc, c.withData ? &initial : nullptr, &buffer), c.result) << c.what;
  Keep(buffer);
  // Ties the two reports together: a failed creation must leave an entry in the refusals and a
  // successful one must not. This relies on the record being empty when the test starts.
  EXPECT_EQ(gpu::GetRecord().refusals.empty(), SUCCEEDED(c.result));
}

// Most rows differ from a valid description in one point. 200 is no multiple of 16, while 65552 =
// 65536 + 16 is one, so that row can fail on the 64 KB cap alone. The names made from `what` must
// stay unique, as GoogleTest rejects duplicate test names within a suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, BufferRules,
    testing::Values(
        BufferCase{"constant buffer of 208", {208, Usage::Dynamic, gpu::BIND_CONSTANT_BUFFER, gpu::CPU_ACCESS_WRITE}, false, S_OK},
        BufferCase{"constant buffer of 200", {200, Usage::Dynamic, gpu::BIND_CONSTANT_BUFFER, gpu::CPU_ACCESS_WRITE}, false, E_INVALIDARG},
        BufferCase{"constant buffer above 64 KB", {65552, Usage::Default, gpu::BIND_CONSTANT_BUFFER}, false, E_INVALIDARG},
        BufferCase{"constant and vertex buffer", {64, Usage::Default, gpu::BIND_CONSTANT_BUFFER | gpu::BIND_VERTEX_BUFFER}, false, E_INVALIDARG},
        BufferCase{"size 0", {0, Usage::Default, gpu::BIND_VERTEX_BUFFER}, false, E_INVALIDARG},
        BufferCase{"immutable without data", {64, Usage::Immutable, gpu::BIND_CONSTANT_BUFFER}, false, E_INVALIDARG},
        BufferCase{"immutable with data", {64, Usage::Immutable, gpu::BIND_CONSTANT_BUFFER}, true, S_OK},
        BufferCase{"dynamic without CPU write", {64, Usage::Dynamic, gpu::BIND_VERTEX_BUFFER}, false, E_INVALIDARG},
        BufferCase{"dynamic with CPU read", {64, Usage::Dynamic, gpu::BIND_VERTEX_BUFFER, gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE}, false, E_INVALIDARG},
        BufferCase{"staging bound", {64, Usage::Staging, gpu::BIND_VERTEX_BUFFER, gpu::CPU_ACCESS_READ}, false, E_INVALIDARG},
        BufferCase{"default with CPU access", {64, Usage::Default, gpu::BIND_INDEX_BUFFER, gpu::CPU_ACCESS_WRITE}, false, E_INVALIDARG}),
    [](const testing::TestParamInfo<BufferCase>& p) { return testing_support::CaseName(p.param.what); });

// Builds a description from the fields the tests vary and leaves the rest at their defaults.
// Passing 0 for `mips` asks for the full chain down to 1 x 1.
gpu::Texture2DDesc Tex(uint32_t w, uint32_t h, Format format, uint32_t bind = gpu::BIND_SHADER_RESOURCE,
                       uint32_t mips = 1, uint32_t array = 1, uint32_t misc = 0) {
  gpu::Texture2DDesc d;
  d.width = w;
  d.height = h;
  d.mipLevels = mips;
  d.arraySize = array;
  d.format = format;
  d.bindFlags = bind;
  d.miscFlags = misc;
  return d;
}

struct TextureCase {
  const char* what;
  gpu::Texture2DDesc desc;
  HRESULT result;
};

class TextureRules : public gpu_testing::DeviceTest, public testing::WithParamInterface<TextureCase> {};

// No initial data is passed, so the result depends on the description alone.
TEST_P(TextureRules, LimitsOfTheFeatureLevelAndDescriptions) {
  gpu::Texture2D* texture = nullptr;
  EXPECT_EQ(device_->CreateTexture2D(&GetParam().desc, nullptr, &texture), GetParam().result) << GetParam().what;
  Keep(texture);
}

// The limits are tried at their edges, such as 16384 against 16385. A 256 x 64 texture has 9
// levels, 256 halved down to 1, so 10 is one too many. A cube needs its slices in sixes. A depth
// texture that shaders read must be typeless, and generated mips need a render target binding too.
// The lambda is there because Tex has no parameter for the sample count.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextureRules,
    testing::Values(
        TextureCase{"16384 wide", Tex(16384, 1, Format::R8_UNORM), S_OK},
        TextureCase{"16385 wide", Tex(16385, 1, Format::R8_UNORM), E_INVALIDARG},
        TextureCase{"2049 slices", Tex(4, 4, Format::R8_UNORM, gpu::BIND_SHADER_RESOURCE, 1, 2049), E_INVALIDARG},
        TextureCase{"full mip chain", Tex(256, 64, Format::BC1_UNORM, gpu::BIND_SHADER_RESOURCE, 0), S_OK},
        TextureCase{"a level beyond the chain", Tex(256, 64, Format::BC1_UNORM, gpu::BIND_SHADER_RESOURCE, 10), E_INVALIDARG},
        TextureCase{"cube of 6", Tex(64, 64, Format::R8G8B8A8_UNORM, gpu::BIND_SHADER_RESOURCE, 1, 6, gpu::RESOURCE_MISC_TEXTURECUBE), S_OK},
        TextureCase{"cube of 4", Tex(64, 64, Format::R8G8B8A8_UNORM, gpu::BIND_SHADER_RESOURCE, 1, 4, gpu::RESOURCE_MISC_TEXTURECUBE), E_INVALIDARG},
        TextureCase{"depth format read by shaders", Tex(64, 64, Format::D24_UNORM_S8_UINT, gpu::BIND_DEPTH_STENCIL | gpu::BIND_SHADER_RESOURCE), E_INVALIDARG},
        TextureCase{"typeless depth read by shaders", Tex(64, 64, Format::R24G8_TYPELESS, gpu::BIND_DEPTH_STENCIL | gpu::BIND_SHADER_RESOURCE), S_OK},
        TextureCase{"colour format as depth", Tex(64, 64, Format::R8G8B8A8_UNORM, gpu::BIND_DEPTH_STENCIL), E_INVALIDARG},
        TextureCase{"mip generation without target binding", Tex(64, 64, Format::R8G8B8A8_UNORM, gpu::BIND_SHADER_RESOURCE, 0, 1, gpu::RESOURCE_MISC_GENERATE_MIPS), E_INVALIDARG},
        TextureCase{"palette format", Tex(64, 64, Format::P8), E_INVALIDARG},
        TextureCase{"multisampled", [] { auto d = Tex(64, 64, Format::R8G8B8A8_UNORM); d.sampleDesc.count = 4; return d; }(), E_INVALIDARG}),
    [](const testing::TestParamInfo<TextureCase>& p) { return testing_support::CaseName(p.param.what); });

TEST_F(Resources, VolumeAndOneDimensionalLimits) {
  gpu::Texture3DDesc volume;
  volume.width = volume.height = 16;
  // One above the limit first, then exactly 2048 with the same description, which shows that the
  // depth alone caused the refusal.
  volume.depth = 2049;
  volume.format = Format::R8_UNORM;
  volume.bindFlags = gpu::BIND_SHADER_RESOURCE;
  gpu::Texture3D* texture3 = nullptr;
  EXPECT_EQ(device_->CreateTexture3D(&volume, nullptr, &texture3), E_INVALIDARG);
  volume.depth = 2048;
  EXPECT_EQ(device_->CreateTexture3D(&volume, nullptr, &texture3), S_OK);
  Keep(texture3);
  gpu::Texture1DDesc line;
  line.width = 16385;
  line.format = Format::R8_UNORM;
  line.bindFlags = gpu::BIND_SHADER_RESOURCE;
  gpu::Texture1D* texture1 = nullptr;
  EXPECT_EQ(device_->CreateTexture1D(&line, nullptr, &texture1), E_INVALIDARG);
}

TEST_F(Resources, PlanarLevelsOfOddHeightHoldTheirChromaRows) {
  // 2 x 3 NV12: three luma rows and two chroma rows of 2 bytes, more than
  // the level's 9 bytes by the size rule; every row is kept and read back.
  const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // A row pitch of 2 and a slice pitch of 9, from 2 * 3 * 3 / 2. The rows really take (3 + 2) * 2
  // = 10 bytes, since 3 / 2 chroma rows round up to 2, so the upload must go by rows and not by
  // the slice pitch.
  const gpu::SubresourceData initial{data, 2, 9};
  gpu::Texture2D* texture = MakeTexture(Tex(2, 3, Format::NV12), &initial);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(ReadBack(texture, 0), std::vector<uint8_t>(data, data + 10));
}

TEST_F(Resources, InjectedTextureFailures) {
  // The limit itself still passes: a side of 2048 fails and one of 1024 succeeds, with the format
  // and bindings unchanged.
  gpu::FailTexturesAbove(1024);
  gpu::Texture2D* texture = nullptr;
  auto big = Tex(2048, 2048, Format::R32_TYPELESS, gpu::BIND_DEPTH_STENCIL | gpu::BIND_SHADER_RESOURCE);
  EXPECT_EQ(device_->CreateTexture2D(&big, nullptr, &texture), E_OUTOFMEMORY);
  auto fits = Tex(1024, 1024, Format::R32_TYPELESS, gpu::BIND_DEPTH_STENCIL | gpu::BIND_SHADER_RESOURCE);
  EXPECT_EQ(device_->CreateTexture2D(&fits, nullptr, &texture), S_OK);
  Keep(texture);
  // Lifts the size limit so that the failures that follow come from FailNth alone.
  gpu::ClearFaults();
  // Counting starts at this call: the next texture is made and the one after it fails.
  gpu::FailNth(gpu::Fault::Texture, 2);
  auto small = Tex(4, 4, Format::R8_UNORM);
  gpu::Texture2D* first = nullptr;
  gpu::Texture2D* second = nullptr;
  EXPECT_EQ(device_->CreateTexture2D(&small, nullptr, &first), S_OK);
  EXPECT_EQ(device_->CreateTexture2D(&small, nullptr, &second), E_OUTOFMEMORY);
  Keep(first);
  // Faults are counted by kind, so the textures made earlier do not use this one up; the next view
  // is the first.
  gpu::FailNth(gpu::Fault::View, 1);
  gpu::ShaderResourceView* view = nullptr;
  EXPECT_EQ(device_->CreateShaderResourceView(first, nullptr, &view), E_OUTOFMEMORY);
}

TEST_F(Resources, TypelessDepthTargetWithTypedViews) {
  // A typeless texture leaves the reading of its bits to the views: the depth view sees 24-bit
  // depth with stencil, the shader view only the 24 depth bits.
  auto desc = Tex(1280, 720, Format::R24G8_TYPELESS, gpu::BIND_DEPTH_STENCIL | gpu::BIND_SHADER_RESOURCE);
  gpu::Texture2D* depth = MakeTexture(desc);
  gpu::DepthStencilViewDesc dsv{Format::D24_UNORM_S8_UINT, gpu::ViewDimension::Texture2D};
  gpu::ShaderResourceViewDesc srv{Format::R24_UNORM_X8_TYPELESS, gpu::ViewDimension::Texture2D, 0, 1};
  gpu::DepthStencilView* depthView = nullptr;
  gpu::ShaderResourceView* shaderView = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilView(depth, &dsv, &depthView), S_OK);
  ASSERT_EQ(device_->CreateShaderResourceView(depth, &srv, &shaderView), S_OK);
  Keep(depthView);
  Keep(shaderView);

  // Formats that do not fit the family, typeless view formats, and views
  // without a desc over a typeless resource are refused.
  gpu::DepthStencilViewDesc wrongDepth{Format::D32_FLOAT, gpu::ViewDimension::Texture2D};
  // Each of these descriptions has one wrong format: a typeless one is no view format, and the
  // depth format itself cannot be read by a shader.
  gpu::ShaderResourceViewDesc typeless{Format::R24G8_TYPELESS, gpu::ViewDimension::Texture2D, 0, 1};
  gpu::ShaderResourceViewDesc depthRead{Format::D24_UNORM_S8_UINT, gpu::ViewDimension::Texture2D, 0, 1};
  gpu::DepthStencilView* badDepth = nullptr;
  gpu::ShaderResourceView* badView = nullptr;
  gpu::RenderTargetView* badTarget = nullptr;
  EXPECT_EQ(device_->CreateDepthStencilView(depth, &wrongDepth, &badDepth), E_INVALIDARG);
  EXPECT_EQ(device_->CreateShaderResourceView(depth, &typeless, &badView), E_INVALIDARG);
  EXPECT_EQ(device_->CreateShaderResourceView(depth, &depthRead, &badView), E_INVALIDARG);
  // Without a description a view takes the format of its resource, which is typeless here and so
  // unusable.
  EXPECT_EQ(device_->CreateShaderResourceView(depth, nullptr, &badView), E_INVALIDARG);
  EXPECT_EQ(device_->CreateRenderTargetView(depth, nullptr, &badTarget), E_INVALIDARG) << "not bound as target";

  // A depth clear lands in the memory: depth in the low 24 bits, stencil above.
  context_->ClearDepthStencilView(depthView, gpu::CLEAR_DEPTH | gpu::CLEAR_STENCIL, 1.0f, 1);
  const std::vector<uint8_t> bytes = ReadBack(depth, 0);
  ASSERT_EQ(bytes.size(), 1280u * 720u * 4u);
  uint32_t texel;
  // Texel 1000 lies in the first row, as 1000 < 1280. Depth 1.0 gives 0xFFFFFF in the low 24 bits
  // and stencil 1 gives 0x01000000, together 0x01FFFFFF.
  std::memcpy(&texel, bytes.data() + 4 * 1000, 4);
  EXPECT_EQ(texel, 0x01FFFFFFu);
}

TEST_F(Resources, ProbeCubesWithArrayTargetsAndCubeViews) {
  // A mip count of 0 asks for the full chain: 256, 128, 64, 32, 16, 8, 4, 2, 1, which is nine
  // levels. GetDesc must report that number and not the 0 passed in.
  auto colour = Tex(256, 256, Format::R8G8B8A8_UNORM, gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE, 0, 6,
                    gpu::RESOURCE_MISC_GENERATE_MIPS | gpu::RESOURCE_MISC_TEXTURECUBE);
  gpu::Texture2D* cube = MakeTexture(colour);
  gpu::Texture2DDesc made;
  cube->GetDesc(&made);
  EXPECT_EQ(made.mipLevels, 9u);
  // Covers the six faces as plain array slices, so one target view can reach the whole cube.
  gpu::RenderTargetViewDesc rtv{Format::R8G8B8A8_UNORM, gpu::ViewDimension::Texture2DArray, 0, 0, 6};
  // A level count of ~0u means each level from the first one given; the view's own GetDesc has to
  // return it resolved, as 9.
  gpu::ShaderResourceViewDesc srv{Format::R8G8B8A8_UNORM, gpu::ViewDimension::TextureCube, 0, ~0u};
  gpu::RenderTargetView* target = nullptr;
  gpu::ShaderResourceView* view = nullptr;
  ASSERT_EQ(device_->CreateRenderTargetView(cube, &rtv, &target), S_OK);
  ASSERT_EQ(device_->CreateShaderResourceView(cube, &srv, &view), S_OK);
  Keep(target);
  Keep(view);
  gpu::ShaderResourceViewDesc got;
  view->GetDesc(&got);
  EXPECT_EQ(got.mipLevels, 9u);

  // The depth cube follows the same scheme, typeless in storage with the real format in the view,
  // but has a single level and no shader binding.
  auto depthCube = Tex(256, 256, Format::R16_TYPELESS, gpu::BIND_DEPTH_STENCIL, 1, 6, gpu::RESOURCE_MISC_TEXTURECUBE);
  gpu::Texture2D* depth = MakeTexture(depthCube);
  gpu::DepthStencilViewDesc dsv{Format::D16_UNORM, gpu::ViewDimension::Texture2DArray, 0, 0, 0, 6};
  gpu::DepthStencilView* depthView = nullptr;
  EXPECT_EQ(device_->CreateDepthStencilView(depth, &dsv, &depthView), S_OK);
  Keep(depthView);

  // Seven slices of a six-slice cube, and a cube view of a texture that is no cube.
  gpu::RenderTargetViewDesc tooMany{Format::R8G8B8A8_UNORM, gpu::ViewDimension::Texture2DArray, 0, 0, 7};
  gpu::RenderTargetView* bad = nullptr;
  EXPECT_EQ(device_->CreateRenderTargetView(cube, &tooMany, &bad), E_INVALIDARG);
  // Six slices are the right number, yet without the cube flag at creation the texture cannot be
  // viewed as one. The description is the one that worked on the real cube.
  gpu::Texture2D* flat = MakeTexture(Tex(64, 64, Format::R8G8B8A8_UNORM, gpu::BIND_SHADER_RESOURCE, 1, 6));
  gpu::ShaderResourceView* badCube = nullptr;
  EXPECT_EQ(device_->CreateShaderResourceView(flat, &srv, &badCube), E_INVALIDARG);
}

TEST_F(Resources, ClearedRenderTargetReadsBackThroughStaging) {
  gpu::Texture2D* texture = MakeTexture(RenderTargetDesc(64, 32, Format::R8G8B8A8_UNORM));
  gpu::RenderTargetView* view = nullptr;
  ASSERT_EQ(device_->CreateRenderTargetView(texture, nullptr, &view), S_OK);
  Keep(view);
  // 128 / 255 is 0.5019608, so the clear must come back as exactly 128. Plain 0.5 would be 127.5
  // and leave the result to rounding.
  const float grey[4] = {0.5019608f, 0.5019608f, 0.5019608f, 1.0f};
  context_->ClearRenderTargetView(view, grey);
  const std::vector<uint8_t> bytes = ReadBack(texture, 0);
  ASSERT_EQ(bytes.size(), 64u * 32u * 4u);
  // Looks at every texel, so a clear that misses a row or the end of the texture is caught. ASSERT
  // stops at the first bad one instead of reporting thousands.
  for (size_t i = 0; i < bytes.size(); i += 4) {
    ASSERT_EQ(bytes[i], 128);
    ASSERT_EQ(bytes[i + 1], 128);
    ASSERT_EQ(bytes[i + 2], 128);
    ASSERT_EQ(bytes[i + 3], 255);
  }
}

TEST_F(Resources, BackBufferReadBackAndFloatTargets) {
  gpu::Texture2D* back = nullptr;
  ASSERT_EQ(swapChain_->GetBuffer(0, &back), S_OK);
  Keep(back);
  gpu::RenderTargetView* view = nullptr;
  ASSERT_EQ(device_->CreateRenderTargetView(back, nullptr, &view), S_OK);
  Keep(view);
  // 0.25 * 255 = 63.75 must round to 64, not be cut to 63. Different red, green and blue values
  // also expose a swapped channel order.
  const float colour[4] = {1.0f, 0.0f, 0.25f, 1.0f};
  context_->ClearRenderTargetView(view, colour);
  const std::vector<uint8_t> bytes = ReadBack(back, 0);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 64);

  gpu::Texture2D* hdr = MakeTexture(RenderTargetDesc(4, 4, Format::R16G16B16A16_FLOAT));
  gpu::RenderTargetView* hdrView = nullptr;
  ASSERT_EQ(device_->CreateRenderTargetView(hdr, nullptr, &hdrView), S_OK);
  Keep(hdrView);
  // Both values lie outside 0 to 1, and a float target must store them without clamping.
  const float bright[4] = {2.5f, -1.0f, 0.0f, 1.0f};
  context_->ClearRenderTargetView(hdrView, bright);
  const std::vector<uint8_t> half = ReadBack(hdr, 0);
  uint16_t red, green;
  std::memcpy(&red, half.data(), 2);
  std::memcpy(&green, half.data() + 2, 2);
  // As a half float, 2.5 is 1.25 * 2: exponent 16 gives 0x4000 and the fraction 0.25 * 1024 gives
  // 0x100. For -1.0 the sign bit 0x8000 joins 0x3C00.
  EXPECT_EQ(red, 0x4100);    // 2.5 as a half float
  EXPECT_EQ(green, 0xBC00);  // -1.0
}

TEST_F(Resources, UpdateSubresourceWritesABoxAndRefusesImmutables) {
  std::vector<uint8_t> zeros(8 * 8 * 4, 0);
  gpu::SubresourceData initial{zeros.data(), 32};
  gpu::Texture2D* texture = MakeTexture(Tex(8, 8, Format::R8G8B8A8_UNORM), &initial);
  const uint32_t pixels[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
  const gpu::Box box{2, 3, 0, 4, 5, 1};  // 2 x 2 texels at (2, 3)
  // The pitch of 8 describes the source pixels, two texels of 4 bytes, and not the texture, whose
  // rows are 32 bytes long.
  context_->UpdateSubresource(texture, 0, &box, pixels, 8, 0);
  const std::vector<uint8_t> bytes = ReadBack(texture, 0);
  // Texel (x, y) from the tightly packed read-back. The memcpy avoids an unaligned or wrongly
  // typed read of the byte buffer.
  auto at = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + (y * 8 + x) * 4, 4);
    return v;
  };
  EXPECT_EQ(at(2, 3), 0x11111111u);
  EXPECT_EQ(at(3, 3), 0x22222222u);
  EXPECT_EQ(at(2, 4), 0x33333333u);
  EXPECT_EQ(at(3, 4), 0x44444444u);
  // The left neighbour of the box keeps its zero, so the write did not start too early.
  EXPECT_EQ(at(1, 3), 0u);
  EXPECT_EQ(gpu::GetRecord().frame.updates, 1u);

  const uint8_t data[16] = {};
  gpu::Buffer* immutable = MakeBuffer(16, Usage::Immutable, gpu::BIND_CONSTANT_BUFFER, 0, data);
  const size_t before = gpu::GetRecord().refusalCount;
  // The 16 bytes of `pixels` match the buffer's size, which leaves the immutable usage as the
  // reason for the refusal. The update count must stay at 1.
  context_->UpdateSubresource(immutable, 0, nullptr, pixels, 0, 0);
  EXPECT_EQ(gpu::GetRecord().refusalCount, before + 1);
  EXPECT_EQ(gpu::GetRecord().frame.updates, 1u);
}

TEST_F(Resources, GenerateMipsBoxFiltersTheLevelsBelowInEverySlice) {
  auto desc = RenderTargetDesc(2, 2, Format::R8G8B8A8_UNORM);
  desc.mipLevels = 2;
  desc.arraySize = 2;
  desc.miscFlags = gpu::RESOURCE_MISC_GENERATE_MIPS;
  const uint8_t top[16] = {0, 0, 0, 255, 100, 0, 0, 255, 0, 200, 0, 255, 0, 0, 40, 255};
  const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  const uint8_t below[4] = {};
  // Initial data is ordered slice by slice, with the levels inside each: slice 0 level 0, slice 0
  // level 1, slice 1 level 0, slice 1 level 1. The lower levels start as zeros, so a level that is
  // never generated shows.
  const gpu::SubresourceData initial[4] = {{top, 8}, {below, 4}, {white, 8}, {below, 4}};
  gpu::Texture2D* texture = MakeTexture(desc, initial);
  gpu::ShaderResourceView* view = nullptr;
  ASSERT_EQ(device_->CreateShaderResourceView(texture, nullptr, &view), S_OK);  // every level of every slice
  Keep(view);
  context_->GenerateMips(view);
  // Each channel is the mean of four texels: red 100 / 4 = 25, green 200 / 4 = 50, blue 40 / 4 =
  // 10, and alpha stays 255.
  EXPECT_EQ(ReadBack(texture, 1), (std::vector<uint8_t>{25, 50, 10, 255}));
  // Level 1 of slice 1 with two levels per slice is subresource 1 + 1 * 2 = 3. The white slice
  // must stay white, which shows that slices are not mixed.
  EXPECT_EQ(ReadBack(texture, gpu::CalcSubresource(1, 1, 2)), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST_F(Resources, GenerateMipsOfAClearedTargetGivesTheClearColourAtEveryLevel) {
  auto desc = RenderTargetDesc(4, 4, Format::R8G8B8A8_UNORM);
  desc.mipLevels = 3;
  desc.miscFlags = gpu::RESOURCE_MISC_GENERATE_MIPS;
  gpu::Texture2D* texture = MakeTexture(desc, nullptr);
  gpu::ShaderResourceView* view = nullptr;
  ASSERT_EQ(device_->CreateShaderResourceView(texture, nullptr, &view), S_OK);
  Keep(view);
  // Generating once before the clear matters: the second call must compute the levels again from
  // the new top level and not keep the zeros of this one.
  context_->GenerateMips(view);  // a new texture: zero throughout
  EXPECT_EQ(ReadBack(texture, 2), (std::vector<uint8_t>{0, 0, 0, 0}));
  gpu::RenderTargetView* target = nullptr;
  ASSERT_EQ(device_->CreateRenderTargetView(texture, nullptr, &target), S_OK);  // the top level only
  Keep(target);
  // Chosen to be whole numbers in 8 bits: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, so
  // averaging equal texels brings in no rounding.
  const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  context_->ClearRenderTargetView(target, colour);
  context_->GenerateMips(view);
  const std::vector<uint8_t> texel{51, 102, 153, 255};
  std::vector<uint8_t> level1;
  // Level 1 is 2 x 2, hence four copies of the texel; level 2 is the single texel itself.
  for (int i = 0; i < 4; ++i) level1.insert(level1.end(), texel.begin(), texel.end());
  EXPECT_EQ(ReadBack(texture, 1), level1);
  EXPECT_EQ(ReadBack(texture, 2), texel);
}

TEST_F(Resources, ViewsKeepTheirResourceAlive) {
  gpu::Texture2D* texture = nullptr;
  const auto desc = Tex(16, 16, Format::R8G8B8A8_UNORM);
  // Created straight from the device, because the test releases this reference itself.
  ASSERT_EQ(device_->CreateTexture2D(&desc, nullptr, &texture), S_OK);
  gpu::ShaderResourceView* view = nullptr;
  ASSERT_EQ(device_->CreateShaderResourceView(texture, nullptr, &view), S_OK);
  // Drops the creator's reference. From here on the view alone keeps the texture alive, so the
  // live count must not fall.
  texture->Release();
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::Texture2D), 2u);  // with the back buffer
  gpu::Resource* resource = nullptr;
  // GetResource adds a reference for the caller, which is why `resource` is released on its own
  // before the view.
  view->GetResource(&resource);
  ASSERT_EQ(resource, texture);
  gpu::Texture2DDesc got;
  static_cast<gpu::Texture2D*>(resource)->GetDesc(&got);
  EXPECT_EQ(got.width, 16u);
  resource->Release();
  view->Release();
  // With the last view gone the texture goes too, and only the back buffer is left.
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::Texture2D), 1u);
}

TEST_F(Resources, IdenticalStatesAreOneObjectAndBadOnesAreRefused) {
  gpu::BlendDesc alpha;
  alpha.renderTarget[0] = {true, gpu::Blend::SrcAlpha, gpu::Blend::InvSrcAlpha, gpu::BlendOp::Add, gpu::Blend::One,
                           gpu::Blend::One, gpu::BlendOp::Add, gpu::COLOR_WRITE_ENABLE_ALL};
  gpu::BlendState* first = nullptr;
  gpu::BlendState* second = nullptr;
  ASSERT_EQ(device_->CreateBlendState(&alpha, &first), S_OK);
  ASSERT_EQ(device_->CreateBlendState(&alpha, &second), S_OK);
  // Equal descriptions share one object, yet each creation hands out its own reference. Created
  // therefore stays at 1 while two releases are needed before the live count drops to 0.
  EXPECT_EQ(first, second);
  EXPECT_EQ(gpu::GetRecord().Created(gpu::ObjectKind::BlendState), 1u);
  first->Release();
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::BlendState), 1u);
  second->Release();
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::BlendState), 0u);

  // A colour factor cannot be used in the alpha half of the blend equation, so this one change
  // makes the valid description fail.
  alpha.renderTarget[0].srcBlendAlpha = gpu::Blend::SrcColor;
  gpu::BlendState* bad = nullptr;
  EXPECT_EQ(device_->CreateBlendState(&alpha, &bad), E_INVALIDARG);

  gpu::SamplerDesc point{gpu::Filter::MinMagMipPoint, gpu::AddressMode::Wrap, gpu::AddressMode::Wrap,
                         gpu::AddressMode::Wrap, 0.0f, 0};
  gpu::SamplerState* sampler = nullptr;
  EXPECT_EQ(device_->CreateSamplerState(&point, &sampler), S_OK) << "anisotropy 0 is fine without anisotropic filtering";
  Keep(sampler);
  // Copies the point sampler, including its anisotropy of 0. That was ignored for point filtering
  // but is out of range once the filter is anisotropic; 4 puts it right.
  gpu::SamplerDesc anisotropic = point;
  anisotropic.filter = gpu::Filter::Anisotropic;
  gpu::SamplerState* refused = nullptr;
  EXPECT_EQ(device_->CreateSamplerState(&anisotropic, &refused), E_INVALIDARG);
  anisotropic.maxAnisotropy = 4;
  EXPECT_EQ(device_->CreateSamplerState(&anisotropic, &refused), S_OK);
  Keep(refused);
  // Without an out the description is only checked, as the runtime does.
  EXPECT_EQ(device_->CreateSamplerState(&anisotropic, nullptr), S_FALSE);
  gpu::DepthStencilDesc depthOff;
  depthOff.depthEnable = false;
  EXPECT_EQ(device_->CreateDepthStencilState(&depthOff, nullptr), S_FALSE);
  // The check without an out pointer must not leave an object behind.
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::DepthStencilState), 0u);
  // The description that follows is valid, so E_OUTOFMEMORY has to come from the injected fault
  // and not from a check.
  gpu::FailNth(gpu::Fault::State, 1);
  gpu::RasterizerDesc biased;
  biased.depthBias = -60;
  gpu::RasterizerState* rasterizer = nullptr;
  EXPECT_EQ(device_->CreateRasterizerState(&biased, &rasterizer), E_OUTOFMEMORY);
}

}  // namespace

namespace {

class Copies : public gpu_testing::DeviceTest {};

// Whole-resource copies that must be turned away. CopyResource returns nothing, so the refusal and
// copy counters carry the result.
TEST_F(Copies, OnlyResourcesOfTheSameShapeAndFamilyAreCopied) {
  const uint8_t data[64] = {9};
  gpu::Buffer* source = MakeBuffer(64, gpu::Usage::Immutable, gpu::BIND_VERTEX_BUFFER, 0, data);
  gpu::Buffer* shorter = MakeBuffer(32, gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER);
  gpu::Buffer* immutable = MakeBuffer(64, gpu::Usage::Immutable, gpu::BIND_VERTEX_BUFFER, 0, data);
  gpu::Texture2D* texture = MakeTexture(RenderTargetDesc(4, 4, gpu::Format::R8G8B8A8_UNORM));
  // Same size and same 4 bytes per texel as `texture`, so only the format family can cause the
  // refusal.
  gpu::Texture2D* otherFamily = MakeTexture(RenderTargetDesc(4, 4, gpu::Format::R32_FLOAT));
  const uint32_t before = gpu::GetRecord().refusalCount;
  context_->CopyResource(shorter, source);
  context_->CopyResource(immutable, source);
  context_->CopyResource(otherFamily, texture);
  // A resource cannot be copied onto itself, even though shape and family match trivially.
  context_->CopyResource(texture, texture);
  EXPECT_EQ(gpu::GetRecord().refusalCount, before + 4);
  EXPECT_EQ(gpu::GetRecord().frame.copies, 0u);
  // The source starts with a 9, so even a copy cut to the shorter length would show in the first
  // byte.
  EXPECT_EQ(ReadBack(shorter), std::vector<uint8_t>(32, 0));
}

}  // namespace
