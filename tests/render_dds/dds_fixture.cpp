/*
 * Gives each test a device, loads files through the DDS reader and turns the loaded texture back
 * into bytes that can be compared. A test writes a file into the scratch folder, Load keeps the
 * resulting texture and view in the fixture, and ReadBack copies that texture into a staging one
 * and maps it. A test that wants another feature level switches before Load, since a texture
 * belongs to the device that made it. TearDown releases all of this before it counts live objects,
 * so a reference held elsewhere shows up as a failure.
 */
#include "tests/render_dds/dds_fixture.h"

#include <algorithm>

#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "render/dds_reader.h"

namespace dds_testing {
namespace {

// The creation method passed in fixes both T and Desc, so it must match the dimension of the
// source, which is cast without a check. The caller owns the returned texture.
template <typename T, typename Desc>
gpu::Resource* StagingCopy(gpu::Device* device, gpu::Resource* source,
                           HRESULT (gpu::Device::*create)(const Desc*, const gpu::SubresourceData*, T**)) {
  Desc desc;
  static_cast<T*>(source)->GetDesc(&desc);
  // A staging resource takes no bind flags and needs CPU read access to be mapped. Size, format,
  // levels and items stay as they were, because CopyResource requires them to match.
  desc.usage = gpu::Usage::Staging;
  desc.bindFlags = 0;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
  desc.miscFlags = 0;
  T* staging = nullptr;
  EXPECT_EQ((device->*create)(&desc, nullptr, &staging), S_OK);
  return staging;
}

}  // namespace

// Widens byte by byte, so it is right for ASCII names only; a path with other letters has to be
// passed to the reader as a UTF-16 literal.
std::u16string Wide(const std::string& path) { return std::u16string(path.begin(), path.end()); }

TextureShape ShapeOf(gpu::Resource* resource) {
  TextureShape s;
  s.dimension = resource->Dimension();
  switch (s.dimension) {
    case gpu::ResourceDimension::Texture1D: {
      gpu::Texture1DDesc d;
      static_cast<gpu::Texture1D*>(resource)->GetDesc(&d);
      // Extents a dimension lacks are set to 1, not 0, so that level sizes can be computed the
      // same way for every kind of texture.
      s = {s.dimension, d.format, d.width, 1, 1, d.mipLevels, d.arraySize, d.miscFlags};
      break;
    }
    case gpu::ResourceDimension::Texture2D: {
      gpu::Texture2DDesc d;
      static_cast<gpu::Texture2D*>(resource)->GetDesc(&d);
      s = {s.dimension, d.format, d.width, d.height, 1, d.mipLevels, d.arraySize, d.miscFlags};
      break;
    }
    case gpu::ResourceDimension::Texture3D: {
      gpu::Texture3DDesc d;
      static_cast<gpu::Texture3D*>(resource)->GetDesc(&d);
      s = {s.dimension, d.format, d.width, d.height, d.depth, d.mipLevels, 1, d.miscFlags};
      break;
    }
    case gpu::ResourceDimension::Buffer: break;
  }
  return s;
}

void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  // Writes the low byte first, as DDS files store numbers: 16385 becomes 01 40 00 00. An offset
  // outside the file throws through at().
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

DdsTest::DdsTest() : cwd_(dir_.path()) {}

void DdsTest::SetUp() { UseFeatureLevel(gpu::FeatureLevel::Level_11_0); }

void DdsTest::TearDown() {
  ReleaseLoaded();
  if (context_) context_->Release();
  gpu::ReleaseAndNull(device_);
  gpu::ClearFaults();
  EXPECT_EQ(gpu::GetRecord().LiveTotal(), 0u) << "objects of the GPU layer left alive";
}

void DdsTest::UseFeatureLevel(gpu::FeatureLevel level) {
  if (context_) context_->Release();
  // Cleared before the assertion below can return early; otherwise TearDown would release the old
  // context a second time.
  context_ = nullptr;
  gpu::ReleaseAndNull(device_);
  ASSERT_EQ(gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, &level, 1, nullptr, nullptr, &device_,
                                          nullptr, &context_),
            S_OK);
}

void DdsTest::Write(const std::string& name, const ddsgen::DdsDesc& desc) {
  std::string error;
  const std::vector<uint8_t> bytes = ddsgen::WriteDds(desc, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  WriteBytes(name, bytes);
}

void DdsTest::WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  dir_.Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

HRESULT DdsTest::Load(const std::string& name, uint32_t maxSize) {
  // Drops the result of an earlier Load, so a test may load several files in turn without leaking
  // the first.
  ReleaseLoaded();
  const std::u16string path = Wide(name);
  return LoadDDSTextureEx(device_, path.c_str(), maxSize, gpu::Usage::Default, gpu::BIND_SHADER_RESOURCE, 0, &texture_,
                          &view_);
}

void DdsTest::ReleaseLoaded() {
  gpu::ReleaseAndNull(view_);
  gpu::ReleaseAndNull(texture_);
}

std::vector<uint8_t> DdsTest::ReadBack(uint32_t subresource) {
  if (!texture_) return {};
  gpu::Resource* staging = nullptr;
  switch (texture_->Dimension()) {
    case gpu::ResourceDimension::Texture1D:
      staging = StagingCopy(device_, texture_, &gpu::Device::CreateTexture1D);
      break;
    case gpu::ResourceDimension::Texture2D:
      staging = StagingCopy(device_, texture_, &gpu::Device::CreateTexture2D);
      break;
    case gpu::ResourceDimension::Texture3D:
      staging = StagingCopy(device_, texture_, &gpu::Device::CreateTexture3D);
      break;
    case gpu::ResourceDimension::Buffer: break;
  }
  if (!staging) return {};
  context_->CopyResource(staging, texture_);
  const TextureShape shape = ShapeOf(texture_);
  // Subresources run through all levels of one item before the next item. With 4 levels,
  // subresource 5 is level 1 of item 1, and an 8 by 8 texture is 4 by 4 there.
  const uint32_t mip = subresource % shape.mipLevels;
  const uint32_t w = std::max(1u, shape.width >> mip), h = std::max(1u, shape.height >> mip);
  const uint32_t depth = std::max(1u, shape.depth >> mip);
  const gpu::SurfaceInfo info = gpu::GetSurfaceInfo(shape.format, w, h);
  std::vector<uint8_t> bytes;
  gpu::MappedSubresource mapped;
  if (context_->Map(staging, subresource, gpu::Map::Read, 0, &mapped) == S_OK) {
    const auto* base = static_cast<const uint8_t*>(mapped.data);
    for (uint32_t z = 0; z < depth; ++z)
      for (uint64_t row = 0; row < info.rows; ++row) {
        // Rows and slices are found by the mapped pitches, which may include padding, but only
        // rowBytes of each row are kept.
        const uint8_t* begin = base + z * uint64_t{mapped.depthPitch} + row * mapped.rowPitch;
        bytes.insert(bytes.end(), begin, begin + info.rowBytes);
      }
    context_->Unmap(staging, subresource);
  }
  staging->Release();
  return bytes;
}

}  // namespace dds_testing
