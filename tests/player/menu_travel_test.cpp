// The map page's two ways of travelling, served by the menu at its next
// frame in the sample world: into a chosen motor vehicle (its engine
// started), or to a chosen bus stop, 6 in front of it.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "physics/truck.h"
#include "player/player.h"
#include "tests/engine/sample_game_fixture.h"
#include "ui/menu.h"
#include "world/terrain.h"

namespace {

class MenuTravel : public SampleGameFrame {
 protected:
  void SetUp() override {
    SampleGameFrame::SetUp();
    EnterSampleWorld(60);
    DropSkyDomeBody();
    tractor = Engine.FindObject("Tractor1");
    crate = Engine.FindObject("crate");
    ASSERT_TRUE(tractor && tractor->hTruck && crate);
    Menu.On(EMenu::kMapPage);
    ASSERT_TRUE(Menu.m_bActive);
  }
  void TearDown() override {
    Menu.Off();
    Terrain.FreeData();
    GameFrame::TearDown();
  }
  bool Logged(const std::string& part) const { return game.Read("!ConsoleLog.txt").find(part) != std::string::npos; }

  HOBJECT tractor = nullptr, crate = nullptr;
};

TEST_F(MenuTravel, AChosenVehicleIsEnteredWithItsEngineRunningAndTheMenuClosed) {
  Menu.m_hChosenVehicle = tractor;
  Frame();
  EXPECT_FALSE(Menu.m_bActive);
  EXPECT_TRUE(Player.m_bDrive);
  EXPECT_EQ(Player.m_hObject, tractor);
  EXPECT_EQ(tractor->hTruck->bEngineOn, 1);
  EXPECT_TRUE(Logged("Menu.EnterCar Tractor1"));
}

TEST_F(MenuTravel, AnObjectThatIsNoMotorVehicleIsNotEntered) {
  Menu.m_hChosenVehicle = crate;
  Frame();
  EXPECT_TRUE(Menu.m_bActive);
  EXPECT_FALSE(Player.m_bDrive);
  EXPECT_EQ(Menu.m_hChosenVehicle, nullptr) << "the choice is served once";
}

TEST_F(MenuTravel, ABusStopPutsThePlayerSixInFrontOfIt) {
  Menu.m_hChosenBusStop = crate;  // any object can stand for the stop
  const math::Float3 target = crate->position - crate->orientation.forward * 6.0f;
  Frame();
  EXPECT_FALSE(Menu.m_bActive);
  EXPECT_TRUE(Logged(std::string("Menu.EnterBusStop ") + crate->szName));
  EXPECT_NEAR(Player.m_vPosition.x, target.x, 0.01f);
  EXPECT_NEAR(Player.m_vPosition.z, target.z, 0.01f);
}

}  // namespace
