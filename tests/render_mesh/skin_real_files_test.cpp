// .x files that none of us wrote (Debian's assimp-testmodels), read as
// skinned models and as animation files: each is read whole and consistent,
// or refused with a log line; none may crash or read out of bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "render/d3dmain.h"
#include "render/skin_mesh_mgr.h"
#include "tests/render_mesh/skin_fixture.h"

namespace mesh_testing {
namespace {

using SkinRealFiles = SkinTest;

constexpr const char* kFolder = "/usr/share/assimp/models/X";

// The files, copied into the game folder under "real" and the animation
// folder; their game names.
std::vector<std::string> CopyFiles(const testing_support::TempDir& game) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(kFolder)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".x" && extension != ".X") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string name = entry.path().filename().string();
    game.Write("real/" + name, bytes.str());
    game.Write("prefabs/models/animations/" + name, bytes.str());
    names.push_back(name);
  }
  return names;
}

bool LoggedStarting(const std::vector<std::string>& log, const std::string& start) {
  for (const std::string& line : log)
    if (line.rfind(start, 0) == 0) return true;
  return false;
}

TEST_F(SkinRealFiles, ModelsLoadWholeOrAreRefusedWithALine) {
  if (!std::filesystem::is_directory(kFolder)) GTEST_SKIP() << kFolder << " is missing (assimp-testmodels)";
  const std::vector<std::string> names = CopyFiles(game);
  ASSERT_GE(names.size(), 8u);
  size_t loaded = 0;
  for (const std::string& name : names) {
    const std::string file = "real\\" + name;
    SCOPED_TRACE(file);
    const strSkinMesh* model = SkinMeshMgr.GetModel(file.c_str());
    if (!model) {
      EXPECT_TRUE(LoggedStarting(Log(), "FAILED to read " + file) || LoggedStarting(Log(), "ERROR: " + file));
      continue;
    }
    ++loaded;
    ASSERT_FALSE(model->bones.empty());
    EXPECT_LE(model->bones.size(), static_cast<size_t>(MAX_BONES));
    EXPECT_LE(model->meshes.size(), static_cast<size_t>(MAX_SKINMESH_MESHES));
    for (size_t m = 0; m < model->meshes.size(); ++m) {
      const strSkinMeshPart& part = model->meshes[m];
      EXPECT_EQ(part.indices.size() % 3, 0u);
      for (uint32_t i : part.indices) ASSERT_LT(i, part.vertices.size());
      for (const SkinVertex& v : part.vertices)
        for (int s = 0; s < 4; ++s) ASSERT_LT(v.blendIndices[s], model->bones.size());
      model->MeshTexture(static_cast<uint32_t>(m));
    }
    // An object of the model is made, posed and drawn.
    HOBJECT o = Skinned(file.c_str());
    ASSERT_NE(o, nullptr);
    Step(o, 0.1f);
    for (size_t m = 0; m < model->meshes.size(); ++m)
      o->pSkinMesh->RenderSubset(g_D3DMain.g_pImmediateContext, static_cast<int>(m));
    Engine.DeleteObject(o);
  }
  EXPECT_GE(loaded, names.size() / 2) << "most of them are models";
}

TEST_F(SkinRealFiles, AnimationFilesPlayOnTheirModelsOrAreRefusedWithALine) {
  if (!std::filesystem::is_directory(kFolder)) GTEST_SKIP() << kFolder << " is missing (assimp-testmodels)";
  const std::vector<std::string> names = CopyFiles(game);
  PreLoad();
  size_t animations = 0;
  for (const std::string& name : names) {
    const std::string file = "prefabs\\models\\animations\\" + name;
    SCOPED_TRACE(file);
    const strSkinMesh* record = SkinMeshMgr.FindModel(file.c_str());
    if (!record) {
      EXPECT_TRUE(LoggedStarting(Log(), "FAILED to read " + file) || LoggedStarting(Log(), "ERROR: " + file));
      continue;
    }
    ASSERT_TRUE(record->bAnimation);
    if (!record->szName[0]) continue;  // a clip without channels
    ++animations;
    EXPECT_GE(record->fLength, 0.0f);
    // The clip plays on the model of the same file, to its end and past it.
    HOBJECT o = Skinned(("real\\" + name).c_str());
    if (!o) continue;
    ASSERT_TRUE(o->pSkinMesh->SetAnimation(0.2f, record->szName, true, 1.0f));
    for (int frame = 0; frame < 40; ++frame) Step(o, record->fLength / 16.0f + 0.01f);
    Engine.DeleteObject(o);
  }
  EXPECT_GE(animations, 3u) << "anim_test.x, BCN_Epileptic.X and Testwuson.X";
  EXPECT_TRUE(Logged("ERROR! more than 1 animations in file prefabs\\models\\animations\\Testwuson.X"));
}

}  // namespace
}  // namespace mesh_testing
