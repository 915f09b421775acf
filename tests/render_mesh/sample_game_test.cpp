// The meshes and socket files of the bundled game: each mesh loads with
// subsets whose textures the game ships, and the tractor and the plough
// have their sockets, and the map's placements stream in around the yard.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/object.h"
#include "render/mesh_mgr.h"
#include "render/mesh_sockets.h"
#include "render/object_mgr.h"
#include "render/renderer.h"
#include "tests/render_mesh/mesh_fixture.h"

namespace mesh_testing {
namespace {

namespace fs = std::filesystem;

// Fills the test's game folder from the source tree. Only prefabs and scripts are copied here; a
// test that needs textures or maps copies them itself from `source`.
class SampleGame : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    const char* root = std::getenv("TILLHOLM_SOURCE_DIR");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with `source`
    // unset.
    ASSERT_NE(root, nullptr);
    source = fs::path(root) / "game";
    for (const char* folder : {"prefabs", "scripts"})
      fs::copy(source / folder, game / folder, fs::copy_options::recursive);
  }
  fs::path source;
};

TEST_F(SampleGame, MeshesLoadWithTheGamesTextures) {
  StartDevice();
  const struct {
    const char* name;
    float height;  // of the bounds
  } meshes[] = {{"prefabs\\farm\\ground.x", 0.0f},
                {"prefabs\\farm\\barn.x", 6.5f},
                {"prefabs\\vehicles\\tractor.x", 2.4f},
                {"prefabs\\vehicles\\tractor_wheel.x", 1.4f},
                {"prefabs\\implements\\plough.x", 0.8f}};
  for (const auto& m : meshes) {
    SCOPED_TRACE(m.name);
    strMesh* mesh = MeshMgr.GetMesh(m.name);
    ASSERT_NE(mesh, nullptr);
    EXPECT_GT(mesh->dwSubsets, 0);
    EXPECT_NEAR(mesh->vMax.y - mesh->vMin.y, m.height, 1e-4f);
    // The bounds must be symmetric about y = 0: the barn, 6.5 high, has to run from -3.25 to 3.25,
    // and the flat ground has both limits at 0.
    EXPECT_NEAR(mesh->vMax.y + mesh->vMin.y, 0.0f, 1e-4f) << "centred";
    for (int s = 0; s < mesh->dwSubsets; ++s) {
      // The subset's texture is looked for by file name alone, in any subfolder of the source
      // textures, so nothing has to be copied first. The comparison is exact, so a difference in
      // letter case counts as not shipped.
      bool shipped = false;
      for (const auto& entry : fs::recursive_directory_iterator(source / "textures"))
        shipped |= entry.path().filename() == mesh->szSubsetTexture[s];
      EXPECT_TRUE(shipped) << mesh->szSubsetTexture[s];
    }
  }
}

TEST_F(SampleGame, AnObjectBecomesAUserOfItsSubsetsTextures) {
  StartDevice();
  fs::copy(source / "textures", game / "textures", fs::copy_options::recursive);
  Renderer.Init();
  StrAddObjectParams params;
  params.type = OBJ_MESH;
  CopyLeft(params.szFileName, "prefabs\\farm\\barn.x", sizeof params.szFileName - 1);
  HOBJECT barn = Engine.AddObject(&params);
  ASSERT_NE(barn, nullptr);
  // Kept in a local because the last check needs the texture handle after the barn is deleted,
  // when barn->pStrMesh can no longer be read; the test relies on the mesh outliving its object.
  strMesh* mesh = barn->pStrMesh;
  ASSERT_GT(mesh->dwSubsets, 0);
  const strTexture* texture = Renderer.GetTexture(mesh->hSubsetTexture[0]);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(CompareNoCase(texture->name, mesh->szSubsetTexture[0].c_str()), 0);
  ASSERT_FALSE(texture->meshUsers.empty());
  EXPECT_EQ(texture->meshUsers.front().object, barn);
  Engine.DeleteObject(barn);
  EXPECT_TRUE(Renderer.GetTexture(mesh->hSubsetTexture[0])->meshUsers.empty());
  Renderer.ReleaseTextures();
}

TEST_F(SampleGame, TheMapsPlacementsStreamAroundTheYard) {
  StartDevice();
  fs::copy(source / "maps", game / "maps", fs::copy_options::recursive);
  PackScripts();
  ObjectMgr.ReadWildcards();
  ObjectMgr.LoadWorld("maps\\map1.map");
  ASSERT_EQ(ObjectMgr.m_Defs.size(), 2u);
  const ObjectDef& posts = ObjectMgr.m_Defs[0];
  const ObjectDef& bushes = ObjectMgr.m_Defs[1];
  EXPECT_EQ(posts.instances.size(), 17u);
  EXPECT_FALSE(posts.bSprite);
  EXPECT_TRUE(bushes.bSprite);
  EXPECT_FLOAT_EQ(bushes.fDistance, 80.0f);
  EXPECT_STREQ(ObjectMgr.m_SpriteSlots[1].szSpriteGroup, "bushes");
  // From the yard the near ones come in over a few updates; the far hedge
  // stays stored for the sprites.
  ObjectMgr.OnEnterWorld();
  ObjectMgr.m_bTexturesBuilt = true;
  MainGame.m_nFrame = 30;
  Engine.m_fFrameTime = 1.0f;
  for (int i = 0; i < 10; ++i) ObjectMgr.Update();
  for (const ObjectInstance& post : posts.instances) EXPECT_NE(post.hObject, nullptr) << post.szName;
  // The check works both ways: bushes at negative x, and the first one wherever it stands, must
  // have an object, and the rest must still have none.
  for (const ObjectInstance& bush : bushes.instances)
    EXPECT_EQ(bush.hObject != nullptr, bush.position.x < 0.0f || &bush == &bushes.instances[0]) << bush.szName;
  ObjectMgr.OnLeaveWorld();
}

// No device is started and no mesh is loaded: the lookup gets bare objects with only bUsed and a
// file name filled in.
TEST_F(SampleGame, TheTractorAndThePloughHaveTheirSockets) {
  PackScripts();
  ReadMeshSockets();
  StrObject tractor;
  tractor.bUsed = true;
  CopyLeft(tractor.szFileName, "prefabs\\vehicles\\tractor.x", sizeof tractor.szFileName - 1);
  math::Float3 p;
  for (const char* socket : {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr", "hitch", "driver"})
    EXPECT_TRUE(GetMeshSocketOffset(&tractor, socket, &p)) << socket;
  // The loop left the last socket's place in `p`, so the hitch is asked for again.
  ASSERT_TRUE(GetMeshSocketOffset(&tractor, "hitch", &p));
  EXPECT_FLOAT_EQ(p.z, -1.9f) << "at the back";
  ASSERT_TRUE(GetMeshSocketOffset(&tractor, "wheel_rl", &p));
  // The socket is the wheel's centre and must lie at y = -0.9: 0.7 lower is -1.6, the ground level
  // measured from the tractor's origin. The radius is half the 1.4 height expected of
  // tractor_wheel.x above.
  EXPECT_FLOAT_EQ(p.y - 0.7f, -1.6f) << "a wheel of radius 0.7 stands on the ground";
  StrObject plough;
  plough.bUsed = true;
  CopyLeft(plough.szFileName, "prefabs\\implements\\plough.x", sizeof plough.szFileName - 1);
  EXPECT_TRUE(GetMeshSocketOffset(&plough, "hitch", &p));
}

}  // namespace
}  // namespace mesh_testing
