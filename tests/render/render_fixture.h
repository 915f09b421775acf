#pragma once
// A small game folder in a temporary folder (the program folder and the
// current folder of the test), a window for the swap chain, and the device
// made through D3DMain. What the test made is released at the end, and the
// graphics layer must then hold no object. The globals a test changes (the
// device's settings, the engine settings, the quit request, the platform
// the GPU layer offers, injected faults, the window, the managers the
// passes read) are put back as they were, so the tests of one process do not depend on each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "platform/gpu/resources.h"
#include "platform/os/result.h"
#include "render/d3dmain.h"
#include "tests/support/temp_dir.h"

namespace render_testing {

// A window of the client size, windowed settings, and InitDevice.
HRESULT StartTestDevice(int width, int height);
// The first bytes of a buffer, read back through a staging copy.
std::vector<uint8_t> ReadBackBuffer(gpu::Buffer* buffer, uint32_t bytes);

// The game's shader sources, copied into the folder's "shaders".
void CopyGameShaders(const testing_support::TempDir& game);

class RenderTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A window of the client size, windowed settings, and InitDevice.
  HRESULT StartDevice(int width = 1280, int height = 720);
  std::vector<std::string> Log() const;
  // Whether a log line equals the text.
  bool Logged(const std::string& line) const;

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};

 private:
  D3DMain m_D3DMainBefore;
  EngineSettings m_SettingsBefore;
};

}  // namespace render_testing
