#pragma once
// A started engine and game layer in a game folder with one small world,
// and frames run as the main loop runs them.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/frame/main_loop.h"
#include "engine/frame/update_threads.h"
#include "engine/frame/world_entry.h"
#include "engine/main_game.h"
#include "platform/os/clock.h"
#include "render/d3dmain.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_meshes.h"

class GameFrame : public testing::Test {
 protected:
  void SetUp() override {
    os::UseVirtualClock(true);
    game.Write("maps/farm.map", "\r\n");
    game.Write("meshes/box.x", testing_support::kTriangleX);
    Engine.Construct();
    ASSERT_TRUE(Engine.Init());
    g_Settings.StartMenu = 0;
    std::snprintf(g_Settings.runworld, sizeof g_Settings.runworld, "maps\\farm.map");
    MainGame.Init();
  }
  // The workers end before the managers whose data they tick are gone; then
  // the game and the engine are released as the program's exit releases
  // them (else the next test in the same process inherits their records).
  void TearDown() override {
    StopUpdateThreads();
    MainGame.Exit();
    Engine.Release();
  }
  // One frame of the main loop, as the program runs it (the render does
  // nothing without a device).
  void Frame() {
    os::AdvanceVirtualClock(1.0 / 60.0);
    RunFrame();
  }
  // Frames until the game frame counter reaches `frame`.
  void RunUntilGameFrame(uint32_t frame) {
    for (int guard = 0; MainGame.m_nFrame < frame && guard < 1000; ++guard) Frame();
  }
  HOBJECT AddMesh(const char* name) {
    HOBJECT o = Engine.CreateObject(OBJ_MESH, "meshes\\box.x", 13, 0, nullptr, nullptr, nullptr);
    if (o) Engine.SetObjectName(o, name);
    return o;
  }

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
};
