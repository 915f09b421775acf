#pragma once
// The font collection behind a text factory: the registered fonts first,
// then the system's.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/font/face.h"
#include "platform/font/font_wrapper.h"

namespace font {

class TextFactory {
 public:
  // The system's fonts: Debian's DejaVu Sans faces (fonts-dejavu-core). Its
  // first family is the default for families that no font has.
  TextFactory();

  // The best face for the family, weight and style, or the default family's;
  // null when no registered font has the family and there are no system
  // fonts.
  std::shared_ptr<Face> Resolve(std::u16string_view family, uint32_t weight, FontStyle style) const;

 private:
  std::vector<std::shared_ptr<Face>> system_;
};

// The faces of every registered font file, in the order of registration.
std::vector<std::shared_ptr<Face>> RegisteredFaces();

}  // namespace font
