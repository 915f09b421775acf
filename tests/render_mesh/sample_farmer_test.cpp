// The bundled game's farmer: his model, sockets and three animations load
// without a line of complaint, every clip drives his bones (the wave through
// the node substitute of its forearm), and each clip moves him the way its
// name says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/strings.h"
#include "tests/render_mesh/skin_fixture.h"

namespace mesh_testing {
namespace {

namespace fs = std::filesystem;

class SampleFarmer : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    const char* root = std::getenv("TILLHOLM_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    for (const char* folder : {"models", "prefabs", "scripts"})
      fs::copy(fs::path(root) / "game" / folder, game / folder,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    PreLoad();
    farmer = Skinned();
    ASSERT_NE(farmer, nullptr);
  }
  math::Float3 Bone(const char* name) const {
    math::Float3 at;
    EXPECT_TRUE(farmer->pSkinMesh->GetBonePosition(name, &at)) << name;
    return at;
  }
  HOBJECT farmer = nullptr;
};

TEST_F(SampleFarmer, LoadsWithHisSocketsAndClipsWithoutComplaint) {
  const strSkinMesh* model = farmer->pSkinMesh->GetModel();
  EXPECT_EQ(model->textureNames, std::vector<std::string>{"farmer01.dds"});
  EXPECT_NE(model->nNeck, kNoBone);
  for (const char* socket : {"hand_right", "hand_left", "head"}) {
    math::Float3 at;
    EXPECT_TRUE(farmer->pSkinMesh->GetSocket(socket, &at, nullptr)) << socket;
  }
  for (const char* clip : {"idle", "walk", "wave"}) {
    const strSkinMesh* record = SkinMeshMgr.FindAnimation(clip);
    ASSERT_NE(record, nullptr) << clip;
    for (const StrAnimChannel& channel : record->channels) EXPECT_NE(channel.nBone, kNoBone) << clip;
  }
  EXPECT_FLOAT_EQ(SkinMeshMgr.FindAnimation("walk")->fLength, 1.0f / 1.2f) << "the description's speed";
  for (const std::string& line : Log()) {
    EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
    EXPECT_EQ(line.find("Cannot find"), std::string::npos) << line;
  }
}

// Half a second into the wave the right hand is up beside his head, on his
// right (+x); at the end of it the arm hangs down again.
TEST_F(SampleFarmer, RaisesHisRightHandWhenHeWaves) {
  Step(farmer, 0.0f);
  const math::Float3 rest = Bone("RightHand");
  EXPECT_LT(rest.y, 1.0f);
  ASSERT_TRUE(farmer->pSkinMesh->SetAnimation(0.0f, "wave", false, 1.0f));
  const int forearm = BoneIndex(*farmer->pSkinMesh, "RightForeArm");
  Step(farmer, 0.75f);
  EXPECT_GT(Bone("RightHand").y, Bone("Head").y);
  EXPECT_GT(Bone("RightHand").x, 0.3f);
  EXPECT_GT(std::fabs(farmer->pSkinMesh->GetPose(forearm).rotation.z), 0.05f) << "the forearm wags (RightElbow)";
  Step(farmer, 2.0f);
  EXPECT_TRUE(farmer->pSkinMesh->IsAnimationFinished());
  EXPECT_NEAR(Bone("RightHand").y, rest.y, 1e-3f);
}

// A quarter of the walk swings his legs apart, the left one forward (+z);
// the idle keeps his feet where they are.
TEST_F(SampleFarmer, WalksOnTheSpotAndIdlesStandingStill) {
  ASSERT_TRUE(farmer->pSkinMesh->SetAnimation(0.0f, "walk", true, 1.0f));
  Step(farmer, 0.25f / 1.2f);
  EXPECT_GT(Bone("LeftLeg").z - Bone("RightLeg").z, 0.2f);
  ASSERT_TRUE(farmer->pSkinMesh->SetAnimation(0.0f, "idle", true, 1.0f));
  Step(farmer, 0.5f);
  EXPECT_NEAR(Bone("LeftLeg").z, 0.0f, 1e-3f);
  EXPECT_NEAR(Bone("RightLeg").z, 0.0f, 1e-3f);
}

}  // namespace
}  // namespace mesh_testing
