#pragma once
// The quest tests' game folder: quest scripts written into GameData and read
// as world entry reads them, a few texts, "!QSErrors.txt" read back, and the
// quest system emptied before and after each test.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "people/quests.h"
#include "player/buildings.h"
#include "player/player.h"
#include "player/player_data.h"
#include "platform/os/env.h"
#include "render/d3dmain.h"
#include "tests/people/villager_fixture.h"
#include "tests/support/hud_messages.h"

namespace people_testing {

class QuestTest : public VillagerTest {
 protected:
  void SetUp() override {
    VillagerTest::SetUp();
    os::SetProgramFolder(game.path());  // where "!QSErrors.txt" is written
    ResetQuestSystem();
    std::strcpy(Engine.m_szCurrentWorld, "maps\\map1.map");
    g_D3DMain.m_VideoSettings.Autosave = 0;
    g_PlayerData.money = 0.0f;
    g_PlayerData.socialPoints = 0;
    g_PlayerData.farQuests = 0;
    Player.m_vPosition = {500.0f, 0.0f, 500.0f};
    Texts(">T_FARM The farm\n>O_GATE Open the gate\n>O_BARN Go to the barn\n");
  }
  void TearDown() override {
    ResetQuestSystem();
    SaveMgr.m_bSavePending = false;
    SaveMgr.m_bFromSave = false;
    BuildingMgr.m_bStop = false;
    MainGame.m_nFrame = 0;
    testing_support::ClearHudMessages();
    VillagerTest::TearDown();
  }
  static void ResetQuestSystem() {
    QuestSystem.FreeAll();
    QuestSystem.m_dwReadSlot = 0;
    QuestSystem.m_bAutoActivateQuestsAllowed = 1;
    QuestSystem.m_bFirstUpdateDone = 0;
    QuestSystem.m_bVerboseOnce = 0;
    QuestSystem.m_fWaitTimer = 0.0f;
    QuestSystem.m_bFovOverride = false;
  }

  // The text as the quest script "scripts\quests\<file>.txt" of GameData,
  // checked and read as world entry reads every quest file.
  void Quest(const std::string& text, const std::string& file = "a") {
    const std::string name = "scripts\\quests\\" + file + ".txt";
    game.Write("scripts/quests/" + file + ".txt", text);
    FileMgr.AddFile("GameData", name.c_str(), true);
    if (QuestSystem.CheckQuestFile(name.c_str())) QuestSystem.ReadQuestFile(name.c_str());
  }
  // The lines of a diagnostic file in the program folder (none when missing).
  static std::vector<std::string> Lines(const char* file = "!QSErrors.txt") {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static QuestRecord* Find(const char* name) { return QuestSystem.FindQuest(name); }
  // The quest's commands in order.
  static std::vector<const QSCommand*> Commands(const QuestRecord* q) {
    std::vector<const QSCommand*> list;
    for (const QSCommand* c = q ? q->pFirstCommand : nullptr; c; c = c->pNext) list.push_back(c);
    return list;
  }
  // Frames of the quest update at the frame time, past the first-update gate.
  static void Updates(int n, float frameTime) {
    MainGame.m_nFrame = 40;
    Engine.m_fFrameTime = frameTime;
    for (int i = 0; i < n; ++i) QuestSystem.Update();
  }
};

}  // namespace people_testing
