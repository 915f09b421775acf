/*
 * Packs glyph images into CPU copies of square sheets and sends them to textures later in one go.
 * On a miss, Find has the face rasterise the glyph, Place reserve room on the newest sheet, and
 * then copies the coverage and widens that sheet's dirty rows. Upload sends just those rows, so it
 * belongs after the Find calls of a text and before the draw that samples the sheets.
 */
#include "platform/font/glyph_atlas.h"

#include <algorithm>
#include <bit>

#include "platform/font/face.h"

namespace font {

struct GlyphAtlas::Sheet {
  gpu::Texture2D* texture = nullptr;
  gpu::ShaderResourceView* view = nullptr;
  std::vector<uint8_t> texels = std::vector<uint8_t>(size_t{kSheetSide} * kSheetSide);
  // The row being filled: its top, its height so far and the next free x.
  uint32_t rowTop = 0, rowHeight = 0, rowX = 0;
  // The rows changed since the last upload.
  uint32_t dirtyTop = kSheetSide, dirtyBottom = 0;

  ~Sheet() {
    gpu::ReleaseAndNull(view);
    gpu::ReleaseAndNull(texture);
  }
};

GlyphAtlas::GlyphAtlas(gpu::Device* device) : device_(device) {}

GlyphAtlas::~GlyphAtlas() = default;

bool GlyphAtlas::AddSheet() {
  auto sheet = std::make_unique<Sheet>();
  gpu::Texture2DDesc desc;
  desc.width = desc.height = kSheetSide;
  desc.format = gpu::Format::R8_UNORM;
  desc.bindFlags = gpu::BIND_SHADER_RESOURCE;
  // The zeroed texels become the texture's first content, so texture and CPU copy agree from the
  // start and later uploads need only the changed rows.
  const gpu::SubresourceData clear{sheet->texels.data(), kSheetSide, 0};
  if (!device_ || FAILED(device_->CreateTexture2D(&desc, &clear, &sheet->texture)) ||
      FAILED(device_->CreateShaderResourceView(sheet->texture, nullptr, &sheet->view)))
    return false;
  sheets_.push_back(std::move(sheet));
  return true;
}

// Rows fill left to right; an image that does not fit the row starts a new
// one below it, and one that does not fit below starts a new sheet.
bool GlyphAtlas::Place(uint32_t width, uint32_t height, AtlasGlyph& glyph) {
  // Padding counts on both sides: a 10 by 12 image takes a 12 by 14 cell, so the first lands at
  // (1, 1) and the next in its row at x = 12 + 1 = 13.
  const uint32_t w = width + 2 * kPadding, h = height + 2 * kPadding;
  if (w > kSheetSide || h > kSheetSide) return false;
  if (sheets_.empty() && !AddSheet()) return false;
  Sheet* sheet = sheets_.back().get();
  if (sheet->rowX + w > kSheetSide) {
    sheet->rowTop += sheet->rowHeight;
    sheet->rowHeight = 0;
    sheet->rowX = 0;
  }
  if (sheet->rowTop + h > kSheetSide) {
    if (!AddSheet()) return false;
    sheet = sheets_.back().get();
  }
  glyph.sheet = static_cast<uint32_t>(sheets_.size() - 1);
  glyph.x = sheet->rowX + kPadding;
  glyph.y = sheet->rowTop + kPadding;
  sheet->rowX += w;
  sheet->rowHeight = std::max(sheet->rowHeight, h);
  return true;
}

const AtlasGlyph& GlyphAtlas::Find(Face& face, uint32_t glyph, float size) {
  // The size goes in by its bit pattern, so two sizes share an entry only when their floats match
  // bit for bit.
  const uint64_t key = uint64_t{glyph} << 32 | std::bit_cast<uint32_t>(size);
  if (auto found = glyphs_.find(key); found != glyphs_.end()) return found->second;
  GlyphBitmap bitmap = face.Rasterise(glyph, size);
  ++rasterised_;
  AtlasGlyph placed;
  placed.left = bitmap.left;
  placed.top = bitmap.top;
  // If no room is found, placed keeps zero width and height and is still stored below, so later
  // calls do not rasterise the glyph again.
  if (bitmap.width > 0 && Place(bitmap.width, bitmap.height, placed)) {
    placed.width = bitmap.width;
    placed.height = bitmap.height;
    Sheet& sheet = *sheets_[placed.sheet];
    for (uint32_t row = 0; row < bitmap.height; ++row)
      std::copy_n(bitmap.coverage.begin() + ptrdiff_t{bitmap.width} * row, bitmap.width,
                  sheet.texels.begin() + ptrdiff_t{kSheetSide} * (placed.y + row) + placed.x);
    sheet.dirtyTop = std::min(sheet.dirtyTop, placed.y);
    sheet.dirtyBottom = std::max(sheet.dirtyBottom, placed.y + placed.height);
  }
  return glyphs_.emplace(key, placed).first->second;
}

void GlyphAtlas::Upload(gpu::DeviceContext* context) {
  for (auto& sheet : sheets_) {
    // The range is half-open; its reset values, 512 and 0, read as empty here and give way to the
    // first image's rows in Find's min and max.
    if (sheet->dirtyTop >= sheet->dirtyBottom) continue;
    const gpu::Box rows{0, sheet->dirtyTop, 0, kSheetSide, sheet->dirtyBottom, 1};
    context->UpdateSubresource(sheet->texture, 0, &rows, sheet->texels.data() + size_t{kSheetSide} * rows.top,
                               kSheetSide, 0);
    sheet->dirtyTop = kSheetSide;
    sheet->dirtyBottom = 0;
  }
}

gpu::ShaderResourceView* GlyphAtlas::SheetView(uint32_t sheet) const {
  return sheet < sheets_.size() ? sheets_[sheet]->view : nullptr;
}

}  // namespace font
