#pragma once
// A game folder with a one-triangle mesh, current for the test, an engine
// constructed in it and no bezier nodes; the log read back from memory.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "people/bezier_nodes.h"
#include "platform/os/clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_meshes.h"

namespace people_testing {

class PeopleTest : public testing::Test {
 protected:
  void SetUp() override {
    os::UseVirtualClock(true);
    game.Write("meshes/box.x", testing_support::kTriangleX);
    Engine.Construct();
    FreeAllBezierNodes();
  }
  void TearDown() override {
    Engine.DeleteAllObjects();
    FreeAllBezierNodes();
  }
  // A mesh object of the one-triangle mesh at the place.
  static HOBJECT Mesh(const char* name, const math::Float3& at = {}) {
    HOBJECT o = Engine.CreateObject(OBJ_MESH, "meshes\\box.x", FLAG_VISIBLE, 0, &at, nullptr, nullptr);
    if (o) Engine.SetObjectName(o, name);
    return o;
  }
  // Reads the text as the world's bezier file.
  bool ReadNodes(const std::string& text) {
    game.Write("maps/test.bzr", text);
    return ReadBezierNodes("maps\\test.bzr");
  }
  // How often the line is among the last 128 of the log.
  static int TimesLogged(const std::string& line) {
    int times = 0;
    for (int age = 0; age < EConsole::kLines; ++age) times += line == Console.GetLine(age);
    return times;
  }
  static bool Logged(const std::string& line) { return TimesLogged(line) > 0; }

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
};

inline bool Near(const math::Float3& a, const math::Float3& b, float tolerance = 1e-3f) {
  return math::Length(a - b) <= tolerance;
}

}  // namespace people_testing
