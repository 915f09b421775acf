// The sample game's effects: every definition of its "data\fx" folder loads
// with its children resolved and no texture shared by two blends, the drop
// texture lists are read, and the barn lamp of its map carries its glow,
// whose texture fades to its rim.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/core/file_mgr.h"
#include "render/fx.h"
#include "tests/engine/game_frame_fixture.h"

class SampleMapEffects : public GameFrame {
 protected:
  SampleMapEffects() {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
    for (const char* folder : {"maps", "prefabs", "data", "scripts"})
      fs::copy(source / folder, game / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  void SetUp() override {
    GameFrame::SetUp();
    FileMgr.DeleteContainer("GameFX");
    FileMgr.PackDirectory("GameFX", "data\\fx", "fx", true);
    Engine.SetWorldToStart("maps\\map1.map");
    RunUntilGameFrame(23);
  }
};

TEST_F(SampleMapEffects, TheDefinitionsLoadWithTheirChildren) {
  for (const char* name : {"afx_harvest", "afx_hedge", "chimney_smoke", "dust", "lamp_glow", "smoke_puff", "water_drop",
                           "well_drips", "afx_harvest_corn", "afx_harvest_canola", "afx_harvest_beets", "afx_hay",
                           "afx_motorsense", "afx_baler_front"})
    EXPECT_NE(FX.FindDefinition(name), nullptr) << name;
  EXPECT_EQ(FX.FindDefinition("chimney_smoke")->m_pEveryDef[0], FX.FindDefinition("smoke_puff"));
  EXPECT_EQ(FX.FindDefinition("well_drips")->m_pEveryDef[0], FX.FindDefinition("water_drop"));
  EXPECT_EQ(FX.FindDefinition("afx_hedge")->m_pAfterDef[0], FX.FindDefinition("dust"));
  EXPECT_EQ(FX.FindDefinition("water_drop")->dwType, FX_BLOOD_DROP);
  EXPECT_EQ(FX.FindDefinition("well_drips")->dwType, FX_SPARK);
  EXPECT_FALSE(game.Exists("!fx_bugs.txt"));
  EXPECT_EQ(FX.m_BloodDrops.count, 1u);
  EXPECT_EQ(FX.m_BloodDropsOF.count, 2u);
}

TEST_F(SampleMapEffects, TheBarnLampCarriesItsGlow) {
  HOBJECT lamp = Engine.FindObject("barn_lamp");
  ASSERT_NE(lamp, nullptr);
  const strFXInstance* glow = lamp->pFXInstance;
  ASSERT_NE(glow, nullptr);
  EXPECT_TRUE(glow->m_bUsed);
  EXPECT_STREQ(glow->szName, "lamp_glow");
  EXPECT_TRUE(glow->Light_Sprite && glow->m_bAdditiveBatch);
  EXPECT_LT(glow->m_fLife, 0.0f) << "it lives as long as the lamp";
  EXPECT_EQ(glow->m_hAttached, lamp);
  EXPECT_EQ(glow->m_dwColor, 0xFFFFE1AAu);
  EXPECT_NEAR(glow->m_vPos.x, lamp->position.x, 1e-4f) << "it starts at the lamp";
  EXPECT_NEAR(glow->m_vPos.y, lamp->position.y, 1e-4f);
  EXPECT_NEAR(glow->m_vPos.z, lamp->position.z, 1e-4f);
  EXPECT_FALSE(game.Exists("!error.txt") && game.Read("!error.txt").find("not found") != std::string::npos);
}

// The lamp's glow is drawn additively, weighted by its alpha: a texture
// opaque to its edges drew a hard square round the lamp at night.
TEST(SampleGlowTexture, FadesFromItsCentreToNothingAtItsRim) {
  namespace fs = std::filesystem;
  std::ifstream file(fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game" / "textures" / "fx" / "fx_glow.dds",
                     std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  constexpr size_t kHeader = 128;  // "DDS " and the header, no DX10 extension
  ASSERT_GT(bytes.size(), kHeader);
  ASSERT_EQ(std::memcmp(bytes.data(), "DDS ", 4), 0);
  auto word = [&](size_t at) { return uint32_t{bytes[at]} | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24; };
  const uint32_t height = word(12), width = word(16), bits = word(88);
  ASSERT_EQ(bits, 32u) << "an uncompressed RGBA texture";
  ASSERT_GE(bytes.size(), kHeader + size_t{width} * height * 4);
  auto alpha = [&](uint32_t x, uint32_t y) { return bytes[kHeader + (size_t{y} * width + x) * 4 + 3]; };
  EXPECT_GT(alpha(width / 2, height / 2), 230) << "the centre glows";
  for (const auto& [x, y] : {std::pair{0u, 0u}, {width - 1, 0u}, {0u, height - 1}, {width - 1, height - 1},
                             {width / 2, 0u}, {0u, height / 2}})
    EXPECT_LE(alpha(x, y), 2) << "the rim at " << x << "," << y;
  // Along the way out the glow only fades.
  for (uint32_t x = width / 2; x + 1 < width; ++x) EXPECT_GE(alpha(x, height / 2), alpha(x + 1, height / 2)) << x;
}
