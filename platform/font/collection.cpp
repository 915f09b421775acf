/*
 * Builds a list of system faces and resolves a family, weight and style to one face. The system
 * faces are loaded once, when the factory is made, while the registered faces are fetched anew for
 * each request, so a font added later is found by the next request.
 */
#include "platform/font/collection.h"

#include <cstdlib>

#include "platform/os/faults.h"

namespace font {
namespace {

constexpr const char* kSystemFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

// The face of the family that best fits: the style first, then the nearest
// weight; null when no face has the family.
std::shared_ptr<Face> BestFace(const std::vector<std::shared_ptr<Face>>& faces, std::u16string_view family,
                               uint32_t weight, bool italic) {
  std::shared_ptr<Face> best;
  auto cost = [&](const Face& f) {
    // Weights stay within 1..1000, so 10000 for the wrong slant outweighs any weight gap: for
    // upright 400, an upright 700 costs 300 and an italic 400 costs 10000. On a tie the earlier
    // face stays.
    return (f.italic() != italic ? 10000 : 0) + std::abs(static_cast<int>(f.weight()) - static_cast<int>(weight));
  };
  for (const auto& face : faces)
    if (SameFamily(face->family(), family) && (!best || cost(*face) < cost(*best))) best = face;
  return best;
}

}  // namespace

TextFactory::TextFactory() {
  for (const char* path : kSystemFonts)
    for (auto& face : Face::Load(ReadFontFile(path))) system_.push_back(std::move(face));
}

std::shared_ptr<Face> TextFactory::Resolve(std::u16string_view family, uint32_t weight, FontStyle style) const {
  bool italic = style != FontStyle::Normal;
  if (auto face = BestFace(RegisteredFaces(), family, weight, italic)) return face;
  if (auto face = BestFace(system_, family, weight, italic)) return face;
  if (system_.empty()) return nullptr;
  return BestFace(system_, system_.front()->family(), weight, italic);
}

HRESULT CreateTextFactory(std::shared_ptr<TextFactory>& out) {
  if (os::ShouldFail(os::Fault::TextFactory)) return E_FAIL;
  out = std::make_shared<TextFactory>();
  return S_OK;
}

}  // namespace font
