/*
 * Brings up a test device, then the vehicle world and font on top of it, and unwinds them after
 * the test with the device released near the end. The helpers share the temporary game folder:
 * textures are written into it and the console log is read back from it.
 */
#include "tests/physics/cab_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "physics/ph_mirror.h"
#include "physics/ph_panel.h"
#include "platform/font/font_wrapper.h"
#include "platform/gpu/faults.h"
#include "platform/os/env.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "tests/render/render_fixture.h"
#include "tools/ddsgen/dds_writer.h"

namespace physics_testing {

namespace {
std::vector<std::string> LogLines(const testing_support::TempDir& game) {
  std::vector<std::string> out;
  std::istringstream in(game.Read("!ConsoleLog.txt"));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}
}  // namespace

void CabTest::SetUp() {
  os::SetProgramFolder(game.path());
  // A failure here leaves SetUp at once, yet gtest still calls TearDown.
  ASSERT_EQ(render_testing::StartTestDevice(1280, 720), S_OK);
  CreateSharedConstantBuffers();
  VehicleTest::SetUp();
  Font.Init();
  font::ClearDrawRecords();
}

void CabTest::TearDown() {
  PhPanel.OnLeaveWorld();
  PhMirror.OnLeaveWorld();
  Font.Release();
  VehicleTest::TearDown();
  MeshMgr.Release();
  Renderer.ReleaseAllTextures();
  Renderer.FreeTextureDescriptions();
  ReleaseSharedConstantBuffers();
  ReleaseEffects();
  // Released only after the font, meshes, textures, buffers and effects.
  g_D3DMain.ReleaseDevice();
  gpu::ClearFaults();
}

// A failed save ends only this helper, before indexing; the calling test runs on.
void CabTest::Texture(const std::string& name, uint32_t width, uint32_t height) {
  std::filesystem::create_directories(game / "textures");
  ddsgen::DdsDesc desc;
  desc.width = width;
  desc.height = height;
  std::string error;
  ASSERT_TRUE(ddsgen::SaveDds(game / ("textures/" + name), desc, &error)) << error;
  Renderer.IndexTextures();
}

bool CabTest::Logged(const std::string& line) const { return CountLogged(line) > 0; }

// Rereads the log on each call and counts whole-line matches, so a line merely containing the text
// scores 0.
int CabTest::CountLogged(const std::string& line) const {
  const auto log = LogLines(game);
  return static_cast<int>(std::count(log.begin(), log.end(), line));
}

std::vector<SpriteVertex> CabTest::RectVertices(const ERect& rect) {
  const std::vector<uint8_t> bytes = render_testing::ReadBackBuffer(rect.VertexBuffer(), 6 * sizeof(SpriteVertex));
  std::vector<SpriteVertex> v(6);
  // On a readback of any other size the six vertices keep their value-initialized contents.
  if (bytes.size() == 6 * sizeof(SpriteVertex)) std::memcpy(v.data(), bytes.data(), bytes.size());
  return v;
}

}  // namespace physics_testing
