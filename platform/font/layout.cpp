/*
 * Turns UTF-16 text into lines of glyphs, then finds where those lines fall in a box. LayoutText
 * walks the text once with a pen, scaling the face's font units to pixels and keeping each line
 * relative to its own start and top edge. PlaceText takes that result and moves each line by its
 * alignment, so one layout can be placed in many boxes without being measured again.
 */
#include "platform/font/layout.h"

#include <algorithm>

namespace font {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at text[i], moving i past it; a lone surrogate reads as
// the replacement character.
char32_t NextCodePoint(std::u16string_view text, size_t& i) {
  // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The bounds test comes
  // before text[i] is read, so a high surrogate at the end of the text counts as lone.
  char16_t c = text[i++];
  if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
  if (c >= 0xD800 && c <= 0xDFFF) return kReplacement;
  return c;
}

void Unite(RectF& into, const RectF& r) {
  into.left = std::min(into.left, r.left);
  into.top = std::min(into.top, r.top);
  into.right = std::max(into.right, r.right);
  into.bottom = std::max(into.bottom, r.bottom);
}

RectF Offset(const RectF& r, float dx, float dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Where an extent starts within [start, end].
float Align(float start, float end, float extent, bool centre, bool far) {
  // Centring wins when both flags are set. An extent larger than the range sticks out on both
  // sides: 60 centred in 0 to 40 starts at -10.
  if (centre) return (start + end - extent) / 2;
  if (far) return end - extent;
  return start;
}

}  // namespace

TextLayout LayoutText(Face& face, std::u16string_view text, float size) {
  const float scale = size / face.unitsPerEm();
  const float baseline = face.ascent() * scale;
  TextLayout layout;
  layout.lineHeight = (face.ascent() + face.descent() + face.lineGap()) * scale;
  layout.baseline = baseline;

  LineLayout line;
  float pen = 0;
  uint32_t previous = 0;
  bool first = true;
  for (size_t i = 0; i < text.size();) {
    char32_t c = NextCodePoint(text, i);
    if (c == U'\r' || c == U'\n') {
      // A CR LF pair ends one line, not two.
      if (c == U'\r' && i < text.size() && text[i] == u'\n') ++i;
      layout.lines.push_back(line);
      line = {};
      pen = 0;
      first = true;
      continue;
    }
    uint32_t glyph = face.GlyphIndex(c);
    // Kerning needs a left neighbour on the same line, so it is skipped after a break.
    if (!first) pen += face.Kerning(previous, glyph) * scale;
    const GlyphMetrics& g = face.Glyph(glyph);
    line.glyphs.push_back({glyph, pen});
    if (g.right > g.left) {
      // The face measures upwards from the baseline, hence the subtractions to get y down.
      RectF ink{pen + g.left * scale, baseline - g.top * scale, pen + g.right * scale, baseline - g.bottom * scale};
      if (line.hasInk)
        Unite(line.ink, ink);
      else
        line.ink = ink;
      line.hasInk = true;
    }
    pen += g.advance * scale;
    // Spaces move the pen but not the width; the next other character takes them in, so only
    // trailing ones are left out.
    if (c != U' ') line.width = pen;
    previous = glyph;
    first = false;
  }
  // Runs for empty text too, and a final line break therefore adds an empty line.
  layout.lines.push_back(line);
  return layout;
}

PlacedText PlaceText(const TextLayout& layout, const RectF& box, uint32_t flags) {
  const float height = layout.lineHeight * static_cast<float>(layout.lines.size());
  const float top = Align(box.top, box.bottom, height, flags & kAlignVCenter, flags & kAlignBottom);
  PlacedText placed;
  bool anyInk = false;
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const LineLayout& line = layout.lines[i];
    float left = Align(box.left, box.right, line.width, flags & kAlignCenter, flags & kAlignRight);
    float lineTop = top + layout.lineHeight * static_cast<float>(i);
    RectF bounds{left, lineTop, left + line.width, lineTop + layout.lineHeight};
    placed.lineLefts.push_back(left);
    placed.lineTops.push_back(lineTop);
    if (i == 0) {
      placed.bounds = bounds;
      // A placeholder that the first line with ink replaces; uniting with it would stretch the ink
      // to the first line's corner.
      placed.ink = {left, lineTop, left, lineTop};
    } else {
      Unite(placed.bounds, bounds);
    }
    if (!line.hasInk) continue;
    RectF ink = Offset(line.ink, left, lineTop);
    if (anyInk)
      Unite(placed.ink, ink);
    else
      placed.ink = ink;
    anyInk = true;
  }
  return placed;
}

}  // namespace font
