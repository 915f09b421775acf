#pragma once
// Text measuring and drawing in the manner of a glyph-atlas text renderer
// over DirectWrite. A text factory stands for the font collection (the
// system's fonts and those registered with AddFontResource); a font wrapper
// draws and measures with one family, weight and style. Layout uses the real
// glyph advances, ink boxes, kerning and line metrics of the font file,
// through FreeType. Drawing rasterises each glyph once per size into the
// wrapper's glyph sheets and draws the text as textured quads through the
// GPU layer; every draw is also recorded with where its text and its glyphs
// stand. Main thread only.
//
// Texts are UTF-16. Lines break at line feeds ("\n", "\r\n" or "\r"); there
// is no word wrapping. Trailing blanks count for no width. A glyph missing
// from the face takes the face's missing-glyph box; kerning comes from the
// font's kerning table. Glyphs stand on whole pixels: each glyph's pen
// position and each line's baseline are rounded to the nearest pixel.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/os/result.h"

namespace font {

class Face;
class GlyphAtlas;
class GlyphRenderer;
class TextFactory;

// Weights and styles as DirectWrite numbers them. The stretch is always
// normal.
constexpr uint32_t kWeightNormal = 400;
constexpr uint32_t kWeightBold = 700;
enum class FontStyle : uint32_t { Normal = 0, Oblique = 1, Italic = 2 };

// Flags of drawing and measuring. Horizontal: left, centred or right within
// the layout box (centre wins over right); vertical: top, centred or bottom.
// At a point the box has no size, so "centred" means centred on x.
// Clip-rect cuts the drawn glyphs at the clip rectangle (the layout box when
// none is given). Restore-state leaves the device context bound as the draw
// found it; without it the text's own pipeline stays bound.
constexpr uint32_t kAlignLeft = 0x0;
constexpr uint32_t kAlignCenter = 0x1;
constexpr uint32_t kAlignRight = 0x2;
constexpr uint32_t kAlignTop = 0x0;
constexpr uint32_t kAlignVCenter = 0x4;
constexpr uint32_t kAlignBottom = 0x8;
constexpr uint32_t kClipRect = 0x40;
constexpr uint32_t kRestoreState = 0x800;

struct RectF {
  float left = 0, top = 0, right = 0, bottom = 0;
};

struct FontParams {
  std::u16string family;
  uint32_t weight = kWeightNormal;  // 1..999
  FontStyle style = FontStyle::Normal;
};

// Creates a text factory. Fails (E_FAIL) only when told to
// (os::Fault::TextFactory).
HRESULT CreateTextFactory(std::shared_ptr<TextFactory>& out);

class FontWrapper {
 public:
  ~FontWrapper();

  // Draws a text with its layout box's top-left corner, centre or right end
  // at (x, y) as the flags say, in pixels of the render target bound to
  // `context`; size is the em size in pixels and color is 0xAABBGGRR.
  // Appends a DrawRecord; an empty text or a size that is not a positive
  // number draws and records nothing. A wrapper made without a device, or
  // a null context, records the draw and puts nothing on the screen.
  void DrawString(gpu::DeviceContext* context, std::u16string_view text, float size, float x, float y,
                  uint32_t color, uint32_t flags);
  // The same within a layout box, aligned in it as the flags say; with
  // kClipRect the glyphs are cut at `clip` (or at the box when it is null).
  void DrawString(gpu::DeviceContext* context, std::u16string_view text, float size, const RectF& box,
                  uint32_t color, const RectF* clip, uint32_t flags);

  // Lays out a text in the family given (with this wrapper's weight and
  // style) within the layout box, aligned as the flags say, and reports its
  // ink as overhangs past the box's edges, as DirectWrite does: left =
  // box.left - ink left, top = box.top - ink top, right = ink right -
  // box.right, bottom = ink bottom - box.bottom. A left-aligned text in a box
  // from x = 0 to W whose ink ends at w therefore reports right = w - W. A
  // text without ink counts as ink of no size at the start of its line.
  RectF MeasureString(std::u16string_view text, std::u16string_view family, float size, const RectF& box,
                      uint32_t flags) const;

  const FontParams& params() const { return params_; }
  // The family of the face in use: the one asked for, or the system's
  // default when no font has it.
  const std::u16string& faceFamily() const;
  // The glyph sheets; null for a wrapper made without a device.
  const GlyphAtlas* atlas() const { return atlas_.get(); }

 private:
  friend HRESULT CreateFontWrapper(gpu::Device*, const std::shared_ptr<TextFactory>&, const FontParams&,
                                   std::unique_ptr<FontWrapper>&);
  FontWrapper(std::shared_ptr<TextFactory> factory, std::shared_ptr<Face> face, FontParams params);

  std::shared_ptr<TextFactory> factory_;
  std::shared_ptr<Face> face_;
  FontParams params_;
  std::unique_ptr<GlyphAtlas> atlas_;
  std::unique_ptr<GlyphRenderer> renderer_;
};

// Creates a wrapper for a family, weight and style on a device: the best
// face of that family among the registered and the system fonts (matching
// the style first, then the nearest weight), or the system's default
// family, with its glyph sheets and the shaders, states and buffers it
// draws with. A null device gives a wrapper that lays out, measures and
// records but has nothing to draw with. Fails with E_INVALIDARG for a null
// factory, an empty family, a weight outside 1..999 or an unknown style;
// with E_FAIL when no registered font has the family and there are no
// system fonts, when the device cannot make what drawing needs, or when
// told to (os::Fault::FontWrapper).
HRESULT CreateFontWrapper(gpu::Device* device, const std::shared_ptr<TextFactory>& factory, const FontParams& params,
                          std::unique_ptr<FontWrapper>& out);

// A glyph with ink as a draw placed it: its index in the face and the box
// of its image in whole pixels (before any clipping).
struct GlyphBox {
  uint32_t glyph = 0;
  RectF box;
};

// What one DrawString call drew.
struct DrawRecord {
  std::u16string text;
  float x = 0, y = 0, size = 0;  // the layout box's top-left corner
  uint32_t color = 0;  // 0xAABBGGRR, as given
  uint32_t flags = 0;
  FontParams font;              // the wrapper's
  std::u16string faceFamily;    // the family of the face in use
  RectF bounds;                 // the laid-out lines on the screen (advance widths, line heights)
  std::vector<GlyphBox> glyphs;  // empty for a wrapper without a device
  bool drawn = false;            // quads went to a context
};

// The newest draws, oldest first; at most kDrawRecordCapacity are kept.
constexpr size_t kDrawRecordCapacity = 4096;
const std::deque<DrawRecord>& DrawRecords();
// Every draw since the start or the last ClearDrawRecords.
uint64_t DrawCount();
void ClearDrawRecords();

}  // namespace font
