// One-dimensional, two-dimensional, cube and volume files with arrays, their
// views, and the levels dropped for a maximum size.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/gpu/record.h"
#include "render/dds_reader.h"
#include "tests/render_dds/dds_fixture.h"

namespace {

using dds_testing::DdsTest;
using gpu::Format;
using gpu::ResourceDimension;
using gpu::ViewDimension;
using ddsgen::Shape;

// Descriptions built here are written to disk and loaded, and the texture, its view and its bytes
// are compared with them. Shapes covers whole files and checks what kind of resource and view each
// gives, while MipDropping passes a maximum size and checks which of the file's levels remain.
// Both read back from the last array item, because its place in the file depends on the size of
// all items before it. Two further tests cover the size of a written file and the case where no
// level fits.
ddsgen::DdsDesc File(Shape shape, Format format, uint32_t w, uint32_t h, uint32_t d, uint32_t mips, uint32_t array,
                     bool dx10) {
  ddsgen::DdsDesc desc;
  desc.shape = shape;
  desc.format = format;
  desc.width = w;
  desc.height = h;
  desc.depth = d;
  desc.mipLevels = mips;
  desc.arraySize = array;
  desc.dx10 = dx10;
  return desc;
}

// Pairs a file with the resource and view it must give. The two counts differ for cubes: a file of
// 3 cubes has 18 slices but a view array size of 3.
struct ShapeCase {
  const char* name;
  ddsgen::DdsDesc file;
  ResourceDimension dimension;
  uint32_t slices;  // of the texture: array items, six per cube
  ViewDimension view;
  uint32_t viewArraySize;  // cubes for cube arrays
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class Shapes : public DdsTest, public testing::WithParamInterface<ShapeCase> {};

// The texture and view have the file's shape, and the data of the last
// item's second level come from where the file holds them.
TEST_P(Shapes, GiveTheirTextureAndView) {
  const ShapeCase& c = GetParam();
  Write("shape.dds", c.file);
  ASSERT_EQ(Load("shape.dds"), S_OK);
  const dds_testing::TextureShape shape = dds_testing::ShapeOf(texture_);
  const uint32_t levels = ddsgen::LevelCount(c.file);
  EXPECT_EQ(shape.dimension, c.dimension);
  EXPECT_EQ(shape.arraySize, c.slices);
  EXPECT_EQ(shape.mipLevels, levels);
  EXPECT_EQ(shape.depth, c.file.shape == Shape::Texture3D ? c.file.depth : 1u);
  // Cube and cube array textures are two-dimensional resources, told from plain arrays by this
  // flag alone.
  EXPECT_EQ(shape.miscFlags, c.file.shape == Shape::Cube ? gpu::RESOURCE_MISC_TEXTURECUBE : 0u);
  gpu::ShaderResourceViewDesc view;
  view_->GetDesc(&view);
  EXPECT_EQ(view.viewDimension, c.view);
  EXPECT_EQ(view.mipLevels, levels);
  // The other views have no array size to compare, so the 1 in their cases is not checked.
  if (c.view == ViewDimension::Texture1DArray || c.view == ViewDimension::Texture2DArray ||
      c.view == ViewDimension::TextureCubeArray) {
    EXPECT_EQ(view.arraySize, c.viewArraySize);
  }
  const uint32_t item = c.slices - 1;
  // Needs at least two levels, which each case has. For CubeArray this is item 17 of 18 with 5
  // levels, subresource 1 + 17 * 5 = 86.
  EXPECT_EQ(ReadBack(gpu::CalcSubresource(1, item, levels)), ddsgen::LevelData(c.file, item, 1));
}

// A mip count of 0 asks for the full chain, while LineArray, Cube and Volume stop at 3 levels, so
// the reader must take the count from the file and not from the size. The three cases without the
// DX10 extension have one item, and their shape has to come from the legacy header.
INSTANTIATE_TEST_SUITE_P(
    Cases, Shapes,
    testing::Values(
        ShapeCase{"Line", File(Shape::Texture1D, Format::R8G8B8A8_UNORM, 64, 1, 1, 0, 1, true), ResourceDimension::Texture1D, 1, ViewDimension::Texture1D, 1},
        ShapeCase{"LineArray", File(Shape::Texture1D, Format::R16_FLOAT, 64, 1, 1, 3, 5, true), ResourceDimension::Texture1D, 5, ViewDimension::Texture1DArray, 5},
        ShapeCase{"Plane", File(Shape::Texture2D, Format::BC1_UNORM, 64, 32, 1, 0, 1, false), ResourceDimension::Texture2D, 1, ViewDimension::Texture2D, 1},
        ShapeCase{"PlaneArray", File(Shape::Texture2D, Format::BC3_UNORM, 32, 32, 1, 0, 4, true), ResourceDimension::Texture2D, 4, ViewDimension::Texture2DArray, 4},
        ShapeCase{"LegacyCube", File(Shape::Cube, Format::B8G8R8A8_UNORM, 16, 16, 1, 0, 1, false), ResourceDimension::Texture2D, 6, ViewDimension::TextureCube, 1},
        ShapeCase{"Cube", File(Shape::Cube, Format::BC7_UNORM, 16, 16, 1, 3, 1, true), ResourceDimension::Texture2D, 6, ViewDimension::TextureCube, 1},
        ShapeCase{"CubeArray", File(Shape::Cube, Format::R8_UNORM, 16, 16, 1, 0, 3, true), ResourceDimension::Texture2D, 18, ViewDimension::TextureCubeArray, 3},
        ShapeCase{"LegacyVolume", File(Shape::Texture3D, Format::R8_UNORM, 16, 8, 4, 0, 1, false), ResourceDimension::Texture3D, 1, ViewDimension::Texture3D, 1},
        ShapeCase{"Volume", File(Shape::Texture3D, Format::BC4_UNORM, 16, 16, 8, 3, 1, true), ResourceDimension::Texture3D, 1, ViewDimension::Texture3D, 1}),
    dds_testing::CaseName());

// The sizes and levels are those the texture must have after dropping, not those of the file.
struct DropCase {
  const char* name;
  ddsgen::DdsDesc file;
  uint32_t maxSize;
  uint32_t width, height, depth, levels;
  uint32_t firstLevel;  // the file's level that becomes the texture's first
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class MipDropping : public DdsTest, public testing::WithParamInterface<DropCase> {};

// Whole top levels wider, higher or deeper than the maximum size are left
// out; the texture starts at the first level that fits, in every item.
TEST_P(MipDropping, StartsAtTheFirstLevelWithinTheMaximumSize) {
  const DropCase& c = GetParam();
  Write("big.dds", c.file);
  ASSERT_EQ(Load("big.dds", c.maxSize), S_OK);
  const dds_testing::TextureShape shape = dds_testing::ShapeOf(texture_);
  EXPECT_EQ(shape.width, c.width);
  EXPECT_EQ(shape.height, c.height);
  EXPECT_EQ(shape.depth, c.depth);
  EXPECT_EQ(shape.mipLevels, c.levels);
  gpu::ShaderResourceViewDesc view;
  view_->GetDesc(&view);
  EXPECT_EQ(view.mipLevels, c.levels);
  const uint32_t last = shape.arraySize - 1;
  // Level 0 of the texture must hold the bytes of the file's firstLevel, so the dropped levels
  // have to be skipped in the last item too, not just in the first.
  EXPECT_EQ(ReadBack(gpu::CalcSubresource(0, last, c.levels)), ddsgen::LevelData(c.file, last, c.firstLevel));
  // The smallest level of the texture is still the file's last one: levels go from the top and
  // none from the end.
  EXPECT_EQ(ReadBack(gpu::CalcSubresource(c.levels - 1, last, c.levels)),
            ddsgen::LevelData(c.file, last, ddsgen::LevelCount(c.file) - 1));
}

// The largest side decides and all sides shrink together. WidthDecides goes 256, 128, 64, 32,
// dropping 3 of 9 levels, and its height falls from 64 to 8. DepthDecides drops 2 for its depth of
// 128, although width and height fit from the start. EveryItemOfALine goes 1000, 500, 250, 125,
// 62: 125 is still above 100, so 4 of 10 levels go. A file of one level has nothing to drop and
// stays at 2048 despite the maximum of 512.
INSTANTIATE_TEST_SUITE_P(
    Cases, MipDropping,
    testing::Values(
        DropCase{"Bc1Of4096To1024", File(Shape::Texture2D, Format::BC1_UNORM, 4096, 4096, 1, 13, 1, false), 1024, 1024, 1024, 1, 11, 2},
        DropCase{"OneLevelIgnoresTheMaximum", File(Shape::Texture2D, Format::BC1_UNORM, 2048, 2048, 1, 1, 1, false), 512, 2048, 2048, 1, 1, 0},
        DropCase{"MaximumItselfFits", File(Shape::Texture2D, Format::R8_UNORM, 64, 64, 1, 0, 1, false), 64, 64, 64, 1, 7, 0},
        DropCase{"WidthDecides", File(Shape::Texture2D, Format::BC1_UNORM, 256, 64, 1, 0, 1, true), 32, 32, 8, 1, 6, 3},
        DropCase{"DepthDecides", File(Shape::Texture3D, Format::R8_UNORM, 16, 16, 128, 0, 1, false), 32, 4, 4, 32, 6, 2},
        DropCase{"EveryCubeOfAnArray", File(Shape::Cube, Format::R8G8B8A8_UNORM, 64, 64, 1, 0, 2, true), 16, 16, 16, 1, 5, 2},
        DropCase{"EveryItemOfALine", File(Shape::Texture1D, Format::R32_FLOAT, 1000, 1, 1, 0, 3, true), 100, 62, 1, 1, 6, 4}),
    dds_testing::CaseName());

TEST_F(DdsTest, The4096Bc1FileHoldsThirteenLevelsOfBlocks) {
  // 8 bytes a block: 1024 x 1024 blocks, then a quarter of that per level
  // down to one block for each of the 4 x 4, 2 x 2 and 1 x 1 levels.
  const ddsgen::DdsDesc file = File(Shape::Texture2D, Format::BC1_UNORM, 4096, 4096, 1, 13, 1, false);
  // The 128 bytes are the 4-byte magic number and the 124-byte header, with no DX10 extension.
  // 1398101 is 1024 * 1024 + 512 * 512 + ... + 1, the blocks of the 11 levels from 4096 down to 4;
  // the 2 added are the blocks of the 2 x 2 and 1 x 1 levels.
  EXPECT_EQ(ddsgen::WriteDds(file).size(), 128u + 8 * (1398101u + 2));
}

TEST_F(DdsTest, NoLevelWithinTheMaximumSizeFails) {
  // The two levels are 256 and 128 wide, both above the maximum of 64. Unlike a file of a single
  // level, this one is refused.
  Write("wide.dds", File(Shape::Texture2D, Format::BC1_UNORM, 256, 4, 1, 2, 1, false));
  EXPECT_EQ(Load("wide.dds", 64), E_FAIL);
  // The refusal comes before the device is asked for a texture.
  EXPECT_EQ(gpu::GetRecord().Created(gpu::ObjectKind::Texture2D), 0u);
}

}  // namespace
