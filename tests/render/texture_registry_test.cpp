// The texture registry: names and lookups, the table and its limit, the
// white stand-in, size caps by adapter memory, seasonal files, companions,
// the parameter buffer, substitutes, binding and release.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/object.h"
#include "platform/gpu/faults.h"
#include "platform/os/random.h"
#include "render/d3dmain.h"
#include "render/renderer.h"
#include "render/shader_slots.h"
#include "tests/render/texture_fixture.h"
#include "world/env.h"

using render_testing::TextureTest;

namespace {

// The folder part is cut off, and the extension is compared without case but kept as written, so
// Grass.TGA keeps its capitals. An extension other than these two becomes .dds, since that is the
// file that gets loaded.
TEST(TextureNames, BareNamesKeepTgaOrDdsAndReplaceOtherExtensions) {
  EXPECT_EQ(TextureFileName("textures\\misc\\Grass.TGA"), "Grass.TGA");
  EXPECT_EQ(TextureFileName("grass.dds"), "grass.dds");
  EXPECT_EQ(TextureFileName("grass.png"), "grass.dds");
  EXPECT_EQ(TextureFileName("a\\abc"), "abc");  // three characters stay
}

// Records are matched on the .tga form of the name, which is why both extensions reach one record.
// Case is ignored after the first letter only: gRASS.DDS finds grass.dds, while Grass.dds opens a
// second record in the next slot.
TEST_F(TextureTest, TgaAndDdsNamesShareARecordButTheFirstLetterIsExact) {
  Dds("textures/grass.dds", 8, 8);
  Start();
  strTexture* dds = Renderer.LoadTexture("grass.dds", false);
  ASSERT_NE(dds, nullptr);
  EXPECT_EQ(Renderer.LoadTexture("grass.tga", false), dds);
  EXPECT_EQ(Renderer.FindTexture("gRASS.DDS"), dds);
  EXPECT_STREQ(dds->path, ".\\textures\\grass.dds");
  EXPECT_STREQ(dds->lookupName, "grass.tga");
  EXPECT_EQ(dds->width, 8u);
  strTexture* upper = Renderer.LoadTexture("Grass.dds", false);
  ASSERT_NE(upper, nullptr);
  EXPECT_NE(upper, dds);
  EXPECT_EQ(upper->slot, dds->slot + 1);
  EXPECT_EQ(Renderer.GetTexture(dds->slot), dds);
  // Slot 0 means no texture, so valid handles run from 1 to MAX_TEXTURES - 1; values outside that
  // range give null instead of reading past the table.
  EXPECT_EQ(Renderer.GetTexture(0), nullptr);
  EXPECT_EQ(Renderer.GetTexture(MAX_TEXTURES), nullptr);
  EXPECT_EQ(Renderer.GetTexture(-1), nullptr);
}

// 2047 textures fill the table; the next new name is refused, a loaded one
// is still found.
TEST_F(TextureTest, TheTableHoldsTwoThousandFortySevenTextures) {
  // The files are written after the index is built, so they load by bare name from the program
  // folder.
  Start();
  auto name = [](int i) { return std::string("t").append(std::to_string(i)).append(".dds"); };
  for (int i = 1; i < MAX_TEXTURES; ++i) Dds(name(i), 1, 1);
  // Slots are handed out in order from 1, so the loop number is also the expected handle.
  for (int i = 1; i < MAX_TEXTURES; ++i) ASSERT_EQ(Renderer.AddTexture(name(i).c_str(), false), i);
  Dds("one_more.dds", 1, 1);
  EXPECT_EQ(Renderer.AddTexture("one_more.dds", false), 0);
  EXPECT_TRUE(Logged("MAX_TEXTURES hit!"));
  // The lookup comes before the check for a free slot: t5.tga matches the record of t5.dds and
  // returns 5 although the table is full.
  EXPECT_EQ(Renderer.AddTexture("t5.tga", false), 5);
  EXPECT_EQ(Renderer.AddTexture("", false), 0);
  EXPECT_EQ(Renderer.AddTexture(nullptr, false), 0);
}

// The white texture is itself loaded on demand and takes the one slot counted at the end. All the
// missing names return its handle, so a caller cannot tell from a nonzero handle that its own file
// was found.
TEST_F(TextureTest, AMissingFileGivesTheWhiteTextureAndTakesNoSlot) {
  Dds("textures/misc/system_white.dds", 4, 4);
  Start();
  const int32_t white = Renderer.AddTexture("gone.dds", false);
  ASSERT_NE(white, 0);
  EXPECT_STREQ(Renderer.GetTexture(white)->name, "system_white.dds");
  EXPECT_TRUE(InErrorFile("gone.dds"));
  EXPECT_TRUE(InErrorFile("Texture does not exist!"));
  EXPECT_TRUE(InErrorFile("Missing texture: gone.dds, replacing with system_white.dds"));
  // Repeated requests for missing files never fill the table.
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ(Renderer.AddTexture(("gone" + std::to_string(i) + ".dds").c_str(), false), white);
  EXPECT_EQ(Renderer.CountTextures(), 1u);
}

// The disk is searched once for a missing file; every request still logs
// its lines, and a file placed later is found once the textures are indexed.
TEST_F(TextureTest, AMissingFileIsLookedForOnceUntilTheTexturesAreIndexed) {
  Dds("textures/misc/system_white.dds", 4, 4);
  Start();
  const int32_t white = Renderer.AddTexture("gone.dds", false);
  ASSERT_NE(white, 0);
  // The file exists from here on, but the earlier failure is remembered, so the next request still
  // gets white.
  Dds("gone.dds", 2, 2);
  EXPECT_EQ(Renderer.AddTexture("GONE.dds", false), white) << "the failed lookup is remembered without case";
  int missing = 0;
  // Only lines that begin with the prefix count, one for each of the two requests.
  for (const std::string& line : ErrorFile()) missing += line.find("Missing texture: ") == 0;
  EXPECT_EQ(missing, 2) << "each request logs its lines";
  // Indexing again forgets the failed names; without this call the new file would stay unseen.
  Renderer.IndexTextures();
  const int32_t found = Renderer.AddTexture("gone.dds", false);
  ASSERT_NE(found, 0);
  EXPECT_STREQ(Renderer.GetTexture(found)->name, "gone.dds");
}

TEST_F(TextureTest, WithoutTheWhiteTextureAMissingFileGivesNothingAtOnce) {
  Start();
  EXPECT_EQ(Renderer.LoadTexture("gone.dds", true), nullptr);
  EXPECT_EQ(Renderer.LoadTexture("system_white.tga", true), nullptr);
  EXPECT_EQ(Renderer.CountTextures(), 0u);
  EXPECT_EQ(Renderer.AddTexture("gone.dds", false), 0);
}

// A file written after the index was built has no description.
TEST_F(TextureTest, AFileWithoutDescriptionLoadsFromTheProgramFolderAndIsReported) {
  Start();
  Dds("loose.dds", 2, 2);
  ASSERT_NE(Renderer.LoadTexture("loose.tga", false), nullptr);
  EXPECT_TRUE(InErrorFile("Missing texture path for loose.dds"));
  EXPECT_STREQ(Renderer.FindTexture("loose.dds")->path, "loose.dds");
}

// Texture paths are relative to the program folder, whichever is current.
TEST_F(TextureTest, ATextureIsLoadedFromTheProgramFolderWhicheverFolderIsCurrent) {
  // Two files share a name but differ in width, 2 in the program folder and 4 in sub, so the width
  // tells which one was opened.
  Start();
  Dds("loose.dds", 2, 2);
  std::filesystem::create_directories(game / "sub");
  Dds("sub/loose.dds", 4, 4);
  std::filesystem::current_path(game / "sub");
  const strTexture* texture = Renderer.LoadTexture("loose.tga", false);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width, 2u) << "the program folder's file, not the current folder's";
  // The load also leaves the program folder as the current one. Equivalent compares the folders
  // themselves, so a different spelling of the path does not matter.
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), game.path()));
}

// The white stand-in of a missing file too: the current folder holds a
// white texture of another size.
TEST_F(TextureTest, AMissingFileGetsTheProgramFolderWhiteWhicheverFolderIsCurrent) {
  // The white texture is not loaded before the folder changes; otherwise the later request would
  // just find its record and the test would prove nothing. Width 4 marks the program folder's
  // file, 8 the one below sub.
  Dds("textures/misc/system_white.dds", 4, 4);
  Start();
  std::filesystem::create_directories(game / "sub/textures/misc");
  Dds("sub/textures/misc/system_white.dds", 8, 8);
  std::filesystem::current_path(game / "sub");
  const int32_t white = Renderer.AddTexture("gone.dds", false);
  ASSERT_NE(white, 0);
  EXPECT_STREQ(Renderer.GetTexture(white)->name, "system_white.dds");
  EXPECT_EQ(Renderer.GetTexture(white)->width, 4u) << "the program folder's file, not the current folder's";
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), game.path()));
}

// Each loaded texture adds a line to the report in load order. The copy is narrower: wood.dds is
// copied, but panel.dds, which lies under textures/misc, is only reported.
TEST_F(TextureTest, ReportAndCopyOfUsedTextures) {
  Dds("textures/wood.dds", 2, 2);
  Dds("textures/misc/panel.dds", 2, 2);
  g_Settings.raporttextures = 1;
  g_Settings.extractusedtextures = 1;
  Start();
  Renderer.LoadTexture("wood.dds", false);
  Renderer.LoadTexture("panel.dds", false);
  EXPECT_EQ(game.Read("!textures.txt"), "texture wood.dds\ntexture panel.dds\n");
  EXPECT_TRUE(game.Exists("!textures/wood.dds"));
  EXPECT_FALSE(game.Exists("!textures/panel.dds"));
}

// --- size caps ---

struct CapCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // or underscores.
  const char* name;
  uint32_t memoryMB;
  const char* path;
  uint32_t width;  // of a 4096-wide file with every level
};

// Joins the device fixture with the table of cases, so each case gets its own game folder and
// adapter.
class SizeCaps : public TextureTest, public testing::WithParamInterface<CapCase> {};

TEST_P(SizeCaps, TheLoadedTopLevelFollowsAdapterMemoryAndFolder) {
  const CapCase& c = GetParam();
  // The file has its full mip chain, so the loader can start at a smaller level instead of
  // scaling. Only the width matters; a height of 4 is one BC1 block and keeps the file small.
  Dds(c.path, 4096, 4, 0, gpu::Format::BC1_UNORM);
  Start(c.memoryMB);
  // The registry takes bare names, so the folder is cut off here. Each path in the table must
  // contain a slash, or strrchr would return null.
  const std::string file = std::strrchr(c.path, '/') + 1;
  const int32_t handle = Renderer.AddTexture(file.c_str(), false);
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(Renderer.GetTextureSize(handle, &width, &height));
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(g_D3DMain.FastRender, c.memoryMB < kFastRenderBelowMB);
}

// A cap between two levels picks the lower one: with 1536 the 2048 level is too wide, so 1024
// loads. The T_ texture does not simply get more than a plain one: it gets 2048 against 1024 on a
// 1024 MB adapter, the same 256 on 512 MB, and 2048 against 4096 on 4096 MB.
INSTANTIATE_TEST_SUITE_P(
    Textures, SizeCaps,
    testing::Values(CapCase{"Plain1024MB", 1024, "textures/grass.dds", 1024},
                    CapCase{"Misc1024MB", 1024, "textures/misc/hud.dds", 2048},
                    CapCase{"Vehicle1024MB", 1024, "textures/vehicles/cab.dds", 1024},
                    CapCase{"Priority1024MB", 1024, "textures/T_wood_planks.dds", 2048},
                    CapCase{"Plain512MB", 512, "textures/grass.dds", 256},
                    CapCase{"Misc512MB", 512, "textures/misc/hud.dds", 512},  // 768: the next level down
                    CapCase{"Menu512MB", 512, "textures/menu_background01.dds", 512},
                    CapCase{"Priority512MB", 512, "textures/T_wood_planks.dds", 256},
                    CapCase{"Plain2048MB", 2048, "textures/grass.dds", 1024},  // 1536
                    CapCase{"Vehicle2048MB", 2048, "textures/vehicles/cab.dds", 2048},  // 3072
                    CapCase{"Plain4096MB", 4096, "textures/grass.dds", 4096},
                    CapCase{"Priority4096MB", 4096, "textures/T_wood_planks.dds", 2048}),
    [](const testing::TestParamInfo<CapCase>& p) { return std::string(p.param.name); });

// --- seasons ---

class Seasons : public TextureTest {
 protected:
  // Each file has its own width: normal 8, spring 16, autumn 32.
  void Files(bool spring, bool autumn) {
    // The seasonal files must exist before Start, because the index is what ties them to
    // field.dds. A width seen later therefore names the file that was loaded.
    Dds("textures/field.dds", 8, 8);
    if (spring) Dds("textures/field_spring.dds", 16, 16);
    if (autumn) Dds("textures/field_autumn.dds", 32, 32);
    Start();
  }
  // Loads the texture if it has no record yet, otherwise returns the loaded one. The result is
  // used unchecked, so Files has to run first.
  uint32_t Width() { return Renderer.LoadTexture("field.dds", false)->width; }
};

// Two months make a season: 0 and 1 are spring (0), 2 and 3 summer (1), 4 and 5 autumn (2). Summer
// has no file of its own and uses the normal one.
TEST_F(Seasons, TheMonthPicksTheSeasonalFile) {
  struct Case {
    int32_t month;
    uint32_t width;
    int32_t season;
  };
  Files(true, true);
  for (const Case c : {Case{0, 16, 0}, Case{1, 16, 0}, Case{2, 8, 1}, Case{3, 8, 1}, Case{4, 32, 2}, Case{5, 32, 2}}) {
    SCOPED_TRACE(c.month);
    // Without the release, the request would find the record of the previous month and return its
    // old file.
    Renderer.ReleaseAllTextures();
    Env.m_dwMonth = c.month;
    strTexture* t = Renderer.LoadTexture("field.dds", false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, c.width);
    EXPECT_EQ(t->season, c.season);
  }
}

// The missing spring file leaves month 0 with the normal one, although an autumn file is known. A
// season never borrows another season's file on a first load.
TEST_F(Seasons, WithoutTheSeasonsFileTheNormalOneLoads) {
  Env.m_dwMonth = 0;
  Files(false, true);
  EXPECT_EQ(Width(), 8u);
  EXPECT_STREQ(Renderer.FindTexture("field.dds")->springPath, "");
  EXPECT_STREQ(Renderer.FindTexture("field.dds")->autumnPath, ".\\textures\\field_autumn.dds");
}

// Changing the month alone does nothing to loaded textures; ApplySeasonToTextures does the reload.
// The three steps go from autumn (32) to summer (8) to spring (16), so a seasonal file is both
// left and entered.
TEST_F(Seasons, ANewSeasonReloadsTexturesWhoseFileChanges) {
  Env.m_dwMonth = 4;
  Files(true, true);
  Renderer.LoadTexture("field.dds", false);
  ASSERT_EQ(Width(), 32u);
  Env.m_dwMonth = 3;
  Renderer.ApplySeasonToTextures();
  EXPECT_EQ(Width(), 8u);
  Env.m_dwMonth = 0;
  Renderer.ApplySeasonToTextures();
  EXPECT_EQ(Width(), 16u);
  EXPECT_EQ(Renderer.FindTexture("field.dds")->season, 0);
}

// A texture loaded in one season keeps its file when the next season has
// no file of its own; the summer gives it its normal file.
class SeasonWithoutItsFile : public Seasons {
 protected:
  // Walks one texture through three months: the one it loads in, one whose season has no file, and
  // a summer month. The season argument is the one expected after the second step. It names the
  // season of the file in use, not of the calendar, so the summer step can still see that a change
  // is due.
  void Check(uint32_t loadedIn, uint32_t nextMonth, uint32_t width, int32_t season) {
    Env.m_dwMonth = loadedIn;
    Renderer.LoadTexture("field.dds", false);
    ASSERT_EQ(Width(), width);
    Env.m_dwMonth = nextMonth;
    Renderer.ApplySeasonToTextures();
    EXPECT_EQ(Width(), width);
    EXPECT_EQ(Renderer.FindTexture("field.dds")->season, season);
    Env.m_dwMonth = 2;
    Renderer.ApplySeasonToTextures();
    EXPECT_EQ(Width(), 8u);
    EXPECT_EQ(Renderer.FindTexture("field.dds")->season, 1);
  }
};

TEST_F(SeasonWithoutItsFile, AnAutumnTextureWithoutASpringFileKeepsItsAutumnFileInSpring) {
  Files(false, true);
  // Month 5 loads the 32-wide autumn file. Month 0 finds no spring file, so width 32 and season 2
  // stay; month 2 then gives width 8 and season 1.
  Check(5, 0, 32u, 2);
}

TEST_F(SeasonWithoutItsFile, ASpringTextureWithoutAnAutumnFileKeepsItsSpringFileInAutumn) {
  Files(true, false);
  // The mirror case: month 0 loads width 16, and month 4 has no autumn file, so season 0 stays
  // until the summer.
  Check(0, 4, 16u, 0);
}

// Months 2 and 3 are both summer, so there is nothing to reload. The view pointer is compared
// because the width would be 8 even after a needless reload.
TEST_F(Seasons, ASummerTextureStaysAsItIs) {
  Env.m_dwMonth = 2;
  Files(true, true);
  strTexture* t = Renderer.LoadTexture("field.dds", false);
  const gpu::ShaderResourceView* view = t->view;
  Env.m_dwMonth = 3;
  Renderer.ApplySeasonToTextures();
  EXPECT_EQ(t->view, view);
}

// --- failures ---

TEST_F(TextureTest, AFailedCreationLogsThePathAndTheCodeAndKeepsTheRecord) {
  Dds("textures/big.dds", 64, 64);
  Start();
  // Armed after Start, so that no texture made during startup uses up the failure.
  gpu::FailNth(gpu::Fault::Texture, 1);
  strTexture* t = Renderer.LoadTexture("big.dds", false);
  // The record survives with a null view, so a non-null result from LoadTexture does not promise a
  // view to bind.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->view, nullptr);
  EXPECT_TRUE(Logged("Failed to create texture .\\textures\\big.dds"));
  EXPECT_TRUE(Logged("Error code: E_OUTOFMEMORY"));
}

// Needs no device, hence the plain TEST. The nested flag indents the line and adds the word
// further, but an unknown code ignores it and is printed as a decimal number: 0x1234 gives
// 4660.000000.
TEST(TextureErrors, ResultCodesAreLoggedByName) {
  struct Case {
    HRESULT code;
    bool nested;
    const char* line;
  };
  const Case cases[] = {
      {E_FAIL, false, "Error code: E_FAIL"},
      {S_OK, false, "Error code: S_OK"},
      {DXGI_ERROR_WAIT_TIMEOUT, true, "  Further error code: DXGI_ERROR_WAIT_TIMEOUT"},
      {D3D11_ERROR_FILE_NOT_FOUND, false, "Error code: D3D11_ERROR_FILE_NOT_FOUND"},
      {0x1234, true, "Error code unknown: 4660.000000"},
  };
  for (const Case& c : cases) {
    LogD3DError(c.code, c.nested);
    EXPECT_STREQ(Console.GetLine(0), c.line);
  }
}

// --- companions and parameters ---

class Companions : public TextureTest {
 protected:
  // Companions are found by suffix: _normal, _metal, _dirty and _color belong to wood. Grain has
  // no such tie and becomes a detail map only through a script, and plain has no companions. Start
  // is left to each test so that a script can still be packed first.
  void SetUp() override {
    TextureTest::SetUp();
    Dds("textures/wood.dds", 16, 16);
    Dds("textures/wood_normal.dds", 8, 8);
    Dds("textures/wood_metal.dds", 8, 8);
    Dds("textures/wood_dirty.dds", 8, 8);
    Dds("textures/wood_color.dds", 8, 8);
    Dds("textures/grain.dds", 4, 4);
    Dds("textures/plain.dds", 4, 4);
  }
};

// The second argument asks for the companions. They are ordinary records of their own, marked
// doNotRender, while the main texture stays unmarked.
TEST_F(Companions, ALoadWithCompanionsTakesTheNormalAndMetalMaps) {
  Start();
  strTexture* wood = Renderer.LoadTexture("wood.tga", true);
  ASSERT_NE(wood, nullptr);
  ASSERT_NE(wood->normal, nullptr);
  ASSERT_NE(wood->metal, nullptr);
  EXPECT_STREQ(wood->normal->name, "wood_normal.dds");
  EXPECT_TRUE(wood->normal->flags.doNotRender);
  EXPECT_TRUE(wood->metal->flags.doNotRender);
  EXPECT_FALSE(wood->flags.doNotRender);
  EXPECT_EQ(wood->dirt, nullptr);  // only a mesh registration takes these
  EXPECT_EQ(Renderer.LoadTexture("plain.dds", false)->normal, nullptr);
}

TEST_F(Companions, TheFirstMeshRegistrationLoadsEveryCompanionOnce) {
  // The detail map and the two values come from this script; the other companions come from file
  // names.
  Script("textures.txt", "texture wood.dds\ndetail grain.dds\nnormal_density 0.5\nglossiness 0.25\n");
  Start();
  StrObject a, b;
  const int32_t handle = Renderer.AddMeshTexture("wood.tga", &a, 2);
  strTexture* wood = Renderer.GetTexture(handle);
  ASSERT_NE(wood, nullptr);
  EXPECT_STREQ(wood->name, "wood.dds");
  ASSERT_NE(wood->dirt, nullptr);
  ASSERT_NE(wood->color, nullptr);
  ASSERT_NE(wood->detail, nullptr);
  EXPECT_STREQ(wood->dirt->name, "wood_dirty.dds");
  EXPECT_STREQ(wood->color->name, "wood_color.dds");
  EXPECT_STREQ(wood->detail->name, "grain.dds");
  // The second registration uses the .dds name and must give the same handle. The unchanged count
  // shows that no companion was loaded again; only a user entry is added.
  const uint32_t loaded = Renderer.CountTextures();
  EXPECT_EQ(Renderer.AddMeshTexture("wood.dds", &b, 0), handle);
  EXPECT_EQ(Renderer.CountTextures(), loaded);
  ASSERT_EQ(wood->meshUsers.size(), 2u);
  EXPECT_EQ(wood->meshUsers.front().object, &b);  // newest first
  // The oldest entry is object a with subset 2, which shows that the subset is stored per
  // registration.
  EXPECT_EQ(wood->meshUsers.back().subset, 2u);

  CBTextureParamsData params;
  // Copies exactly 64 bytes from the GPU buffer, so the struct must be at least that large.
  std::memcpy(&params, ReadBuffer(wood->params, 64).data(), 64);
  EXPECT_EQ(params.metalnessPresent, 0);  // it has a metal map
  EXPECT_EQ(params.glossinessPresent, 1);
  EXPECT_FLOAT_EQ(params.glossiness, 0.25f);
  // The script sets no detail density or tessellation; both 16 values are defaults. Glossiness and
  // normal density below and above them come from the script.
  EXPECT_FLOAT_EQ(params.detailDensity, 16.0f);
  EXPECT_EQ(params.detailPresent, 1);
  EXPECT_FLOAT_EQ(params.normalDensity, 0.5f);
  EXPECT_FLOAT_EQ(params.tessellation[0], 16.0f);

  // Removal goes by object: the entry of a disappears and the one of b stays in the list.
  Renderer.RemoveObjectFromTextures(&a);
  ASSERT_EQ(wood->meshUsers.size(), 1u);
  EXPECT_EQ(wood->meshUsers.front().object, &b);
}

// Plain has no script entry, yet indexing its file gave it a description. Registration marks
// metalness as present with value 0 in both the record and that description, so the shader has a
// value where no metal map exists. Normal density falls back to 1.
TEST_F(Companions, ADescribedTextureWithoutMetalMapGetsMetalnessZero) {
  Start();
  StrObject o;
  strTexture* plain = Renderer.GetTexture(Renderer.AddMeshTexture("plain.dds", &o, 0));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->flags.metalnessPresent);
  EXPECT_TRUE(plain->desc->flags.metalnessPresent);
  CBTextureParamsData params;
  std::memcpy(&params, ReadBuffer(plain->params, 64).data(), 64);
  EXPECT_EQ(params.metalnessPresent, 1);
  EXPECT_FLOAT_EQ(params.metalness, 0.0f);
  EXPECT_EQ(params.detailPresent, 0);
  EXPECT_FLOAT_EQ(params.normalDensity, 1.0f);
}

TEST_F(Companions, AParameterBufferThatCannotBeMadeIsLogged) {
  Start();
  // The next buffer made is the parameter buffer of the texture loaded below. Its failure does not
  // undo the load: the handle stays valid and params is null.
  gpu::FailNth(gpu::Fault::Buffer, 1);
  const int32_t handle = Renderer.AddTexture("plain.dds", false);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(Renderer.GetTexture(handle)->params, nullptr);
  EXPECT_TRUE(Logged("FAILED to create CBTextureParams for plain.dds"));
  EXPECT_TRUE(Logged("  E_OUTOFMEMORY!"));
}

// A skinned registration takes the normal map but not the dirt map, unlike a first mesh
// registration. Its entries are keyed by mesh and part, so repeating part 1 adds nothing.
TEST_F(Companions, SkinnedPartsAreRegisteredOncePerMeshAndPart) {
  Start();
  StrObject o;
  auto* mesh = reinterpret_cast<ESkinMesh*>(&o);  // only its address is kept
  const int32_t handle = Renderer.AddSkinMeshTexture("wood.dds", mesh, &o, 1);
  strTexture* wood = Renderer.GetTexture(handle);
  ASSERT_NE(wood, nullptr);
  EXPECT_NE(wood->normal, nullptr);
  EXPECT_EQ(wood->dirt, nullptr);
  EXPECT_EQ(Renderer.AddSkinMeshTexture("wood.dds", mesh, &o, 1), handle);
  EXPECT_EQ(wood->skinUsers.size(), 1u);
  // A null object is logged but the part is still registered, which makes two entries.
  Renderer.AddSkinMeshTexture("wood.dds", mesh, nullptr, 2);
  EXPECT_TRUE(Logged("No skinmesh m_hObject!"));
  EXPECT_EQ(wood->skinUsers.size(), 2u);
  // One call removes both parts, since it matches on the mesh alone.
  Renderer.RemoveSkinMeshFromTextures(mesh);
  EXPECT_TRUE(wood->skinUsers.empty());
}

// --- substitutes ---

class Substitutes : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    for (const char* name : {"shirt", "shirt_red", "shirt_blue", "hat", "hat_green", "coat"})
      Dds(std::string("textures/") + name + ".dds", 2, 2);
    // The list for shirt has three entries, one of them its own file; hat has a single one. That
    // difference decides whether a later registration draws from the list.
    Script("texture_substitutes.txt",
           "texture shirt.dds\nsubstitute shirt_red.dds\nsubstitute shirt_blue.dds\nsubstitute shirt.dds\n"
           "texture hat.tga\nsubstitute hat_green.dds\n");
    // Reads the packed container, so it has to follow Script.
    LoadTextureSubstitutes();
    Start();
  }
  // Uses the record unchecked; the handle must be a loaded one.
  std::string NameOf(int32_t handle) { return Renderer.GetTexture(handle)->name; }
  StrObject object;
};

// The base file has to be loaded once before any variant can stand in, so the first result does
// not depend on the random numbers.
TEST_F(Substitutes, AFirstRegistrationUsesTheTexturesOwnFile) {
  EXPECT_EQ(NameOf(Renderer.AddMeshTexture("shirt.dds", &object, 0)), "shirt.dds");
}

TEST_F(Substitutes, LaterRegistrationsDrawFromTheList) {
  Renderer.AddMeshTexture("shirt.dds", &object, 0);
  // A fixed seed makes the 60 draws the same in each run, so the test cannot fail by chance. The
  // first registration above is outside the set because it never draws.
  os::srand(7);
  std::set<std::string> seen;
  for (int i = 0; i < 60; ++i) seen.insert(NameOf(Renderer.AddMeshTexture("shirt.dds", &object, 0)));
  EXPECT_EQ(seen, (std::set<std::string>{"shirt.dds", "shirt_red.dds", "shirt_blue.dds"}));
  EXPECT_NE(std::string(Renderer.LastSubstitute()), "");
}

// Thirty registrations cover both the first one and the later ones, which would draw if the list
// were long enough.
TEST_F(Substitutes, ATextureWithOneSubstituteAlwaysKeepsItsOwnFile) {
  for (int i = 0; i < 30; ++i) EXPECT_EQ(NameOf(Renderer.AddMeshTexture("hat.dds", &object, 0)), "hat.dds");
}

TEST_F(Substitutes, AForcedSubstituteStandsInWhileForcingLasts) {
  Renderer.AddMeshTexture("shirt.dds", &object, 0);
  // Coat is not in the list of shirt. Forcing it replaces the list for later draws, so the red and
  // blue shirts do not appear, though the own file still can.
  Renderer.SetTextureSubstitute("coat.dds");
  os::srand(3);
  std::set<std::string> seen;
  for (int i = 0; i < 30; ++i) seen.insert(NameOf(Renderer.AddMeshTexture("shirt.dds", &object, 0)));
  EXPECT_EQ(seen, (std::set<std::string>{"shirt.dds", "coat.dds"}));
  Renderer.SetTextureSubstitute("");
  // The set is not cleared, but the check above proved that it held neither red nor blue, so
  // finding one here means the list is in use again.
  for (int i = 0; i < 30; ++i) seen.insert(NameOf(Renderer.AddMeshTexture("shirt.dds", &object, 0)));
  EXPECT_TRUE(seen.count("shirt_red.dds") || seen.count("shirt_blue.dds"));
}

// --- binding ---

class Binding : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    Dds("textures/misc/system_white.dds", 4, 4);
    Dds("textures/bark.dds", 4, 4);
    Dds("textures/bark_normal.dds", 4, 4);
    Dds("textures/bark_metal.dds", 4, 4);
    Dds("textures/glow.dds", 4, 4);
    Dds("textures/flame.dds", 4, 4);
    Dds("textures/flame1.dds", 4, 4);
    Dds("textures/flame2.dds", 4, 4);
    // Additive and animated textures are known only from this script, so it must be packed before
    // Start reads the descriptions. Flame gets two extra frames and a frame time of 0.5.
    Script("textures.txt",
           "texture glow.dds\nadditive\n"
           "texture flame.dds\nanimation_frame flame1.dds\nanimation_frame flame2.dds\nanimation_speed 0.5\n");
    Start();
    context = g_D3DMain.g_pImmediateContext;
    white = Renderer.LoadTexture("system_white.dds", false);
    // Set directly, because the colour slot falls back to this pointer when texture drawing is
    // off.
    Renderer.m_pWhite = white;
  }
  gpu::DeviceContext* context = nullptr;
  strTexture* white = nullptr;
};

// Handle 77 was never given out. The slot reads back as 0, and the bind to slot 3 that follows
// shows that the context still works.
TEST_F(Binding, AnUnknownHandleIsLoggedAndBindsNothing) {
  Renderer.BindTexture(context, 0, 77);
  EXPECT_TRUE(Logged("Cannot find texture 77"));
  EXPECT_EQ(BoundPixelView(0), 0u);
  Renderer.BindTexture(context, 3, white->slot);
  EXPECT_EQ(BoundPixelView(3), IdOf(white));
}

// With the last argument false the views go straight to the context: colour in slot 0, normal in
// 1, metal in 2. With true they are only collected for CollectedView, and the tests below then
// pass a null context.
TEST_F(Binding, AMaterialBindsColourNormalAndMetal) {
  strTexture* bark = Renderer.LoadTexture("bark.dds", true);
  Renderer.BindMaterialTextures(context, bark, true, false);
  EXPECT_EQ(BoundPixelView(0), IdOf(bark));
  EXPECT_EQ(BoundPixelView(1), IdOf(bark->normal));
  EXPECT_EQ(BoundPixelView(2), IdOf(bark->metal));
}

TEST_F(Binding, AMissingNormalIsReportedOnceAndTheColourStandsIn) {
  // This file serves here as a colour texture of its own. It has no normal or metal companion, so
  // its own view fills slots 1 and 2, and five binds leave one log line.
  strTexture* plain = Renderer.LoadTexture("bark_metal.dds", false);
  for (int i = 0; i < 5; ++i) Renderer.BindMaterialTextures(context, plain, true, false);
  EXPECT_EQ(CountLogged("bark_metal.dds - brak normala!"), 1);
  EXPECT_EQ(BoundPixelView(1), IdOf(plain));
  EXPECT_EQ(BoundPixelView(2), IdOf(plain));  // no metal map: the own view
}

// Glow has no normal map either, but the additive flag changes the outcome: slots 1 and 2 stay
// null instead of taking the colour, and nothing is logged.
TEST_F(Binding, AnAdditiveTextureGetsNoNormalAndNoMetal) {
  strTexture* glow = Renderer.LoadTexture("glow.dds", false);
  Renderer.BindMaterialTextures(nullptr, glow, true, true);
  EXPECT_EQ(Renderer.CollectedView(0), glow->view);
  EXPECT_EQ(Renderer.CollectedView(1), nullptr);
  EXPECT_EQ(Renderer.CollectedView(2), nullptr);
  EXPECT_EQ(CountLogged("glow.dds - brak normala!"), 0);
}

TEST_F(Binding, WithDrawTexturesOffTheColourIsWhite) {
  strTexture* bark = Renderer.LoadTexture("bark.dds", true);
  // Affects the colour slot only; the normal map is still collected as usual.
  g_Settings.DrawTextures = 0;
  Renderer.BindMaterialTextures(nullptr, bark, true, true);
  EXPECT_EQ(Renderer.CollectedView(0), white->view);
  EXPECT_EQ(Renderer.CollectedView(1), bark->normal->view);
  // Binds the first three collected views. The last argument adds the domain stage, which is why
  // the normal map is checked there too.
  Renderer.BindCollectedViews(context, 3, true);
  EXPECT_EQ(BoundPixelView(0), IdOf(white));
  // Reads the draw that BoundPixelView issued just before, so the order of these two checks
  // matters.
  EXPECT_EQ(gpu::GetRecord().frame.draws.back().Bound(gpu::Stage::Domain, gpu::SlotKind::Resource, 1),
            IdOf(bark->normal));
}

// The override belongs to the texture record and wins over its own view, without any change to
// bark->view.
TEST_F(Binding, AnOverrideViewReplacesTheColour) {
  strTexture* bark = Renderer.LoadTexture("bark.dds", false);
  bark->overrideView = white->view;
  Renderer.BindMaterialTextures(nullptr, bark, false, true);
  EXPECT_EQ(Renderer.CollectedView(0), white->view);
}

// The cycle has three pictures, the texture's own view and then its two frames; frameCount counts
// only the latter. The frame changes once the timer passes the speed value of 0.5, so with steps
// of 0.3 every second bind moves on.
TEST_F(Binding, AnimationFramesAdvanceWithTheFrameTime) {
  StrObject o;
  strTexture* flame = Renderer.GetTexture(Renderer.AddMeshTexture("flame.dds", &o, 0));
  ASSERT_NE(flame, nullptr);
  ASSERT_EQ(flame->frameCount, 2);
  ASSERT_NE(flame->frames[0], nullptr);
  Renderer.m_fFrameTime = 0.3f;
  const gpu::ShaderResourceView* expected[] = {flame->view, flame->frames[0]->view, flame->frames[0]->view,
                                               flame->frames[1]->view, flame->frames[1]->view, flame->view};
  // Frame timer: 0.3, 0.6 (next), 0.3, 0.6 (next), 0.3, 0.6 (back to 0).
  for (const gpu::ShaderResourceView* view : expected) {
    // Each bind advances the timer by m_fFrameTime, so the loop needs no other call to make time
    // pass.
    Renderer.BindMaterialTextures(nullptr, flame, false, true);
    EXPECT_EQ(Renderer.CollectedView(0), view);
  }
}

// --- release ---

TEST_F(TextureTest, ReleasingTheTableForgetsEveryKeptRecordAndReusesSlots) {
  Dds("textures/misc/system_white.dds", 4, 4);
  Dds("textures/misc/system_dirty.dds", 4, 4);
  Dds("textures/a.dds", 4, 4);
  Start();
  // Entering the world makes the renderer keep pointers to its system textures, which is what the
  // release has to clear.
  Renderer.OnEnterWorld();
  ASSERT_NE(Renderer.m_pDirty, nullptr);
  // Puts a view into the collected slots, so that the check for null after the release means
  // something.
  Renderer.BindMaterialTextures(nullptr, Renderer.m_pDirty, false, true);
  Renderer.OnLeaveWorld();
  EXPECT_NE(Renderer.m_pDirty, nullptr);  // kept until the records go
  // The kept pointers and collected views refer to records that are destroyed here; left in place,
  // they would dangle.
  Renderer.ReleaseAllTextures();
  EXPECT_EQ(Renderer.m_pDirty, nullptr);
  EXPECT_EQ(Renderer.m_pWhite, nullptr);
  EXPECT_EQ(Renderer.CollectedView(0), nullptr);
  EXPECT_EQ(Renderer.CountTextures(), 0u);
  // The index outlives the records, so a.dds is still found, and numbering starts again at slot 1.
  EXPECT_EQ(Renderer.AddTexture("a.dds", false), 1);
}

}  // namespace
