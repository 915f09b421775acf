#pragma once
// A game folder with a mesh and a model file, current for the test, and an
// engine constructed in it.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "audio/sound_mgr.h"
#include "engine/engine.h"
#include "platform/os/clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_files.h"
#include "tests/support/x_meshes.h"

class ObjectTable : public testing::Test {
 protected:
  void SetUp() override {
    os::UseVirtualClock(true);
    game.Write("meshes/box.x", testing_support::kTriangleX);
    game.Write("models/farmer.x", testing_support::kSkinnedModelX);
    Engine.Construct();
  }
  static const char* FileOf(uint8_t type) {
    return type == OBJ_MESH ? "meshes\\box.x" : type == OBJ_SKINNED ? "models\\farmer.x" : "";
  }
  HOBJECT Add(uint8_t type, const char* file = nullptr) {
    StrAddObjectParams params;
    params.type = type;
    std::strcpy(params.szFileName, file ? file : FileOf(type));
    return Engine.AddObject(&params);
  }

  // The sound manager on a window of its own, with a short tone under each
  // of the game paths.
  void StartSound(std::initializer_list<const char*> waves) {
    const std::string tone = testing_support::PcmWave(testing_support::SineTone(440.0, 22050, 0.2, 8000.0), 22050);
    for (std::string name : waves) {
      for (char& c : name) c = c == '\\' ? '/' : c;
      game.Write(name, tone);
    }
    SoundMgr.Init(testing_support::CreateTestWindow("ObjectSounds"));
  }
  static int CountSounds() {
    int n = 0;
    for (SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext) ++n;
    return n;
  }

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
};
