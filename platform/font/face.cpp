/*
 * Opens font files through FreeType and answers for glyph indices, metrics, kerning and coverage
 * images. ReadFontFile yields shared bytes, Load turns them into one object per face, and the
 * constructor reads the names and line metrics once. Measuring works in unscaled font units, while
 * rasterising sets a pixel size on the same FreeType face. Both load into that face's single glyph
 * slot, so results are copied out before the next load.
 */
#include "platform/font/face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "platform/os/files.h"

namespace font {
namespace {

// One FreeType library for the process. Each face holds a reference, so the
// library is freed only after the last face, whatever the order of exit.
std::shared_ptr<FT_LibraryRec_> Library() {
  static std::shared_ptr<FT_LibraryRec_> library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return std::shared_ptr<FT_LibraryRec_>();
    return std::shared_ptr<FT_LibraryRec_>(lib, FT_Done_FreeType);
  }();
  return library;
}

// OS/2 bit 7 of fsSelection: the typographic metrics are the line metrics.
constexpr FT_UShort kUseTypoMetrics = 1 << 7;

}  // namespace

std::vector<std::shared_ptr<Face>> Face::Load(const FontBytes& bytes) {
  std::vector<std::shared_ptr<Face>> faces;
  std::shared_ptr<FT_LibraryRec_> library = Library();
  if (!library || !bytes || bytes->empty()) return faces;
  FT_Long count = 1;
  // The file's face count is known only after a face is open, so the loop starts with room for one
  // and widens to num_faces. A failure at any index drops the faces already gathered: a file gives
  // all its faces or none.
  for (FT_Long i = 0; i < count; ++i) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library.get(), bytes->data(), static_cast<FT_Long>(bytes->size()), i, &face) != 0) {
      faces.clear();
      break;
    }
    count = face->num_faces;
    // Wrapped before the scalable check, so that leaving the loop there still releases the
    // FreeType face through the destructor.
    std::shared_ptr<Face> wrapped(new Face(library, bytes, face));
    if (!FT_IS_SCALABLE(face)) {
      faces.clear();
      break;
    }
    faces.push_back(std::move(wrapped));
  }
  return faces;
}

Face::Face(std::shared_ptr<FT_LibraryRec_> library, FontBytes bytes, FT_FaceRec_* face)
    : library_(std::move(library)), bytes_(std::move(bytes)), face_(face) {
  for (const char* c = face->family_name; c && *c; ++c) family_ += static_cast<char16_t>(static_cast<unsigned char>(*c));
  italic_ = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  weight_ = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  unitsPerEm_ = face->units_per_EM > 0 ? face->units_per_EM : 1;
  ascent_ = face->ascender;
  descent_ = -face->descender;
  // FreeType's descender is negative below the baseline. With ascender 1900, descender -500 and
  // height 2500, the descent is 500 and the gap 2500 - 2400 = 100.
  lineGap_ = std::max(0, face->height - (face->ascender - face->descender));
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    // The OS/2 weight replaces the coarse 400 or 700 taken from the bold flag, but only within
    // 1..1000.
    if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) weight_ = os2->usWeightClass;
    if (os2->fsSelection & kUseTypoMetrics) {
      ascent_ = os2->sTypoAscender;
      descent_ = -os2->sTypoDescender;
      lineGap_ = std::max<FT_Short>(0, os2->sTypoLineGap);
    } else if (os2->usWinAscent + os2->usWinDescent > 0) {
      // Only ascent and descent change here; the line gap stays the one computed from the face's
      // height.
      ascent_ = os2->usWinAscent;
      descent_ = os2->usWinDescent;
    }
  }
}

// The body runs before the members are destroyed, so the library and the font bytes are still
// there when FreeType closes the face.
Face::~Face() { FT_Done_Face(face_); }

uint32_t Face::GlyphIndex(char32_t c) const { return FT_Get_Char_Index(face_, c); }

// The reference stays good while the face lives, since an unordered_map does not move its elements
// when it grows. A glyph that fails to load is cached with all metrics zero and is not tried
// again.
const GlyphMetrics& Face::Glyph(uint32_t index) {
  auto found = glyphs_.find(index);
  if (found != glyphs_.end()) return found->second;
  GlyphMetrics m;
  if (FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
    const FT_Glyph_Metrics& g = face_->glyph->metrics;
    m.advance = static_cast<float>(g.horiAdvance);
    if (g.width > 0 && g.height > 0) {
      m.left = static_cast<float>(g.horiBearingX);
      m.right = static_cast<float>(g.horiBearingX + g.width);
      m.top = static_cast<float>(g.horiBearingY);
      m.bottom = static_cast<float>(g.horiBearingY - g.height);
    }
  }
  return glyphs_.emplace(index, m).first->second;
}

float Face::Kerning(uint32_t left, uint32_t right) const {
  if (!FT_HAS_KERNING(face_)) return 0;
  FT_Vector k{0, 0};
  if (FT_Get_Kerning(face_, left, right, FT_KERNING_UNSCALED, &k) != 0) return 0;
  return static_cast<float>(k.x);
}

GlyphBitmap Face::Rasterise(uint32_t index, float size) {
  GlyphBitmap out;
  // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is a pixel: 12.5 pixels become
  // 800.
  const FT_F26Dot6 size26 = static_cast<FT_F26Dot6>(std::lround(size * 64));
  if (size26 <= 0 || FT_Set_Char_Size(face_, 0, size26, 72, 72) != 0) return out;
  if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return out;
  FT_GlyphSlot slot = face_->glyph;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_LIGHT) != 0) return out;
  const FT_Bitmap& b = slot->bitmap;
  if (b.pixel_mode != FT_PIXEL_MODE_GRAY || b.width == 0 || b.rows == 0) return out;
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.width = b.width;
  out.height = b.rows;
  out.coverage.resize(size_t{b.width} * b.rows);
  // A negative pitch runs the rows bottom up from the buffer's start.
  for (uint32_t row = 0; row < b.rows; ++row) {
    // Rows are copied one by one because the pitch may exceed the width. With pitch -8 and 3 rows,
    // output row 0 comes from offset 8 * 2 = 16.
    const unsigned char* src = b.pitch >= 0 ? b.buffer + ptrdiff_t{b.pitch} * row
                                             : b.buffer + ptrdiff_t{-b.pitch} * (b.rows - 1 - row);
    std::copy_n(src, b.width, out.coverage.begin() + ptrdiff_t{b.width} * row);
  }
  return out;
}

FontBytes ReadFontFile(std::string_view path) {
  std::FILE* f = os::OpenFile(path, "rb");
  if (!f) return nullptr;
  auto bytes = std::make_shared<std::vector<unsigned char>>();
  unsigned char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  // A read count of 0 means either the end or an error, so the error flag decides; a partly read
  // file is never returned.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return nullptr;
  return bytes;
}

bool SameFamily(std::u16string_view a, std::u16string_view b) {
  auto fold = [](char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) {
           return fold(x) == fold(y);
         });
}

}  // namespace font
