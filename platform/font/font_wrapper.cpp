#include "platform/font/font_wrapper.h"

#include <cmath>

#include "platform/font/collection.h"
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

}  // namespace

HRESULT CreateFontWrapper(const std::shared_ptr<TextFactory>& factory, const FontParams& params,
                          std::unique_ptr<FontWrapper>& out) {
  if (!factory || params.family.empty() || params.weight < 1 || params.weight > 999) return E_INVALIDARG;
  if (params.style != FontStyle::Normal && params.style != FontStyle::Oblique && params.style != FontStyle::Italic)
    return E_INVALIDARG;
  if (os::ShouldFail(os::Fault::FontWrapper)) return E_FAIL;
  std::shared_ptr<Face> face = factory->Resolve(params.family, params.weight, params.style);
  if (!face) return E_FAIL;
  out.reset(new FontWrapper(factory, std::move(face), params));
  return S_OK;
}

FontWrapper::FontWrapper(std::shared_ptr<TextFactory> factory, std::shared_ptr<Face> face, FontParams params)
    : factory_(std::move(factory)), face_(std::move(face)), params_(std::move(params)) {}

const std::u16string& FontWrapper::faceFamily() const { return face_->family(); }

void FontWrapper::DrawString(std::u16string_view text, float size, float x, float y, uint32_t color,
                             uint32_t flags) {
  if (text.empty() || !DrawableSize(size)) return;
  PlacedText placed = PlaceText(LayoutText(*face_, text, size), RectF{x, y, x, y}, flags);
  DrawLog& log = Log();
  log.records.push_back({std::u16string(text), x, y, size, color, flags, params_, face_->family(), placed.bounds});
  if (log.records.size() > kDrawRecordCapacity) log.records.pop_front();
  ++log.count;
}

RectF FontWrapper::MeasureString(std::u16string_view text, std::u16string_view family, float size, const RectF& box,
                                 uint32_t flags) const {
  std::shared_ptr<Face> face = factory_->Resolve(family, params_.weight, params_.style);
  RectF ink{box.left, box.top, box.left, box.top};
  if (face && DrawableSize(size)) ink = PlaceText(LayoutText(*face, text, size), box, flags).ink;
  return {box.left - ink.left, box.top - ink.top, ink.right - box.right, ink.bottom - box.bottom};
}

const std::deque<DrawRecord>& DrawRecords() { return Log().records; }

uint64_t DrawCount() { return Log().count; }

void ClearDrawRecords() {
  Log().records.clear();
  Log().count = 0;
}

}  // namespace font
