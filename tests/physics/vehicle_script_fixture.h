#pragma once
// A game folder whose "GameData" container holds the vehicle scripts a test
// writes, and the definitions read from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/text_mgr.h"
#include "physics/physics.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"

class VehicleScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    os::CreateDirectory("data");
    game.Write("scripts/lockit/text_keys.txt", ">MC01 Reliable and simple.\n>MC02 Made in the valley.\n");
    FileMgr.AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
    TextMgr.ReadLanguages();
    TextMgr.LoadLanguage(0);
  }
  // A script of scripts\vehicles (LF line ends).
  void Script(const std::string& name, const std::string& text) { game.Write("scripts/vehicles/" + name, text); }
  // Packs every script into a new "GameData" and reads the definitions.
  void Load() {
    FileMgr.DeleteContainer("GameData");
    FileMgr.PackDirectory("GameData", "scripts", "txt", true);
    Console.Print(kMark);
    Physics.LoadVehicleDefinitions();
  }
  // One script holding the text, read as the only one.
  const VehicleDsc& Read(const std::string& text) {
    Script("test.txt", text);
    Load();
    return Physics.m_VehicleDscs[0];
  }
  // The log lines of the last Load, oldest first.
  static std::vector<std::string> Logged() {
    std::vector<std::string> lines;
    for (int age = 0; age < EConsole::kLines; ++age) {
      const std::string line = Console.GetLine(age);
      if (line == kMark) break;
      lines.insert(lines.begin(), line);
    }
    return lines;
  }

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
  static constexpr const char* kMark = "(the test reads the vehicle scripts)";
};
