#pragma once
// A device on the default adapter (at a feature level a test may choose),
// a scratch folder made current, files written by our DDS writer, and the
// texture and view a load made, read back through staging copies. The test
// ends by checking that the reader left no object of the GPU layer alive.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "tests/support/temp_dir.h"
#include "tools/ddsgen/dds_writer.h"

namespace dds_testing {

// A game path as the reader takes it.
std::u16string Wide(const std::string& path);

// The shape of any texture, from its desc.
struct TextureShape {
  gpu::ResourceDimension dimension = gpu::ResourceDimension::Buffer;
  gpu::Format format = gpu::Format::UNKNOWN;
  uint32_t width = 0, height = 0, depth = 0, mipLevels = 0, arraySize = 0, miscFlags = 0;
};
TextureShape ShapeOf(gpu::Resource* resource);

// Names the cases of a parameterised test by their `name` field.
struct CaseName {
  template <typename T>
  std::string operator()(const testing::TestParamInfo<T>& info) const {
    return info.param.name;
  }
};

// Patches a 32-bit field of a file's bytes.
void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

class DdsTest : public testing::Test {
 protected:
  DdsTest();
  void SetUp() override;
  void TearDown() override;

  // Replaces the device with one of this feature level.
  void UseFeatureLevel(gpu::FeatureLevel level);
  // Writes a file into the scratch folder (name with "/" separators).
  void Write(const std::string& name, const ddsgen::DdsDesc& desc);
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes);
  // Loads a file with default usage and shader-resource binding, keeping
  // the texture and its view for the checks.
  HRESULT Load(const std::string& name, uint32_t maxSize = 0);
  void ReleaseLoaded();
  // One subresource of the loaded texture, row after row and slice after
  // slice without padding.
  std::vector<uint8_t> ReadBack(uint32_t subresource);

  testing_support::TempDir dir_;
  testing_support::ScopedCurrentDir cwd_;
  gpu::Device* device_ = nullptr;
  gpu::DeviceContext* context_ = nullptr;
  gpu::Resource* texture_ = nullptr;
  gpu::ShaderResourceView* view_ = nullptr;
};

}  // namespace dds_testing
