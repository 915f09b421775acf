// Texture descriptions (the folder index, the name check, the description
// scripts) and the substitutes script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "render/renderer.h"
#include "render/texture_descs.h"
#include "tests/render/texture_fixture.h"

using render_testing::TextureTest;

namespace {

// Each test writes textures and scripts into the game folder, then calls Index, which walks the
// folder, makes a description for each accepted file and applies the description scripts to them.
// Results are read back by name through Find, and failures through the log, the error file and the
// quit flag of Engine. Files must be written before Index, as it sees only what is there at that
// moment. The substitutes are a separate list with its own loader and lookup, so their tests use
// the plain texture fixture and never index.
class Descriptions : public TextureTest {
 protected:
  // The index alone, without a device.
  void Index() { Renderer.IndexTextures(); }
  strTextureDesc* Find(const char* name) { return Renderer.FindTextureDescription(name); }
};

TEST_F(Descriptions, EveryDdsFileBelowTheFolderIsIndexedWithDefaults) {
  Dds("textures/misc/sky.dds", 1, 1);
  Dds("grass01.dds", 1, 1);
  game.Write("textures/readme.txt", "not a texture");
  game.Write(".hidden/x.dds", "skipped");
  Index();
  // The text file is passed over for its extension and x.dds for its folder, whose name begins
  // with a dot.
  EXPECT_EQ(Renderer.TextureDescriptions().size(), 2u);
  strTextureDesc* sky = Find("SKY.tga");
  ASSERT_NE(sky, nullptr);
  // The path is relative to the game folder with backslashes; the key is the file name without its
  // extension. Lookups ignore case and extension, so SKY.tga finds sky.dds.
  EXPECT_STREQ(sky->path, ".\\textures\\misc\\sky.dds");
  EXPECT_STREQ(sky->fileName, "sky.dds");
  EXPECT_STREQ(sky->key, "sky");
  EXPECT_FLOAT_EQ(sky->normalDensity, 1.0f);
  EXPECT_FLOAT_EQ(sky->detailDensity, 16.0f);
  EXPECT_FLOAT_EQ(sky->flags.tessellation[1], 64.0f);
  EXPECT_FALSE(sky->described);
  EXPECT_EQ(Find("x.dds"), nullptr);
  EXPECT_EQ(Find("sky"), nullptr);  // too short once the extension is cut
  EXPECT_EQ(Find(nullptr), nullptr);
}

// The walk goes through folders in name order; the file indexed last wins.
TEST_F(Descriptions, OfTwoFilesOfOneNameTheOneIndexedLastIsFound) {
  Dds("a/stone.dds", 1, 1);
  Dds("b/stone.dds", 1, 1);
  Index();
  // Both files share the key "stone", so only the path tells which one was found.
  EXPECT_STREQ(Find("stone.dds")->path, ".\\b\\stone.dds");
}

TEST_F(Descriptions, MaterialNamesGetPriority) {
  // Priority takes a name starting with T_ or t_ and a material word in lower case, such as wood,
  // roof, bitumen or elem. The last three names each break one of these conditions.
  for (const char* name : {"T_wood_planks", "t_roof01", "T_bitumen", "T_elem", "T_wod_x", "X_wood_a", "T_Wood_a"})
    Dds(std::string("t/") + name + ".dds", 1, 1);
  Index();
  EXPECT_TRUE(Find("T_wood_planks.dds")->priority);
  EXPECT_TRUE(Find("t_roof01.dds")->priority);
  EXPECT_TRUE(Find("T_bitumen.dds")->priority);
  EXPECT_TRUE(Find("T_elem.dds")->priority);
  EXPECT_FALSE(Find("T_wod_x.dds")->priority);
  EXPECT_FALSE(Find("X_wood_a.dds")->priority);
  EXPECT_FALSE(Find("T_Wood_a.dds")->priority);  // the word is compared exactly
}

TEST_F(Descriptions, AForbiddenCharacterInATexturePathEndsTheProgram) {
  Dds("textures/good.dds", 1, 1);
  // The space is the forbidden character.
  Dds("textures/bad name.dds", 1, 1);
  Index();
  EXPECT_TRUE(Engine.m_bQuit);
  EXPECT_STREQ(Engine.m_szQuitMessage, "Wrong texture name: .\\textures\\bad name.dds");
  EXPECT_TRUE(InErrorFile(".\\textures\\bad name.dds"));
  // The refused file gets no description, so a lookup does not find it even though it exists on
  // disk.
  EXPECT_EQ(Find("bad name.dds"), nullptr);
}

TEST_F(Descriptions, TheScriptSetsTheValuesOfTheSelectedTexture) {
  Dds("tex/grass01.dds", 1, 1);
  Dds("tex/bark.dds", 1, 1);
  // A texture line selects the description that the following lines change, up to the next texture
  // line. Lines before the first one have nothing to change and are ignored.
  Script("textures_nature.txt",
         "ignored before any texture\n"
         "texture grass01.tga\n"
         "normal grass01_n.dds\n"
         "normal_density 0.5\n"
         "detail grain.dds\n"
         "detail_density 8\n"
         "detail_as_normal\n"
         "bTessellate 4 32 0.5\n"
         "transparent\ntranslucent\nadditive\nfbiam\npriority\nray_of_light\n"
         "rotate_to_camera\nROTATE_TO_CAMERA_M\n2_sided\ndo_not_render\ndo_not_cast_shadow\n"
         "appear_distance 120\n"
         "metalness 1.7\n"
         "glossiness -3\n"
         "animation_speed 0.25\n"
         "texture bark.dds\n"
         "2-sided\n"
         "glossiness oak\n");
  Index();
  // The script says grass01.tga while the file is grass01.dds; the extension plays no part in the
  // match.
  const strTextureDesc* g = Find("grass01.dds");
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->described);
  EXPECT_STREQ(g->normalMap, "grass01_n.dds");
  EXPECT_FLOAT_EQ(g->normalDensity, 0.5f);
  EXPECT_STREQ(g->detailMap, "grain.dds");
  EXPECT_FLOAT_EQ(g->detailDensity, 8.0f);
  EXPECT_TRUE(g->detailAsNormal);
  EXPECT_TRUE(g->flags.tessellated);
  EXPECT_FLOAT_EQ(g->flags.tessellation[0], 4.0f);
  EXPECT_FLOAT_EQ(g->flags.tessellation[1], 32.0f);
  EXPECT_FLOAT_EQ(g->flags.tessellation[2], 0.5f);
  for (bool flag : {g->flags.transparent, g->flags.translucent, g->flags.additive, g->flags.fbiam, g->priority,
                    g->flags.rayOfLight, g->flags.rotateToCamera, g->flags.rotateToCameraM, g->flags.twoSided,
                    g->flags.doNotRender, g->flags.doNotCastShadow})
    EXPECT_TRUE(flag);
  EXPECT_FLOAT_EQ(g->flags.appearDistance, 120.0f);
  EXPECT_TRUE(g->flags.metalnessPresent);
  // Values are clamped to 0 to 1: metalness 1.7 becomes 1 and glossiness -3 becomes 0. The present
  // flags tell a value of 0 that was given from one that was not.
  EXPECT_FLOAT_EQ(g->flags.metalness, 1.0f);
  EXPECT_TRUE(g->flags.glossinessPresent);
  EXPECT_FLOAT_EQ(g->flags.glossiness, 0.0f);
  EXPECT_FLOAT_EQ(g->animationSpeed, 0.25f);

  const strTextureDesc* b = Find("bark.dds");
  // The keyword is 2_sided, so 2-sided with a hyphen is not recognised. It is skipped alone: the
  // glossiness line after it still takes effect.
  EXPECT_FALSE(b->flags.twoSided);
  EXPECT_TRUE(b->flags.glossinessPresent);  // a bad number reads as 0
  EXPECT_FLOAT_EQ(b->flags.glossiness, 0.0f);
}

TEST_F(Descriptions, UnknownAndRepeatedTexturesAreLogged) {
  Dds("tex/bark.dds", 1, 1);
  Script("textures.txt", "texture nothing.dds\ntransparent\ntexture bark.dds\nadditive\n");
  Script("textures2.txt", "texture bark.dds\ntranslucent\n");
  Index();
  // The Polish message says that the texture does not exist but has a description; the one below
  // announces a further entry and names the script it came from.
  EXPECT_TRUE(Logged("nothing.dds - tekstury nie ma, a jest opis!"));
  EXPECT_TRUE(Logged("bark.dds - Kolejny wpis (scripts\\textures2.txt)"));
  const strTextureDesc* b = Find("bark.dds");
  // A second entry adds to the first instead of starting over: additive from textures.txt survives
  // when textures2.txt sets translucent.
  EXPECT_TRUE(b->flags.additive);
  EXPECT_TRUE(b->flags.translucent);
  EXPECT_FALSE(b->flags.transparent);  // the unknown texture's block is skipped
}

TEST_F(Descriptions, AtMost127AnimationFramesAreKept) {
  Dds("tex/fire.dds", 1, 1);
  std::string script = "texture fire.dds\n";
  // Writes 128 frames, one more than is kept.
  for (int i = 1; i <= 128; ++i) script += "animation_frame fire" + std::to_string(i) + ".dds\n";
  Script("textures.txt", script);
  Index();
  const strTextureDesc* f = Find("fire.dds");
  // The first 127 stay in script order and the 128th is dropped. Asserted, because back() needs a
  // frame to read.
  ASSERT_EQ(f->frames.size(), 127u);
  EXPECT_EQ(f->frames.back(), "fire127.dds");
}

TEST_F(Descriptions, WithoutDescriptionScriptsTheSearchFailureIsLogged) {
  Index();
  EXPECT_TRUE(Logged("FAILED to start search for textures"));
}

// The bundled game: every texture name passes the check, and every texture
// its script describes exists.
TEST_F(Descriptions, TheSampleGameIsIndexedAndDescribedCleanly) {
  const char* source = std::getenv("TILLHOLM_SOURCE_DIR");
  // Stops here when the variable is unset, as a path cannot be built from a null pointer.
  ASSERT_NE(source, nullptr);
  // Without overwrite_existing the copy would throw on a file already in the game folder.
  std::filesystem::copy(std::filesystem::path(source) / "game", game.path(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(game / "data/GameData.dat");
  // The archive is packed again from the copied scripts, after the old one is removed, so that
  // indexing reads these scripts and not an earlier packing.
  FileMgr.PackDirectory("GameData", "scripts", "txt", true);
  Index();
  EXPECT_FALSE(Engine.m_bQuit) << Engine.m_szQuitMessage;
  // Looks for part of the message logged for a described texture that does not exist; npos means
  // that no such line was written.
  EXPECT_EQ(game.Read("!ConsoleLog.txt").find("tekstury nie ma"), std::string::npos);
  ASSERT_NE(Find("tractor01.dds"), nullptr);
  // Proves that the scripts were read at all. Had none been found, the search of the log above
  // would pass as well.
  EXPECT_TRUE(Find("tractor01.dds")->described);
  EXPECT_STREQ(Find("system_white.dds")->path, ".\\textures\\misc\\system_white.dds");
}

// --- substitutes ---

TEST_F(TextureTest, SubstitutesAreListedPerTextureUpToThirtyOne) {
  // The first substitute comes before any texture line and so belongs to none.
  std::string script = "substitute orphan.dds\ntexture coat.tga\n";
  // One more than a texture can hold.
  for (int i = 1; i <= 32; ++i) script += "substitute coat" + std::to_string(i) + ".dds\n";
  script += "texture hat.dds\nsubstitute Hat_Red.TGA\n";
  Script("texture_substitutes.txt", script);
  LoadTextureSubstitutes();
  const TextureSubstitute* coat = FindTextureSubstitute("COAT.dds");
  ASSERT_NE(coat, nullptr);
  EXPECT_STREQ(coat->name, "coat");
  // Coat1 to coat31 fill the indexes 0 to 30, and coat32 is dropped.
  EXPECT_EQ(coat->count, 31u);
  EXPECT_STREQ(coat->substitutes[30], "coat31.dds");
  const TextureSubstitute* hat = FindTextureSubstitute("hat.tga");
  ASSERT_NE(hat, nullptr);
  EXPECT_STREQ(hat->substitutes[0], "Hat_Red.TGA");  // kept as written
  EXPECT_EQ(FindTextureSubstitute("orphan.dds"), nullptr);
  // The extension is cut before comparing, so a bare name of three letters matches nothing, as in
  // the description lookup.
  EXPECT_EQ(FindTextureSubstitute("hat"), nullptr);
}

TEST_F(TextureTest, AMissingSubstitutesScriptLeavesNone) {
  // The name looked up below is one that the test above loads, so entries left over from there
  // would show here.
  LoadTextureSubstitutes();
  EXPECT_EQ(FindTextureSubstitute("coat.dds"), nullptr);
}

}  // namespace
