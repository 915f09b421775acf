/*
 * Builds the game folder, packed scripts and device that texture tests run on, and reads back what
 * the renderer did with them. Files and scripts normally come before Start, because Start indexes
 * what exists at that moment; a DDS written later has no description. Log, error file, buffers and
 * draw records are then queried by the helpers. Renderer is global, so TearDown empties it and
 * puts the terrain table back before the base fixture goes.
 */
#include "tests/render/texture_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "engine/core/file_mgr.h"
#include "platform/gpu/display.h"
#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "tools/ddsgen/dds_writer.h"

namespace render_testing {

namespace {
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}
}  // namespace

void TextureTest::SetUp() {
  RenderTest::SetUp();
  m_TerrainTexturesBefore = Renderer.m_TerrainTextures;
}

void TextureTest::TearDown() {
  Renderer.OnLeaveWorld();
  Renderer.ReleaseAllTextures();
  Renderer.FreeTextureDescriptions();
  FreeTextureSubstitutes();
  Renderer.m_TerrainTextures = m_TerrainTexturesBefore;
  RenderTest::TearDown();
}

void TextureTest::Dds(const std::string& path, uint32_t width, uint32_t height, uint32_t mips, gpu::Format format) {
  std::filesystem::create_directories(std::filesystem::path(game / path).parent_path());
  ddsgen::DdsDesc desc;
  desc.format = format;
  desc.width = width;
  desc.height = height;
  desc.mipLevels = mips;
  std::string error;
  // A failed assertion leaves only this helper; the calling test runs on without the file.
  ASSERT_TRUE(ddsgen::SaveDds(game / path, desc, &error)) << error;
}

void TextureTest::Script(const std::string& name, const std::string& text) {
  game.Write("scripts/" + name, text);
  std::filesystem::create_directories(game / "data");
  // The old container is dropped and the whole folder packed again, so repeated calls accumulate
  // their scripts.
  FileMgr.DeleteContainer("GameData");
  FileMgr.PackDirectory("GameData", "scripts", "txt", true);
}

void TextureTest::Start(uint32_t memoryMB) {
  gpu::PlatformConfig config = gpu::DefaultPlatform();
  config.adapters.resize(1);
  // Widened before the shift: 4096 MB is 2^32 bytes, which 32 bits cannot hold.
  config.adapters[0].dedicatedVideoMemory = uint64_t{memoryMB} << 20;
  gpu::ConfigurePlatform(config);
  ASSERT_EQ(StartDevice(), S_OK);
  Renderer.IndexTextures();
}

std::vector<std::string> TextureTest::ErrorFile() const { return Lines(game.Read("!error.txt")); }

bool TextureTest::InErrorFile(const std::string& line) const {
  const auto lines = ErrorFile();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int TextureTest::CountLogged(const std::string& line) const {
  const auto log = Log();
  return static_cast<int>(std::count(log.begin(), log.end(), line));
}

std::vector<uint8_t> TextureTest::ReadBuffer(gpu::Buffer* buffer, uint32_t bytes) {
  return ReadBackBuffer(buffer, bytes);
}

uint32_t TextureTest::BoundPixelView(uint32_t slot) {
  // Bindings are recorded per draw, so a draw is issued to capture the current ones.
  g_D3DMain.g_pImmediateContext->Draw(3, 0);
  return gpu::GetRecord().frame.draws.back().Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, slot);
}

// Null gives 0, the id an empty slot reports.
uint32_t TextureTest::IdOf(const gpu::ShaderResourceView* view) { return view ? view->Id() : 0; }
uint32_t TextureTest::IdOf(const strTexture* record) { return record ? IdOf(record->view) : 0; }

}  // namespace render_testing
