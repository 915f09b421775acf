#pragma once
// A game folder current for the test, an engine and a fresh environment in
// it, the other managers' handlers the calendar runs as a list of names, and
// the clock stepped frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "player/player.h"
#include "player/player_data.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_files.h"
#include "tests/support/x_meshes.h"
#include "world/env.h"

class EnvTest : public testing::Test {
 protected:
  void SetUp() override {
    os::UseVirtualClock(true);
    os::CreateDirectory("data");
    game.Write("meshes/box.x", testing_support::kTriangleX);
    Engine.Construct();
    Env = EEnv();
    g_PlayerData = PlayerData{};
    SetEnvEventObserver([this](const char* handler) { events.emplace_back(handler); });
  }
  void TearDown() override {
    SetEnvEventObserver(nullptr);
    Engine.m_fFrameTime = 0.0f;
    EngineObject.StopAmbientSound();
    SoundMgr.Release();
  }

  // The sound manager on a window of its own, with a short tone under each
  // of the game paths, so the sounds the clock plays become its records.
  void StartSound(std::vector<std::string> waves) {
    const std::string tone = testing_support::PcmWave(testing_support::SineTone(440.0, 11025, 0.1, 8000.0), 11025);
    for (std::string& name : waves) {
      std::replace(name.begin(), name.end(), '\\', '/');
      game.Write(name, tone);
    }
    SoundMgr.Init(testing_support::CreateTestWindow("EnvSounds"));
  }

  // `frames` clock steps of `seconds` of frame time each.
  static void Step(int frames, float seconds) {
    Engine.m_fFrameTime = seconds;
    for (int i = 0; i < frames; ++i) Env.StepClock(false);
  }
  // A mesh object of that name at the position.
  static HOBJECT Mesh(const char* name, const math::Float3& position) {
    HOBJECT object = Engine.CreateObject(OBJ_MESH, "meshes\\box.x", 13, 0, &position, nullptr, nullptr);
    EXPECT_NE(object, nullptr) << name;
    if (object) Engine.SetObjectName(object, name);
    return object;
  }
  // "scripts\pory.txt" of GameData with these lines.
  void Pory(const std::string& text) const {
    game.Write("scripts/pory.txt", text);
    EFileMgr::AddFile("GameData", "scripts\\pory.txt", true);
  }
  int Count(const std::string& handler) const {
    return static_cast<int>(std::count(events.begin(), events.end(), handler));
  }
  // How often the log lines in memory hold the text.
  static int CountLogged(const std::string& text) {
    int count = 0;
    for (int age = 0; age < EConsole::kLines; ++age) count += text == Console.GetLine(age);
    return count;
  }

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
  std::vector<std::string> events;  // the other managers' handlers, in the order they ran
};
