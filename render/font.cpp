/*
 * Registers the game's font file, builds one wrapper for each entry of kKinds and passes text
 * drawing and measuring on to them. Init registers the file before it makes the wrappers, since
 * half of them name its family, and Release undoes both. DrawText and MeasureText find their font
 * through Wrapper and scale the size by ScaleY in the same way, so a measured width fits the drawn
 * text.
 */
#include "render/font.h"

#include <cmath>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "platform/font/font_resource.h"
#include "render/d3dmain.h"

EFont Font;

namespace {

// The families, weights and styles of the eight fonts, by index.
struct FontKind {
  const char16_t* family;
  uint32_t weight;
  font::FontStyle style;
};
// The index is 4 for the second family, plus 1 for bold, plus 2 for italic: 5 is bold Rurer and 7
// is bold italic Rurer.
constexpr FontKind kKinds[EFont::kFonts] = {
    {u"Calibri", font::kWeightNormal, font::FontStyle::Normal}, {u"Calibri", font::kWeightBold, font::FontStyle::Normal},
    {u"Calibri", font::kWeightNormal, font::FontStyle::Italic}, {u"Calibri", font::kWeightBold, font::FontStyle::Italic},
    {u"Rurer", font::kWeightNormal, font::FontStyle::Normal},   {u"Rurer", font::kWeightBold, font::FontStyle::Normal},
    {u"Rurer", font::kWeightNormal, font::FontStyle::Italic},   {u"Rurer", font::kWeightBold, font::FontStyle::Italic},
};

// Measuring lays the text out in a box this large and reads the ink's far
// edge from it.
constexpr float kMeasureBox = 10000.0f;

// 0xAARRGGBB to the text renderer's 0xAABBGGRR.
uint32_t SwapRedBlue(uint32_t argb) {
  // Alpha and green stay in place while the outer two colour bytes trade places: 0xFF3366CC
  // becomes 0xFFCC6633.
  return (argb & 0xFF00FF00u) | ((argb & 0x00FF0000u) >> 16) | ((argb & 0x000000FFu) << 16);
}

}  // namespace

EFont::EFont() = default;

EFont::~EFont() = default;

void EFont::Init() {
  StepTimer timer;
  // A missing font file is only logged. The flag remembers the result, so that Release removes the
  // file only if it was added here.
  m_bFontFileAdded = font::AddFontResource(kFontFile) > 0;
  if (!m_bFontFileAdded) Console.Print("FAILED to add custom font");

  if (FAILED(font::CreateTextFactory(m_pDWriteFactory_))) {
    static constexpr const char* kNoFactory = "FAILED to create Font m_pDWriteFactory_!";
    Console.Print(kNoFactory);
    Engine.QuitWithMessage(kNoFactory);
    return;
  }
  for (int i = 0; i < kFonts; ++i) {
    const FontKind& kind = kKinds[i];
    if (FAILED(font::CreateFontWrapper(g_D3DMain.g_pd3dDevice, m_pDWriteFactory_, {kind.family, kind.weight, kind.style},
                                       g_pFontWrapper[i]))) {
      Console.Print("FAILED to create Font Wrapper!");
      // Later entries stay null: a failure at index 4 leaves fonts 0 to 3 usable, and Wrapper
      // answers null for the rest.
      break;
    }
  }
  timer.Lap("EFont::Init time ", 0.01);
}

void EFont::Release() {
  m_pDWriteFactory_.reset();
  for (auto& wrapper : g_pFontWrapper) wrapper.reset();
  if (m_bFontFileAdded) font::RemoveFontResource(kFontFile);
  m_bFontFileAdded = false;
}

font::FontWrapper* EFont::Wrapper(int font) const {
  return font >= 0 && font < kFonts ? g_pFontWrapper[font].get() : nullptr;
}

void EFont::DrawText(const char* text, uint32_t color, float size, int font, bool centre, bool right, float x,
                     float y) {
  font::FontWrapper* wrapper = Wrapper(font);
  if (!text || !*text || !wrapper) return;
  // When both centre and right are set, centre wins.
  uint32_t flags = font::kRestoreState;
  if (centre)
    flags |= font::kAlignCenter;
  else if (right)
    flags |= font::kAlignRight;
  // With a ScaleY of 1.5 a size of 20 is drawn at 30 pixels; x and y are not scaled.
  wrapper->DrawString(g_D3DMain.g_pImmediateContext, ToWide(text), size * g_D3DMain.ScaleY, x, y, SwapRedBlue(color),
                      flags);
}

float EFont::MeasureText(float size, const char* text, int font) {
  const font::FontWrapper* wrapper = Wrapper(font);
  if (!wrapper) {
    Console.PrintStrInt("Brak g_pFontWrapper ", font);
    return 0.0f;
  }
  if (!text || !*text) return 0.0f;
  // Each font measures in its own family, so a measured width is the width
  // the same font draws.
  const font::RectF ink = wrapper->MeasureString(ToWide(text), wrapper->params().family, size * g_D3DMain.ScaleY,
                                                 {0, 0, kMeasureBox, kMeasureBox}, font::kAlignLeft);
  // The right edge is counted from the far side of the box, so ink that ends at 120 pixels is
  // reported as -9880, and adding the 10000 gives 120 back.
  return std::fabs(ink.right + kMeasureBox);
}
