#pragma once
// The action places and items in a small game folder: scripts packed into
// GameData, texts into GameText, the item table read, and the actions' frame
// run at a game frame of the test's choice. (Each test runs in a process of
// its own, so the globals start fresh.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/file_mgr.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "people/animals.h"
#include "player/action.h"
#include "player/buildings.h"
#include "player/items.h"
#include "player/player.h"
#include "tests/world/world_objects_fixture.h"
#include "ui/menu.h"
#include "tests/support/hud_messages.h"
#include "ui/panel.h"

namespace action_testing {

class ActionTest : public world_testing::WorldObjectsTest {
 protected:
  void TearDown() override {
    Action.OnLeaveWorld();
    BuildingMgr.OnLeaveWorld();
    WorldObjectsTest::TearDown();
  }
  // Text keys, one ">KEY text" a line, packed as language 0 and loaded.
  void Texts(const std::string& lines) {
    game.Write("scripts/lockit/text_keys.txt", lines);
    EFileMgr::DeleteContainer("GameText");
    EFileMgr::AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
    TextMgr.Init("");
  }
  // "scripts\items.txt", read into the item table.
  void Items(const std::string& script) {
    GameData("scripts\\items.txt", script);
    ItemMgr.Load();
  }
  // Items of these names, each with nothing but its name.
  void ItemsNamed(const std::vector<std::string>& names) {
    std::string script;
    for (const std::string& name : names) script += "item " + name + "\n";
    Items(script);
  }
  // One frame of the actions at the game frame, `seconds` long.
  static void ActionFrame(uint32_t frame, float seconds) {
    MainGame.m_nFrame = frame;
    Engine.m_fFrameTime = seconds;
    Action.Update();
  }
  // A building of the name that has nothing left to repair: a marker whose
  // parts are objects, none of them damaged.
  void RepairedBuilding(const std::string& name) {
    const std::string mesh = "markers\\" + name + ".x";
    SocketMesh(mesh, {});
    BuildingMarker& m = BuildingMgr.m_Markers[BuildingMgr.m_nMarkers++];
    m.hMarker = Place(mesh, {0.0f, -50.0f, 0.0f}, name.c_str());
  }
  // The HUD messages queued, oldest first.
  static std::vector<std::string> Messages() { return testing_support::QueuedMessages(); }
};

}  // namespace action_testing
