#pragma once
// The player in a small world of the game frame: a flat ground of the
// sample game, the start point and what a test adds to the world file,
// entered as the program enters it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/command_mgr.h"
#include "engine/core/settings.h"
#include "player/player.h"
#include "tests/engine/game_frame_fixture.h"

class PlayerWorld : public GameFrame {
 protected:
  // A world-file object: a mesh at a point, turned about the up axis.
  static std::string Object(const char* mesh, const char* name, const math::Float3& at, float yawDegrees = 0.0f,
                            const char* extra = "") {
    std::ostringstream s;
    s << "mesh " << mesh << "\nname " << name << "\nxpos " << at.x << "\nypos " << at.y << "\nzpos " << at.z
      << "\nrotation_angles 0 " << yawDegrees << " 0\n" << extra;
    return s.str();
  }
  static std::string Marker(const char* name, const math::Float3& at, float yawDegrees = 0.0f) {
    return Object("prefabs\\special\\marker.x", name, at, yawDegrees, "flags 0\n");
  }
  // The sample's ground and marker meshes, a world of them and `objects`,
  // entered and run to the game frame.
  void Enter(const std::string& objects, uint32_t frame = 1) {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game" / "prefabs";
    for (const char* mesh : {"farm/ground.x", "special/marker.x"}) {
      const fs::path target = fs::path(game.path()) / "prefabs" / mesh;
      fs::create_directories(target.parent_path());
      fs::copy_file(source / mesh, target, fs::copy_options::overwrite_existing);
    }
    game.Write("maps/farm.map", "mesh prefabs\\farm\\ground.x\nname grass\nterrain_mesh\n" + objects);
    Frame();
    RunUntilGameFrame(frame);
  }
  // The lines of the console log that contain the text, in order.
  std::vector<std::string> LogLines(const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream log(game.Read("!ConsoleLog.txt"));
    for (std::string line; std::getline(log, line);)
      if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
  }
  static void HoldKey(int scanCode, bool down) { CommandMgr.SetKeyState(scanCode, down); }
};

// Keyboard scan codes of the default bindings.
constexpr int kKeyW = 17, kKeySpace = 57, kKeyLeftShift = 42;
