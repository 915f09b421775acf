// CopySubresourceRegion: what it refuses as Direct3D does, what it records,
// and the texels it moves, both in record-only mode and on Vulkan.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/mode.h"
#include "platform/os/env.h"
#include "tests/platform_gpu/gpu_fixture.h"

namespace {

using gpu::Format;

// The small size keeps whole textures comparable as 32-byte vectors. R8 has one byte per texel, so
// kWidth is also the row pitch of the initial data.
constexpr uint32_t kWidth = 8, kHeight = 4;

// Texel (x, y) of the source pattern: distinct in every texel.
uint8_t Pattern(uint32_t x, uint32_t y) { return static_cast<uint8_t>(1 + x + 16 * y); }

// Builds the textures and the expected bytes for the copy tests. Pattern runs from 1 to 1 + 7 + 48
// = 56 and so is never 0, which keeps copied texels apart from the zeros of Blank.
class RegionCopyTest : public gpu_testing::DeviceTest {
 protected:
  // An R8 texture of `slices` array slices holding the pattern plus 100 per slice.
  gpu::Texture2D* Patterned(uint32_t slices = 1, gpu::Usage usage = gpu::Usage::Default) {
    gpu::Texture2DDesc desc = RenderTargetDesc(kWidth, kHeight, Format::R8_UNORM);
    desc.arraySize = slices;
    desc.usage = usage;
    // Staging textures may not carry bind flags, so those from RenderTargetDesc are dropped. Both
    // CPU accesses are asked for because Mapped reads the texture through a map.
    if (usage == gpu::Usage::Staging) {
      desc.bindFlags = 0;
      desc.cpuAccessFlags = gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE;
    }
    // Sized in full before any pointer into it is taken. Each call replaces the pattern of the
    // call before, so a test can compare only with the texture it made last.
    texels_.assign(slices, std::vector<uint8_t>(kWidth * kHeight));
    std::vector<gpu::SubresourceData> data(slices);
    // Slice 1 holds 101 to 156. A third slice would reach 56 + 200 = 256 and wrap to 0, so the
    // pattern is good for two slices.
    for (uint32_t s = 0; s < slices; ++s) {
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) texels_[s][y * kWidth + x] = static_cast<uint8_t>(Pattern(x, y) + 100 * s);
      data[s] = {texels_[s].data(), kWidth, 0};
    }
    return MakeTexture(desc, data.data());
  }
  // The zeros are uploaded explicitly, because Expected takes 0 for each texel that the copy does
  // not reach.
  gpu::Texture2D* Blank(gpu::Usage usage = gpu::Usage::Default) {
    gpu::Texture2DDesc desc = RenderTargetDesc(kWidth, kHeight, Format::R8_UNORM);
    desc.usage = usage;
    if (usage == gpu::Usage::Staging) {
      desc.bindFlags = 0;
      desc.cpuAccessFlags = gpu::CPU_ACCESS_READ | gpu::CPU_ACCESS_WRITE;
    }
    const std::vector<uint8_t> zeros(kWidth * kHeight, 0);
    const gpu::SubresourceData data{zeros.data(), kWidth, 0};
    return MakeTexture(desc, &data);
  }
  // The texels of a staging texture through a read map, row by row.
  std::vector<uint8_t> Mapped(gpu::Texture2D* staging) {
    gpu::MappedSubresource mapped{};
    std::vector<uint8_t> out;
    // A failed map gives an empty vector, which differs from the 32 expected bytes, so the
    // caller's comparison fails without reading through a null pointer.
    if (context_->Map(staging, 0, gpu::Map::Read, 0, &mapped) != S_OK) return out;
    for (uint32_t y = 0; y < kHeight; ++y) {
      // The driver may pad rows, so the step is the mapped pitch while only kWidth bytes of each
      // row are kept.
      const auto* row = static_cast<const uint8_t*>(mapped.data) + y * mapped.rowPitch;
      out.insert(out.end(), row, row + kWidth);
    }
    context_->Unmap(staging, 0);
    return out;
  }
  // The blank texture after the box (left, top)..(right, bottom) of the
  // pattern landed at (x, y).
  static std::vector<uint8_t> Expected(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom, uint32_t x,
                                       uint32_t y, uint8_t plus = 0) {
    std::vector<uint8_t> out(kWidth * kHeight, 0);
    // Right and bottom are exclusive. For box (2, 1)..(6, 3) landing at (1, 0), source texel (2,
    // 1) has the value 1 + 2 + 16 = 19 and goes to index (0 + 1 - 1) * 8 + 1 + 2 - 2 = 1.
    for (uint32_t sy = top; sy < bottom; ++sy)
      for (uint32_t sx = left; sx < right; ++sx)
        out[(y + sy - top) * kWidth + x + sx - left] = static_cast<uint8_t>(Pattern(sx, sy) + plus);
    return out;
  }

  // One vector per slice, indexed y * kWidth + x. It is a member so that tests can still compare
  // with the uploaded bytes after Patterned returns.
  std::vector<std::vector<uint8_t>> texels_;
};

// Record-only (false) or on Vulkan under its validation layers (true).
class RegionCopies : public RegionCopyTest, public testing::WithParamInterface<bool> {
 protected:
  // The variable is set before the mode is requested, and the mode before the base class sets up.
  // The message count is taken ahead of the base set-up too, so messages raised there count
  // against the test.
  void SetUp() override {
    if (GetParam()) {
      os::SetEnv("TILLHOLM_GPU_VALIDATE", "1");
      const std::string why = gpu::RequestMode(gpu::Mode::Execute);
      ASSERT_TRUE(why.empty()) << "no Vulkan device: " << why;
      messagesBefore_ = gpu::ValidationMessages();
    }
    RegionCopyTest::SetUp();
  }
  // The base class tears down first, so messages raised during teardown are still counted. The
  // return to record-only keeps Vulkan mode from carrying over into tests that run later in the
  // process.
  void TearDown() override {
    RegionCopyTest::TearDown();
    if (!GetParam()) return;
    EXPECT_EQ(gpu::ValidationMessages(), messagesBefore_) << "Vulkan validation messages (on stderr)";
    gpu::RequestMode(gpu::Mode::RecordOnly);
  }
  // The message count at the start; the check is on the difference, so messages from earlier tests
  // do not fail this one.
  unsigned messagesBefore_ = 0;
};

TEST_P(RegionCopies, ABoxLandsAtTheGivenTexelAndTheRestStays) {
  gpu::Texture2D* source = Patterned();
  gpu::Texture2D* destination = Blank();
  // Box members run left, top, front, right, bottom, back, so this is 4 x 2 texels and one deep. A
  // 2D copy needs front 0 and back 1.
  const gpu::Box box{2, 1, 0, 6, 3, 1};
  const size_t before = gpu::GetRecord().frame.regionCopies.size();
  context_->CopySubresourceRegion(destination, 0, 1, 0, 0, source, 0, &box);
  EXPECT_EQ(ReadBack(destination, 0), Expected(2, 1, 6, 3, 1, 0));
  // The read-back has already happened here, so the count also shows that ReadBack adds no region
  // copy of its own.
  ASSERT_EQ(gpu::GetRecord().frame.regionCopies.size(), before + 1);
  const gpu::RegionCopyCall& call = gpu::GetRecord().frame.regionCopies.back();
  EXPECT_EQ(call.destination, destination->Id());
  EXPECT_EQ(call.source, source->Id());
  EXPECT_EQ(call.x, 1u);
  EXPECT_EQ(call.y, 0u);
  EXPECT_EQ(call.box.left, 2u);
  EXPECT_EQ(call.box.bottom, 3u);
}

TEST_P(RegionCopies, WithoutABoxTheWholeSubresourceIsCopiedAndRecordedAsSuch) {
  gpu::Texture2D* source = Patterned();
  gpu::Texture2D* destination = Blank();
  const size_t before = gpu::GetRecord().frame.regionCopies.size();
  context_->CopySubresourceRegion(destination, 0, 0, 0, 0, source, 0, nullptr);
  EXPECT_EQ(ReadBack(destination, 0), Expected(0, 0, kWidth, kHeight, 0, 0));
  ASSERT_EQ(gpu::GetRecord().frame.regionCopies.size(), before + 1);
  // A null box is recorded with the real extent, 8 by 4, so a reader of the record needs no
  // special case for it.
  EXPECT_EQ(gpu::GetRecord().frame.regionCopies.back().box.right, kWidth);
  EXPECT_EQ(gpu::GetRecord().frame.regionCopies.back().box.bottom, kHeight);
}

TEST_P(RegionCopies, OneArraySliceCopiesIntoAnotherOfTheSameTexture) {
  // With one mip level the subresource index equals the slice: slice 1 is copied into slice 0. The
  // same texture on both sides is allowed because the subresources differ.
  gpu::Texture2D* array = Patterned(2);
  const gpu::Box box{0, 0, 0, 4, 2, 1};
  // The 4 x 2 box lands at (4, 2) and fills the bottom right quarter exactly. Its first texel, 1 +
  // 100 = 101, goes to index 2 * 8 + 4 = 20.
  context_->CopySubresourceRegion(array, 0, 4, 2, 0, array, 1, &box);
  std::vector<uint8_t> expected = texels_[0];
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) expected[(2 + y) * kWidth + 4 + x] = static_cast<uint8_t>(Pattern(x, y) + 100);
  EXPECT_EQ(ReadBack(array, 0), expected);
  EXPECT_EQ(ReadBack(array, 1), texels_[1]) << "the source slice is untouched";
}

TEST_P(RegionCopies, ABoxIntoAStagingTextureKeepsItsOtherTexels) {
  gpu::Texture2D* source = Patterned();
  gpu::Texture2D* staging = Blank(gpu::Usage::Staging);
  // Three texels placed at x = 5 on row 3 end exactly at the edge, 5 + 3 = 8, so the last three
  // bytes become 1, 2, 3. Touching the edge is no overhang.
  const gpu::Box box{0, 0, 0, 3, 1, 1};
  context_->CopySubresourceRegion(staging, 0, 5, 3, 0, source, 0, &box);
  EXPECT_EQ(Mapped(staging), Expected(0, 0, 3, 1, 5, 3));
}

TEST_P(RegionCopies, ABoxOfAStagingTextureUploadsIntoATarget) {
  gpu::Texture2D* staging = Patterned(1, gpu::Usage::Staging);
  gpu::Texture2D* destination = Blank();
  // The bottom right 2 x 2 corner, values 39, 40, 55 and 56, moves to the origin; the source
  // offset has to be applied to the staging memory in both directions.
  const gpu::Box box{6, 2, 0, 8, 4, 1};
  context_->CopySubresourceRegion(destination, 0, 0, 0, 0, staging, 0, &box);
  EXPECT_EQ(ReadBack(destination, 0), Expected(6, 2, 8, 4, 0, 0));
}

// The generator turns the flag into a readable suffix, so a failure tells at once which of the two
// modes broke.
INSTANTIATE_TEST_SUITE_P(Modes, RegionCopies, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& mode) {
                           return mode.param ? std::string("OnVulkan") : std::string("RecordOnly");
                         });

// Not parameterised: these tests are about which calls are turned away and how that is counted, so
// they run once, without asking for a mode.
class RegionCopyRefusals : public RegionCopyTest {};

TEST_F(RegionCopyRefusals, CallsTheRuntimeRefusesCopyNothingAndAreNotRecorded) {
  gpu::Texture2D* source = Patterned();
  gpu::Texture2D* destination = Blank();
  gpu::Texture2DDesc otherDesc = RenderTargetDesc(kWidth, kHeight, Format::R8G8B8A8_UNORM);
  gpu::Texture2D* otherFamily = MakeTexture(otherDesc);
  gpu::Texture2DDesc immutableDesc = RenderTargetDesc(kWidth, kHeight, Format::R8_UNORM);
  immutableDesc.usage = gpu::Usage::Immutable;
  immutableDesc.bindFlags = gpu::BIND_SHADER_RESOURCE;
  const std::vector<uint8_t> zeros(kWidth * kHeight, 0);
  const gpu::SubresourceData data{zeros.data(), kWidth, 0};
  gpu::Texture2D* immutable = MakeTexture(immutableDesc, &data);
  gpu::Buffer* buffer = MakeBuffer(64, gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER);
  gpu::Texture2DDesc depthDesc = RenderTargetDesc(kWidth, kHeight, Format::D32_FLOAT);
  depthDesc.bindFlags = gpu::BIND_DEPTH_STENCIL;
  gpu::Texture2D* depthA = MakeTexture(depthDesc);
  gpu::Texture2D* depthB = MakeTexture(depthDesc);

  // One refused call per row. The call returns nothing, so the refusal count is how a test sees
  // the outcome, and `what` names the row on failure.
  struct Case {
    const char* what;
    gpu::Resource* destination;
    uint32_t destinationSubresource, x, y;
    gpu::Resource* source;
    uint32_t sourceSubresource;
    gpu::Box box;
  };
  // The rows stay valid apart from the named point. The same-subresource row moves texel 0 to x =
  // 4, so it is refused even without overlap. The overhanging box ends at 6 + 4 = 10, past the
  // width of 8, and the depth box covers 4 of 8 columns, though depth copies must take the whole
  // subresource.
  const Case cases[] = {
      {"a null source", destination, 0, 0, 0, nullptr, 0, {0, 0, 0, 1, 1, 1}},
      {"a subresource beyond the texture", destination, 1, 0, 0, source, 0, {0, 0, 0, 1, 1, 1}},
      {"the same subresource", source, 0, 4, 0, source, 0, {0, 0, 0, 1, 1, 1}},
      {"another format family", otherFamily, 0, 0, 0, source, 0, {0, 0, 0, 1, 1, 1}},
      {"a buffer and a texture", buffer, 0, 0, 0, source, 0, {0, 0, 0, 1, 1, 1}},
      {"an immutable destination", immutable, 0, 0, 0, source, 0, {0, 0, 0, 1, 1, 1}},
      {"a box beyond the source", destination, 0, 0, 0, source, 0, {0, 0, 0, kWidth + 1, 1, 1}},
      {"a box that overhangs the destination", destination, 0, 6, 0, source, 0, {0, 0, 0, 4, 1, 1}},
      {"a depth box short of the whole", depthA, 0, 0, 0, depthB, 0, {0, 0, 0, 4, 4, 1}},
  };
  const size_t copies = gpu::GetRecord().frame.regionCopies.size();
  for (const Case& c : cases) {
    // Read afresh for each row, so one row that is wrongly accepted does not upset the counts of
    // the rows after it.
    const uint32_t before = gpu::GetRecord().refusalCount;
    context_->CopySubresourceRegion(c.destination, c.destinationSubresource, c.x, c.y, 0, c.source,
                                    c.sourceSubresource, &c.box);
    EXPECT_EQ(gpu::GetRecord().refusalCount, before + 1) << c.what;
  }
  EXPECT_EQ(gpu::GetRecord().frame.regionCopies.size(), copies);
  // Four of the rows aim at `destination`; its zeros show that nothing was written before the
  // refusal, not even the part of an overhanging box that would have fitted.
  EXPECT_EQ(ReadBack(destination, 0), zeros);
}

TEST_F(RegionCopyRefusals, AnEmptyBoxCopiesNothingAndIsNoError) {
  gpu::Texture2D* source = Patterned();
  gpu::Texture2D* destination = Blank();
  const uint32_t before = gpu::GetRecord().refusalCount;
  const size_t copies = gpu::GetRecord().frame.regionCopies.size();
  // Left equals right, so the width is 0 although the height is 1. An extent of 0 on one axis is
  // enough to make the call do nothing, with neither a refusal nor a record entry.
  const gpu::Box empty{3, 1, 0, 3, 2, 1};
  context_->CopySubresourceRegion(destination, 0, 0, 0, 0, source, 0, &empty);
  EXPECT_EQ(gpu::GetRecord().refusalCount, before);
  EXPECT_EQ(gpu::GetRecord().frame.regionCopies.size(), copies);
}

TEST_F(RegionCopyRefusals, BlockFormatsCopyWholeBlocksOnly) {
  // BC1 stores blocks of 4 x 4 texels, so this 8 x 8 texture is a grid of 2 x 2 blocks and
  // coordinates must be multiples of 4.
  gpu::Texture2DDesc desc = RenderTargetDesc(8, 8, Format::BC1_UNORM);
  desc.bindFlags = gpu::BIND_SHADER_RESOURCE;
  gpu::Texture2D* source = MakeTexture(desc);
  gpu::Texture2D* destination = MakeTexture(desc);
  const gpu::Box offGrid{2, 0, 0, 6, 4, 1};
  const gpu::Box block{4, 4, 0, 8, 8, 1};
  const uint32_t before = gpu::GetRecord().refusalCount;
  const size_t copies = gpu::GetRecord().frame.regionCopies.size();
  context_->CopySubresourceRegion(destination, 0, 0, 0, 0, source, 0, &offGrid);
  // The box itself is on the grid here but the destination x of 2 is not, so the alignment must be
  // checked on both sides.
  context_->CopySubresourceRegion(destination, 0, 2, 0, 0, source, 0, &block);
  EXPECT_EQ(gpu::GetRecord().refusalCount, before + 2);
  // The same box at (0, 4) is aligned and fits. It adds the one record entry and no refusal, which
  // shows that the earlier calls failed on alignment alone.
  context_->CopySubresourceRegion(destination, 0, 0, 4, 0, source, 0, &block);
  EXPECT_EQ(gpu::GetRecord().refusalCount, before + 2);
  EXPECT_EQ(gpu::GetRecord().frame.regionCopies.size(), copies + 1);
}

}  // namespace
