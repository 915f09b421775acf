// The actions of the sample game's map, played out by the real frames: the
// barn door swings open on its action with its creak and hands over to the
// barn lamp half a second later, whose hum then plays from the barn; the
// yard gate waits for its variable, then turns with its squeak and shows its
// sectors; the level start brings the birds and opens the door by itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "audio/sound_mgr.h"
#include "engine/engine_object.h"
#include "people/game_ai.h"
#include "platform/sound/device.h"
#include "tests/engine/game_frame_fixture.h"
#include "tests/support/wave_files.h"

class SampleMapActions : public GameFrame {
 protected:
  void SetUp() override {
    GameFrame::SetUp();
    namespace fs = std::filesystem;
    const fs::path source = fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
    for (const char* folder : {"maps", "prefabs", "sfx", "sounds"})
      fs::copy(source / folder, game / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    SoundMgr.Init(testing_support::CreateTestWindow("SampleMap"));
    Engine.SetWorldToStart("maps\\map1.map");
    RunUntilGameFrame(23);  // object actions run from the 23rd frame on
    door = Engine.FindObject("barn_door");
    gate = Engine.FindObject("yard_gate");
    lamp = Engine.FindObject("barn_lamp");
    barn = Engine.FindObject("barn");
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // The newest sound of that wave, or null.
  static SoundRecord* Sound(const char* name) {
    for (SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext)
      if (std::string(s->szName) == name) return s;
    return nullptr;
  }
  HOBJECT door = nullptr;
  HOBJECT gate = nullptr;
  HOBJECT lamp = nullptr;
  HOBJECT barn = nullptr;
};

TEST_F(SampleMapActions, TheBarnDoorSwingsOpenAndItsLampFollowsHalfASecondLater) {
  ASSERT_STREQ(Engine.m_szCurrentWorld, "maps\\map1.map");
  ASSERT_TRUE(door && lamp);
  ASSERT_EQ(EngineObject.CanRunAction(door), 1);
  EXPECT_EQ(EngineObject.CanRunAction(lamp), 0) << "the lamp is not the player's to use";
  const bool lampWasOn = lamp->bLightOn;

  EngineObject.TriggerAction(door);  // the player's use key
  SoundRecord* creak = Sound("sfx\\doors\\barn_open.wav");
  ASSERT_NE(creak, nullptr);
  EXPECT_TRUE(SoundMgr.IsSoundPlaying(creak));
  EXPECT_EQ(creak->fMaxDistance, 80.0f);
  EXPECT_EQ(creak->position.x, 12.5f);
  Frames(27);
  EXPECT_EQ(lamp->bLightOn, lampWasOn) << "the hand-over waits 0.5 s";
  EXPECT_EQ(barn->pSound->hSound, nullptr) << "the lamp is off: no hum";
  Frames(6);
  EXPECT_NE(lamp->bLightOn, lampWasOn);
  Frames(1);
  ASSERT_NE(barn->pSound->hSound, nullptr) << "the lamp is on: the barn hums";
  EXPECT_STREQ(barn->pSound->hSound->szName, "sfx\\ambient\\lamp_hum.wav");
  EXPECT_TRUE(SoundMgr.IsSoundPlaying(barn->pSound->hSound));
  // -90 degrees at 60 a second: 1.5 s, 90 frames of 1/60 s.
  Frames(11);
  EXPECT_NEAR(door->fActionAngles.z, -45.0f, 1.5f);
  EXPECT_TRUE(door->bActionRunning);
  EXPECT_EQ(EngineObject.CanRunAction(door), 2) << "busy while it swings";
  Frames(50);
  EXPECT_EQ(door->fActionAngles.z, -90.0f);
  EXPECT_EQ(door->bActionAtDestination, 1);
  EXPECT_FALSE(door->bActionRunning);

  EXPECT_EQ(Sound("sfx\\doors\\barn_open.wav"), nullptr) << "the creak ended and was let go";
  EngineObject.TriggerAction(door);
  EXPECT_NE(Sound("sfx\\doors\\barn_close.wav"), nullptr);
  Frames(95);
  EXPECT_EQ(door->fActionAngles.z, 0.0f);
  EXPECT_EQ(door->bActionAtDestination, 0);
  EXPECT_EQ(lamp->bLightOn, lampWasOn) << "and the lamp went back";
  EXPECT_EQ(barn->pSound->hSound, nullptr) << "and its hum stopped";
}

TEST_F(SampleMapActions, TheLevelStartBringsTheBirdsAndOpensTheDoorASecondAfterActionsBegin) {
  ASSERT_NE(EngineObject.m_hAmbient[0], nullptr) << "the level start ran at frame 21";
  EXPECT_STREQ(EngineObject.m_hAmbient[0]->szName, "sfx\\ambient\\birds.wav");
  EXPECT_TRUE(SoundMgr.IsSoundPlaying(EngineObject.m_hAmbient[1]));
  // 80 m west of the camera, which looks through the player's eyes at the
  // start point (x -1).
  EXPECT_EQ(EngineObject.m_hAmbient[0]->position.x, -81.0f);
  RunUntilGameFrame(82);
  EXPECT_FALSE(door->bActionRunning);
  Frames(2);
  EXPECT_TRUE(door->bActionRunning) << "1 s after the actions began at frame 23";
  EXPECT_NE(Sound("sfx\\doors\\barn_open.wav"), nullptr);
  const sound::DeviceRecord r = SoundMgr.m_pDevice->Record();
  EXPECT_TRUE(r.refusals.empty()) << r.refusals.front().call << ": " << r.refusals.front().reason;
}

TEST_F(SampleMapActions, TheYardGateTurnsOnceItIsUnlockedAndShowsItsSectors) {
  ASSERT_NE(gate, nullptr);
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
  EXPECT_NE(Sound("sfx\\doors\\gate_open.wav"), nullptr);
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
