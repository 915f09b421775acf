// Image tests: the layer in execute mode on a real Vulkan device (lavapipe
// here), drawing into small targets that are read back and compared with
// references the tests compute, a tolerance per channel.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <type_traits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/gpu/frame_timing.h"
#include "platform/gpu/mode.h"
#include "platform/os/env.h"
#include "tests/platform_gpu/gpu_fixture.h"

namespace {

using gpu::Format;
using Rgba = std::array<int, 4>;
// Two steps out of 255 leave room for rounding: 0.5 is 127.5 steps, and a device may store 127 or
// 128.
constexpr int kTolerance = 2;

// Runs each test on a fresh device in execute mode and fails it if the validation message count
// moves. The helpers hand what they create to Keep, so a test releases nothing itself. The usual
// order is Target, the resources, Shader, then Layout with the same vertex entry, the draw, and
// ReadBack into ExpectImage.
class Images : public gpu_testing::DeviceTest {
 protected:
  // Under Vulkan's validation layers: a test passes only when they have
  // nothing to say about what the layer asked of Vulkan.
  void SetUp() override {
    // Set ahead of the mode request, so the setting is already there when execute mode starts.
    os::SetEnv("TILLHOLM_GPU_VALIDATE", "1");
    const std::string why = gpu::RequestMode(gpu::Mode::Execute);
    // A failure returns from SetUp before a device is made; GoogleTest then skips the test's body
    // but still calls TearDown.
    ASSERT_TRUE(why.empty()) << "no Vulkan device for the image tests (tools/setup installs lavapipe and the "
                                "validation layers): "
                             << why;
    // The count runs on across tests, so only its change matters. Taking it before the device is
    // created makes messages about the creation count too.
    messagesBefore_ = gpu::ValidationMessages();
    DeviceTest::SetUp();
  }
  void TearDown() override {
    // The device goes first, so that messages caused by destroying objects are in the count
    // compared below, and the mode changes back only once nothing is alive on it.
    DeviceTest::TearDown();
    EXPECT_EQ(gpu::ValidationMessages(), messagesBefore_) << "Vulkan validation messages (on stderr)";
    gpu::RequestMode(gpu::Mode::RecordOnly);
  }
  unsigned messagesBefore_ = 0;

  // Compiles one entry of images.hlsl and creates the shader kind named by T. Only the branch that
  // matches T is compiled in; a T that matches none leaves hr at E_FAIL and fails the check. Each
  // call compiles and creates anew, even for an entry used before.
  template <typename T>
  T* Shader(const char* entry, const char* profile) {
    // The bytes stay in the map under the entry's name because Layout needs the vertex shader's
    // code later.
    bytes_[entry] = gpu_testing::CompileFixture("images.hlsl", entry, profile);
    const std::vector<uint8_t>& code = bytes_[entry];
    T* shader = nullptr;
    HRESULT hr = E_FAIL;
    if constexpr (std::is_same_v<T, gpu::VertexShader>) hr = device_->CreateVertexShader(code.data(), code.size(), nullptr, &shader);
    if constexpr (std::is_same_v<T, gpu::PixelShader>) hr = device_->CreatePixelShader(code.data(), code.size(), nullptr, &shader);
    if constexpr (std::is_same_v<T, gpu::GeometryShader>) hr = device_->CreateGeometryShader(code.data(), code.size(), nullptr, &shader);
    if constexpr (std::is_same_v<T, gpu::HullShader>) hr = device_->CreateHullShader(code.data(), code.size(), nullptr, &shader);
    if constexpr (std::is_same_v<T, gpu::DomainShader>) hr = device_->CreateDomainShader(code.data(), code.size(), nullptr, &shader);
    EXPECT_EQ(hr, S_OK) << entry;
    return Keep(shader);
  }

  // Call Shader for vertexEntry first: the layout is checked against that shader's input
  // signature, and for a name not yet compiled the map lookup would add an empty entry and pass no
  // code.
  gpu::InputLayout* Layout(const std::vector<gpu::InputElementDesc>& elements, const char* vertexEntry) {
    const std::vector<uint8_t>& code = bytes_[vertexEntry];
    gpu::InputLayout* layout = nullptr;
    EXPECT_EQ(device_->CreateInputLayout(elements.data(), static_cast<uint32_t>(elements.size()), code.data(),
                                         code.size(), &layout),
              S_OK);
    return Keep(layout);
  }

  // A colour target of the given size, bound with a viewport over all of it.
  gpu::Texture2D* Target(uint32_t width, uint32_t height, gpu::RenderTargetView** view,
                         Format format = Format::R8G8B8A8_UNORM) {
    gpu::Texture2D* texture = MakeTexture(RenderTargetDesc(width, height, format));
    EXPECT_EQ(device_->CreateRenderTargetView(texture, nullptr, view), S_OK);
    Keep(*view);
    // The viewport is the only context state set here. A test that draws still passes the view to
    // OMSetRenderTargets, while a clear works on the view without that. With several targets the
    // last call's viewport stays.
    const gpu::Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
    context_->RSSetViewports(1, &viewport);
    return texture;
  }

  // Without a description the view takes the resource's own format and all its levels. That does
  // not work for a typeless resource, so the depth sampling test describes its view itself.
  gpu::ShaderResourceView* View(gpu::Resource* resource) {
    gpu::ShaderResourceView* view = nullptr;
    EXPECT_EQ(device_->CreateShaderResourceView(resource, nullptr, &view), S_OK);
    return Keep(view);
  }

  // Apart from the filter, the sampler keeps the defaults of SamplerDesc.
  gpu::SamplerState* Sampler(gpu::Filter filter) {
    gpu::SamplerDesc desc;
    desc.filter = filter;
    gpu::SamplerState* sampler = nullptr;
    EXPECT_EQ(device_->CreateSamplerState(&desc, &sampler), S_OK);
    return Keep(sampler);
  }

  // Direct3D 11 wants constant buffer sizes in multiples of 16 bytes; the callers pass 16, 48 or
  // 64.
  gpu::Buffer* Constants(const void* data, uint32_t bytes) {
    return MakeBuffer(bytes, gpu::Usage::Default, gpu::BIND_CONSTANT_BUFFER, 0, data);
  }

  // Uses slot 0 from offset 0, so a stride that differs from the vertex struct's size would shift
  // every vertex after the first.
  void BindVertices(gpu::Buffer* buffer, uint32_t stride) {
    const uint32_t offset = 0;
    context_->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  }

  // Expects four bytes a pixel and rows without padding, as ReadBack returns them. In an image 16
  // wide, pixel 6,6 starts at byte (6 x 16 + 6) x 4 = 408.
  static Rgba PixelAt(const std::vector<uint8_t>& image, uint32_t width, uint32_t x, uint32_t y) {
    const uint8_t* p = image.data() + (size_t{y} * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }

  // Every pixel against the reference, naming the first that differs.
  static void ExpectImage(const std::vector<uint8_t>& image, uint32_t width, uint32_t height,
                          const std::function<Rgba(uint32_t, uint32_t)>& reference, int tolerance = kTolerance) {
    // Fatal, because PixelAt does not check its index; an empty read-back ends the comparison
    // here.
    ASSERT_EQ(image.size(), size_t{width} * height * 4);
    int wrong = 0;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const Rgba got = PixelAt(image, width, x, y), want = reference(x, y);
        bool same = true;
        for (int c = 0; c < 4; ++c) same = same && std::abs(got[c] - want[c]) <= tolerance;
        // The counter rises for each differing pixel, but only the first three are described, so a
        // wholly wrong 32 x 32 image gives three messages and a total of 1024.
        if (!same && wrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << got[0] << " " << got[1] << " " << got[2] << " "
                        << got[3] << ", the reference " << want[0] << " " << want[1] << " " << want[2] << " "
                        << want[3];
      }
    EXPECT_EQ(wrong, 0) << "pixels that differ from the reference";
  }

  // Clamps first, then rounds halves away from zero, so 0.5 gives 127.5 and so 128, and 1.3 gives
  // 255.
  static int Unorm(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

  // A clear and a blue rectangle into an offscreen texture, then that
  // texture over the whole of another target, which is returned; each pass
  // within an event of its own ("first", "second").
  gpu::Texture2D* RenderAndSample();

  // Compiled code by entry name, written by Shader and read by Layout.
  std::map<std::string, std::vector<uint8_t>> bytes_;
};

// Six floats, 24 bytes, without padding. The struct is copied into vertex buffers as it is, so its
// order and the offsets in kFlatLayout have to change together.
struct FlatVertex {
  float x, y, z, w, u, v;
};
// The texture coordinate starts at byte 16, after the four position floats.
const std::vector<gpu::InputElementDesc> kFlatLayout = {
    {"POSITION", 0, Format::R32G32B32A32_FLOAT, 0, 0},
    {"TEXCOORD", 0, Format::R32G32_FLOAT, 0, 16},
};

// A rectangle in pixels of a target, as two clockwise triangles in clip space.
std::vector<FlatVertex> Rectangle(float left, float top, float right, float bottom, float width, float height,
                                  float z = 0.5f) {
  // Clip space runs from -1 to 1 with y upwards, while pixels count down from the top. In a target
  // 32 wide and high, x 8 becomes 8 / 32 x 2 - 1 = -0.5 and y 4 becomes 1 - 4 / 32 x 2 = 0.75.
  auto X = [&](float px) { return px / width * 2 - 1; };
  auto Y = [&](float py) { return 1 - py / height * 2; };
  const FlatVertex tl{X(left), Y(top), z, 1, 0, 0}, tr{X(right), Y(top), z, 1, 1, 0};
  const FlatVertex bl{X(left), Y(bottom), z, 1, 0, 1}, br{X(right), Y(bottom), z, 1, 1, 1};
  // Both triangles run clockwise on the screen, which the default culling needs. Whole pixel edges
  // pass between pixel centres, so a rectangle from 4 to 12 covers exactly pixels 4 to 11.
  return {tl, tr, bl, bl, tr, br};
}

constexpr uint32_t kSampledSize = 16;
Rgba SampledPicture(uint32_t x, uint32_t y) {
  return x >= 4 && x < 12 && y >= 4 && y < 12 ? Rgba{0, 0, 255, 255} : Rgba{128, 128, 128, 255};
}

TEST_F(Images, AClearFillsTheWholeTargetWithTheColour) {
  gpu::RenderTargetView* view = nullptr;
  gpu::Texture2D* target = Target(16, 8, &view);
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  context_->ClearRenderTargetView(view, colour);
  // 0.25, 0.5 and 0.75 of 255 are 63.75, 127.5 and 191.25, so the nearest bytes are 64, 128 and
  // 191.
  ExpectImage(ReadBack(target, 0), 16, 8, [](uint32_t, uint32_t) { return Rgba{64, 128, 191, 255}; });
}

TEST_F(Images, TexturedAndSolidRectanglesLandWhereTheirPixelsSay) {
  constexpr uint32_t kSize = 32;
  gpu::RenderTargetView* view = nullptr;
  gpu::Texture2D* target = Target(kSize, kSize, &view);
  // A 4 x 4 texture whose texels all differ, so any flip or offset shows.
  std::array<uint8_t, 64> texels{};
  // Red rises by 16 a texel while green falls by 16: texel 5, the second of the second row, is 80,
  // 175, 7, 255.
  for (uint32_t i = 0; i < 16; ++i) texels[i * 4 + 0] = static_cast<uint8_t>(i * 16), texels[i * 4 + 1] = static_cast<uint8_t>(255 - i * 16), texels[i * 4 + 2] = 7, texels[i * 4 + 3] = 255;
  gpu::Texture2DDesc desc;
  desc.width = desc.height = 4;
  desc.format = Format::R8G8B8A8_UNORM;
  desc.bindFlags = gpu::BIND_SHADER_RESOURCE;
  // The row pitch: 4 texels of 4 bytes.
  const gpu::SubresourceData data{texels.data(), 16};
  gpu::ShaderResourceView* texture = View(MakeTexture(desc, &data));
  gpu::SamplerState* point = Sampler(gpu::Filter::MinMagMipPoint);
  // 16 pixels for 4 texels, so each texel covers a 4 x 4 block of pixels and point sampling hits
  // it well inside.
  std::vector<FlatVertex> vertices = Rectangle(8, 4, 24, 20, kSize, kSize);
  const std::vector<FlatVertex> solid = Rectangle(2, 24, 30, 30, kSize, kSize);
  // Both rectangles share one buffer: vertices 0 to 5 are the textured one, 6 to 11 the solid one,
  // which is what the start arguments of the two draws pick.
  vertices.insert(vertices.end(), solid.begin(), solid.end());
  gpu::Buffer* buffer = MakeBuffer(static_cast<uint32_t>(vertices.size() * sizeof(FlatVertex)), gpu::Usage::Immutable,
                                   gpu::BIND_VERTEX_BUFFER, 0, vertices.data());
  const float solidColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  gpu::Buffer* solidBuffer = Constants(solidColour, 16);

  const float black[4] = {0, 0, 0, 1};
  context_->ClearRenderTargetView(view, black);
  context_->OMSetRenderTargets(1, &view, nullptr);
  // This has to come before the Layout call below, which reads the code stored here.
  context_->VSSetShader(Shader<gpu::VertexShader>("FlatVS", "vs_5_0"));
  context_->IASetInputLayout(Layout(kFlatLayout, "FlatVS"));
  context_->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  BindVertices(buffer, sizeof(FlatVertex));
  context_->PSSetShader(Shader<gpu::PixelShader>("TexturedPS", "ps_5_0"));
  context_->SetShaderResources(gpu::Stage::Pixel, 0, 1, &texture);
  context_->SetSamplers(gpu::Stage::Pixel, 0, 1, &point);
  context_->Draw(6, 0);
  context_->PSSetShader(Shader<gpu::PixelShader>("SolidPS", "ps_5_0"));
  context_->SetConstantBuffers(gpu::Stage::Pixel, 1, 1, &solidBuffer);
  context_->Draw(6, 6);
  // Asks the layer's own record whether both draws were carried out, before the picture is looked
  // at.
  ASSERT_EQ(gpu::GetRecord().frame.Drawn(), 2u);

  ExpectImage(ReadBack(target, 0), kSize, kSize, [&](uint32_t x, uint32_t y) {
    if (x >= 8 && x < 24 && y >= 4 && y < 20) {
      // Undoes the mapping of the rectangle: pixel 13,9 gives (9 - 4) / 4 = 1 row and (13 - 8) / 4
      // = 1 column, so texel 5. The integer division has to come before the multiplication by 4.
      const uint32_t texel = (y - 4) / 4 * 4 + (x - 8) / 4;
      return Rgba{texels[texel * 4], texels[texel * 4 + 1], 7, 255};
    }
    if (x >= 2 && x < 30 && y >= 24 && y < 30) return Rgba{0, 0, 255, 255};
    return Rgba{0, 0, 0, 255};
  });
}

// A BC1 block of one colour (5:6:5), all indices 0.
std::array<uint8_t, 8> SolidBlock(uint16_t colour) {
  // The two end colours are equal and stored low byte first, so 0xF800 gives 00 F8 00 F8. Index 0
  // picks the first end colour for all 16 texels.
  return {static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>(colour >> 8),
          static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>(colour >> 8), 0, 0, 0, 0};
}

TEST_F(Images, ALitMeshWithABc1TextureIsShadedByItsNormal) {
  constexpr uint32_t kSize = 32;
  gpu::RenderTargetView* view = nullptr;
  gpu::Texture2D* target = Target(kSize, kSize, &view);
  // An 8 x 4 BC1 texture: a red block on the left, a green one on the right.
  const uint16_t red = 0xF800, green = 0x07E0;
  std::array<uint8_t, 16> blocks{};
  const auto left = SolidBlock(red), right = SolidBlock(green);
  std::copy(left.begin(), left.end(), blocks.begin());
  // A BC1 block is 8 bytes, so the second block, texels 4 to 7 across, starts at byte 8.
  std::copy(right.begin(), right.end(), blocks.begin() + 8);
  gpu::Texture2DDesc desc;
  desc.width = 8;
  desc.height = 4;
  desc.format = Format::BC1_UNORM;
  desc.bindFlags = gpu::BIND_SHADER_RESOURCE;
  // For a compressed format the pitch is that of a row of blocks: 2 blocks of 8 bytes.
  const gpu::SubresourceData data{blocks.data(), 16};
  gpu::ShaderResourceView* texture = View(MakeTexture(desc, &data));

  // A unit quad in x and y, scaled by a half and moved right by a quarter
  // through the matrix (row vectors), facing -z where the normal leans 53
  // degrees off the light.
  struct MeshVertex {
    float x, y, z, nx, ny, nz, u, v;
  };
  // The normal has length 1 (0.36 + 0.64), and its dot product with the light direction 0, 0, -1
  // is 0.6, the share of light the reference expects.
  const float nz = -0.6f, ny = 0.8f;
  const MeshVertex quad[] = {{-1, 1, 0.5f, 0, ny, nz, 0, 0}, {1, 1, 0.5f, 0, ny, nz, 1, 0},
                             {-1, -1, 0.5f, 0, ny, nz, 0, 1}, {1, -1, 0.5f, 0, ny, nz, 1, 1}};
  gpu::Buffer* vertices = MakeBuffer(sizeof(quad), gpu::Usage::Immutable, gpu::BIND_VERTEX_BUFFER, 0, quad);
  // The second triangle starts at vertex 2 and runs 2, 1, 3 to stay clockwise like the first; 1,
  // 2, 3 would be culled.
  const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
  gpu::Buffer* indexBuffer = MakeBuffer(sizeof(indices), gpu::Usage::Immutable, gpu::BIND_INDEX_BUFFER, 0, indices);
  // With row vectors the move sits in the last row. x of -1 becomes -0.5 + 0.25 = -0.25, which is
  // pixel 12 of 32, and x of 1 becomes 0.75, pixel 28; y keeps to the middle, 8 to 24.
  const float matrix[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.25f, 0, 0, 1};
  const float light[12] = {0, 0, -1, 0, /*colour*/ 1, 1, 1, 1, /*ambient*/ 0.1f, 0.1f, 0.1f, 1};
  gpu::Buffer* transform = Constants(matrix, sizeof(matrix));
  gpu::Buffer* lightBuffer = Constants(light, sizeof(light));
  gpu::SamplerState* point = Sampler(gpu::Filter::MinMagMipPoint);

  const float black[4] = {0, 0, 0, 1};
  context_->ClearRenderTargetView(view, black);
  context_->OMSetRenderTargets(1, &view, nullptr);
  context_->VSSetShader(Shader<gpu::VertexShader>("MeshVS", "vs_5_0"));
  // The offsets follow MeshVertex: three floats of position, three of normal from byte 12, two of
  // texture coordinate from byte 24.
  context_->IASetInputLayout(Layout({{"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0},
                                     {"NORMAL", 0, Format::R32G32B32_FLOAT, 0, 12},
                                     {"TEXCOORD", 0, Format::R32G32_FLOAT, 0, 24}},
                                    "MeshVS"));
  context_->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  BindVertices(vertices, sizeof(MeshVertex));
  // The format has to match the uint16_t elements of the index array.
  context_->IASetIndexBuffer(indexBuffer, Format::R16_UINT, 0);
  context_->SetConstantBuffers(gpu::Stage::Vertex, 0, 1, &transform);
  context_->PSSetShader(Shader<gpu::PixelShader>("LitPS", "ps_5_0"));
  context_->SetConstantBuffers(gpu::Stage::Pixel, 0, 1, &lightBuffer);
  context_->SetShaderResources(gpu::Stage::Pixel, 0, 1, &texture);
  context_->SetSamplers(gpu::Stage::Pixel, 0, 1, &point);
  context_->DrawIndexed(6, 0, 0);

  // The quad covers x 12..28 and y 8..24; the light: 0.6 of white plus 0.1.
  const int lit = Unorm(0.7f);
  ExpectImage(ReadBack(target, 0), kSize, kSize, [&](uint32_t x, uint32_t y) {
    if (x < 12 || x >= 28 || y < 8 || y >= 24) return Rgba{0, 0, 0, 255};
    // The quad is 16 pixels wide for 8 texels, so the border between the red and the green block
    // falls at 12 + 8 = 20.
    return x < 20 ? Rgba{lit, 0, 0, 255} : Rgba{0, lit, 0, 255};
  });
}

TEST_F(Images, TheNearerOfTwoTrianglesWinsTheDepthTestWhateverTheOrder) {
  constexpr uint32_t kSize = 24;
  gpu::RenderTargetView* view = nullptr;
  gpu::Texture2D* target = Target(kSize, kSize, &view);
  gpu::Texture2DDesc depthDesc;
  depthDesc.width = depthDesc.height = kSize;
  depthDesc.format = Format::D24_UNORM_S8_UINT;
  depthDesc.bindFlags = gpu::BIND_DEPTH_STENCIL;
  gpu::DepthStencilView* depth = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilView(MakeTexture(depthDesc), nullptr, &depth), S_OK);
  // Created directly rather than through a helper, so it has to be handed to Keep here, or
  // TearDown would find it alive.
  Keep(depth);
  // Near (z 0.2) covers x 0..16, far (z 0.8) covers x 8..24; the near one
  // is drawn first, so the overlap tests the depth, not the order.
  std::vector<FlatVertex> vertices = Rectangle(0, 0, 16, kSize, kSize, kSize, 0.2f);
  const std::vector<FlatVertex> far = Rectangle(8, 0, 24, kSize, kSize, kSize, 0.8f);
  vertices.insert(vertices.end(), far.begin(), far.end());
  gpu::Buffer* buffer = MakeBuffer(static_cast<uint32_t>(vertices.size() * sizeof(FlatVertex)), gpu::Usage::Immutable,
                                   gpu::BIND_VERTEX_BUFFER, 0, vertices.data());
  const float green[4] = {0, 1, 0, 1}, red[4] = {1, 0, 0, 1};
  gpu::Buffer* nearColour = Constants(green, 16);
  gpu::Buffer* farColour = Constants(red, 16);

  const float black[4] = {0, 0, 0, 1};
  context_->ClearRenderTargetView(view, black);
  // Cleared to the far end, 1.0, so that both rectangles, at 0.2 and 0.8, would pass against an
  // untouched pixel.
  context_->ClearDepthStencilView(depth, gpu::CLEAR_DEPTH | gpu::CLEAR_STENCIL, 1.0f, 0);
  context_->OMSetRenderTargets(1, &view, depth);
  context_->VSSetShader(Shader<gpu::VertexShader>("FlatVS", "vs_5_0"));
  context_->IASetInputLayout(Layout(kFlatLayout, "FlatVS"));
  context_->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  BindVertices(buffer, sizeof(FlatVertex));
  context_->PSSetShader(Shader<gpu::PixelShader>("SolidPS", "ps_5_0"));
  // The colour is a constant, not part of the vertices, so each rectangle needs its own draw with
  // its own buffer in slot 1.
  context_->SetConstantBuffers(gpu::Stage::Pixel, 1, 1, &nearColour);
  context_->Draw(6, 0);
  context_->SetConstantBuffers(gpu::Stage::Pixel, 1, 1, &farColour);
  // No depth state is set, so Direct3D's default applies: pass when less, and write. In columns 8
  // to 15 the stored 0.2 rejects 0.8; without the test the later red would cover the green there.
  context_->Draw(6, 6);

  ExpectImage(ReadBack(target, 0), kSize, kSize,
              [](uint32_t x, uint32_t) { return x < 16 ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255}; });
}

TEST_F(Images, ClockwiseTrianglesAreFrontFacesAndCounterClockwiseOnesAreCulled) {
  constexpr uint32_t kSize = 16;
  gpu::RenderTargetView* view = nullptr;
  gpu::Texture2D* target = Target(kSize, kSize, &view);
  // Two rectangles, the right one with its triangles' corners reversed.
  std::vector<FlatVertex> vertices = Rectangle(0, 0, 8, kSize, kSize, kSize);
  std::vector<FlatVertex> reversed = Rectangle(8, 0, 16, kSize, kSize, kSize);
  // Swapping two corners of each triangle reverses its direction and leaves its area as it was:
  // the first becomes top-left, bottom-left, top-right. If culling were off, the right half would
  // turn white.
  std::swap(reversed[1], reversed[2]);
  std::swap(reversed[4], reversed[5]);
  vertices.insert(vertices.end(), reversed.begin(), reversed.end());
  gpu::Buffer* buffer = MakeBuffer(static_cast<uint32_t>(vertices.size() * sizeof(FlatVertex)), gpu::Usage::Immutable,
                                   gpu::BIND_VERTEX_BUFFER, 0, vertices.data());
  const float white[4] = {1, 1, 1, 1};
  gpu::Buffer* colour = Constants(white, 16);
  const float black[4] = {0, 0, 0, 1};
  context_->ClearRenderTargetView(view, black);
  context_->OMSetRenderTargets(1, &view, nullptr);
  context_->VSSetShader(Shader<gpu::VertexShader>("FlatVS", "vs_5_0"));
  context_->IASetInputLayout(Layout(kFlatLayout, "FlatVS"));
  context_->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  BindVertices(buffer, sizeof(FlatVertex));
  context_->PSSetShader(Shader<gpu::PixelShader>("SolidPS", "ps_5_0"));
  context_->SetConstantBuffers(gpu::Stage::Pixel, 1, 1, &colour);
  context_->Draw(12, 0);  // the default rasterizer state culls back faces
  ExpectImage(ReadBack(target, 0), kSize, kSize,
              [](uint32_t x, uint32_t) { return x < 8 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255}; });
}

TEST_F(Images, AGeometryShaderMakesASquareOfAPoint) {
  constexpr uint32_t kSize = 16;
  gpu::RenderTargetView* view = nullptr;
  gpu::Texture2D* target = Target(kSize, kSize, &view);
  const float point[4] = {-0.25f, 0.25f, 0.5f, 1};  // pixel 6,6
  gpu::Buffer* buffer = MakeBuffer(sizeof(point), gpu::Usage::Immutable, gpu::BIND_VERTEX_BUFFER, 0, point);
  const float halfSize[4] = {0.25f, 0.25f, 0, 0};  // 2 pixels each way
  gpu::Buffer* sprite = Constants(halfSize, 16);
  const float yellow[4] = {1, 1, 0, 1};
  gpu::Buffer* colour = Constants(yellow, 16);
  const float black[4] = {0, 0, 0, 1};
  context_->ClearRenderTargetView(view, black);
  context_->OMSetRenderTargets(1, &view, nullptr);
  context_->VSSetShader(Shader<gpu::VertexShader>("PointVS", "vs_5_0"));
  // PointVS gets a position alone, so the vertex is 16 bytes, as the stride below says.
  context_->IASetInputLayout(Layout({{"POSITION", 0, Format::R32G32B32A32_FLOAT, 0, 0}}, "PointVS"));
  context_->IASetPrimitiveTopology(gpu::Topology::PointList);
  // A single vertex is drawn; the square's corners come from the geometry shader.
  BindVertices(buffer, 16);
  context_->GSSetShader(Shader<gpu::GeometryShader>("SquareGS", "gs_5_0"));
  // Constant buffers are bound per stage, so the half size in slot 0 of the geometry stage does
  // not touch the pixel shader's slots.
  context_->SetConstantBuffers(gpu::Stage::Geometry, 0, 1, &sprite);
  context_->PSSetShader(Shader<gpu::PixelShader>("SolidPS", "ps_5_0"));
  context_->SetConstantBuffers(gpu::Stage::Pixel, 1, 1, &colour);
  context_->Draw(1, 0);
  ExpectImage(ReadBack(target, 0), kSize, kSize, [](uint32_t x, uint32_t y) {
    // The centre at 6 and 2 pixels each way give the edges 4 and 8, so pixels 4 to 7.
    return x >= 4 && x < 8 && y >= 4 && y < 8 ? Rgba{255, 255, 0, 255} : Rgba{0, 0, 0, 255};
  });
}

TEST_F(Images, ATessellatedTriangleCoversWhatItsPatchCovers) {
  constexpr uint32_t kSize = 32;
  gpu::RenderTargetView* view = nullptr;
  gpu::Texture2D* target = Target(kSize, kSize, &view);
  // A clockwise right triangle: top-left, top-right, bottom-left corners
  // of the target, drawn with the default (back-culling) state.
  const float patch[12] = {-1, 1, 0.5f, 1, 1, 1, 0.5f, 1, -1, -1, 0.5f, 1};
  gpu::Buffer* buffer = MakeBuffer(sizeof(patch), gpu::Usage::Immutable, gpu::BIND_VERTEX_BUFFER, 0, patch);
  const float cyan[4] = {0, 1, 1, 1};
  gpu::Buffer* colour = Constants(cyan, 16);
  const float black[4] = {0, 0, 0, 1};
  context_->ClearRenderTargetView(view, black);
  context_->OMSetRenderTargets(1, &view, nullptr);
  context_->VSSetShader(Shader<gpu::VertexShader>("PointVS", "vs_5_0"));
  context_->IASetInputLayout(Layout({{"POSITION", 0, Format::R32G32B32A32_FLOAT, 0, 0}}, "PointVS"));
  // With a hull shader bound the input has to be a patch list; here three vertices make one patch,
  // so Draw(3, 0) is a single patch.
  context_->IASetPrimitiveTopology(gpu::Topology::PatchList3);
  BindVertices(buffer, 16);
  // The hull and domain shaders go together: one sets how finely the patch is divided, the other
  // places the resulting vertices.
  context_->HSSetShader(Shader<gpu::HullShader>("TriangleHS", "hs_5_0"));
  context_->DSSetShader(Shader<gpu::DomainShader>("TriangleDS", "ds_5_0"));
  context_->PSSetShader(Shader<gpu::PixelShader>("SolidPS", "ps_5_0"));
  context_->SetConstantBuffers(gpu::Stage::Pixel, 1, 1, &colour);
  context_->Draw(3, 0);
  const std::vector<uint8_t> image = ReadBack(target, 0);
  // Pixels a pixel or more away from the diagonal edge: inside above it.
  int checked = 0;
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      // Measured from the pixel's centre: pixel 0,0 gives 1 - 32 = -31, well inside, and 31,31
      // gives 31, well outside.
      const float edge = (x + 0.5f) + (y + 0.5f) - kSize;  // < 0 inside
      // Skips the pixels whose coordinates add up to 30, 31 or 32, next to the diagonal, where
      // rounding of the tessellated edge may decide either way.
      if (std::abs(edge) < 1.5f) continue;
      const Rgba want = edge < 0 ? Rgba{0, 255, 255, 255} : Rgba{0, 0, 0, 255};
      // Compared without a tolerance, as the channels are either 0 or 255.
      EXPECT_EQ(PixelAt(image, kSize, x, y), want) << "pixel " << x << "," << y;
      ++checked;
    }
  // 1024 pixels less the 31 + 32 + 31 skipped leave 930, so this guards against a loop that passes
  // because it compared too little.
  EXPECT_GT(checked, 900);
}

gpu::Texture2D* Images::RenderAndSample() {
  constexpr uint32_t kSize = kSampledSize;
  gpu::RenderTargetView* offscreenView = nullptr;
  gpu::Texture2D* offscreen = Target(kSize, kSize, &offscreenView);
  gpu::RenderTargetView* finalView = nullptr;
  // Each Target call sets the viewport. The second one stays for both passes, which fits because
  // the two targets have the same size.
  gpu::Texture2D* final = Target(kSize, kSize, &finalView);
  std::vector<FlatVertex> vertices = Rectangle(4, 4, 12, 12, kSize, kSize);
  const std::vector<FlatVertex> whole = Rectangle(0, 0, kSize, kSize, kSize, kSize);
  vertices.insert(vertices.end(), whole.begin(), whole.end());
  gpu::Buffer* buffer = MakeBuffer(static_cast<uint32_t>(vertices.size() * sizeof(FlatVertex)), gpu::Usage::Immutable,
                                   gpu::BIND_VERTEX_BUFFER, 0, vertices.data());
  const float blue[4] = {0, 0, 1, 1};
  gpu::Buffer* colour = Constants(blue, 16);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  gpu::ShaderResourceView* sampled = View(offscreen);
  gpu::SamplerState* point = Sampler(gpu::Filter::MinMagMipPoint);
  // The shaders and the layout are made before the first event begins, so the events hold just the
  // clear, the bindings and the draws.
  gpu::VertexShader* flat = Shader<gpu::VertexShader>("FlatVS", "vs_5_0");
  gpu::InputLayout* layout = Layout(kFlatLayout, "FlatVS");
  gpu::PixelShader* solid = Shader<gpu::PixelShader>("SolidPS", "ps_5_0");
  gpu::PixelShader* textured = Shader<gpu::PixelShader>("TexturedPS", "ps_5_0");
  context_->BeginEvent("first");
  context_->ClearRenderTargetView(offscreenView, grey);
  context_->OMSetRenderTargets(1, &offscreenView, nullptr);
  context_->VSSetShader(flat);
  context_->IASetInputLayout(layout);
  context_->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  BindVertices(buffer, sizeof(FlatVertex));
  context_->PSSetShader(solid);
  context_->SetConstantBuffers(gpu::Stage::Pixel, 1, 1, &colour);
  context_->Draw(6, 0);
  context_->EndEvent();
  context_->BeginEvent("second");
  // The final target replaces the offscreen one before the latter is bound for reading: Direct3D
  // does not let a texture be an output and a shader input at once and would leave the input slot
  // empty.
  context_->OMSetRenderTargets(1, &finalView, nullptr);
  // The vertex shader, layout, topology and vertex buffer stay bound from the first pass.
  context_->PSSetShader(textured);
  context_->SetShaderResources(gpu::Stage::Pixel, 0, 1, &sampled);
  context_->SetSamplers(gpu::Stage::Pixel, 0, 1, &point);
  // The final target is not cleared, because this rectangle covers all of it. The timing test
  // counts on that when it expects no clear in this pass.
  context_->Draw(6, 6);
  context_->EndEvent();
  return final;
}

TEST_F(Images, WhatIsRenderedIntoATextureIsSampledByTheNextPass) {
  gpu::Texture2D* final = RenderAndSample();
  ExpectImage(ReadBack(final, 0), kSampledSize, kSampledSize, SampledPicture);
}

// A frame asked for is carried out pass by pass, each pass's work counted
// under its event, with the same picture; the frames around it are not timed.
TEST_F(Images, ATimedFrameIsCountedPassByPassWithTheSamePicture) {
  // Ends the frame that holds whatever was done so far, so the request below starts from a fresh
  // one.
  swapChain_->Present(0, 0);
  gpu::FrameTime before;
  // Another test in the same process may have timed a frame already, so an earlier result is
  // allowed and only has to be older than the one made here.
  const bool earlier = gpu::LastFrameTime(before);
  gpu::TimeNextFrame();
  swapChain_->Present(0, 0);  // the timed frame begins here
  // presents counts the frames already finished, so the frame now under way gets the next number.
  // It has to be read before the Present that ends it.
  const uint32_t timed = gpu::GetRecord().presents + 1;
  gpu::Texture2D* final = RenderAndSample();
  swapChain_->Present(0, 0);
  // The result read below must still be that of the timed frame, which shows that this one did not
  // replace it.
  swapChain_->Present(0, 0);  // an untimed frame after it
  gpu::FrameTime frame;
  ASSERT_TRUE(gpu::LastFrameTime(frame));
  EXPECT_TRUE(!earlier || before.frame < timed);
  EXPECT_EQ(frame.frame, timed);
  std::vector<std::string> names;
  for (const gpu::PassTime& p : frame.passes) names.push_back(p.pass);
  // Also fixes the order: the two events of RenderAndSample have to sit at indexes 1 and 2, where
  // the checks below pick them up.
  EXPECT_EQ(names, (std::vector<std::string>{"", "first", "second", "Present"}));
  const gpu::PassTime &first = frame.passes[1], &second = frame.passes[2];
  EXPECT_EQ(first.draws, 1u);
  EXPECT_EQ(first.clears, 1u);
  // One rectangle of two triangles, three vertices each.
  EXPECT_EQ(first.vertices, 6u);
  EXPECT_EQ(second.draws, 1u);
  EXPECT_EQ(second.clears, 0u);
  for (const gpu::PassTime& p : frame.passes) {
    EXPECT_GE(p.deviceMs, 0.0) << p.pass;
    EXPECT_GE(p.recordMs, 0.0) << p.pass;
  }
  EXPECT_GT(first.deviceMs, 0.0) << "the first pass's work was waited for";
  // The total has to be the plain sum of the four passes, up to floating-point rounding.
  EXPECT_DOUBLE_EQ(frame.DeviceMs(), frame.passes[0].deviceMs + first.deviceMs + second.deviceMs +
                                         frame.passes[3].deviceMs);
  ExpectImage(ReadBack(final, 0), kSampledSize, kSampledSize, SampledPicture);
}

TEST_F(Images, AnUnboundTextureReadsZero) {
  constexpr uint32_t kSize = 8;
  gpu::RenderTargetView* view = nullptr;
  gpu::Texture2D* target = Target(kSize, kSize, &view);
  const std::vector<FlatVertex> vertices = Rectangle(0, 0, kSize, kSize, kSize, kSize);
  gpu::Buffer* buffer = MakeBuffer(static_cast<uint32_t>(vertices.size() * sizeof(FlatVertex)), gpu::Usage::Immutable,
                                   gpu::BIND_VERTEX_BUFFER, 0, vertices.data());
  const float white[4] = {1, 1, 1, 1};
  // White before the draw, so zeros in the result can only come from the draw itself.
  context_->ClearRenderTargetView(view, white);
  context_->OMSetRenderTargets(1, &view, nullptr);
  context_->VSSetShader(Shader<gpu::VertexShader>("FlatVS", "vs_5_0"));
  context_->IASetInputLayout(Layout(kFlatLayout, "FlatVS"));
  context_->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  BindVertices(buffer, sizeof(FlatVertex));
  // No texture or sampler is bound on this fresh device. Alpha is expected to be 0 as well, not
  // the 1 of an opaque black.
  context_->PSSetShader(Shader<gpu::PixelShader>("TexturedPS", "ps_5_0"));
  context_->Draw(6, 0);
  ExpectImage(ReadBack(target, 0), kSize, kSize, [](uint32_t, uint32_t) { return Rgba{0, 0, 0, 0}; });
}

}  // namespace

namespace {

TEST_F(Images, ADepthStencilClearReadsBackAsDirect3DLaysItOut) {
  gpu::Texture2DDesc desc;
  desc.width = 8;
  desc.height = 4;
  // Typeless, so that the same texture can be viewed as depth or read by a shader. The depth view
  // therefore has to name its format, which a null description would not do.
  desc.format = Format::R24G8_TYPELESS;
  desc.bindFlags = gpu::BIND_DEPTH_STENCIL | gpu::BIND_SHADER_RESOURCE;
  gpu::Texture2D* depth = MakeTexture(desc);
  const gpu::DepthStencilViewDesc viewDesc{Format::D24_UNORM_S8_UINT, gpu::ViewDimension::Texture2D};
  gpu::DepthStencilView* view = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilView(depth, &viewDesc, &view), S_OK);
  Keep(view);
  context_->ClearDepthStencilView(view, gpu::CLEAR_DEPTH | gpu::CLEAR_STENCIL, 0.5f, 7);
  const std::vector<uint8_t> bytes = ReadBack(depth, 0);
  ASSERT_EQ(bytes.size(), 8u * 4u * 4u);
  uint32_t texel;
  // Texel 13 is column 5 of row 1 in a texture 8 wide. A place away from the start also shows a
  // copy that gets no further than the first row.
  std::memcpy(&texel, bytes.data() + 4 * 13, 4);
  EXPECT_EQ(texel >> 24, 7u) << "stencil in the top byte";
  // Half of 16777215 is 8388607.5, so either neighbour is right, and the margin of 2 admits both.
  EXPECT_NEAR(static_cast<double>(texel & 0xFFFFFFu), 0.5 * 16777215.0, 2.0) << "depth in the low 24 bits";
}

TEST_F(Images, GeneratedMipsAverageTheLevelAbove) {
  // A 4 x 4 level of two colours in columns: its 2 x 2 and 1 x 1 levels
  // are their average.
  gpu::Texture2DDesc desc = RenderTargetDesc(4, 4, Format::R8G8B8A8_UNORM);
  // 4 x 4, 2 x 2 and 1 x 1, the full chain.
  desc.mipLevels = 3;
  // Mip generation also needs the texture to be bindable as a render target and as a shader
  // resource; RenderTargetDesc sets both.
  desc.miscFlags = gpu::RESOURCE_MISC_GENERATE_MIPS;
  gpu::Texture2D* texture = MakeTexture(desc);
  std::array<uint8_t, 64> level{};
  for (uint32_t i = 0; i < 16; ++i) {
    const bool left = i % 4 < 2;
    level[i * 4] = left ? 200 : 100;
    level[i * 4 + 1] = left ? 0 : 50;
    level[i * 4 + 3] = 255;
  }
  // Writes level 0 alone, 16 bytes a row, so what the other two levels hold afterwards comes from
  // GenerateMips.
  context_->UpdateSubresource(texture, 0, nullptr, level.data(), 16, 0);
  context_->GenerateMips(View(texture));
  // Each 2 x 2 group lies within one column colour, so level 1 keeps the two colours unmixed. A
  // filter reaching further across would blend them.
  ExpectImage(ReadBack(texture, 1), 2, 2,
              [](uint32_t x, uint32_t) { return x == 0 ? Rgba{200, 0, 0, 255} : Rgba{100, 50, 0, 255}; });
  // Here they meet: (200 + 100) / 2 = 150 and (0 + 50) / 2 = 25.
  ExpectImage(ReadBack(texture, 2), 1, 1, [](uint32_t, uint32_t) { return Rgba{150, 25, 0, 255}; });
}

}  // namespace

namespace {

TEST_F(Images, APlainTextureViewReadsAsAnArrayOfOne) {
  constexpr uint32_t kSize = 8;
  gpu::RenderTargetView* view = nullptr;
  gpu::Texture2D* target = Target(kSize, kSize, &view);
  // Red, green, blue and white, row by row, so a swapped row or column shows.
  const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  gpu::Texture2DDesc desc;
  desc.width = desc.height = 2;
  desc.format = Format::R8G8B8A8_UNORM;
  desc.bindFlags = gpu::BIND_SHADER_RESOURCE;
  const gpu::SubresourceData data{texels, 8};
  gpu::ShaderResourceView* texture = View(MakeTexture(desc, &data));
  gpu::SamplerState* point = Sampler(gpu::Filter::MinMagMipPoint);
  const std::vector<FlatVertex> vertices = Rectangle(0, 0, kSize, kSize, kSize, kSize);
  gpu::Buffer* buffer = MakeBuffer(static_cast<uint32_t>(vertices.size() * sizeof(FlatVertex)), gpu::Usage::Immutable,
                                   gpu::BIND_VERTEX_BUFFER, 0, vertices.data());
  context_->OMSetRenderTargets(1, &view, nullptr);
  context_->VSSetShader(Shader<gpu::VertexShader>("FlatVS", "vs_5_0"));
  context_->IASetInputLayout(Layout(kFlatLayout, "FlatVS"));
  context_->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  BindVertices(buffer, sizeof(FlatVertex));
  context_->PSSetShader(Shader<gpu::PixelShader>("LayeredPS", "ps_5_0"));
  // The view is of a plain texture with one slice and goes to slot 1; slot 0, which TexturedPS
  // reads in other tests, stays empty.
  context_->SetShaderResources(gpu::Stage::Pixel, 1, 1, &texture);
  context_->SetSamplers(gpu::Stage::Pixel, 0, 1, &point);
  context_->Draw(6, 0);
  ExpectImage(ReadBack(target, 0), kSize, kSize, [&](uint32_t x, uint32_t y) {
    // Each texel covers 4 x 4 pixels. Pixel 5,2 gives 2 / 4 x 2 + 5 / 4 = 1, the green texel, at
    // byte 4.
    const uint8_t* t = texels + (y / 4 * 2 + x / 4) * 4;
    return Rgba{t[0], t[1], t[2], t[3]};
  });
}

}  // namespace

namespace {

TEST_F(Images, ADepthTextureSampledThroughALinearSamplerReadsItsDepth) {
  constexpr uint32_t kSize = 8;
  gpu::Texture2DDesc desc;
  desc.width = desc.height = kSize;
  // One typeless texture with two typed views: D32_FLOAT for clearing the depth and R32_FLOAT for
  // reading it in the shader.
  desc.format = Format::R32_TYPELESS;
  desc.bindFlags = gpu::BIND_DEPTH_STENCIL | gpu::BIND_SHADER_RESOURCE;
  gpu::Texture2D* depth = MakeTexture(desc);
  const gpu::DepthStencilViewDesc depthDesc{Format::D32_FLOAT, gpu::ViewDimension::Texture2D};
  gpu::DepthStencilView* depthView = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilView(depth, &depthDesc, &depthView), S_OK);
  Keep(depthView);
  const gpu::ShaderResourceViewDesc readDesc{Format::R32_FLOAT, gpu::ViewDimension::Texture2D, 0, 1};
  gpu::ShaderResourceView* read = nullptr;
  ASSERT_EQ(device_->CreateShaderResourceView(depth, &readDesc, &read), S_OK);
  Keep(read);
  // The depth view is used for this clear alone and is not bound as an output, so the texture is
  // free to be read in the draw.
  context_->ClearDepthStencilView(depthView, gpu::CLEAR_DEPTH, 0.25f, 0);

  gpu::RenderTargetView* view = nullptr;
  gpu::Texture2D* target = Target(kSize, kSize, &view);
  // All texels hold the same depth, so filtering cannot change the value; what counts is that a
  // 32-bit float depth can be read through a linear sampler at all.
  gpu::SamplerState* linear = Sampler(gpu::Filter::MinMagMipLinear);
  const std::vector<FlatVertex> vertices = Rectangle(0, 0, kSize, kSize, kSize, kSize);
  gpu::Buffer* buffer = MakeBuffer(static_cast<uint32_t>(vertices.size() * sizeof(FlatVertex)), gpu::Usage::Immutable,
                                   gpu::BIND_VERTEX_BUFFER, 0, vertices.data());
  context_->OMSetRenderTargets(1, &view, nullptr);
  context_->VSSetShader(Shader<gpu::VertexShader>("FlatVS", "vs_5_0"));
  context_->IASetInputLayout(Layout(kFlatLayout, "FlatVS"));
  context_->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  BindVertices(buffer, sizeof(FlatVertex));
  context_->PSSetShader(Shader<gpu::PixelShader>("TexturedPS", "ps_5_0"));
  context_->SetShaderResources(gpu::Stage::Pixel, 0, 1, &read);
  context_->SetSamplers(gpu::Stage::Pixel, 0, 1, &linear);
  context_->Draw(6, 0);
  // Depth reads as (d, 0, 0, 1).
  ExpectImage(ReadBack(target, 0), kSize, kSize, [](uint32_t, uint32_t) { return Rgba{64, 0, 0, 255}; });
}

}  // namespace

namespace {

// Draws one solid rectangle into a small target, on the fixture's device.
void DrawOneRectangle(gpu::Device* device, gpu::DeviceContext* context) {
  // Takes the device as an argument and stays clear of the fixture's helpers, which create on the
  // fixture's own device. So it also has to release what it makes, or the caller's device would
  // not be the last thing to go.
  gpu::Texture2DDesc desc;
  desc.width = desc.height = 4;
  desc.format = Format::R8G8B8A8_UNORM;
  desc.bindFlags = gpu::BIND_RENDER_TARGET;
  gpu::Texture2D* target = nullptr;
  gpu::RenderTargetView* view = nullptr;
  // A failed assertion leaves this function only; the caller goes on with its run.
  ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &target), S_OK);
  ASSERT_EQ(device->CreateRenderTargetView(target, nullptr, &view), S_OK);
  const std::vector<uint8_t> vs = gpu_testing::CompileFixture("images.hlsl", "FlatVS", "vs_5_0");
  const std::vector<uint8_t> ps = gpu_testing::CompileFixture("images.hlsl", "SolidPS", "ps_5_0");
  gpu::VertexShader* vertexShader = nullptr;
  gpu::PixelShader* pixelShader = nullptr;
  gpu::InputLayout* layout = nullptr;
  ASSERT_EQ(device->CreateVertexShader(vs.data(), vs.size(), nullptr, &vertexShader), S_OK);
  ASSERT_EQ(device->CreatePixelShader(ps.data(), ps.size(), nullptr, &pixelShader), S_OK);
  ASSERT_EQ(device->CreateInputLayout(kFlatLayout.data(), 2, vs.data(), vs.size(), &layout), S_OK);
  const std::vector<FlatVertex> vertices = Rectangle(0, 0, 4, 4, 4, 4);
  gpu::BufferDesc bufferDesc{static_cast<uint32_t>(vertices.size() * sizeof(FlatVertex)), gpu::Usage::Immutable,
                             gpu::BIND_VERTEX_BUFFER};
  const gpu::SubresourceData data{vertices.data()};
  gpu::Buffer* buffer = nullptr;
  ASSERT_EQ(device->CreateBuffer(&bufferDesc, &data, &buffer), S_OK);
  const gpu::Viewport viewport{0, 0, 4, 4, 0, 1};
  const uint32_t stride = sizeof(FlatVertex), offset = 0;
  context->RSSetViewports(1, &viewport);
  context->OMSetRenderTargets(1, &view, nullptr);
  context->VSSetShader(vertexShader);
  context->PSSetShader(pixelShader);
  context->IASetInputLayout(layout);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  // No constant buffer is bound and the picture is not read back: the draw is there to make the
  // layer need a pipeline.
  context->Draw(6, 0);
  // Unbinds everything first, so the context no longer refers to the objects released next, in the
  // reverse order of their creation.
  context->ClearState();
  for (gpu::Object* o : std::initializer_list<gpu::Object*>{buffer, layout, pixelShader, vertexShader, view, target})
    o->Release();
}

// Gives 0 for a file that cannot be opened, so a list that was never written fails the check for
// one line.
size_t LinesOf(const std::string& path) {
  std::ifstream file(path);
  size_t lines = 0;
  for (std::string line; std::getline(file, line);) ++lines;
  return lines;
}

TEST_F(Images, APipelineListedByAnEarlierRunIsBuiltBeforeItsFirstDraw) {
  // The process id keeps test programs running side by side from sharing a list.
  const std::string list = testing::TempDir() + "/gpu_pipelines_" + std::to_string(::getpid()) + ".txt";
  // A list left by an earlier process with the same id would make the first run look like the
  // second.
  std::remove(list.c_str());
  gpu::KeepPipelineList(list);
  // Each device stands for a run: the first builds the pipeline at the draw
  // and lists it; the second builds it when its shaders are made, so the
  // draw finds it and lists nothing more.
  for (int run = 0; run < 2; ++run) {
    gpu::Device* device = nullptr;
    gpu::DeviceContext* context = nullptr;
    // Made without a window or swap chain, beside the fixture's device, which stays alive
    // throughout.
    ASSERT_EQ(gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr,
                                            &device, nullptr, &context),
              S_OK);
    DrawOneRectangle(device, context);
    context->Release();
    device->Release();
    // Read after the device is gone, so the line has to be in the file by then. After the second
    // run a count of 2 would mean that the same pipeline was listed again.
    EXPECT_EQ(LinesOf(list), 1u) << "after run " << run + 1;
  }
  gpu::KeepPipelineList("");
  std::remove(list.c_str());
}

}  // namespace
