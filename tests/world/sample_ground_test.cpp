// The bundled sample game run as the program runs it: its straw mesh is the
// prefab of the straw lying on the ground, straw laid in front of the camera
// is drawn instanced, and a save written during the run carries the
// ground-effect block with its end mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/frame/winmain.h"
#include "engine/save_mgr.h"
#include "platform/gpu/record.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/window.h"
#include "tests/support/temp_dir.h"
#include "world/ground_fx.h"

namespace {

namespace fs = std::filesystem;

class SampleGround : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game", game.path(), fs::copy_options::recursive);
    game.Write("ar.cfg", "BackupConsole 0\nStartMenu 0\nrunworld maps\\map1.map\n");
    os::SetProgramFolder(game.path());
    os::SetEnv("APPDATA", appdata.path());
    os::UseVirtualClock(true);
  }

  // The program for `frames` frames; `before` runs with the number of each
  // frame to come, `drawn` counts the frames whose ground-effect pass drew.
  void Run(int frames, const std::function<void(int)>& before) {
    int n = 0;
    uint32_t presents = gpu::GetRecord().presents;
    os::SetIdleHook([&] {
      if (gpu::GetRecord().presents != presents) {
        presents = gpu::GetRecord().presents;
        for (const gpu::DrawCall& d : gpu::GetRecord().lastFrame.draws)
          if (d.pass == "PGroundMgr::Render" && d.drawn && d.instances == 2) ++drawn;
      }
      os::AdvanceVirtualClock(1.0 / 60.0);
      before(++n);
      if (n == frames) os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
    });
    ASSERT_EQ(WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL), 0);
    os::SetIdleHook(nullptr);
  }

  // The only slot file the run wrote.
  std::vector<uint8_t> SlotFile() const {
    for (const auto& entry : fs::recursive_directory_iterator(appdata.path()))
      if (entry.path().extension() == ".sav") {
        const std::string bytes = testing_support::ReadHostFile(entry.path().string());
        return {bytes.begin(), bytes.end()};
      }
    return {};
  }

  testing_support::TempDir game;
  testing_support::TempDir appdata;
  testing_support::ScopedCurrentDir cwd{game.path()};
  int drawn = 0;
};

void Append(std::vector<uint8_t>& bytes, const void* data, size_t n) {
  const auto* b = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), b, b + n);
}

TEST_F(SampleGround, StrawLaidInFrontOfTheCameraIsDrawnAndSaved) {
  constexpr int kLaid = 30;
  std::vector<uint8_t> block;  // the block the save must hold, built when the straw is laid
  Run(200, [&](int n) {
    if (n != kLaid) return;
    ASSERT_NE(PGroundMgr.m_Types[0].prefab, nullptr) << "the sample's straw mesh loaded";
    const math::Float3 up{0, 1, 0};
    for (const math::Float3& at : {math::Float3{0, 0, 6}, math::Float3{1, 0, 8}})
      PGroundMgr.AddEffect(0, &at, nullptr, &up);
    const GroundEffectType& straw = PGroundMgr.m_Types[0];
    ASSERT_EQ(straw.count, 2u);
    const int32_t head[] = {0, 2};
    Append(block, head, sizeof head);
    for (uint32_t i = 0; i < straw.count; ++i) {
      const math::Float3& p = straw.items[i].position;
      const float xyz[] = {p.x, p.y, p.z};
      Append(block, xyz, sizeof xyz);
      block.push_back(0);
    }
    const int32_t end = 2;
    Append(block, &end, sizeof end);
    SaveMgr.Save();
  });
  EXPECT_GT(drawn, 100) << "both straw items, one instanced draw a frame";

  const std::string log = game.Read("!ConsoleLog.txt");
  EXPECT_EQ(log.find("Failed to create mesh prefabs\\special\\hay.x"), std::string::npos);
  EXPECT_EQ(log.find("FAILED to create PGroundMgr"), std::string::npos);
  const std::vector<uint8_t> slot = SlotFile();
  ASSERT_FALSE(slot.empty()) << "the save was written";
  ASSERT_EQ(block.size(), 8u + 2 * 13 + 4);
  EXPECT_NE(std::search(slot.begin(), slot.end(), block.begin(), block.end()), slot.end())
      << "the slot holds the ground-effect block";
}

}  // namespace
