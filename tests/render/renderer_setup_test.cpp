// The renderer's world entry and leave, its per-frame values (temporary
// buffer, light levels, movement phases), the terrain's texture table and
// the two texture reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "tests/render/texture_fixture.h"

using render_testing::TextureTest;

namespace {

class World : public TextureTest {
 protected:
  // The files are written before Start, so they are already in the game folder when the renderer
  // comes up.
  void SetUp() override {
    TextureTest::SetUp();
    for (const char* name : {"system_white", "system_dissolve", "system_noise_gray", "system_dirty",
                             "system_dirty_normal", "system_fertilizer_noise", "system_clouds", "system_noise",
                             "system_sky_clouds", "system_water_normal", "system_water_foam"})
      Dds(std::string("textures/misc/") + name + ".dds", 4, 4);
    Start();
  }
  // Reads a level back from its 16-byte buffer, where it is the first float. The initial -1 is not
  // a value that any level holds.
  float LightLevel(int i) {
    float value = -1;
    std::memcpy(&value, ReadBuffer(Renderer.m_pLightLevels[i], 16).data(), 4);
    return value;
  }
};

TEST_F(World, EnteringLoadsTheSystemTexturesAndMakesTheFrameBuffers) {
  Renderer.OnEnterWorld();
  ASSERT_NE(Renderer.m_pWhite, nullptr);
  EXPECT_STREQ(Renderer.m_pWhite->name, "system_white.dds");
  EXPECT_STREQ(Renderer.m_pWaterFoam->name, "system_water_foam.dds");
  ASSERT_NE(Renderer.m_pDirty, nullptr);
  ASSERT_NE(Renderer.m_pDirty->normal, nullptr);  // loaded with its companions
  // The first and the last of the eleven files sit in slots 1 and 11, which leaves exactly nine
  // slots between them for the other nine, the dirt's normal map included.
  EXPECT_EQ(Renderer.m_pWhite->slot, 1);
  EXPECT_EQ(Renderer.m_pWaterFoam->slot, 11);
  ASSERT_NE(Renderer.m_pTempCB, nullptr);
  // Levels are 1/16 apart, so buffer 8 holds 0.5 and buffer 15 holds 0.9375, not 1.
  for (int i = 0; i < kLightLevels; ++i) EXPECT_FLOAT_EQ(LightLevel(i), i * 0.0625f);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Renderer.m_PhaseA[i], 0.0f);
    EXPECT_GE(Renderer.m_SpeedA[i], 2.0f);
    EXPECT_LT(Renderer.m_SpeedB[i], 4.0f);
  }
}

// Leaving clears the texture pointers checked here but keeps m_pDirty. The count of live buffers
// at the end also covers the light levels that are not checked one by one.
TEST_F(World, LeavingReleasesTheBuffersAndForgetsAllButTheDirt) {
  Renderer.OnEnterWorld();
  strTexture* dirt = Renderer.m_pDirty;
  Renderer.OnLeaveWorld();
  EXPECT_EQ(Renderer.m_pTempCB, nullptr);
  EXPECT_EQ(Renderer.m_pLightLevels[5], nullptr);
  EXPECT_EQ(Renderer.m_pWhite, nullptr);
  EXPECT_EQ(Renderer.m_pNoiseGray, nullptr);
  EXPECT_EQ(Renderer.m_pDirty, dirt);
  EXPECT_EQ(gpu::GetRecord().Live(gpu::ObjectKind::Buffer), 0u);
}

// A second entry finds the textures loaded and replaces the dirt record
// with the one loaded after the table was released.
TEST_F(World, ASecondEntryLoadsAgainAndRestartsThePhases) {
  Renderer.OnEnterWorld();
  // Moves the phases away from 0, so that the zeros expected after the second entry prove a
  // restart.
  Renderer.AdvanceMovementPhases(1.0f);
  Renderer.OnLeaveWorld();
  // m_pDirty outlives leaving the world, so the second entry has to replace it once the records
  // are released.
  Renderer.ReleaseAllTextures();
  // The new file is 8x8 instead of 4x4, so the width tells a freshly loaded record from the old
  // one.
  Dds("textures/misc/system_dirty.dds", 8, 8);
  Renderer.OnEnterWorld();
  ASSERT_NE(Renderer.m_pDirty, nullptr);
  EXPECT_EQ(Renderer.m_pDirty->width, 8u);
  EXPECT_EQ(Renderer.m_PhaseA[0], 0.0f);
  EXPECT_EQ(Renderer.m_PhaseB[1], 0.0f);
}

TEST_F(World, AFailedTemporaryBufferIsLoggedAndNothingIsUploaded) {
  // Makes the first buffer creation from here on fail. That this hits m_pTempCB shows it is
  // created before the light levels, which are still made afterwards.
  gpu::FailNth(gpu::Fault::Buffer, 1);
  Renderer.OnEnterWorld();
  EXPECT_EQ(Renderer.m_pTempCB, nullptr);
  EXPECT_TRUE(Logged("FAILED to create ERenderer::m_pTempCB "));
  EXPECT_NE(Renderer.m_pLightLevels[0], nullptr);
  // With no buffer to map, the upload has to return early; an unchanged count of maps proves it
  // did.
  const uint32_t maps = g_D3DMain.NumMapAndCopyThisFrame;
  Renderer.UploadTempCB(g_D3DMain.g_pImmediateContext);
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, maps);
}

TEST_F(World, TheTemporaryValuesAreUploaded) {
  Renderer.OnEnterWorld();
  Renderer.m_TempCB = {1, 2, 3, 4};
  Renderer.UploadTempCB(g_D3DMain.g_pImmediateContext);
  float values[4];
  std::memcpy(values, ReadBuffer(Renderer.m_pTempCB, 16).data(), 16);
  // The last of the four floats is checked because it shows that the copy reached bytes 12 to 15.
  EXPECT_EQ(values[3], 4.0f);
}

// BindLightLevel remembers the index it bound last and skips the bind when the same index comes
// again. The test covers the choice of index, that skip, and the two ways of forgetting used here,
// PrepareFrame and ForgetLightLevel.
TEST_F(World, ALightLevelIsBoundOnceUntilForgotten) {
  Renderer.OnEnterWorld();
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  auto bound = [&] {
    context->Draw(3, 0);
    return gpu::GetRecord().frame.draws.back().Bound(gpu::Stage::Pixel, gpu::SlotKind::ConstantBuffer,
                                                       kSlotCBLightLevel);
  };
  struct Case {
    float level;
    int index;
  };
  // A level is limited to 0 to 1, multiplied by 15 and cut to a whole number: 0.5 gives 7.5 and so
  // 7, 0.999 gives 14.985 and so 14, and only a full 1 reaches 15. Levels of -1 and 7 end at the
  // two limits.
  for (const Case c : {Case{-1.0f, 0}, Case{0.5f, 7}, Case{0.999f, 14}, Case{1.0f, 15}, Case{7.0f, 15}}) {
    Renderer.BindLightLevel(c.level);
    EXPECT_EQ(Renderer.m_nBoundLightLevel, c.index);
    EXPECT_EQ(bound(), Renderer.m_pLightLevels[c.index]->Id());
  }
  // Another buffer in the slot goes unnoticed until the bound level is forgotten.
  context->SetConstantBuffers(gpu::Stage::Pixel, kSlotCBLightLevel, 1, &Renderer.m_pLightLevels[3]);
  // Index 15 is still remembered from the last case above, so this call binds nothing and buffer 3
  // stays in the slot.
  Renderer.BindLightLevel(1.0f);
  EXPECT_EQ(bound(), Renderer.m_pLightLevels[3]->Id());
  // Preparing a frame forgets the index, so the same call now binds buffer 15 again.
  Renderer.PrepareFrame();
  Renderer.BindLightLevel(1.0f);
  EXPECT_EQ(bound(), Renderer.m_pLightLevels[15]->Id());
  // Makes the remembered index 0 first, so the -1 below can come only from ForgetLightLevel.
  Renderer.BindLightLevel(0.0f);
  Renderer.ForgetLightLevel();
  EXPECT_EQ(Renderer.m_nBoundLightLevel, -1);
}

TEST_F(World, MakingAnEffectCurrentForgetsTheLightLevel) {
  // The shader files are put in place before the effects are created, and SetEffect needs those
  // effects.
  render_testing::CopyGameShaders(game);
  CreateEffects();
  Renderer.OnEnterWorld();
  Renderer.BindLightLevel(0.5f);
  // Once the index is forgotten, the next BindLightLevel binds again, even for the level that was
  // current before the effect changed.
  SetEffect(g_D3DMain.g_pImmediateContext, 0);
  EXPECT_EQ(Renderer.m_nBoundLightLevel, -1);
}

// --- movement phases ---

TEST_F(World, APhasePastAFullTurnGetsANewSpeed) {
  Renderer.OnEnterWorld();
  Renderer.m_SpeedA[0] = Renderer.m_SpeedB[1] = 10.0f;
  Renderer.m_SpeedA[1] = Renderer.m_SpeedB[0] = 1.0f;
  Renderer.AdvanceMovementPhases(0.7f);  // 7 radians on A0 and B1, 0.7 on the others
  // The phase wraps by subtracting one turn, which keeps the remainder of about 0.717 instead of
  // restarting at 0, so the movement does not jump.
  EXPECT_NEAR(Renderer.m_PhaseA[0], 7.0f - 6.2831855f, 1e-5f);
  EXPECT_NEAR(Renderer.m_PhaseB[1], 7.0f - 6.2831855f, 1e-5f);
  // The old speed of 10 lies outside both ranges, so passing shows that a new one was picked. The
  // ranges differ slightly: 2.2 to 5.7 for A and 2.3 to 5.8 for B.
  EXPECT_GE(Renderer.m_SpeedA[0], 2.2f);
  EXPECT_LT(Renderer.m_SpeedA[0], 5.7f);
  EXPECT_GE(Renderer.m_SpeedB[1], 2.3f);
  EXPECT_LT(Renderer.m_SpeedB[1], 5.8f);
  // A phase still below a full turn just advances, and its speed stays as it was.
  EXPECT_FLOAT_EQ(Renderer.m_PhaseA[1], 0.7f);
  EXPECT_EQ(Renderer.m_SpeedA[1], 1.0f);
}

TEST_F(World, TheUpdateUploadsTheMovementValuesAndTakesTheFrameTime) {
  // Update writes into g_pCBMovementParams, so the shared buffers have to exist first. This test
  // makes them itself and releases them at its end.
  CreateSharedConstantBuffers();
  Renderer.OnEnterWorld();
  // Four different phases make the order in the buffer visible: A0, B0, A1, B1.
  Renderer.m_PhaseA[0] = 1.0f;
  Renderer.m_PhaseB[0] = 2.0f;
  Renderer.m_PhaseA[1] = 3.0f;
  Renderer.m_PhaseB[1] = 4.0f;
  Engine.m_fFrameTime = 0.04f;
  Renderer.Update();
  EXPECT_EQ(Renderer.m_fFrameTime, 0.04f);
  float values[4];
  std::memcpy(values, ReadBuffer(g_pCBMovementParams, 16).data(), 16);
  // Each value is a tenth of the sine of its phase, so it stays within -0.1 to 0.1. The phases are
  // used as set above, not moved on by the frame time.
  EXPECT_FLOAT_EQ(values[0], 0.1f * std::sin(1.0f));
  EXPECT_FLOAT_EQ(values[1], 0.1f * std::sin(2.0f));
  EXPECT_FLOAT_EQ(values[2], 0.1f * std::sin(3.0f));
  EXPECT_FLOAT_EQ(values[3], 0.1f * std::sin(4.0f));
  ReleaseSharedConstantBuffers();
}

// --- terrain's texture table ---

class TerrainTable : public TextureTest {
 protected:
  // A line of a row: base name and values, then ten groups "n<row>_<g> g row".
  static std::string Row(int row, const char* base) {
    // Row 2 with base "base2.tga" begins "base2.tga 3 0.5 n2_0 0 2 n2_1 1 2". Every word tells its
    // row and group, so a value read into the wrong place shows at once.
    std::string line = std::string(base) + " " + std::to_string(row + 1) + " 0.5";
    for (int g = 0; g < 10; ++g)
      line += " n" + std::to_string(row) + "_" + std::to_string(g) + " " + std::to_string(g) + " " +
              std::to_string(row);
    return line + "\n";
  }
  // Packs the text into the GameTerrain container that the renderer reads from. The old container
  // is deleted first, so a test that writes again gets just the new contents.
  void WriteTerrain(const std::string& name, const std::string& text) {
    game.Write("data/terrain/" + name + ".txt", text);
    FileMgr.DeleteContainer("GameTerrain");
    FileMgr.PackDirectory("GameTerrain", "data\\terrain", "txt", true);
  }
  // The range excludes its end: Rows(0, 7) gives rows 0 to 6.
  std::string Rows(int from, int to) {
    std::string text;
    for (int row = from; row < to; ++row) text += Row(row, ("base" + std::to_string(row) + ".tga").c_str());
    return text;
  }
};

// Before any file is read, the table already holds base names in rows 0 and 6, while row 7 has
// none.
TEST_F(TerrainTable, TheConstructedTableHoldsTheStartNames) {
  const TerrainTextures& t = Renderer.m_TerrainTextures;
  EXPECT_STREQ(t.rows[0].baseName, "ter_sand_grass001.tga");
  EXPECT_STREQ(t.rows[6].baseName, "ter_stone001.tga");
  EXPECT_EQ(t.rows[6].base1, 10.0f);
  EXPECT_STREQ(t.rows[7].baseName, "");
  EXPECT_FALSE(t.globalTexture);
}

// The layout is seven rows with a base, a line with the global texture switch, then three rows of
// which only the groups count: 7 + 1 + 3 = 11 lines.
TEST_F(TerrainTable, ElevenLinesWithoutAGlobalTexture) {
  WriteTerrain("meadow", Rows(0, 7) + "0\n" + Rows(7, 10));
  Renderer.SetTerrainName("meadow");
  EXPECT_EQ(Renderer.GetTerrainTexturesPath(), "data\\terrain\\meadow.txt");
  Renderer.ReadTerrainTextures();
  const TerrainTextures& t = Renderer.m_TerrainTextures;
  EXPECT_STREQ(t.rows[3].baseName, "base3.tga");
  EXPECT_EQ(t.rows[3].base1, 4.0f);
  EXPECT_EQ(t.rows[3].base2, 0.5f);
  // Groups in the order K1, K2, K3 of variant 0, the same of variant 1,
  // K4 of both, K5 of both.
  EXPECT_STREQ(t.rows[2].kinds[0][0].name, "n2_0");
  EXPECT_STREQ(t.rows[2].kinds[2][0].name, "n2_2");
  EXPECT_STREQ(t.rows[2].kinds[0][1].name, "n2_3");
  EXPECT_STREQ(t.rows[2].kinds[3][1].name, "n2_7");
  EXPECT_STREQ(t.rows[2].kinds[4][1].name, "n2_9");
  // For kinds[k][v] the group number is k + 3v for the first three kinds and 2k + v for the last
  // two. Here 2 * 4 + 0 gives group 8, so the values are 8 and the row, 2.
  EXPECT_EQ(t.rows[2].kinds[4][0].value1, 8.0f);
  EXPECT_EQ(t.rows[2].kinds[4][0].value2, 2.0f);
  EXPECT_STREQ(t.rows[9].kinds[1][1].name, "n9_4");
  EXPECT_STREQ(t.rows[9].baseName, "");  // the words before the groups are ignored
  EXPECT_FALSE(t.globalTexture);
}

// A switch of 1 adds two lines, the global texture and its normal map, between the two blocks of
// rows: 7 + 1 + 2 + 3 = 13.
TEST_F(TerrainTable, ThirteenLinesWithAGlobalTextureAndItsRecords) {
  Dds("textures/misc/system_white.dds", 4, 4);
  Dds("textures/terrain/globe.dds", 4, 4);
  Dds("textures/terrain/globe_n.dds", 4, 4);
  Start();
  WriteTerrain("hills", Rows(0, 7) + "1\nglobe.tga extra\nglobe_n.tga\n" + Rows(7, 10));
  Renderer.SetTerrainName("hills");
  Renderer.ReadTerrainTextures();
  const TerrainTextures& t = Renderer.m_TerrainTextures;
  EXPECT_TRUE(t.globalTexture);
  // Only the first word of the line is taken, so "extra" is dropped.
  EXPECT_STREQ(t.globalTextureName, "globe.tga");
  ASSERT_NE(t.pGlobalTexture, nullptr);
  // The terrain file names .tga textures, while the records found for them carry the .dds name.
  EXPECT_STREQ(t.pGlobalTexture->name, "globe.dds");
  ASSERT_NE(t.pGlobalNormal, nullptr);
  EXPECT_STREQ(t.pGlobalNormal->name, "globe_n.dds");
  // Row 8 comes after the two added lines, so its right name shows that reading went on at the
  // correct line.
  EXPECT_STREQ(t.rows[8].kinds[0][0].name, "n8_0");
}

// No texture file is written for this test, so the normal map gets no record. The pointer stays
// null and the log gives the name as the terrain file spells it.
TEST_F(TerrainTable, AGlobalNormalWithoutRecordIsLogged) {
  Start();
  WriteTerrain("hills", Rows(0, 7) + "1\nglobe.tga\nlost_normal.tga\n" + Rows(7, 10));
  Renderer.SetTerrainName("hills");
  Renderer.ReadTerrainTextures();
  EXPECT_EQ(Renderer.m_TerrainTextures.pGlobalNormal, nullptr);
  EXPECT_TRUE(Logged("FAILED to create global normal \"lost_normal.tga\""));
}

TEST_F(TerrainTable, AMissingFileOrNoNameKeepsTheTable) {
  WriteTerrain("meadow", Rows(0, 7) + "0\n" + Rows(7, 10));
  Renderer.ReadTerrainTextures();  // no terrain named yet
  EXPECT_STREQ(Renderer.m_TerrainTextures.rows[0].baseName, "ter_sand_grass001.tga");
  Renderer.SetTerrainName("meadow");
  Renderer.ReadTerrainTextures();
  Renderer.SetTerrainName("nowhere");
  // A null name is ignored, so "nowhere" stays the current terrain.
  Renderer.SetTerrainName(nullptr);
  EXPECT_STREQ(Renderer.GetTerrainName(), "nowhere");
  // There is no nowhere.txt, so the rows read from meadow stay instead of being cleared.
  Renderer.ReadTerrainTextures();
  EXPECT_STREQ(Renderer.m_TerrainTextures.rows[0].baseName, "base0.tga");
}

// Unlike a missing file, a short one does replace the table: whatever it lacks becomes an empty
// name or 0.
TEST_F(TerrainTable, AShortFileReadsMissingWordsAsEmptyAndZero) {
  WriteTerrain("bare", "only.tga 3\n");
  Renderer.SetTerrainName("bare");
  Renderer.ReadTerrainTextures();
  const TerrainTextures& t = Renderer.m_TerrainTextures;
  EXPECT_STREQ(t.rows[0].baseName, "only.tga");
  EXPECT_EQ(t.rows[0].base1, 3.0f);
  EXPECT_EQ(t.rows[0].base2, 0.0f);
  EXPECT_STREQ(t.rows[1].baseName, "");
  EXPECT_STREQ(t.rows[0].kinds[0][0].name, "");
}

// --- reports ---

class Reports : public TextureTest {
 protected:
  std::string Report(const char* name) { return game.Read(name); }
};

TEST_F(Reports, UndefinedTexturesListsEveryFileNoScriptDescribes) {
  Dds("tex/a.dds", 1, 1);
  Dds("tex/b.dds", 1, 1);
  // The script describes a.dds alone, which leaves b.dds as the one file to report.
  Script("textures.txt", "texture a.dds\n");
  Renderer.IndexTextures();
  // What the console's command leaves: the switch and its variable set.
  g_Settings.RaportUndefinedTextures = 1;
  Console.SetVariable("RaportUndefinedTextures", 1.0f);
  Renderer.Update();
  EXPECT_EQ(Report("UndefinedTextures.txt"), "Textures not defined in scripts:\n \n.\\tex\\b.dds\n");
  // Writing the report clears both the setting and the console variable, so one request gives one
  // report.
  EXPECT_EQ(g_Settings.RaportUndefinedTextures, 0);
  float variable = 1;
  Console.GetVariable("RaportUndefinedTextures", variable);
  EXPECT_EQ(variable, 0.0f);
}

// The list runs newest first, so the copy in the last folder heads the
// groups: its two partners, then the second copy with the third.
TEST_F(Reports, DoubleTexturesGroupsEveryLaterCopy) {
  Dds("a/rock.dds", 1, 1);
  // The capital letter checks that names are compared without regard to case, while the report
  // keeps the spelling on disk.
  Dds("b/Rock.dds", 1, 1);
  Dds("c/rock.dds", 1, 1);
  // A file without a partner must not open a group.
  Dds("c/single.dds", 1, 1);
  Renderer.IndexTextures();
  g_Settings.RaportDoubleTextures = 1;
  Renderer.Update();
  // Each copy is grouped with the ones after it in the list, so three copies give a group of three
  // and a group of two. The last copy has no later partner and heads no group.
  EXPECT_EQ(Report("DoubleTextures.txt"),
            "Duplicated textures:\n \n"
            " \n0: Found duplicated texture:\n.\\c\\rock.dds\n.\\b\\Rock.dds\n.\\a\\rock.dds\n"
            " \n0: Found duplicated texture:\n.\\b\\Rock.dds\n.\\a\\rock.dds\n");
  EXPECT_EQ(g_Settings.RaportDoubleTextures, 0);
}

TEST_F(Reports, AReportThatCannotBeWrittenStaysRequested) {
  // A folder with the report's name makes opening the file for writing fail. The request then
  // stays set, so a later Update can try again.
  std::filesystem::create_directories(game / "UndefinedTextures.txt");
  g_Settings.RaportUndefinedTextures = 1;
  Renderer.Update();
  EXPECT_EQ(g_Settings.RaportUndefinedTextures, 1);
}

}  // namespace
