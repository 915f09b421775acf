#pragma once
// A game folder with a mesh and a model file, current for the test, and an
// engine constructed in it.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine.h"
#include "platform/os/clock.h"
#include "tests/support/temp_dir.h"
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

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
};
