// Effect definitions: the .fx keys with their limits and the order rule of
// counts, names from entry names and the lookup, children resolved by name,
// the cache of 256, a missing or damaged container, the blend check of
// shared sprite textures, and the blood-drop texture lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/file_mgr.h"
#include "platform/os/files.h"
#include "render/fx.h"
#include "render/renderer.h"
#include "tests/render/fx_fixture.h"

using render_testing::FxTest;

namespace {

constexpr const char* kSmoke =
    "Type Sprite\n"
    "Filename smoke1.dds\n"
    "Filename smoke2.dds\n"
    "Scale 1 1 1\n"
    "Pos_Rand 0.4 0 0.4\n"
    "Move TRUE\n"
    "Vel 0 1.5 0\n"
    "Life_Time 2.5\n"
    "Color 0 255 255 255\n"
    "dwColor 2\n"
    "Color 0 200 200 200\n"
    "Color 1 40 40 40\n"
    "Color_Time 1 1.0\n"
    "dwAlpha 2\n"
    "Alpha 0 255\n"
    "Alpha 1 0\n"
    "Additive false\n"
    "Spin_Left 1\n"
    "After 0.5 sparks 0.2\n";

void ExpectVector(const math::Float3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

TEST(FxDefinition, CodeBuiltDefinitionsStartFromTheDefaults) {
  strFXDef def;
  EXPECT_EQ(def.szName[0], 0);
  EXPECT_EQ(def.dwType, FX_NONE);
  ExpectVector(def.Scale, 1, 1, 1);
  ExpectVector(def.Color[7], 1, 1, 1);
  EXPECT_EQ(def.Alpha[3], 1.0f);
  EXPECT_EQ(def.AlphaT[7], 1.0f);
  EXPECT_EQ(def.Alpha_Time[1], 0.0f);
  EXPECT_EQ(def.Life_Time, 1.0f);
  EXPECT_EQ(def.Spinning_Speed, 90.0f);
  EXPECT_EQ(def.Animated_Sprite_FPS, 25.0f);
  EXPECT_EQ(def.Animated_Sprite_Num_Frames, 64);
  EXPECT_EQ(def.m_Orientation.quaternion.w, 1.0f);
  EXPECT_EQ(def.m_AlignTransform.quaternion.w, 1.0f);

  def.m_Orientation.SetAngles(1.0f, 0.0f, 0.0f);
  def.Life_Time = 7.0f;
  def.Move = true;
  def.Clear();
  EXPECT_EQ(def.Life_Time, 1.0f);
  EXPECT_FALSE(def.Move);
  EXPECT_NE(def.m_Orientation.quaternion.w, 1.0f) << "Clear keeps the orientations";
}

// The file of the notes: lines apply in order, "1" is no boolean, and what
// the file leaves out is 0, not the defaults of code-built definitions.
TEST_F(FxTest, TheSmokeFileGivesItsRecord) {
  Fx("smoke.fx", kSmoke);
  Load();
  const strFXDef& d = Def("smoke");
  EXPECT_EQ(d.dwType, FX_SPRITE);
  EXPECT_EQ(d.dwFiles, 2u);
  EXPECT_STREQ(d.Filename[0], "smoke1.dds");
  EXPECT_STREQ(d.Filename[1], "smoke2.dds");
  ExpectVector(d.Scale, 1, 1, 1);
  ExpectVector(d.Pos_Rand, 0.4f, 0, 0.4f);
  EXPECT_TRUE(d.Move);
  ExpectVector(d.Vel, 0, 1.5f, 0);
  EXPECT_FLOAT_EQ(d.Life_Time, 2.5f);
  EXPECT_EQ(d.dwColor, 2u);
  ExpectVector(d.Color[0], 200, 200, 200);
  ExpectVector(d.Color[1], 40, 40, 40);
  EXPECT_FLOAT_EQ(d.Color_Time[1], 1.0f);
  EXPECT_EQ(d.dwAlpha, 2u);
  EXPECT_EQ(d.Alpha[0], 255.0f);
  EXPECT_EQ(d.Alpha[1], 0.0f);
  EXPECT_FALSE(d.Additive);
  EXPECT_FALSE(d.Spin_Left);
  EXPECT_EQ(d.m_dwAfter, 1u);
  EXPECT_FLOAT_EQ(d.m_fAfterDelay[0], 0.5f);
  EXPECT_STREQ(d.m_szAfterName[0], "sparks");
  EXPECT_FLOAT_EQ(d.m_fAfterRand[0], 0.2f);
  EXPECT_EQ(d.m_pAfterDef[0], nullptr) << "no file defines sparks";

  EXPECT_EQ(d.Gravity, 0.0f);
  EXPECT_EQ(d.Grow, 0.0f);
  EXPECT_EQ(d.Animated_Sprite_FPS, 0.0f);
  EXPECT_EQ(d.Animated_Sprite_Num_Frames, 0);
  EXPECT_EQ(d.Spinning_Speed, 0.0f);
  ExpectVector(d.Color[2], 0, 0, 0);
  EXPECT_EQ(d.Alpha[2], 0.0f);
  EXPECT_EQ(d.m_Orientation.quaternion.w, 0.0f) << "a file gives no orientation";

  Fx("empty_keys.fx", "Type Sprite\n");
  Load();
  EXPECT_EQ(Def("empty_keys").Life_Time, 0.0f);
  ExpectVector(Def("empty_keys").Scale, 0, 0, 0);
}

// Every key of the format reaches its own field, whatever the case of the
// key is written in.
TEST_F(FxTest, EveryKeySetsItsField) {
  struct FloatKey {
    const char* key;
    float strFXDef::*field;
  };
  const FloatKey floats[] = {
      {"hurt_player", &strFXDef::Hurt_Player},
      {"EXPLOSION_POWER", &strFXDef::Explosion_Power},
      {"Life_Time", &strFXDef::Life_Time},
      {"Life_Time_Rand", &strFXDef::Life_Time_Rand},
      {"Gravity", &strFXDef::Gravity},
      {"Gravity_Rand", &strFXDef::Gravity_Rand},
      {"Grow", &strFXDef::Grow},
      {"Grow_Rand", &strFXDef::Grow_Rand},
      {"Disappear_Distance", &strFXDef::Disappear_Distance},
      {"Spinning_Speed", &strFXDef::Spinning_Speed},
      {"Spinning_Speed_Rand", &strFXDef::Spinning_Speed_Rand},
      {"Accelerate_After", &strFXDef::Accelerate_After},
      {"Accelerate_Coef", &strFXDef::Accelerate_Coef},
      {"Accelerate_For", &strFXDef::Accelerate_For},
      {"Animated_Sprite_FPS", &strFXDef::Animated_Sprite_FPS},
  };
  struct BoolKey {
    const char* key;
    bool strFXDef::*field;
  };
  const BoolKey bools[] = {
      {"Spinning_Sprite", &strFXDef::Spinning_Sprite},
      {"Spin_Left", &strFXDef::Spin_Left},
      {"Spin_Random", &strFXDef::Spin_Random},
      {"Rotation_From_Parent", &strFXDef::Rotation_From_Parent},
      {"Random_Rotation_On_Start", &strFXDef::Random_Rotation_On_Start},
      {"move", &strFXDef::Move},
      {"Water_Normal", &strFXDef::Water_Normal},
      {"Distortion_Normal", &strFXDef::Distortion_Normal},
      {"Transparent_As_Treshold", &strFXDef::Transparent_As_Treshold},
      {"Mesh_Is_Water", &strFXDef::Mesh_Is_Water},
      {"Additive", &strFXDef::Additive},
      {"Light_Sprite", &strFXDef::Light_Sprite},
      {"Use_Rotation", &strFXDef::Use_Rotation},
      {"Flat_Rotation", &strFXDef::Flat_Rotation},
      {"Apply_Physics_To_Mesh", &strFXDef::Apply_Physics_To_Mesh},
      {"Animated_Sprite_Texture", &strFXDef::Animated_Sprite_Texture},
      {"Random_Animated_Frame", &strFXDef::Random_Animated_Frame},
      {"HQ_Lighting", &strFXDef::HQ_Lighting},
  };
  struct VectorKey {
    const char* key;
    math::Float3 strFXDef::*field;
  };
  const VectorKey vectors[] = {
      {"Scale", &strFXDef::Scale}, {"Scale_Rand", &strFXDef::Scale_Rand},
      {"Pos", &strFXDef::Pos},     {"Pos_Rand", &strFXDef::Pos_Rand},
      {"Vel", &strFXDef::Vel},     {"Vel_Rand", &strFXDef::Vel_Rand},
  };
  std::string text = "Type mesh\nanimated_sprite_first_frame 5\nAnimated_Sprite_Num_Frames 9\n";
  float value = 1.0f;
  for (const FloatKey& k : floats) text += std::string(k.key) + " " + std::to_string(value++) + "\n";
  for (const BoolKey& k : bools) text += std::string(k.key) + " True\n";
  for (const VectorKey& k : vectors) {
    text += std::string(k.key) + " " + std::to_string(value) + " 2 -3 99\n";
    value += 1.0f;
  }
  text +=
      "dwColor 3\ndwAlpha 2\ndwAlphaT 4\nColor 2 1 2 3\nColor_Time 2 0.7\nAlpha 1 128\nAlpha_Time 1 0.4\n"
      "AlphaT 3 50\nAlpha_TimeT 3 0.9\nEvery 1.5 puff 0.25\n";
  Fx("all.fx", text);
  Load();
  const strFXDef& d = Def("all");
  EXPECT_EQ(d.dwType, FX_MESH);
  EXPECT_EQ(d.Animated_Sprite_First_Frame, 5);
  EXPECT_EQ(d.Animated_Sprite_Num_Frames, 9);
  value = 1.0f;
  for (const FloatKey& k : floats) EXPECT_EQ(d.*k.field, value++) << k.key;
  for (const BoolKey& k : bools) EXPECT_TRUE(d.*k.field) << k.key;
  for (const VectorKey& k : vectors) {
    ExpectVector(d.*k.field, value, 2, -3);
    value += 1.0f;
  }
  EXPECT_EQ(d.dwColor, 3u);
  EXPECT_EQ(d.dwAlpha, 2u);
  EXPECT_EQ(d.dwAlphaT, 4u);
  ExpectVector(d.Color[2], 1, 2, 3);
  EXPECT_FLOAT_EQ(d.Color_Time[2], 0.7f);
  EXPECT_EQ(d.Alpha[1], 128.0f);
  EXPECT_FLOAT_EQ(d.Alpha_Time[1], 0.4f);
  EXPECT_EQ(d.AlphaT[3], 50.0f);
  EXPECT_FLOAT_EQ(d.Alpha_TimeT[3], 0.9f);
  EXPECT_EQ(d.m_dwEvery, 1u);
  EXPECT_FLOAT_EQ(d.m_fEveryInterval[0], 1.5f);
  EXPECT_STREQ(d.m_szEveryName[0], "puff");
  EXPECT_FLOAT_EQ(d.m_fEveryRand[0], 0.25f);
  EXPECT_FALSE(d.m_bFacing) << "no key sets the facing flags";
}

// A first word that is a key cut short, a key run on, a word of a key's
// length or longer than every key, or a key with a byte beyond ASCII in
// place of its first letter is no key: its line is ignored.
TEST_F(FxTest, AWordThatIsNoKeyIsIgnoredWhateverItsLength) {
  const char* const lines[] = {
      "Typ Mesh",       "Types Mesh",          "Tipe Mesh",      "Pot 1 2 3",
      "Pos_ 1 2 3",     "Lfe_Time 5",          "Life_Timer 5",   "Animated_Sprite_First_Frames 5",
      "Animated_Sprite_First_Frame_And_More 5", "LIFE_TIME_RAND_ 5", "Scale1 2 2 2",
      // A key's first letter with the high bit set, in either case.
      "\xCCife_Time 5", "\xECife_Time 5",
  };
  for (size_t i = 0; i < std::size(lines); ++i)
    Fx("nokey" + std::to_string(i) + ".fx", std::string(lines[i]) + "\n");
  Load();
  for (size_t i = 0; i < std::size(lines); ++i) {
    const strFXDef& d = Def(("nokey" + std::to_string(i)).c_str());
    EXPECT_EQ(d.dwType, FX_NONE) << lines[i];
    ExpectVector(d.Pos, 0, 0, 0);
    ExpectVector(d.Scale, 0, 0, 0);
    EXPECT_EQ(d.Life_Time, 0.0f) << lines[i];
    EXPECT_EQ(d.Life_Time_Rand, 0.0f) << lines[i];
    EXPECT_EQ(d.Animated_Sprite_First_Frame, 0) << lines[i];
  }
}

TEST_F(FxTest, KindsBooleansAndListsKeepTheirLimits) {
  std::string files, afters;
  for (int i = 0; i < 8; ++i) files += "Filename f" + std::to_string(i) + ".dds\n";
  for (int i = 0; i < 9; ++i) afters += "After " + std::to_string(i) + " child" + std::to_string(i) + " 0\n";
  Fx("limits.fx", "Type BLOODDROP\nType Fog\n" + files + afters +
                      "Move 1\nAdditive yes\nLight_Sprite TRUE\n"
                      "Color 2 9 9 9\ndwColor 3\nColor 2 7 8 9\nColor 3 1 1 1\nColor -1 5 5 5\n"
                      "dwAlpha 12\nAlpha 7 70\nAlpha 8 80\ndwAlphaT -4\nAlphaT 0 5\n");
  Fx("nokind.fx", "Type Smoke\nLife_Time 3\n");
  Load();
  const strFXDef& d = Def("limits");
  EXPECT_EQ(d.dwType, FX_BLOOD_DROP) << "an unknown kind leaves the kind";
  EXPECT_EQ(d.dwFiles, 7u);
  EXPECT_STREQ(d.Filename[6], "f6.dds");
  EXPECT_EQ(d.Filename[7][0], 0);
  EXPECT_STREQ(d.m_szAfterName[7], "child7");
  EXPECT_FLOAT_EQ(d.m_fAfterDelay[7], 7.0f);
  EXPECT_EQ(d.m_dwAfter, 8u) << "the ninth After line is ignored";
  EXPECT_FALSE(d.Move);
  EXPECT_FALSE(d.Additive);
  EXPECT_TRUE(d.Light_Sprite);
  ExpectVector(d.Color[2], 7, 8, 9);  // the line before its count was ignored
  ExpectVector(d.Color[3], 0, 0, 0);
  EXPECT_EQ(d.dwAlpha, 8u) << "a count is at most the 8 entries of its list";
  EXPECT_EQ(d.Alpha[7], 70.0f);
  EXPECT_EQ(d.dwAlphaT, 0u);
  EXPECT_EQ(d.AlphaT[0], 0.0f);
  EXPECT_EQ(Def("nokind").dwType, FX_NONE);
}

// A line holds 256 characters (the rest comes back as a line of its own):
// a value or a word as long as a line leaves room for is read whole, names
// and numbers alike, and trailing blanks end it.
TEST_F(FxTest, ValuesAndWordsAsLongAsALineAreReadWhole) {
  const std::string file(247, 'f');   // "Filename " and it fill the line
  const std::string child(240, 'c');  // "After 0.5 " and " 0.25" around it
  const std::string longNumber = std::string(230, '0') + "1.5";
  Fx("long.fx", "Filename " + file + "\n" + "After 0.5 " + child + " 0.25\n" + "Gravity " + longNumber + " \t\n" +
                    "dwAlpha 1\nAlpha 0 " + longNumber + "\n" + "Filename " + file + "tail\n");
  Load();
  const strFXDef& d = Def("long");
  EXPECT_EQ(d.Filename[0], file);
  EXPECT_EQ(d.m_szAfterName[0], child);
  EXPECT_FLOAT_EQ(d.m_fAfterDelay[0], 0.5f);
  EXPECT_FLOAT_EQ(d.m_fAfterRand[0], 0.25f);
  EXPECT_FLOAT_EQ(d.Gravity, 1.5f);
  EXPECT_FLOAT_EQ(d.Alpha[0], 1.5f);
  EXPECT_EQ(d.Filename[1], file) << "a longer line is cut at 256 characters";
  EXPECT_EQ(d.dwFiles, 2u) << "its rest, \"tail\", is a line of no key";
}

TEST_F(FxTest, NamesComeFromEntryNamesAndTheFirstMatchWins) {
  Fx("dust.fx", "Life_Time 1\n");
  Fx("a/Glow.fx", "Life_Time 2\n");
  Fx("b/glow.fx", "Life_Time 3\n");
  Pack();
  game.Write("data/fx/abc", "Life_Time 5\n");
  FileMgr.AddFile("GameFX", "data\\fx\\abc", true);
  FX.LoadDefinitions();
  EXPECT_STREQ(FX.m_FXCache[0].szName, "Glow");
  EXPECT_STREQ(FX.m_FXCache[1].szName, "glow");
  EXPECT_STREQ(FX.m_FXCache[2].szName, "dust");
  EXPECT_STREQ(FX.m_FXCache[3].szName, "abc") << "a name of three characters keeps them";
  EXPECT_EQ(FX.FindDefinition("GLOW"), &FX.m_FXCache[0]);
  EXPECT_EQ(FX.FindDefinition("Dust")->Life_Time, 1.0f);
  EXPECT_EQ(FX.FindDefinition("smoke"), nullptr);
  EXPECT_EQ(FX.FindDefinition(""), nullptr);
  EXPECT_EQ(FX.FindDefinition(nullptr), nullptr);
}

// A count covers the last named child; unnamed or unknown children keep a
// null reference.
TEST_F(FxTest, ChildrenAreResolvedIntoTheCache) {
  Fx("fire.fx", "After 0.5 sparks 0.2\nAfter 1\nAfter 2 SMOKE 0\nEvery 0.1 sparks 0.05\nEvery 3 ash 1\n");
  Fx("smoke.fx", "Type Sprite\nFilename smoke1.dds\n");
  Fx("sparks.fx", "Type Spark\n");
  Load();
  const strFXDef& fire = Def("fire");
  EXPECT_EQ(fire.m_pAfterDef[0], &Def("sparks"));
  EXPECT_EQ(fire.m_pAfterDef[1], nullptr);
  EXPECT_EQ(fire.m_pAfterDef[2], &Def("smoke"));
  EXPECT_EQ(fire.m_dwAfter, 3u);
  EXPECT_EQ(fire.m_pEveryDef[0], &Def("sparks"));
  EXPECT_EQ(fire.m_pEveryDef[1], nullptr) << "no file defines ash";
  EXPECT_EQ(fire.m_dwEvery, 2u);
  EXPECT_EQ(Def("smoke").m_dwAfter, 0u);
}

// Children are looked for among the slots the load filled: the last one
// filled is found, and a name only an earlier, larger load had is not.
TEST_F(FxTest, ChildrenResolveToTheLastLoadedSlotButNotToAnEarlierLoadsSlots) {
  Fx("a.fx", "After 1 c 0\nEvery 1 b 0\n");
  Fx("b.fx", "Type Spark\n");
  Fx("c.fx", "Type Spark\nAfter 1 a 0\n");
  Load();
  EXPECT_EQ(Def("a").m_pAfterDef[0], &Def("c"));
  EXPECT_EQ(Def("a").m_pEveryDef[0], &Def("b"));
  EXPECT_EQ(Def("c").m_pAfterDef[0], &Def("a"));
  std::filesystem::remove(game / "data/fx/b.fx");
  std::filesystem::remove(game / "data/fx/c.fx");
  Load();
  EXPECT_EQ(Def("a").m_pAfterDef[0], nullptr);
  EXPECT_EQ(Def("a").m_pEveryDef[0], nullptr);
  EXPECT_EQ(Def("a").m_dwAfter, 1u) << "the count still covers the named child";
}

TEST_F(FxTest, NegativeDamageValuesAreLogged) {
  Fx("boom.fx", "Hurt_Player -1\nExplosion_Power -2.5\nHurt_Player 0\n");
  Fx("calm.fx", "Hurt_Player 4\n");
  Load();
  EXPECT_TRUE(Logged("Ujemny hurt_player dla boom"));
  EXPECT_TRUE(Logged("Ujemny explosion_power dla boom"));
  EXPECT_EQ(CountLogged("Ujemny hurt_player dla calm"), 0);
  EXPECT_EQ(Def("boom").Hurt_Player, 0.0f);
}

TEST_F(FxTest, TheCacheHoldsTwoHundredFiftySixDefinitions) {
  for (int i = 0; i < 258; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "fx%03d.fx", i);
    Fx(name, "Life_Time 1\n");
  }
  Load();
  EXPECT_EQ(CountLogged("MAX_FXCACHE exceeded!"), 2);
  EXPECT_NE(FX.FindDefinition("fx255"), nullptr);
  EXPECT_EQ(FX.FindDefinition("fx256"), nullptr);
  EXPECT_EQ(FX.FindDefinition("fx257"), nullptr);
  Load();
  EXPECT_EQ(CountLogged("MAX_FXCACHE exceeded!"), 4) << "each load starts from an empty cache";
  EXPECT_NE(FX.FindDefinition("fx000"), nullptr);
}

// A load clears only the slots earlier loads wrote: every slot a larger
// load filled must be free again, byte for byte.
TEST_F(FxTest, ALoadOfFewerFilesLeavesNothingOfALargerOne) {
  Fx("a.fx", "Life_Time 1\n");
  Fx("b.fx", kSmoke);
  Fx("c.fx", "Type Spark\nAfter 0.5 a 0.2\n");
  Load();
  ASSERT_NE(FX.FindDefinition("c"), nullptr);
  std::filesystem::remove(game / "data/fx/b.fx");
  std::filesystem::remove(game / "data/fx/c.fx");
  Load();
  EXPECT_EQ(Def("a").Life_Time, 1.0f);
  EXPECT_EQ(FX.FindDefinition("b"), nullptr);
  EXPECT_EQ(FX.FindDefinition("c"), nullptr);
  static const strFXDef kFree = [] {
    strFXDef free;
    ZeroFill(free);
    return free;
  }();
  for (int slot = 1; slot < 3; ++slot)
    EXPECT_EQ(std::memcmp(&FX.m_FXCache[slot], &kFree, sizeof kFree), 0) << "slot " << slot;
}

TEST_F(FxTest, AMissingContainerLeavesNoDefinitions) {
  Fx("smoke.fx", kSmoke);
  Load();
  FileMgr.DeleteContainer("GameFX");
  FX.LoadDefinitions();
  EXPECT_TRUE(Logged("FAILED to start search for actors"));
  EXPECT_EQ(FX.FindDefinition("smoke"), nullptr);
  EXPECT_EQ(FX.CreateEffect("smoke", nullptr), nullptr);
  EXPECT_TRUE(InErrorFile("Effect smoke not found"));
  FX.ParseDefinitionFile("data\\fx\\smoke.fx");
  FX.ParseDefinitionFile("");
  FX.ParseDefinitionFile(nullptr);
  EXPECT_EQ(FX.m_FXCache[0].szName[0], 0);
}

TEST_F(FxTest, ADamagedContainerKeepsTheFilesBeforeTheDamage) {
  Fx("a_dust.fx", "Life_Time 1\n");
  Fx("b_smoke.fx", kSmoke);
  Pack();
  const std::string container = game / "data/GameFX.dat";
  std::filesystem::resize_file(container, std::filesystem::file_size(container) - 40);
  FX.LoadDefinitions();
  EXPECT_NE(FX.FindDefinition("a_dust"), nullptr);
  EXPECT_EQ(FX.FindDefinition("b_smoke"), nullptr);
}

// The pair of the notes, in container order; LF line ends.
TEST_F(FxTest, ASharedTextureOfTwoBlendsIsReportedInFxBugs) {
  Fx("a_smoke.fx", "Type Sprite\nFilename smoke.dds\n");
  Fx("b_glow.fx", "Type Sprite\nFilename SMOKE.DDS\nAdditive true\n");
  Fx("c_mesh.fx", "Type Mesh\nFilename smoke.dds\nAdditive true\n");
  Load();
  FX.WriteFxBugs();
  EXPECT_EQ(game.Read("!fx_bugs.txt"),
            "*** tekstura smoke.dds uzyta jako Additive i Normal!\n"
            "Jako normal w a_smoke\n"
            "Jako additive w b_glow\n");

  Fx("b_glow.fx", "Type Sprite\nFilename smoke.dds\n");
  Load();
  FX.WriteFxBugs();
  EXPECT_FALSE(game.Exists("!fx_bugs.txt")) << "a file with nothing to report is removed";
}

// Every sprite is compared with each one after it in the cache: a texture
// shared three ways is headed once, at its first sprite, and a sprite of the
// first's blend adds nothing; a later pair of another texture follows, and
// sprites of no name or other kinds are left out.
TEST_F(FxTest, EverySharedTextureIsHeadedAtItsFirstSprite) {
  Fx("a.fx", "Type Sprite\nFilename t1.dds\n");
  Fx("b.fx", "Type Mesh\nFilename t1.dds\nAdditive true\n");
  Fx("c.fx", "Type Sprite\nFilename t2.dds\nAdditive true\n");
  Fx("d.fx", "Type Sprite\nFilename T1.dds\nAdditive true\n");
  Fx("e.fx", "Type Sprite\nFilename t1.dds\n");
  Fx("f.fx", "Type Sprite\nFilename t1.dds\nAdditive true\n");
  Fx("g.fx", "Type Sprite\nFilename t2.dds\n");
  Load();
  FX.WriteFxBugs();
  EXPECT_EQ(game.Read("!fx_bugs.txt"),
            "*** tekstura t1.dds uzyta jako Additive i Normal!\n"
            "Jako normal w a\n"
            "Jako additive w d\n"
            "Jako additive w f\n"
            "*** tekstura t2.dds uzyta jako Additive i Normal!\n"
            "Jako additive w c\n"
            "Jako normal w g\n"
            "*** tekstura T1.dds uzyta jako Additive i Normal!\n"
            "Jako additive w d\n"
            "Jako normal w e\n"
            "*** tekstura t1.dds uzyta jako Additive i Normal!\n"
            "Jako normal w e\n"
            "Jako additive w f\n");
}

// A load with nothing to report finds no list, and the folder is
// remembered as lacking one; a list another run leaves there afterwards
// (in any spelling) still goes at the next load.
TEST_F(FxTest, AListLeftAfterALoadWithoutOneStillGoes) {
  Fx("a_smoke.fx", "Type Sprite\nFilename smoke.dds\n");
  Load();
  FX.WriteFxBugs();
  ASSERT_FALSE(game.Exists("!fx_bugs.txt"));
  for (const char* spelling : {"!fx_bugs.txt", "!FX_Bugs.TXT"}) {
    game.Write(spelling, "*** from an earlier run\n");
    FX.WriteFxBugs();
    EXPECT_FALSE(game.Exists(spelling)) << spelling;
  }
}

TEST_F(FxTest, BloodDropListsSkipCommentsAndKeepThirtyTwoNames) {
  std::string text = "// drops\n\n//drop_a.dds\n  \ndrop_b.dds   \t\n" + std::string(70, 'x') + "\n";
  for (int i = 0; i < 40; ++i) text += "more" + std::to_string(i) + ".dds\n";
  game.Write("scripts/BloodDrops.txt", text);
  game.Write("scripts/BloodDropsOF.txt", "of_a.dds\r\nof_b.dds\r\n");
  FX.LoadBloodDrops();
  ASSERT_EQ(FX.m_BloodDrops.count, 32u);
  EXPECT_STREQ(FX.m_BloodDrops.names[0], "//drop_a.dds");
  EXPECT_STREQ(FX.m_BloodDrops.names[1], "drop_b.dds");
  EXPECT_EQ(std::string(FX.m_BloodDrops.names[2]), std::string(63, 'x'));
  EXPECT_STREQ(FX.m_BloodDrops.names[31], "more28.dds");
  ASSERT_EQ(FX.m_BloodDropsOF.count, 2u);
  EXPECT_STREQ(FX.m_BloodDropsOF.names[1], "of_b.dds");

  os::DeleteFile(game / "scripts/BloodDropsOF.txt");
  FX.LoadBloodDrops();
  EXPECT_EQ(FX.m_BloodDrops.count, 32u);
  EXPECT_EQ(FX.m_BloodDropsOF.count, 0u);

  game.Write("scripts/BloodDropsOF.txt", "of_a.dds\n");
  os::DeleteFile(game / "scripts/BloodDrops.txt");
  FX.LoadBloodDrops();
  EXPECT_EQ(FX.m_BloodDrops.count, 0u);
  EXPECT_EQ(FX.m_BloodDropsOF.count, 0u) << "without the first list the second is not read";
}

// A line is skipped when its first word (after blanks or tabs) is missing
// or is "//"; any other line is a name, whole but for its trailing blanks
// (the line reader gives tabs as blanks).
TEST_F(FxTest, ABloodDropLineIsANameUnlessItsFirstWordIsMissingOrAComment) {
  const struct {
    const char* line;
    const char* name;  // null: skipped
  } cases[] = {
      {"\t// tabbed comment", nullptr},
      {" \t ", nullptr},
      {"//", nullptr},
      {"// drops", nullptr},
      {"//x.dds", "//x.dds"},
      {"\tdrop_c.dds", " drop_c.dds"},
      {"a_rather_long_first_word_of_a_drop.dds extra \t", "a_rather_long_first_word_of_a_drop.dds extra"},
      {"/ / half a comment", "/ / half a comment"},
  };
  for (const auto& c : cases) {
    game.Write("scripts/BloodDrops.txt", std::string(c.line) + "\nlast.dds\n");
    FX.LoadBloodDrops();
    ASSERT_EQ(FX.m_BloodDrops.count, c.name ? 2u : 1u) << c.line;
    EXPECT_STREQ(FX.m_BloodDrops.names[0], c.name ? c.name : "last.dds") << c.line;
  }
}

// Lists are read through a buffer of the reader's own: a name after two
// buffers' worth of comments, its line split across two fills, still comes
// out whole, and a list read after a longer one keeps nothing of it.
TEST_F(FxTest, BloodDropListsLongerThanTheReadBufferAreReadWhole) {
  const size_t split = 2 * BUFSIZ - 5;  // the name's line crosses byte 2 * BUFSIZ
  std::string text;
  while (text.size() + 40 < split) text += "// a comment line of no name at all\n";
  text += "// " + std::string(split - text.size() - 4, '-') + "\n";
  ASSERT_EQ(text.size(), split);
  text += "first_after_comments.dds\n";
  for (int i = 0; i < 40; ++i) text += "n" + std::to_string(i) + ".dds\n";
  game.Write("scripts/BloodDrops.txt", text);
  game.Write("scripts/BloodDropsOF.txt", "short.dds\n");
  FX.LoadBloodDrops();
  ASSERT_EQ(FX.m_BloodDrops.count, 32u);
  EXPECT_STREQ(FX.m_BloodDrops.names[0], "first_after_comments.dds");
  EXPECT_STREQ(FX.m_BloodDrops.names[31], "n30.dds");
  ASSERT_EQ(FX.m_BloodDropsOF.count, 1u);
  EXPECT_STREQ(FX.m_BloodDropsOF.names[0], "short.dds");
}

// For each index the second list's texture is loaded before the first's,
// so the table slots follow that order.
TEST_F(FxTest, BloodDropTexturesAreLoadedAheadOfUse) {
  for (const char* name : {"bd0.dds", "bd1.dds", "of0.dds", "of1.dds"}) Dds(std::string("textures/") + name, 4, 4);
  game.Write("scripts/BloodDrops.txt", "bd0.dds\nbd1.dds\n");
  game.Write("scripts/BloodDropsOF.txt", "of0.dds\nof1.dds\n");
  Start();
  FX.LoadBloodDrops();
  FX.PreloadBloodDropTextures();
  int32_t slot = 0;
  for (const char* name : {"of0.dds", "bd0.dds", "of1.dds", "bd1.dds"}) {
    const strTexture* t = Renderer.FindTexture(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_GT(t->slot, slot) << name;
    slot = t->slot;
  }
}

}  // namespace
