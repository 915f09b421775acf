// The villagers in the program's frames: read at game start, made at world
// entry from the world's skinned objects, updated by the game frame and
// gone with the world.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "people/pmgr.h"
#include "platform/os/files.h"
#include "render/skin_mesh.h"
#include "render/skin_mesh_mgr.h"
#include "tests/engine/game_frame_fixture.h"

namespace {

class VillagerFrames : public GameFrame {
 protected:
  void SetUp() override {
    game.Write("models/villager.x", testing_support::kSkinnedModelX);
    game.Write("prefabs/models/animations/hallo.x", testing_support::NeckTurnAnimationX("hallo"));
    game.Write("scripts/actors/villagers.txt",
               "actor villager1\nworld_name villager1\nmodel models\\villager.x\ndefault_phase hallo\n"
               "phase hallo\nloop\nanimation hallo\n");
    os::CreateDirectory("data");
    FileMgr.DeleteContainer("GameData");
    FileMgr.PackDirectory("GameData", "scripts", "txt", true);
    GameFrame::SetUp();
    game.Write("maps/farm.map", "skinmesh models\\villager.x\r\nname villager1\r\nxpos 1\r\nypos 0\r\nzpos 2\r\n");
  }
  // The log file: world entry logs more lines than the console keeps.
  bool Logged(const std::string& line) const {
    return game.Read("!ConsoleLog.txt").find("\n" + line + "\n") != std::string::npos;
  }
};

TEST_F(VillagerFrames, TheWorldsVillagerWavesFromTheFirstFramesAndLeavesWithTheWorld) {
  ASSERT_NE(PMgr.FindCharacterDsc("villager1"), nullptr) << "the actor scripts are read at game start";
  RunUntilGameFrame(60);
  ASSERT_TRUE(Engine.m_bWorldLoaded);
  EXPECT_TRUE(Logged("CPMgr::OnEnterWorld"));
  EXPECT_TRUE(Logged("CPMgr::FirstUpdate OK"));
  Postac* p = PMgr.FindActor("villager1");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->hModel, nullptr);
  EXPECT_STREQ(p->hModel->szName, "villager1");
  ASSERT_NE(p->pPhase, nullptr);
  EXPECT_STREQ(p->pPhase->szName, "hallo");
  const strSkinMesh* clip = p->hModel->pSkinMesh->GetCurrentAnimation();
  ASSERT_NE(clip, nullptr);
  EXPECT_STREQ(clip->szName, "hallo");
  const float age = p->fAge;
  Frame();
  EXPECT_GT(p->fAge, age) << "the game frame updates its villagers";
  Engine.LeaveWorld();
  EXPECT_EQ(PMgr.FindActor("villager1"), nullptr);
}

}  // namespace
