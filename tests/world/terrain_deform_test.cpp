// The pressed ground on a 385 x 385 grid whose player stands in sector
// (2, 2): the pressing rule, the worker's deformation image, the take-over's
// window shift and the slot's terrain save.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "physics/wheel_ground.h"
#include "platform/gpu/record.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "tests/world/terrain_mesh_fixture.h"
#include "world/terrain.h"

namespace {

constexpr math::Float3 kInSector22{128.0f, 0.0f, 128.0f};
constexpr uint32_t kSector22 = 2 * 4 + 2;  // four sector columns
constexpr uint32_t kSide = 6144;

class TerrainDeformation : public terrain_testing::TerrainMeshTest {
 protected:
  void SetUp() override {
    TerrainMeshTest::SetUp();
    EnterFlatAt(kInSector22, 385);
    Frame(44);  // the sectors around the player are detailed and the worker built the window
  }
  void TearDown() override {
    Engine.m_bWorldLoaded = false;
    g_UserFolder.clear();
    TerrainMeshTest::TearDown();
  }
  static TerrainSector& Sector(uint32_t index) { return Terrain.m_pTerrainPhysics[index]; }
  static uint32_t Sample(uint32_t sx, uint32_t sz) { return sz * ETerrain::kDetailedSide + sx; }
  // Presses a detailed sample `units`/255 below its base.
  static void Lower(uint32_t sector, uint32_t sample, float units) {
    Sector(sector).pHeights[sample] = Sector(sector).pBase[sample] - units / 255.0f;
  }
  static uint8_t ImageAt(uint32_t column, uint32_t row) {
    return Terrain.m_pDeformationImage[size_t{row} * kSide + column];
  }
  static void TakeOverAfterMove(uint32_t fromColumn, uint32_t fromRow, uint32_t toColumn, uint32_t toRow) {
    Terrain.m_dwLastWindowX = fromColumn;
    Terrain.m_dwLastWindowZ = fromRow;
    Terrain.m_dwCurrentSectorX = toColumn;
    Terrain.m_dwCurrentSectorZ = toRow;
    Terrain.m_iRebuildResult = 1;
    Terrain.CheckIfRebuild(g_D3DMain.g_pImmediateContext);
  }
  // A texel of the deformation target as the GPU holds it.
  static int TargetTexel(uint32_t column, uint32_t row) {
    gpu::Texture2DDesc desc;
    Terrain.m_pDefTarget->GetDesc(&desc);
    desc.usage = gpu::Usage::Staging;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
    gpu::Texture2D* staging = nullptr;
    if (g_D3DMain.g_pd3dDevice->CreateTexture2D(&desc, nullptr, &staging) != S_OK) return -1;
    gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
    context->CopyResource(staging, Terrain.m_pDefTarget);
    gpu::MappedSubresource mapped;
    int texel = -1;
    if (context->Map(staging, 0, gpu::Map::Read, 0, &mapped) == S_OK) {
      texel = static_cast<const uint8_t*>(mapped.data)[size_t{row} * mapped.rowPitch + column];
      context->Unmap(staging, 0);
    }
    staging->Release();
    return texel;
  }
  static std::vector<gpu::RegionCopyCall> RegionCopiesSince(size_t before) {
    const auto& all = gpu::GetRecord().frame.regionCopies;
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }
};

// --- pressing ---

TEST_F(TerrainDeformation, APressedSampleIsHeldWithinWhatADeformationByteKeepsAndPressedOncePerFrame) {
  TerrainSector& s = Sector(kSector22);
  const uint32_t k = Sample(10, 10);
  const float base = s.pBase[k];
  EXPECT_TRUE(ETerrain::PressSample(s.pHeights.get(), s.pBase.get(), s.pTouch.get(), k, base - 1.0f));
  EXPECT_FLOAT_EQ(s.pHeights[k], base - 128.0f / 255.0f);
  EXPECT_EQ(s.pTouch[k], 1);
  EXPECT_FALSE(ETerrain::PressSample(s.pHeights.get(), s.pBase.get(), s.pTouch.get(), k, base))
      << "a touched sample is left alone until the touch map is cleared";
  EXPECT_FLOAT_EQ(s.pHeights[k], base - 128.0f / 255.0f);
  const uint32_t up = Sample(11, 10);
  EXPECT_TRUE(ETerrain::PressSample(s.pHeights.get(), s.pBase.get(), s.pTouch.get(), up, base + 1.0f));
  EXPECT_FLOAT_EQ(s.pHeights[up], s.pBase[up] + 127.0f / 255.0f);
}

// A wheel presses a sample once a frame: the next frame's update clears
// the touch map of the sector it pressed, and only of that one.
TEST_F(TerrainDeformation, AWheelPressesASampleOnceAFrame) {
  WheelGround& ground = GetWheelGround();
  ASSERT_TRUE(ground.CanPress());
  PressableSample sample;
  ASSERT_TRUE(ground.FindPressable({128.3f, 0.0f, 128.6f}, &sample));
  ASSERT_EQ(sample.dwSector, kSector22);
  const float base = *sample.pBase;
  EXPECT_TRUE(ground.Press(sample, base - 0.1f));
  EXPECT_FALSE(ground.Press(sample, base - 0.2f)) << "pressed already this frame";
  EXPECT_FLOAT_EQ(*sample.pHeight, base - 0.1f);
  // The next frame: the render takes the worker's window over, so no
  // rebuild is pending when the update comes (while one is, it clears no map).
  Terrain.CheckIfRebuild(g_D3DMain.g_pImmediateContext);
  ASSERT_EQ(Terrain.m_iRebuildRequest | Terrain.m_iRebuildResult, 0);
  Terrain.Update();
  EXPECT_EQ(*sample.pTouch, 0) << "a new frame";
  EXPECT_TRUE(ground.Press(sample, base - 0.2f));
  EXPECT_FLOAT_EQ(*sample.pHeight, base - 0.2f);
}

TEST_F(TerrainDeformation, PressingTheGroundAtASectorEdgeMovesTheNeighboursEdgeAlike) {
  // Sector (2, 2) starts at vertex column 256, x = 64: its sample 0 of a
  // row is sample 512 of sector (1, 2)'s.
  TerrainSector& s = Sector(kSector22);
  const float x = 64.05f, z = 74.0f;
  uint32_t column = 0, row = 0, index = 0, sample = 0;
  const math::Float3 point{x, 0.0f, z};
  Terrain.GetSector(&point, &column, &row, &index, &sample);
  ASSERT_EQ(index, kSector22);
  ASSERT_EQ(sample % ETerrain::kDetailedSide, 0u);
  EXPECT_TRUE(Terrain.PressGround(point, -0.2f));
  EXPECT_NEAR(s.pHeights[sample] - s.pBase[sample], -0.2f, 1e-5f);
  TerrainSector& left = Sector(kSector22 - 1);
  const uint32_t edge = sample + ETerrain::kDetailedSide - 1;
  EXPECT_NEAR(left.pHeights[edge] - left.pBase[edge], -0.2f, 1e-5f);
  EXPECT_FALSE(Terrain.PressGround(point, -0.2f)) << "once per frame";
  Terrain.CheckIfRebuild(g_D3DMain.g_pImmediateContext);  // the render step takes the window over
  Terrain.Update();  // and the next frame clears the touch maps
  EXPECT_TRUE(Terrain.PressGround(point, -0.2f));
  EXPECT_NEAR(s.pHeights[sample] - s.pBase[sample], -0.4f, 1e-5f);
  EXPECT_FALSE(Terrain.PressGround({-150.0f, 0.0f, -150.0f}, -0.2f)) << "sector (0, 0) is coarse";
}

// --- the deformation image ---

TEST_F(TerrainDeformation, TheImageOfAFlatWindowIsFlatEverywhere) {
  ASSERT_NE(Terrain.m_pDeformationImage, nullptr) << "built by the worker's full rebuild";
  const uint8_t* image = Terrain.m_pDeformationImage.get();
  size_t notFlat = 0;
  for (size_t i = 0; i < size_t{kSide} * kSide; ++i) notFlat += image[i] != 128;
  EXPECT_EQ(notFlat, 0u);
}

TEST_F(TerrainDeformation, ADeepSampleFillsItsFourByFourBlockAndIsSoftenedBesideFlatGround) {
  // Sample (100, 200) of the centre sector lands on texel rows
  // 6152 - 4 (512 + 200) - r and columns 2048 + 400 - 10 + t.
  const uint32_t deep = Sample(100, 200), lone = Sample(300, 300);
  for (uint32_t k : {deep, deep + 1, deep + ETerrain::kDetailedSide}) Lower(kSector22, k, 100.0f);
  Lower(kSector22, lone, 100.0f);
  Terrain.BuildDeformationImage();
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(ImageAt(2438 + t, 3304 - r), 28) << r << ", " << t;
  EXPECT_EQ(ImageAt(2437, 3304), 128);
  // Beside flat ground (0 > -10) the depression keeps 13 % of itself: 128 - 13.
  const int softened = ImageAt(2048 + 1200 - 10, 6152 - 4 * (512 + 300));
  EXPECT_NEAR(softened, 115, 1);
}

TEST_F(TerrainDeformation, NoImageIsBuiltForAPlayerNextToTheGridsEdge) {
  Terrain.m_pDeformationImage[0] = 7;
  Terrain.m_dwCurrentSectorX = 1;
  Terrain.BuildDeformationImage();
  EXPECT_EQ(Terrain.m_pDeformationImage[0], 7);
}

// --- the take-over's window shift ---

TEST_F(TerrainDeformation, OneSectorEastKeepsTheMarksOfTheTwoColumnsThatStay) {
  const size_t before = gpu::GetRecord().frame.regionCopies.size();
  TakeOverAfterMove(5, 5, 6, 5);
  const auto copies = RegionCopiesSince(before);
  ASSERT_EQ(copies.size(), 1u);
  const gpu::RegionCopyCall& c = copies[0];
  EXPECT_EQ(c.source, Terrain.m_pDefTargetBackup->Id());
  EXPECT_EQ(c.destination, Terrain.m_pDefTarget->Id());
  EXPECT_EQ(c.box.left, 2048u);
  EXPECT_EQ(c.box.right, kSide);
  EXPECT_EQ(c.box.top, 0u);
  EXPECT_EQ(c.box.bottom, kSide);
  EXPECT_EQ(c.box.front, 0u);
  EXPECT_EQ(c.box.back, 1u);
  EXPECT_EQ(c.x, 0u);
  EXPECT_EQ(c.y, 0u);
  EXPECT_EQ(Terrain.m_dwLastWindowX, 6u);
}

TEST_F(TerrainDeformation, AJumpOfTwoSectorsReplacesTheWholeTargetWithTheImage) {
  const size_t before = gpu::GetRecord().frame.regionCopies.size();
  const uint32_t copies = gpu::GetRecord().frame.copies, updates = Uploads();
  TakeOverAfterMove(5, 5, 7, 5);
  EXPECT_TRUE(RegionCopiesSince(before).empty());
  EXPECT_EQ(gpu::GetRecord().frame.copies, copies + 1) << "the target into its backup";
  EXPECT_EQ(Uploads() - updates, 11u) << "the meshes and the image";
}

TEST_F(TerrainDeformation, ADiagonalMoveCopiesAlongBothAxesFromTheSameBackup) {
  const size_t before = gpu::GetRecord().frame.regionCopies.size();
  TakeOverAfterMove(5, 5, 4, 6);  // one row on, one column back
  const auto copies = RegionCopiesSince(before);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].y, 2048u);
  EXPECT_EQ(copies[0].box.bottom, 4096u);
  EXPECT_EQ(copies[1].x, 2048u);
  EXPECT_EQ(copies[1].box.right, 4096u);
  for (const auto& c : copies) EXPECT_EQ(c.source, Terrain.m_pDefTargetBackup->Id());
}

// The bytes of a left world's sectors are used again by the next world's:
// none of the old pressing may show in its ground.
TEST_F(TerrainDeformation, AWorldEnteredAgainHasNoneOfTheLastWorldsPressedGround) {
  for (uint32_t i = 0; i < Terrain.m_dwTerrainPhysics; ++i)
    if (Sector(i).pDeformation) std::memset(Sector(i).pDeformation.get(), 0x90, ETerrain::kDetailedSamples);
  Terrain.OnLeaveWorld();
  EnterFlatAt(kInSector22, 385);
  Frame(44);
  uint32_t detailed = 0;
  for (uint32_t i = 0; i < Terrain.m_dwTerrainPhysics; ++i) {
    const TerrainSector& s = Sector(i);
    if (!s.bDetailed) continue;
    ++detailed;
    ASSERT_NE(s.pDeformation, nullptr);
    const std::vector<int8_t> zeros(ETerrain::kDetailedSamples, 0);
    EXPECT_EQ(std::memcmp(s.pDeformation.get(), zeros.data(), zeros.size()), 0) << "sector " << i;
    EXPECT_EQ(std::memcmp(s.pHeights.get(), s.pBase.get(), ETerrain::kDetailedSamples * sizeof(float)), 0)
        << "sector " << i;
  }
  EXPECT_EQ(detailed, 9u) << "the player's sector and its eight neighbours";
}

// --- the terrain save ---

TEST_F(TerrainDeformation, ASaveRoundTripKeepsEverySectorsDeformation) {
  Lower(kSector22, Sample(7, 9), 50.0f);
  Sector(0).pDeformation.reset();
  SaveStream out;
  Terrain.WriteSave(&out);
  // Version, count, and per sector a flag with 263169 bytes where it has them.
  uint32_t withBytes = 0;
  for (uint32_t i = 0; i < Terrain.m_dwTerrainPhysics; ++i) withBytes += Sector(i).pDeformation != nullptr;
  EXPECT_EQ(out.Bytes().size(), 8u + Terrain.m_dwTerrainPhysics + withBytes * size_t{ETerrain::kDetailedSamples});
  const int8_t saved = Sector(kSector22).pDeformation[Sample(7, 9)];
  EXPECT_TRUE(saved == -50 || saved == -49) << int{saved};
  Sector(kSector22).pDeformation[Sample(7, 9)] = 0;
  SaveStream in(out.Bytes());
  EXPECT_TRUE(Terrain.ReadSave(&in));
  EXPECT_EQ(Sector(kSector22).pDeformation[Sample(7, 9)], saved);
  EXPECT_EQ(Sector(0).pDeformation, nullptr) << "a sector saved without bytes gets none";
}

TEST_F(TerrainDeformation, ASectorWithoutDeformationBytesWritesOneZeroByte) {
  for (uint32_t i = 0; i < Terrain.m_dwTerrainPhysics; ++i) Sector(i).pDeformation.reset();
  SaveStream out;
  Terrain.WriteSave(&out);
  std::vector<uint8_t> expected = {1, 0, 0, 0, static_cast<uint8_t>(Terrain.m_dwTerrainPhysics), 0, 0, 0};
  expected.resize(8 + Terrain.m_dwTerrainPhysics, 0);
  EXPECT_EQ(out.Bytes(), expected);
}

TEST_F(TerrainDeformation, ASaveOfAnotherSectorCountOrVersionChangesNothing) {
  const int8_t before = Sector(kSector22).pDeformation[5];
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* line;
  };
  std::vector<uint8_t> wrongCount = {1, 0, 0, 0, static_cast<uint8_t>(Terrain.m_dwTerrainPhysics + 1), 0, 0, 0, 1};
  wrongCount.resize(wrongCount.size() + ETerrain::kDetailedSamples, 0x55);
  const Case cases[] = {
      {"another sector count", wrongCount, "wrong number of terrain sectors saved"},
      {"version 2", {2, 0, 0, 0, 16, 0, 0, 0}, "wrong terrain save version"},
      {"an empty file", {}, "wrong terrain save version"},
  };
  for (const Case& c : cases) {
    SaveStream in(c.bytes);
    EXPECT_FALSE(Terrain.ReadSave(&in)) << c.what;
    EXPECT_NE(Log().find(std::string(c.line) + "\n"), std::string::npos) << c.what;
    EXPECT_EQ(Sector(kSector22).pDeformation[5], before) << c.what;
  }
}

TEST_F(TerrainDeformation, AFileCutShortInsideABlockKeepsWhatItHoldsAndZeroesTheRest) {
  std::vector<uint8_t> bytes = {1, 0, 0, 0, static_cast<uint8_t>(Terrain.m_dwTerrainPhysics), 0, 0, 0, 1, 9, 8};
  // The sector reads the block with no bytes of its own, and again over
  // bytes of an earlier load, none of which may show through.
  for (const bool stale : {false, true}) {
    Sector(0).pDeformation.reset();
    if (stale) {
      Sector(0).pDeformation = std::make_unique<int8_t[]>(ETerrain::kDetailedSamples);
      std::memset(Sector(0).pDeformation.get(), 0x33, ETerrain::kDetailedSamples);
    }
    SaveStream in(bytes);
    EXPECT_TRUE(Terrain.ReadSave(&in));
    ASSERT_NE(Sector(0).pDeformation, nullptr);
    EXPECT_EQ(Sector(0).pDeformation[0], 9);
    EXPECT_EQ(Sector(0).pDeformation[1], 8);
    EXPECT_EQ(Sector(0).pDeformation[2], 0) << "stale " << stale;
    EXPECT_EQ(Sector(0).pDeformation[ETerrain::kDetailedSamples - 1], 0) << "stale " << stale;
  }
}

TEST_F(TerrainDeformation, TheSlotsTerrainFileIsWrittenAndReadBack) {
  Engine.m_bWorldLoaded = true;
  g_UserFolder = game.path();
  std::filesystem::create_directories(game / "save");
  SaveMgr.m_nCurrentSlot = 3;
  Lower(kSector22, Sample(1, 2), 20.0f);
  Terrain.Save();
  ASSERT_TRUE(std::filesystem::exists(game / "save/save3.trn"));
  Sector(kSector22).pDeformation[Sample(1, 2)] = 0;
  Terrain.Load();
  const int8_t loaded = Sector(kSector22).pDeformation[Sample(1, 2)];
  EXPECT_TRUE(loaded == -20 || loaded == -19) << int{loaded};
  EXPECT_NE(Log().find("exiting ETerrain::Load OK\n"), std::string::npos);
}

// A rut saved at sector (2, 2) of a 641 x 641 grid (6 x 6 sectors); the
// player walks on to a neighbouring sector, and the save is loaded: the
// world is entered again with him where he stood. Whatever window the last
// world took over, the loaded rut is in the ground's texture.
TEST_F(TerrainDeformation, RutsLoadedFromASaveStayInTheGroundWhereverThePlayerWentBefore) {
  Engine.m_bWorldLoaded = true;
  g_UserFolder = game.path();
  std::filesystem::create_directories(game / "save");
  SaveMgr.m_nCurrentSlot = 2;
  const math::Float3 saved{0.0f, 0.0f, 0.0f};  // vertices 256..384 both ways: sector (2, 2)
  const uint32_t rut = Sample(100, 200), sector = 2 * 6 + 2;
  // Sample (100, 200) of the window's centre sector covers texel columns
  // 2048 + 400 - 10 .. + 3 and rows 6152 - 4 (512 + 200) - 3 .. - 0.
  const uint32_t texelColumn = 2439, texelRow = 3303;
  auto enter = [&](const math::Float3& at) {
    Terrain.OnLeaveWorld();
    EnterFlatAt(at, 641);
  };
  auto settle = [] {
    for (uint32_t frame = 9; frame <= 44; ++frame) Frame(frame);
  };
  auto takeOver = [] { Terrain.CheckIfRebuild(g_D3DMain.g_pImmediateContext); };
  for (const math::Float3 walkedTo : {math::Float3{0.0f, 0.0f, 100.0f}, math::Float3{100.0f, 0.0f, 0.0f},
                                      math::Float3{100.0f, 0.0f, 100.0f}}) {
    SCOPED_TRACE(testing::Message() << "walked to " << walkedTo.x << ", " << walkedTo.z);
    enter(saved);
    settle();
    takeOver();
    Lower(sector, rut, 27.0f);
    Terrain.Save();
    Player.m_vPosition = Camera.m_vPosition = walkedTo;
    Frame(45);
    takeOver();
    ASSERT_NE(Terrain.m_dwLastWindowX * 100 + Terrain.m_dwLastWindowZ, 202u) << "the player left the sector";

    enter(saved);
    Terrain.Load();  // the save manager reads the slot's terrain after entering its world
    settle();
    ASSERT_TRUE(Sector(sector).bDetailed);
    ASSERT_EQ(ImageAt(texelColumn, texelRow), 101) << "the worker's image has the rut";
    takeOver();
    EXPECT_NEAR(TargetTexel(texelColumn, texelRow), 101, 1) << "128 is flat ground";
  }
}

TEST_F(TerrainDeformation, ASaveThatCannotBeWrittenIsLoggedAndReported) {
  Engine.m_bWorldLoaded = true;
  g_UserFolder = game / "missing";  // no save folder below it
  SaveMgr.m_nCurrentSlot = 1;
  Terrain.Save();
  EXPECT_NE(Log().find("FAILED to save terrain data to "), std::string::npos);
  EXPECT_NE(game.Read("!error.txt").find("FAILED to save terrain data to "), std::string::npos);
}

}  // namespace
