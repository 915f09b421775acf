#pragma once
// Text drawing and measuring for the whole program: the game's own font
// file registered for the process, and eight fonts of two families in four
// styles each, made on the device (so Init comes after the device). Texts
// are in the program's code page; sizes are given for the 1024 x 768
// virtual screen and scaled by ScaleY; positions are back-buffer pixels.
// Each draw leaves the context bound as it was, so text may stand between
// ERect draws of one group. Main thread only.
#include <cstdint>
#include <memory>

#include "platform/font/font_wrapper.h"

class EFont {
 public:
  static constexpr int kFonts = 8;
  static constexpr const char* kFontFile = "data\\fonts\\Rurer.OTF";

  EFont();
  ~EFont();
  EFont(const EFont&) = delete;
  EFont& operator=(const EFont&) = delete;

  // Registers the font file, creates the text factory (the program ends
  // without it) and the eight fonts in index order, stopping at the first
  // that cannot be made. Without a device the fonts measure and record
  // their draws but draw nothing.
  void Init();
  void Release();

  // One line of text in colour 0xAARRGGBB at (x, y): left-aligned, centred
  // on x or right-aligned at x. Nothing for an empty text or a font index
  // without a font.
  void DrawText(const char* text, uint32_t color, float size, int font, bool centre, bool right, float x, float y);
  // The width of the text's ink in pixels; 0 for an empty text, and for a
  // font index without a font ("Brak g_pFontWrapper " and the index).
  float MeasureText(float size, const char* text, int font);

  // The font of an index, or null when it was not made.
  font::FontWrapper* Wrapper(int font) const;

 private:
  std::shared_ptr<font::TextFactory> m_pDWriteFactory_;
  std::unique_ptr<font::FontWrapper> g_pFontWrapper[kFonts];
  bool m_bFontFileAdded = false;
};

extern EFont Font;
