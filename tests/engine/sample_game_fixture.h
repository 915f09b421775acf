#pragma once
// The game frame on a copy of the sample game's folders, set up as the
// program starts: the scripts packed into GameData and the mesh sockets
// read; the sample world entered as the program enters it.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/strings.h"
#include "physics/physics.h"
#include "tests/engine/game_frame_fixture.h"
#include "tests/support/flat_terrain.h"
#include "tests/support/sample_game.h"

class SampleGameFrame : public GameFrame {
 protected:
  void SetUp() override {
    GameFrame::SetUp();
    testing_support::CopySampleGame(game, {"maps", "prefabs", "scripts"});
    testing_support::ReadSampleScripts();
  }
  // Enters the sample world and runs it to the game frame. The copied game
  // has no terrain file (the sample's is generated): without a grid under
  // the farm the vehicles set up near the player, usable by him, stand
  // outside the world, and the rescue moves them away after 2 s.
  void EnterSampleWorld(uint32_t frame) {
    Engine.SetWorldToStart("maps\\map1.map");
    Frame();
    ASSERT_STREQ(Engine.m_szCurrentWorld, "maps\\map1.map");
    LayFlatTerrain(200.0f);
    RunUntilGameFrame(frame);
  }
  // The sky dome takes no part in physics: made as the environment makes
  // it, far outside the world, it has no body; made here at the origin its
  // box would hold the whole farm (as in the crate's test).
  static void DropSkyDomeBody() {
    for (StrObject& o : Engine.m_Objects)
      if (o.bUsed && CompareNoCase(o.szFileName, "prefabs\\sky\\sky_dome.x") == 0) Physics.RemoveObjectBody(&o);
  }
};
