#pragma once
// A game folder with DDS files written by our writer, description and
// substitute scripts packed into GameData, a device on an adapter of a
// chosen memory size, and the renderer's texture table indexed over it. The
// test ends with every texture, buffer and list of the renderer released.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/formats.h"
#include "platform/gpu/resources.h"
#include "render/renderer.h"
#include "tests/render/render_fixture.h"

namespace render_testing {

class TextureTest : public RenderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a DDS file below the game folder ("/" separators); mips 0 is the
  // full chain.
  void Dds(const std::string& path, uint32_t width, uint32_t height, uint32_t mips = 1,
           gpu::Format format = gpu::Format::R8G8B8A8_UNORM);
  // Writes a script below "scripts" and packs the folder into GameData.
  void Script(const std::string& name, const std::string& text);
  // A device on one adapter of this much dedicated memory, then the index
  // of the game folder and the description scripts.
  void Start(uint32_t memoryMB = 2048);

  std::vector<std::string> ErrorFile() const;
  bool InErrorFile(const std::string& line) const;
  int CountLogged(const std::string& line) const;
  // The bytes of a buffer, read back through a staging copy.
  std::vector<uint8_t> ReadBuffer(gpu::Buffer* buffer, uint32_t bytes);
  // The view id bound to a pixel slot, read from a draw's record.
  uint32_t BoundPixelView(uint32_t slot);
  static uint32_t IdOf(const gpu::ShaderResourceView* view);
  static uint32_t IdOf(const strTexture* record);

 private:
  TerrainTextures m_TerrainTexturesBefore;  // the terrain's table, put back at the end
};

}  // namespace render_testing
