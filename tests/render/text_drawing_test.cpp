// EFont: the game's font file, the eight fonts and their failures, what a
// draw hands the text layer, and measuring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/font/font_resource.h"
#include "platform/gpu/record.h"
#include "platform/font/font_wrapper.h"
#include "platform/os/faults.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/rect.h"
#include "render/shader_effects.h"
#include "tests/render/render_fixture.h"

using render_testing::RenderTest;

namespace {

// Runs the global Font through creation, drawing, measuring and release, and judges it by the
// records the text layer keeps: a draw that gets through appends a DrawRecord, which LastDraw then
// reads. Only the last test starts a device; the others work from the screen numbers in g_D3DMain
// alone. Faults and the font file have to be in place before Font.Init, since the fonts are made
// there. Font, the records, the faults and the screen numbers are globals, so SetUp and TearDown
// bring them back to a known state around each test.
class TextDrawing : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Some tests expect a DrawCount of 0, so records of an earlier test must not be left here.
    font::ClearDrawRecords();
    // At this size both scales are 1, so a text size reaches the layer unscaled until a test calls
    // SetScreen again.
    SetScreen(1024, 768);
  }
  void TearDown() override {
    // Runs even after a test that released the fonts itself, so Release has to stand a second
    // call. An armed fault that never struck is cleared before the next test.
    Font.Release();
    os::ClearFaults();
    RenderTest::TearDown();
  }
  // The sample game's font file at its game path.
  void ShipFontFile() {
    const std::filesystem::path fonts = std::filesystem::path(game.path()) / "data" / "fonts";
    std::filesystem::create_directories(fonts);
    // copy_file without an overwrite option throws when the target exists, so a test can call this
    // only once.
    std::filesystem::copy_file(
        std::filesystem::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game" / "data" / "fonts" / "Rurer.OTF",
        fonts / "Rurer.OTF");
  }
  // Sets the numbers only and resizes nothing. The scales are ratios to 1024 x 768: 1920 x 1080
  // gives ScaleX 1.875 and ScaleY 1.40625.
  static void SetScreen(int width, int height) {
    g_D3DMain.ScreenWidth = width;
    g_D3DMain.ScreenHeight = height;
    g_D3DMain.ScaleX = static_cast<float>(width) / 1024.0f;
    g_D3DMain.ScaleY = static_cast<float>(height) / 768.0f;
  }
  // Valid only after a draw that was recorded; back() on an empty list is undefined.
  static const font::DrawRecord& LastDraw() { return font::DrawRecords().back(); }
};

TEST_F(TextDrawing, ShippedFontFileGivesTheRurerFamilyToTheSecondFourFonts) {
  ShipFontFile();
  Font.Init();
  EXPECT_FALSE(Logged("FAILED to add custom font"));
  // Fonts 0 to 3 resolve to DejaVu Sans even with the file shipped; only 4 to 7 take their family
  // from it.
  const std::u16string expected[EFont::kFonts] = {u"DejaVu Sans", u"DejaVu Sans", u"DejaVu Sans", u"DejaVu Sans",
                                                  u"Rurer",       u"Rurer",       u"Rurer",       u"Rurer"};
  for (int i = 0; i < EFont::kFonts; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(Font.Wrapper(i), nullptr);
    EXPECT_EQ(Font.Wrapper(i)->faceFamily(), expected[i]);
  }
  EXPECT_EQ(Font.Wrapper(5)->params().weight, font::kWeightBold);
  EXPECT_EQ(Font.Wrapper(6)->params().style, font::FontStyle::Italic);

  // Release gives the file back: it is no longer registered.
  Font.Release();
  EXPECT_EQ(Font.Wrapper(0), nullptr);
  // Removing succeeds only for a registered file, so false shows that Release had already undone
  // the registration made by Init.
  EXPECT_FALSE(font::RemoveFontResource(EFont::kFontFile));
}

TEST_F(TextDrawing, MissingFontFileIsLoggedAndRurerFallsBack) {
  Font.Init();
  EXPECT_TRUE(Logged("FAILED to add custom font"));
  ASSERT_NE(Font.Wrapper(7), nullptr);
  EXPECT_EQ(Font.Wrapper(7)->faceFamily(), u"DejaVu Sans");
  // A missing font file only costs the typeface, whereas a missing text factory, in the next test,
  // ends the program.
  EXPECT_FALSE(Engine.m_bQuit);
}

TEST_F(TextDrawing, WithoutTheTextFactoryTheProgramEnds) {
  os::FailNth(os::Fault::TextFactory, 1);
  Font.Init();
  EXPECT_TRUE(Logged("FAILED to create Font m_pDWriteFactory_!"));
  EXPECT_TRUE(Engine.m_bQuit);
  EXPECT_STREQ(Engine.m_szQuitMessage, "FAILED to create Font m_pDWriteFactory_!");
  for (int i = 0; i < EFont::kFonts; ++i) EXPECT_EQ(Font.Wrapper(i), nullptr);
  // With every wrapper null the draw must return without touching one, and it leaves no record.
  Font.DrawText("Hello", 0xFFFFFFFF, 12, 0, false, false, 0, 0);
  EXPECT_EQ(font::DrawCount(), 0u);
}

TEST_F(TextDrawing, FontsAfterAFailedOneStayEmpty) {
  os::FailNth(os::Fault::FontWrapper, 4);  // index 3
  Font.Init();
  EXPECT_TRUE(Logged("FAILED to create Font Wrapper!"));
  // Init goes up the indexes and stops at the first failure: 0 to 2 exist, 3 failed, and 4 to 7
  // were never made.
  for (int i = 0; i < EFont::kFonts; ++i) EXPECT_EQ(Font.Wrapper(i) != nullptr, i < 3) << i;

  const size_t logLines = Log().size();
  Font.DrawText("Hello", 0xFFFFFFFF, 12, 3, false, false, 0, 0);
  Font.DrawText("Hello", 0xFFFFFFFF, 12, 7, false, false, 0, 0);
  EXPECT_EQ(font::DrawCount(), 0u);
  EXPECT_EQ(Log().size(), logLines);  // drawing with an empty font logs nothing

  // Measuring, unlike drawing, logs the index it found empty. An index past the last font takes
  // the same way out, returning 0 instead of reading beyond the array.
  EXPECT_FLOAT_EQ(Font.MeasureText(12, "Hello", 3), 0.0f);
  EXPECT_TRUE(Logged("Brak g_pFontWrapper 3"));
  EXPECT_FLOAT_EQ(Font.MeasureText(12, "Hello", 9), 0.0f);  // no such index
  EXPECT_TRUE(Logged("Brak g_pFontWrapper 9"));
  EXPECT_GT(Font.MeasureText(12, "Hello", 2), 0.0f);
}

TEST_F(TextDrawing, DrawHandsTheTextLayerAlignmentColourAndScaledSize) {
  ShipFontFile();
  Font.Init();
  SetScreen(1920, 1080);
  struct Case {
    const char* name;
    bool centre, right;
    uint32_t flags;
  };
  // The restore flag is set whatever the alignment. When both switches are on, centre is decided
  // first and right is ignored.
  const std::vector<Case> cases = {
      {"left", false, false, font::kRestoreState | font::kAlignLeft},
      {"centred", true, false, font::kRestoreState | font::kAlignCenter},
      {"right", false, true, font::kRestoreState | font::kAlignRight},
      {"centre wins over right", true, true, font::kRestoreState | font::kAlignCenter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opaque blue as 0xAARRGGBB reaches the layer as 0xAABBGGRR.
    Font.DrawText("Cash", 0xFF0000FF, 16, 4, c.centre, c.right, 300, 40);
    const font::DrawRecord& r = LastDraw();
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.color, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(r.size, 22.5f);  // 16 x 1080 / 768
    // Only the size is scaled; the position 300, 40 arrives as given, although the screen is
    // larger than 1024 x 768.
    EXPECT_FLOAT_EQ(r.x, 300);
    EXPECT_FLOAT_EQ(r.y, 40);
    EXPECT_EQ(r.faceFamily, u"Rurer");
  }
  // The program's code page: 0xB3 is the Polish l with stroke.
  Font.DrawText("\xB3\xF3" "dka", 0xFF102030, 12, 0, false, false, 0, 0);
  // The literal is split after \xF3 because a hex escape swallows all hex digits that follow, and
  // the d of "dka" is one.
  EXPECT_EQ(LastDraw().text, u"\u0142\u00F3dka");
  // Three different components show the swap fully: red 0x10 and blue 0x30 change places, green
  // 0x20 and alpha stay.
  EXPECT_EQ(LastDraw().color, 0xFF302010u);

  // Earlier draws are already counted, so the check is that the total does not move.
  const uint64_t draws = font::DrawCount();
  Font.DrawText("", 0xFFFFFFFF, 12, 0, false, false, 0, 0);
  Font.DrawText(nullptr, 0xFFFFFFFF, 12, 0, false, false, 0, 0);
  EXPECT_EQ(font::DrawCount(), draws);
}

TEST_F(TextDrawing, EachFontMeasuresWhatItDraws) {
  ShipFontFile();
  Font.Init();
  // Draws the text and takes the ink width from its record, so each call also adds a draw.
  auto drawnWidth = [](int index) {
    Font.DrawText("Harvest time", 0xFFFFFFFF, 20, index, false, false, 0, 0);
    return LastDraw().bounds.right - LastDraw().bounds.left;
  };
  // One font of each family. The tolerance is 20 x 0.2 = 4 pixels, as the screen scale is still 1.
  for (int index : {0, 4}) {
    SCOPED_TRACE(index);
    // The ink ends within a side bearing of the advance width.
    EXPECT_NEAR(Font.MeasureText(20, "Harvest time", index), drawnWidth(index), 20 * 0.2);
  }
  // Calibri's stand-in and Rurer differ, so a font measured in the other's
  // family would be off.
  EXPECT_GT(std::fabs(Font.MeasureText(20, "Harvest time", 0) - Font.MeasureText(20, "Harvest time", 4)), 1.0f);

  EXPECT_FLOAT_EQ(Font.MeasureText(20, "", 0), 0.0f);
  EXPECT_FLOAT_EQ(Font.MeasureText(20, nullptr, 0), 0.0f);
  // Sizes scale with the screen height.
  const float at768 = Font.MeasureText(16, "Harvest time", 1);
  // The scale is read at each measurement, so a new screen size takes effect without another Init.
  // The expected factor is 1.40625.
  SetScreen(1920, 1080);
  EXPECT_NEAR(Font.MeasureText(16, "Harvest time", 1), at768 * 1080.0f / 768.0f, 1e-3);
}

// On the device the fonts draw: each text one draw through the context, and
// the context is bound again as the text found it, so rectangles of one
// group drawn after a text need no new Begin2D.
TEST_F(TextDrawing, OnTheDeviceTextIsDrawnBetweenRectanglesOfOneGroup) {
  render_testing::CopyGameShaders(game);
  ASSERT_EQ(StartDevice(1024, 768), S_OK);
  CreateEffects();
  ShipFontFile();
  Font.Init();
  ERect panel;
  // One white pixel of three bytes. The temporary vector dies at the end of this statement, so its
  // data can be read only during the call.
  panel.InitFromPixels(1, 1, std::vector<uint8_t>{255, 255, 255}.data());
  ERect::Begin2D();
  panel.Render(true);
  Font.DrawText("Money: 120", 0xFFECBF1A, 16, 1, false, false, 20, 30);
  panel.Render(true);
  ERect::End2D();

  const std::vector<gpu::DrawCall>& draws = gpu::GetRecord().frame.draws;
  // One draw for each rectangle and one for the whole text of ten characters. The assertion stops
  // the test before the indexing below could run past the end.
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_TRUE(font::DrawRecords().back().drawn);
  const gpu::DrawCall &before = draws[0], &text = draws[1], &after = draws[2];
  for (const gpu::DrawCall* d : {&before, &text, &after}) EXPECT_TRUE(d->drawn) << d->refusal;
  // The text must really have changed the layout and pixel shader; otherwise the equalities below
  // would hold even if nothing were restored.
  EXPECT_NE(text.inputLayout, before.inputLayout);
  EXPECT_NE(text.StageOf(gpu::Stage::Pixel).shader, before.StageOf(gpu::Stage::Pixel).shader);
  EXPECT_EQ(after.inputLayout, before.inputLayout);
  EXPECT_EQ(after.StageOf(gpu::Stage::Pixel).shader, before.StageOf(gpu::Stage::Pixel).shader);
  EXPECT_EQ(after.blend, before.blend);
  // Both rectangles use the same texture and sampler, so equal ids in slot 0 mean that the text
  // left nothing of its own bound there.
  EXPECT_EQ(after.Bound(gpu::Stage::Pixel, gpu::SlotKind::Sampler, 0),
            before.Bound(gpu::Stage::Pixel, gpu::SlotKind::Sampler, 0));
  EXPECT_EQ(after.Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 0),
            before.Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 0));
  panel.Release();
}

}  // namespace
