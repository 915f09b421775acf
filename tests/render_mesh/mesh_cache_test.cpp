// The mesh cache: its path, its exact bytes, when it is used, refused or
// rebuilt, and damaged caches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "render/mesh_cache.h"
#include "render/mesh_mgr.h"
#include "tests/render_mesh/mesh_fixture.h"
#include "tests/render_mesh/x_fixtures.h"

namespace mesh_testing {
namespace {

// GetMesh takes names with backslashes while the test folder's helpers take forward slashes, so
// the barn is spelled both ways.
constexpr const char* kBarn = "prefabs\\farm\\barn.x";
constexpr const char* kBarnCache = "!ard/prefabs_farm_barn.xvx.ard";

TEST(ArdPath, FollowsTheName) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"prefabs\\farm\\barn.x", "!ard\\prefabs_farm_barn.xvx.ard"},
      {"mods\\m1\\tree.x", "mods\\m1\\tree.xvx.ard"},
      {"MODS\\m1\\tree.x", "MODS\\m1\\tree.xvx.ard"},
      {"modsx\\tree.x", "!ard\\modsx_tree.xvx.ard"},
      {"ab", "!ard\\abvx.ard"},
      {"a", ""},
      {"", ""},
      {"mods\\..\\..\\escape.x", ""},
      {"..\\escape.x", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(GetArdPath(c.name), c.path) << c.name;
  EXPECT_STREQ(GetArdPath(nullptr), "");
}

// A test starts with the barn's source in the folder and no cache, so the first Barn() reads the
// source and normally writes the cache. Later loads through BarnAgain() then show which of the two
// is used.
class MeshCache : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    std::filesystem::create_directory(game / "!ard");
    game.Write("prefabs/farm/barn.x", kBarnX);
  }
  strMesh* Barn() { return MeshMgr.GetMesh(kBarn); }
  // Loads the barn anew: the table is emptied first.
  strMesh* BarnAgain() {
    MeshMgr.DeleteAllMeshes();
    return Barn();
  }
  // The log grows through a test, so this counts all reads since its start; compare it with a
  // count taken before.
  size_t SourceReads() const { return CountLogged("Czytanie z X mesha prefabs\\farm\\barn.x"); }
};

// Fields after the name are not aligned, such as the one at 21, so the value is copied out and not
// read through a cast pointer. The four bytes from `at` must lie inside the vector; that is not
// checked here.
int32_t IntAt(const std::vector<uint8_t>& bytes, size_t at) {
  int32_t v;
  std::memcpy(&v, &bytes[at], 4);
  return v;
}
float FloatAt(const std::vector<uint8_t>& bytes, size_t at) {
  float v;
  std::memcpy(&v, &bytes[at], 4);
  return v;
}
void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); }

TEST_F(MeshCache, TheBarnsCacheHoldsTheFinishedRecordByteForByte) {
  strMesh* barn = Barn();
  ASSERT_NE(barn, nullptr);
  const std::vector<uint8_t> b = Bytes(kBarnCache);
  // Version, subset count and name length take 12 bytes, the name 8, the centring byte 1, four
  // arrays of 256 ints 4096, the vertex count and 4 vertices 228, the triangle count and 2
  // triangles 28, and ten floats 40: 4413 in all.
  ASSERT_EQ(b.size(), 4413u);
  EXPECT_EQ(IntAt(b, 0), 14);
  EXPECT_EQ(IntAt(b, 4), 1);
  EXPECT_EQ(IntAt(b, 8), 8);
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 20), "wood.dds");
  EXPECT_EQ(b[20], 1) << "centred";
  // The arrays start at 21 and lie 1024 bytes apart: first vertex, vertex count, first triangle,
  // triangle count. Entry 0 is the barn's one subset.
  EXPECT_EQ(IntAt(b, 21), 0);
  EXPECT_EQ(IntAt(b, 1045), 4);
  EXPECT_EQ(IntAt(b, 2069), 0);
  EXPECT_EQ(IntAt(b, 3093), 2);
  // The arrays are stored at full length whatever the subset count, and their unused entries must
  // be zero.
  for (size_t entry = 1; entry < 256; ++entry)
    for (size_t array = 0; array < 4; ++array) ASSERT_EQ(IntAt(b, 21 + array * 1024 + entry * 4), 0);
  EXPECT_EQ(IntAt(b, 4117), 4);
  EXPECT_EQ(std::memcmp(&b[4121], barn->pArVertex.get(), 4 * 56), 0);
  EXPECT_EQ(IntAt(b, 4345), 2);
  EXPECT_EQ(std::memcmp(&b[4349], barn->pIndices.get(), 2 * 12), 0);
  // Lower corner, upper corner and centre of the centred barn; the radius after them is the
  // distance to a corner, sqrt(0.25 + 0.25).
  const float tail[] = {-0.5f, -0.5f, 0, 0.5f, 0.5f, 0, 0, 0, 0};
  for (size_t i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(FloatAt(b, 4373 + 4 * i), tail[i]) << i;
  EXPECT_FLOAT_EQ(FloatAt(b, 4409), std::sqrt(0.5f));
}

TEST_F(MeshCache, TheCacheFolderIsMadeWhenMissingAndAFailedWriteIsLogged) {
  // remove() takes away only an empty folder, so this has to come before the first load writes a
  // cache.
  std::filesystem::remove(game / "!ard");
  ASSERT_NE(Barn(), nullptr);
  EXPECT_TRUE(game.Exists(kBarnCache));

  // A folder in the way of the cache file.
  MeshMgr.DeleteAllMeshes();
  std::filesystem::remove(game / kBarnCache);
  std::filesystem::create_directory(game / kBarnCache);
  strMesh* barn = Barn();
  ASSERT_NE(barn, nullptr) << "the mesh still loads from its source";
  EXPECT_TRUE(Logged("Failed to write file !ard\\prefabs_farm_barn.xvx.ard"));
}

TEST_F(MeshCache, ACurrentCacheStandsInForTheSource) {
  strMesh* first = Barn();
  ASSERT_NE(first, nullptr);
  // Copies, because BarnAgain() deletes the mesh that owns these arrays.
  const std::vector<AR_VERTEX> vertices(first->pArVertex.get(), first->pArVertex.get() + first->dwVertices);
  const std::vector<uint32_t> indices(first->pIndices.get(), first->pIndices.get() + 3 * first->dwIndices);

  strMesh* cached = BarnAgain();
  ASSERT_NE(cached, nullptr);
  EXPECT_TRUE(cached->bFromArd);
  EXPECT_EQ(SourceReads(), 1u);
  ASSERT_EQ(cached->dwSubsets, 1);
  EXPECT_EQ(cached->szSubsetTexture[0], "wood.dds");
  EXPECT_TRUE(cached->bCenter);
  ASSERT_EQ(cached->dwVertices, 4);
  EXPECT_EQ(std::memcmp(cached->pArVertex.get(), vertices.data(), 4 * 56), 0);
  ASSERT_EQ(cached->dwIndices, 2);
  EXPECT_EQ(std::vector<uint32_t>(cached->pIndices.get(), cached->pIndices.get() + 6), indices);
  EXPECT_NEAR(cached->fRadius, std::sqrt(0.5f), 1e-6f);

  // Without its source the cache is still used: a missing source is never newer.
  std::filesystem::remove(game / "prefabs/farm/barn.x");
  strMesh* alone = BarnAgain();
  ASSERT_NE(alone, nullptr);
  EXPECT_TRUE(alone->bFromArd);
}

TEST_F(MeshCache, AnOlderCacheOrOneOfAnotherVersionIsRebuiltFromTheSource) {
  ASSERT_NE(Barn(), nullptr);
  const std::vector<uint8_t> good = Bytes(kBarnCache);

  // The source was written moments ago, so an hour back puts the cache clearly behind it.
  Age(kBarnCache, -3600);
  strMesh* rebuilt = BarnAgain();
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_FALSE(rebuilt->bFromArd);
  EXPECT_TRUE(Logged("Mam starszego ARDa dla: prefabs\\farm\\barn.x"));
  EXPECT_EQ(SourceReads(), 2u);
  EXPECT_GE(std::filesystem::last_write_time(game / kBarnCache),
            std::filesystem::last_write_time(game / "prefabs/farm/barn.x"));

  std::vector<uint8_t> old = good;
  // Only the version differs, and the file is written after the source, so its age cannot be the
  // reason for the refusal.
  PutInt(old, 0, 13);
  WriteBytes(kBarnCache, old);
  EXPECT_FALSE(BarnAgain()->bFromArd);
  EXPECT_TRUE(Logged("Improper version of Ard !ard\\prefabs_farm_barn.xvx.ard"));
  EXPECT_EQ(Bytes(kBarnCache), good) << "written again at version 14";
}

// The same geometry under a name with "nocenter" in it keeps its place. Byte 20 comes right after
// the eight letters of wood.dds, and the lower z stays 5 where the centred barn has 0.
TEST_F(MeshCache, AMeshThatKeepsItsOriginStoresTheCentringByteZero) {
  game.Write("prefabs/farm/barn_nocenter.x", kBarnX);
  strMesh* mesh = MeshMgr.GetMesh("prefabs\\farm\\barn_nocenter.x");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(Bytes("!ard/prefabs_farm_barn_nocenter.xvx.ard")[20], 0);
  MeshMgr.DeleteAllMeshes();
  mesh = MeshMgr.GetMesh("prefabs\\farm\\barn_nocenter.x");
  ASSERT_NE(mesh, nullptr);
  EXPECT_TRUE(mesh->bFromArd);
  EXPECT_FALSE(mesh->bCenter);
  EXPECT_FLOAT_EQ(mesh->vMin.z, 5.0f);
}

TEST_F(MeshCache, UseOptOffReadsSourcesAndWritesNoCache) {
  Console.SetVariable("UseOPT", 0.0f);
  ASSERT_NE(Barn(), nullptr);
  EXPECT_FALSE(game.Exists(kBarnCache));

  Console.SetVariable("UseOPT", 1.0f);
  ASSERT_NE(BarnAgain(), nullptr);
  ASSERT_TRUE(game.Exists(kBarnCache));
  Console.SetVariable("UseOPT", 0.0f);
  EXPECT_FALSE(BarnAgain()->bFromArd) << "the source exists";
  std::filesystem::remove(game / "prefabs/farm/barn.x");
  strMesh* alone = BarnAgain();
  ASSERT_NE(alone, nullptr);
  EXPECT_TRUE(alone->bFromArd) << "without its source the cache still serves";
}

TEST_F(MeshCache, ForceArdUsesTheCacheWithoutComparingTimes) {
  ASSERT_NE(Barn(), nullptr);
  Age(kBarnCache, -3600);
  Console.SetVariable("ForceArd", 1.0f);
  strMesh* forced = BarnAgain();
  ASSERT_NE(forced, nullptr);
  EXPECT_TRUE(forced->bFromArd);
  EXPECT_FALSE(Logged("Mam starszego ARDa dla: prefabs\\farm\\barn.x"));
}

TEST_F(MeshCache, ANamedArdIsReadAndCopiedOverItsCachePath) {
  ASSERT_NE(Barn(), nullptr);
  const std::vector<uint8_t> bytes = Bytes(kBarnCache);
  // A mesh asked for by an .ard name has that file as its source, so bFromArd stays false although
  // the content is in the cache format.
  WriteBytes("prefabs/farm/shed.ard", bytes);
  strMesh* shed = MeshMgr.GetMesh("prefabs\\farm\\shed.ard");
  ASSERT_NE(shed, nullptr);
  EXPECT_FALSE(shed->bFromArd);
  EXPECT_EQ(shed->dwVertices, 4);
  EXPECT_EQ(Bytes("!ard/prefabs_farm_shed.ardvx.ard"), bytes);

  EXPECT_EQ(MeshMgr.GetMesh("prefabs\\farm\\gone.ard"), nullptr);
  EXPECT_TRUE(Logged("*** Failed to open ard mesh file prefabs\\farm\\gone.ard"));
}

// Each damage is refused and the source is read instead (and the cache
// written anew).
TEST_F(MeshCache, ADamagedCacheIsRefusedAndTheSourceIsRead) {
  ASSERT_NE(Barn(), nullptr);
  const std::vector<uint8_t> good = Bytes(kBarnCache);
  using Damage = std::function<void(std::vector<uint8_t>&)>;
  // cut() shortens the file and put() overwrites one int, at the offsets of the byte test above.
  // For instance cut(15) leaves 3 of the 8 letters of the name, put(4345, 3) claims a third
  // triangle and so leaves 28 bytes for the last 40, and put(4349, 4) points past vertices 0 to 3.
  auto cut = [](size_t n) { return Damage([n](std::vector<uint8_t>& b) { b.resize(n); }); };
  auto put = [](size_t at, int32_t v) { return Damage([at, v](std::vector<uint8_t>& b) { PutInt(b, at, v); }); };
  const struct {
    const char* label;
    Damage damage;
  } cases[] = {
      {"empty", cut(0)},
      {"only the version", cut(4)},
      {"inside the name", cut(15)},
      {"inside the subset arrays", cut(2000)},
      {"inside the vertices", cut(4200)},
      {"without the radius", cut(4409)},
      {"a byte too many", [](std::vector<uint8_t>& b) { b.push_back(0); }},
      {"negative subset count", put(4, -1)},
      {"257 subsets", put(4, 257)},
      {"name longer than the file", put(8, 0x7fffffff)},
      {"vertex count past the end", put(4117, 0x10000000)},
      {"negative vertex count", put(4117, -4)},
      {"triangle count past the end", put(4345, 3)},
      {"subset past the vertices", put(1045, 5)},
      {"subset past the triangles", put(3093, 3)},
      {"negative first triangle", put(2069, -1)},
      {"index past the subset", put(4349, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    WriteBytes(kBarnCache, bytes);
    // Taken anew for each case, because the log already holds the reads of the cases before.
    const size_t reads = SourceReads();
    strMesh* mesh = BarnAgain();
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(mesh->bFromArd);
    EXPECT_EQ(mesh->dwVertices, 4);
    EXPECT_EQ(SourceReads(), reads + 1);
    EXPECT_EQ(Bytes(kBarnCache), good);
  }
  EXPECT_TRUE(Logged("Damaged Ard refused: !ard\\prefabs_farm_barn.xvx.ard"));
}

TEST_F(MeshCache, ANameThatLeavesTheGameFolderIsRefused) {
  game.Write("escape.x", kBarnX);
  std::filesystem::create_directories(game / "mods/m1");
  // The file and the folders on the way to it exist, so the null result comes from the name and
  // not from a missing file.
  EXPECT_EQ(MeshMgr.GetMesh("mods\\m1\\..\\..\\escape.x"), nullptr);
  EXPECT_TRUE(Logged("Mesh name leaves the game folder, refused: mods\\m1\\..\\..\\escape.x"));
  EXPECT_FALSE(std::filesystem::exists(game / "escape.xvx.ard"));
}

}  // namespace
}  // namespace mesh_testing
