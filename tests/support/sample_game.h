#pragma once
// The bundled sample game (game/ of the source tree) in a test's game
// folder: its folders copied over, its scripts packed and its mesh sockets
// read as the engine's start-up reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "engine/core/file_mgr.h"
#include "platform/os/files.h"
#include "render/mesh_sockets.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// Copies the named folders of the sample game over the test's folder.
inline void CopySampleGame(const TempDir& game, std::initializer_list<const char*> folders) {
  namespace fs = std::filesystem;
  const char* root = std::getenv("TILLHOLM_SOURCE_DIR");  // set by ctest
  ASSERT_NE(root, nullptr) << "TILLHOLM_SOURCE_DIR names the source tree";
  const fs::path source = fs::path(root) / "game";
  for (const char* folder : folders)
    fs::copy(source / folder, game / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The copied sample map with the level start taking the camera to its post
// ("start_camera", looking at the farm from above) and holding it there, as
// the scene tests look at the farm; the game itself starts in the player's
// eyes at "game_start_point".
inline void UseStartCameraPost(const TempDir& game) {
  const std::string map = game.Read("maps/map1.map");
  const std::string at = "name level_start\n";
  const size_t found = map.find(at);
  ASSERT_NE(found, std::string::npos) << "the sample map has its level start";
  game.Write("maps/map1.map", map.substr(0, found + at.size()) + "action_camera_position_mesh 1 start_camera\n" +
                                  map.substr(found + at.size()));
}

// The copied "scripts" packed into GameData and its mesh socket files read:
// the vehicle scripts and sockets a world entry then finds.
inline void ReadSampleScripts() {
  os::CreateDirectory("data");
  FileMgr.DeleteContainer("GameData");
  FileMgr.PackDirectory("GameData", "scripts", "txt", true);
  ReadMeshSockets();
}

}  // namespace testing_support
