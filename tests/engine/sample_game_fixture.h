#pragma once
// The game frame on a copy of the sample game's folders, set up as the
// program starts: the scripts packed into GameData and the mesh sockets
// read; the sample world entered as the program enters it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>

#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "physics/physics.h"
#include "platform/os/files.h"
#include "render/mesh_sockets.h"
#include "tests/engine/game_frame_fixture.h"

class SampleGameFrame : public GameFrame {
 protected:
  void SetUp() override {
    GameFrame::SetUp();
    CopySampleFolders({"maps", "prefabs", "scripts"});
    os::CreateDirectory("data");
    FileMgr.DeleteContainer("GameData");
    FileMgr.PackDirectory("GameData", "scripts", "txt", true);
    ReadMeshSockets();
  }
  // The sample game's folders over the test game's.
  void CopySampleFolders(std::initializer_list<const char*> folders) {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
    for (const char* folder : folders)
      fs::copy(source / folder, game / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  // Enters the sample world and runs it to the game frame.
  void EnterSampleWorld(uint32_t frame) {
    Engine.SetWorldToStart("maps\\map1.map");
    Frame();
    ASSERT_STREQ(Engine.m_szCurrentWorld, "maps\\map1.map");
    RunUntilGameFrame(frame);
  }
  // The sky dome takes no part in physics: made as the environment makes
  // it, far outside the world, it has no body; made here at the origin its
  // box would hold the whole farm (as in the crate's test).
  static void DropSkyDomeBody() {
    for (StrObject& o : Engine.m_Objects)
      if (o.bUsed && CompareNoCase(o.szFileName, "prefabs\\sky\\sky_dome.x") == 0) Physics.RemoveObjectBody(&o);
  }
};
