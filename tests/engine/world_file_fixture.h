#pragma once
// A game folder with a small mesh and a model, current for the test, an
// engine constructed in it, and world files written line by line.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "engine/world_mgr.h"
#include "platform/os/clock.h"
#include "tests/support/temp_dir.h"

// One triangle in the text form of the .x format.
inline constexpr const char* kTriangleX =
    "xof 0303txt 0032\n"
    "Mesh {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n}\n";

class WorldFile : public testing::Test {
 protected:
  void SetUp() override {
    os::UseVirtualClock(true);
    game.Write("meshes/box.x", kTriangleX);
    game.Write("models/farmer.x", kTriangleX);
    Engine.Construct();
  }
  // Writes the lines, each ended by a carriage return and a line feed, and
  // reads them as a world.
  bool Load(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return LoadBytes(text);
  }
  bool LoadBytes(const std::string& bytes) {
    game.Write("maps/test.map", bytes);
    return WorldMgr.LoadWorld("maps\\test.map");
  }
  static HOBJECT Slot(int32_t slot) { return Engine.m_Objects[slot].bUsed ? &Engine.m_Objects[slot] : nullptr; }
  static HOBJECT FirstMesh() { return Slot(FIRST_MESH_SLOT); }
  static HOBJECT FirstLight() { return Slot(FIRST_LIGHT_SLOT); }
  static HOBJECT FirstProjector() { return Slot(FIRST_PROJECTOR_SLOT); }
  // True when one of the log lines in memory is the text.
  static bool Logged(const std::string& text) {
    for (int age = 0; age < EConsole::kLines; ++age)
      if (text == Console.GetLine(age)) return true;
    return false;
  }
  // True when the two texts were logged one right after the other.
  static bool LoggedTogether(const std::string& first, const std::string& next) {
    for (int age = 1; age < EConsole::kLines; ++age)
      if (first == Console.GetLine(age) && next == Console.GetLine(age - 1)) return true;
    return false;
  }
  static bool LoggedTooLong(const std::string& tag) {
    return LoggedTogether("ERROR: safe_string_copy() Source String Too Long!", tag);
  }

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
};
