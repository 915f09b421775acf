/*
 * Creates wrappers bound to one resolved face, then lays out, draws, records and measures text
 * with them. A draw goes from layout to placement, then glyph by glyph through the atlas into
 * quads, and last to the renderer. Its record joins one log shared by all wrappers, whether or not
 * anything reached a context. Measuring shares the layout and placement steps but stops before the
 * atlas.
 */
#include "platform/font/font_wrapper.h"

#include <cmath>

#include <algorithm>

#include "platform/font/collection.h"
#include "platform/font/glyph_atlas.h"
#include "platform/font/glyph_renderer.h"
#include "platform/font/layout.h"
#include "platform/os/faults.h"

namespace font {
namespace {

struct DrawLog {
  std::deque<DrawRecord> records;
  uint64_t count = 0;
};

DrawLog& Log() {
  static DrawLog log;
  return log;
}

bool DrawableSize(float size) { return std::isfinite(size) && size > 0; }

// Cuts a quad at the clip rectangle, its texels with it; false when nothing
// is left.
bool Clip(GlyphQuad& q, const RectF& clip) {
  const RectF b = q.box;
  const RectF cut{std::max(b.left, clip.left), std::max(b.top, clip.top), std::min(b.right, clip.right),
                  std::min(b.bottom, clip.bottom)};
  if (cut.left >= cut.right || cut.top >= cut.bottom) return false;
  // Maps a cut edge to its texel in proportion: a box from 0 to 10 showing texels 20 to 30, cut at
  // 4, starts at texel 24. The cut is not empty and lies within the box, so the box has a size and
  // the division is by more than zero.
  auto along = [](float from, float to, float at, float t0, float t1) { return t0 + (at - from) / (to - from) * (t1 - t0); };
  q.texels = {along(b.left, b.right, cut.left, q.texels.left, q.texels.right),
              along(b.top, b.bottom, cut.top, q.texels.top, q.texels.bottom),
              along(b.left, b.right, cut.right, q.texels.left, q.texels.right),
              along(b.top, b.bottom, cut.bottom, q.texels.top, q.texels.bottom)};
  q.box = cut;
  return true;
}

}  // namespace

HRESULT CreateFontWrapper(gpu::Device* device, const std::shared_ptr<TextFactory>& factory, const FontParams& params,
                          std::unique_ptr<FontWrapper>& out) {
  if (!factory || params.family.empty() || params.weight < 1 || params.weight > 999) return E_INVALIDARG;
  if (params.style != FontStyle::Normal && params.style != FontStyle::Oblique && params.style != FontStyle::Italic)
    return E_INVALIDARG;
  if (os::ShouldFail(os::Fault::FontWrapper)) return E_FAIL;
  std::shared_ptr<Face> face = factory->Resolve(params.family, params.weight, params.style);
  if (!face) return E_FAIL;
  // Held locally until the renderer and atlas exist, so a failure on the way leaves the caller's
  // pointer as it was.
  std::unique_ptr<FontWrapper> wrapper(new FontWrapper(factory, std::move(face), params));
  if (device) {
    if (FAILED(GlyphRenderer::Create(device, wrapper->renderer_))) return E_FAIL;
    wrapper->atlas_ = std::make_unique<GlyphAtlas>(device);
  }
  out = std::move(wrapper);
  return S_OK;
}

FontWrapper::FontWrapper(std::shared_ptr<TextFactory> factory, std::shared_ptr<Face> face, FontParams params)
    : factory_(std::move(factory)), face_(std::move(face)), params_(std::move(params)) {}

FontWrapper::~FontWrapper() = default;

const std::u16string& FontWrapper::faceFamily() const { return face_->family(); }

void FontWrapper::DrawString(gpu::DeviceContext* context, std::u16string_view text, float size, float x, float y,
                             uint32_t color, uint32_t flags) {
  DrawString(context, text, size, RectF{x, y, x, y}, color, nullptr, flags);
}

void FontWrapper::DrawString(gpu::DeviceContext* context, std::u16string_view text, float size, const RectF& box,
                             uint32_t color, const RectF* clip, uint32_t flags) {
  if (text.empty() || !DrawableSize(size)) return;
  const TextLayout layout = LayoutText(*face_, text, size);
  const PlacedText placed = PlaceText(layout, box, flags);
  DrawRecord record{std::u16string(text), box.left, box.top, size, color, flags, params_, face_->family(),
                    placed.bounds, {}, false};
  if (atlas_) {
    std::vector<GlyphQuad> quads;
    const RectF& clipRect = clip ? *clip : box;
    for (size_t i = 0; i < layout.lines.size(); ++i) {
      // Rounded once per line, so all glyphs of the line share one baseline. Placed at 20.4 it
      // becomes 20, and an image whose top is 9 above it starts at y = 11.
      const float baseline = std::round(placed.lineTops[i] + layout.baseline);
      for (const LaidGlyph& laid : layout.lines[i].glyphs) {
        const AtlasGlyph& g = atlas_->Find(*face_, laid.index, size);
        // A glyph without ink, such as a space, gets neither a quad nor a recorded box; its
        // advance is already in the later pens.
        if (g.width == 0) continue;
        const float left = std::round(placed.lineLefts[i] + laid.pen) + static_cast<float>(g.left);
        const float top = baseline - static_cast<float>(g.top);
        GlyphQuad q{g.sheet,
                    {left, top, left + static_cast<float>(g.width), top + static_cast<float>(g.height)},
                    {static_cast<float>(g.x), static_cast<float>(g.y), static_cast<float>(g.x + g.width),
                     static_cast<float>(g.y + g.height)}};
        // Recorded before Clip, which changes the quad's box in place.
        record.glyphs.push_back({laid.index, q.box});
        if (!(flags & kClipRect) || Clip(q, clipRect)) quads.push_back(q);
      }
    }
    if (context) {
      // Comes after the loop has looked up every glyph of the text and before the draw that uses
      // the sheets.
      atlas_->Upload(context);
      record.drawn = renderer_->Draw(context, *atlas_, quads, color, flags & kRestoreState);
    }
  }
  DrawLog& log = Log();
  log.records.push_back(std::move(record));
  // Each draw adds one record, so dropping one is enough to keep the limit. The count goes on:
  // after 5000 draws there are 4096 records and a count of 5000.
  if (log.records.size() > kDrawRecordCapacity) log.records.pop_front();
  ++log.count;
}

RectF FontWrapper::MeasureString(std::u16string_view text, std::u16string_view family, float size, const RectF& box,
                                 uint32_t flags) const {
  // Resolved on each call, so fonts registered since the wrapper was made are considered here,
  // while drawing keeps the face chosen at creation.
  std::shared_ptr<Face> face = factory_->Resolve(family, params_.weight, params_.style);
  // This empty ink box stands when no face is found or the size is not drawable: a box from (0, 0)
  // to (100, 20) then reports 0, 0, -100, -20.
  RectF ink{box.left, box.top, box.left, box.top};
  if (face && DrawableSize(size)) ink = PlaceText(LayoutText(*face, text, size), box, flags).ink;
  return {box.left - ink.left, box.top - ink.top, ink.right - box.right, ink.bottom - box.bottom};
}

const std::deque<DrawRecord>& DrawRecords() { return Log().records; }

uint64_t DrawCount() { return Log().count; }

// Records and count are cleared together, for the draws of all wrappers.
void ClearDrawRecords() {
  Log().records.clear();
  Log().count = 0;
}

}  // namespace font
