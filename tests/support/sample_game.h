#pragma once
// The bundled sample game (game/ of the source tree) in a test's game
// folder: its folders copied over, its scripts packed and its mesh sockets
// read as the engine's start-up reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "platform/os/files.h"
#include "render/camera.h"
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

// Holds the camera on its post above the farm ("start_camera", looking at
// the level start at the yard's middle) from the game frame the world is
// first drawn in, as the scene tests look at the farm; the game itself
// starts in the player's eyes at "game_start_point". Called before every
// frame: the first frame of the world is still drawn from the player's eyes.
inline void HoldStartCameraPost() {
  constexpr uint32_t kWorldShownFrame = 21;
  if (!Engine.m_bWorldLoaded || MainGame.m_nFrame < kWorldShownFrame || Engine.m_hCameraObject) return;
  HOBJECT post = Engine.FindObject("start_camera"), yard = Engine.FindObject("level_start");
  ASSERT_TRUE(post && yard) << "the sample map has its camera post and its level start";
  Engine.SetCameraObject(post, yard);
  // Held and turned already as the engine's camera update holds and turns
  // it, so that the coming frame's objects are chosen by the post's view.
  Engine.SetCameraTied(true);
  Camera.SetTransform(Orientation::LookAlong(yard->position - post->position));
}

// The sample game's item table, "scripts\items.txt", copied and packed into
// GameData: a world entry then fills the home storage and the chests with
// items it knows (each unknown name would log a line).
inline void UseSampleItems(const TempDir& game) {
  namespace fs = std::filesystem;
  const char* root = std::getenv("TILLHOLM_SOURCE_DIR");
  ASSERT_NE(root, nullptr) << "TILLHOLM_SOURCE_DIR names the source tree";
  fs::create_directories(game / "scripts");
  fs::create_directories(game / "data");  // where the containers are kept
  fs::copy_file(fs::path(root) / "game/scripts/items.txt", game / "scripts/items.txt",
                fs::copy_options::overwrite_existing);
  FileMgr.AddFile("GameData", "scripts\\items.txt", true);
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
