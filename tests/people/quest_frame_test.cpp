// The quests in the program's frames: read at world entry from GameData, the
// default ones started by the game frame's quest update from frame 40, moved
// on by the frames' waiting tests and by an object's action, and gone with
// the world.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/action_params.h"
#include "engine/core/file_mgr.h"
#include "people/quests.h"
#include "platform/os/files.h"
#include "tests/engine/game_frame_fixture.h"

namespace {

class QuestFrames : public GameFrame {
 protected:
  void SetUp() override {
    game.Write("scripts/quests/morning.txt",
               "name morning\nmap maps\\farm.map\ndefault\nprint first_line\nwait 0.5\nprint waited\n"
               "use gate\nprint opened\n");
    game.Write("scripts/quests/evening.txt", "name evening\nmap maps\\other.map\ndefault\nprint never\n");
    os::CreateDirectory("data");
    FileMgr.DeleteContainer("GameData");
    FileMgr.PackDirectory("GameData", "scripts", "txt", true);
    GameFrame::SetUp();
  }
  bool Logged(const std::string& line) const {
    return game.Read("!ConsoleLog.txt").find("\n" + line + "\n") != std::string::npos;
  }
};

TEST_F(QuestFrames, TheWorldsDefaultQuestStartsAtFrameFortyAndRunsInTheFrames) {
  RunUntilGameFrame(39);
  ASSERT_TRUE(Engine.m_bWorldLoaded);
  QuestRecord* q = QuestSystem.FindQuest("morning");
  ASSERT_NE(q, nullptr) << "read at world entry";
  EXPECT_EQ(QuestSystem.FindQuest("evening"), nullptr) << "another world's";
  EXPECT_FALSE(Logged("first_line"));
  HOBJECT gate = AddMesh("gate");
  ASSERT_NE(gate, nullptr);
  RunUntilGameFrame(41);
  EXPECT_TRUE(Logged("CQuestSystem::FirstUpdate"));
  EXPECT_TRUE(Logged("first_line"));
  EXPECT_EQ(QuestSystem.m_pSelectedQuest, q);
  EXPECT_FALSE(Logged("waited"));
  RunUntilGameFrame(41 + 45);
  EXPECT_TRUE(Logged("waited")) << "half a second of frames later";
  ASSERT_NE(q->pCurrentCommand, nullptr);
  EXPECT_EQ(q->pCurrentCommand->iCommand, QC_use);
  gate->pActionParams = std::make_unique<StrActionParams>();
  gate->pActionParams->nEnabled = 1;
  Engine.FireObjectAction("gate");  // its action runs: the quest hears of it
  EXPECT_TRUE(Logged("QS finished: morning"));
  Engine.LeaveWorld();
  EXPECT_EQ(QuestSystem.FindQuest("morning"), nullptr);
  EXPECT_EQ(QuestSystem.m_pSelectedQuest, nullptr);
}

TEST_F(QuestFrames, AMissingJobIconIsLookedUpOnceAWorldNotForEverySlotEveryFrame) {
  RunUntilGameFrame(45);  // five quest updates; this game has no icon
  const std::string log = game.Read("!error.txt");
  size_t lookups = 0;
  for (size_t at = log.find("Missing texture: hud_map_job"); at != std::string::npos;
       at = log.find("Missing texture: hud_map_job", at + 1))
    ++lookups;
  EXPECT_EQ(lookups, 1u);
}

}  // namespace
