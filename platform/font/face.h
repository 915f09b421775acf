#pragma once
// One face of a font file, read with FreeType: its names, its vertical
// metrics and its glyphs' advances, ink boxes and kerning, all in font units
// (y up from the baseline), and its glyphs' images at a pixel size. Glyph
// metrics are cached per face, so repeated text costs no glyph loads.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace font {

struct GlyphMetrics {
  float advance = 0;
  float left = 0, right = 0, top = 0, bottom = 0;  // the ink box; left == right when there is no ink
};

// A glyph's coverage at one em size in pixels: width x height bytes, rows
// top down, 0 no ink .. 255 full ink, placed with its top-left corner at
// (left, -top) from the pen on the baseline (y down).
struct GlyphBitmap {
  int32_t left = 0, top = 0;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> coverage;
};

using FontBytes = std::shared_ptr<const std::vector<unsigned char>>;

class Face {
 public:
  // Every face of a font file's bytes; empty when FreeType does not read
  // them as a scalable font.
  static std::vector<std::shared_ptr<Face>> Load(const FontBytes& bytes);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  const std::u16string& family() const { return family_; }
  uint32_t weight() const { return weight_; }  // 1..1000, 400 normal, 700 bold
  bool italic() const { return italic_; }

  float unitsPerEm() const { return unitsPerEm_; }
  // The line box as DirectWrite lays it out: ascent above the baseline,
  // descent below it, then the line gap.
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }
  float lineGap() const { return lineGap_; }

  uint32_t GlyphIndex(char32_t c) const;  // 0, the missing glyph, when the face has none
  const GlyphMetrics& Glyph(uint32_t index);
  float Kerning(uint32_t left, uint32_t right) const;
  // The glyph rasterised by FreeType at an em size of `size` pixels,
  // anti-aliased and hinted vertically only (FT_LOAD_TARGET_LIGHT), so its
  // advances stay those of the layout. Empty for a glyph without ink or a
  // size FreeType refuses.
  GlyphBitmap Rasterise(uint32_t index, float size);

 private:
  Face(std::shared_ptr<FT_LibraryRec_> library, FontBytes bytes, FT_FaceRec_* face);

  std::shared_ptr<FT_LibraryRec_> library_;  // outlives the face
  FontBytes bytes_;                          // FreeType reads from them while the face lives
  FT_FaceRec_* face_;
  std::u16string family_;
  uint32_t weight_ = 400;
  bool italic_ = false;
  float unitsPerEm_ = 1, ascent_ = 0, descent_ = 0, lineGap_ = 0;
  std::unordered_map<uint32_t, GlyphMetrics> glyphs_;
};

// A whole font file, read through the game's path mapping; null when it
// cannot be opened or read.
FontBytes ReadFontFile(std::string_view path);

// Family names compare without regard to ASCII case.
bool SameFamily(std::u16string_view a, std::u16string_view b);

}  // namespace font
