#pragma once
// Text laid out in one face at one em size, in pixels with y down, and the
// layout placed in a box as the alignment flags say.
#include <string_view>
#include <vector>

#include "platform/font/face.h"
#include "platform/font/font_wrapper.h"

namespace font {

// A glyph of a line and its pen position from the line's start.
struct LaidGlyph {
  uint32_t index = 0;
  float pen = 0;
};

struct LineLayout {
  float width = 0;  // advance width, trailing blanks left out
  bool hasInk = false;
  RectF ink;  // relative to the line's start on the layout's top edge
  std::vector<LaidGlyph> glyphs;
};

struct TextLayout {
  std::vector<LineLayout> lines;  // at least one
  float lineHeight = 0;
  float baseline = 0;  // below a line's top edge
};

TextLayout LayoutText(Face& face, std::u16string_view text, float size);

struct PlacedText {
  RectF bounds;  // the lines' boxes together
  RectF ink;     // the ink together; of no size at the first line's start when there is none
  std::vector<float> lineLefts, lineTops;  // where each line starts
};

PlacedText PlaceText(const TextLayout& layout, const RectF& box, uint32_t flags);

}  // namespace font
