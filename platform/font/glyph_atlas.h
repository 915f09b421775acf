#pragma once
// The glyph sheets of one font wrapper: glyph images rasterised by FreeType
// the first time a text needs them at a size, packed in rows into square
// coverage textures (R8_UNORM) and kept for the wrapper's lifetime, so text
// drawn again costs no rasterising and no upload. Main thread only.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gpu/context.h"
#include "platform/gpu/device.h"

namespace font {

class Face;

// Where a glyph's image lies in the sheets, and where it goes from the pen
// on the baseline (y down). A glyph without ink has no size.
struct AtlasGlyph {
  uint32_t sheet = 0;
  uint32_t x = 0, y = 0, width = 0, height = 0;  // texels of its sheet
  int32_t left = 0, top = 0;                     // its top-left corner at (pen + left, baseline - top)
};

class GlyphAtlas {
 public:
  static constexpr uint32_t kSheetSide = 512;
  // Texels left clear around each image, so filtering never reaches a
  // neighbour's ink.
  static constexpr uint32_t kPadding = 1;

  explicit GlyphAtlas(gpu::Device* device);
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // The glyph at an em size in pixels, rasterised and packed on first use.
  // One whose image is larger than a sheet, or for which no sheet can be
  // made, is kept as a glyph without ink: it draws nothing.
  const AtlasGlyph& Find(Face& face, uint32_t glyph, float size);
  // Copies the images packed since the last upload into their textures.
  void Upload(gpu::DeviceContext* context);
  gpu::ShaderResourceView* SheetView(uint32_t sheet) const;
  size_t SheetCount() const { return sheets_.size(); }
  // Glyph images rasterised so far (each glyph once per size).
  uint64_t Rasterised() const { return rasterised_; }

 private:
  struct Sheet;
  bool Place(uint32_t width, uint32_t height, AtlasGlyph& glyph);
  bool AddSheet();

  gpu::Device* device_;
  std::vector<std::unique_ptr<Sheet>> sheets_;
  std::unordered_map<uint64_t, AtlasGlyph> glyphs_;  // by glyph index and size
  uint64_t rasterised_ = 0;
};

}  // namespace font
