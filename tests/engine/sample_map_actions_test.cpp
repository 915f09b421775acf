// The actions of the sample game's map, played out by the real frames: the
// barn door swings open on its action and hands over to the barn lamp half
// a second later, and the yard gate waits for its variable, then turns and
// shows its sectors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "audio/sound_mgr.h"
#include "engine/engine_object.h"
#include "people/game_ai.h"
#include "tests/engine/game_frame_fixture.h"

class SampleMapActions : public GameFrame {
 protected:
  void SetUp() override {
    GameFrame::SetUp();
    namespace fs = std::filesystem;
    const fs::path source = fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
    for (const char* folder : {"maps", "prefabs"})
      fs::copy(source / folder, game / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Engine.SetWorldToStart("maps\\map1.map");
    RunUntilGameFrame(23);  // object actions run from the 23rd frame on
    door = Engine.FindObject("barn_door");
    gate = Engine.FindObject("yard_gate");
    lamp = Engine.FindObject("barn_lamp");
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  HOBJECT door = nullptr;
  HOBJECT gate = nullptr;
  HOBJECT lamp = nullptr;
};

TEST_F(SampleMapActions, TheBarnDoorSwingsOpenAndItsLampFollowsHalfASecondLater) {
  ASSERT_STREQ(Engine.m_szCurrentWorld, "maps\\map1.map");
  ASSERT_TRUE(door && lamp);
  ASSERT_EQ(EngineObject.CanRunAction(door), 1);
  EXPECT_EQ(EngineObject.CanRunAction(lamp), 0) << "the lamp is not the player's to use";
  const bool lampWasOn = lamp->bLightOn;

  EngineObject.TriggerAction(door);  // the player's use key
  EXPECT_STREQ(SoundMgr.m_LastPlayedOnce.szFile, "sfx\\doors\\barn_open.wav");
  Frames(27);
  EXPECT_EQ(lamp->bLightOn, lampWasOn) << "the hand-over waits 0.5 s";
  Frames(6);
  EXPECT_NE(lamp->bLightOn, lampWasOn);
  // -90 degrees at 60 a second: 1.5 s, 90 frames of 1/60 s.
  Frames(12);
  EXPECT_NEAR(door->fActionAngles.z, -45.0f, 1.5f);
  EXPECT_TRUE(door->bActionRunning);
  EXPECT_EQ(EngineObject.CanRunAction(door), 2) << "busy while it swings";
  Frames(50);
  EXPECT_EQ(door->fActionAngles.z, -90.0f);
  EXPECT_EQ(door->bActionAtDestination, 1);
  EXPECT_FALSE(door->bActionRunning);

  EngineObject.TriggerAction(door);
  EXPECT_STREQ(SoundMgr.m_LastPlayedOnce.szFile, "sfx\\doors\\barn_close.wav");
  Frames(95);
  EXPECT_EQ(door->fActionAngles.z, 0.0f);
  EXPECT_EQ(door->bActionAtDestination, 0);
  EXPECT_EQ(lamp->bLightOn, lampWasOn) << "and the lamp went back";
}

TEST_F(SampleMapActions, TheYardGateTurnsOnceItIsUnlockedAndShowsItsSectors) {
  ASSERT_NE(gate, nullptr);
  HOBJECT barn = Engine.FindObject("barn");
  ASSERT_NE(barn, nullptr);
  HOBJECT fence = AddMesh("fence");
  fence->nSector = 3;
  fence->bSectorDisabled = true;

  EXPECT_EQ(EngineObject.CanRunAction(gate), 2);
  EngineObject.TriggerAction(gate);
  Frames(10);
  EXPECT_FALSE(gate->bActionDone) << "locked";

  SetAIVariable("gate_unlocked");
  EXPECT_EQ(EngineObject.CanRunAction(gate), 1);
  EngineObject.TriggerAction(gate);
  EXPECT_FALSE(fence->bSectorDisabled);
  // 90 degrees at 45 a second: 2 s, 120 frames.
  Frames(60);
  EXPECT_NEAR(gate->fActionAngles.z, 45.0f, 1.0f);
  Frames(62);
  EXPECT_EQ(gate->fActionAngles.z, 90.0f);
  EXPECT_EQ(gate->bActionAtDestination, 1);
  EXPECT_FALSE(IsAIVariableSet("gate_open"));

  EngineObject.TriggerAction(gate);
  EXPECT_TRUE(IsAIVariableSet("gate_open")) << "set by the run from the destination state";
  Frames(122);
  EXPECT_EQ(gate->fActionAngles.z, 0.0f);
  EXPECT_EQ(gate->bActionAtDestination, 0);
}
