/*
 * Checks font registration, wrapper creation, text layout and the draw record, using real font
 * files on the host. Each test writes fonts under a scratch folder, registers them by game path,
 * makes a wrapper and reads back what it laid out. Draws get no device or context, so results come
 * from the record that DrawString appends to, or from the overhangs MeasureString returns. The
 * record is shared by all wrappers, so the fixture clears it before each test. A font must be
 * registered before the wrapper that should use it is made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/font/font_resource.h"
#include "platform/font/font_wrapper.h"
#include "platform/os/faults.h"
#include "tests/support/temp_dir.h"

using font::FontStyle;
using font::FontWrapper;
using font::RectF;

namespace {

// Ends in a slash because file names are appended to it directly.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
// Starts at 0,0 so that a right overhang plus 10000 is the ink's right edge in pixels, and is
// large enough that the short test strings fit on their lines.
constexpr RectF kMeasureBox{0, 0, 10000, 10000};

// A scratch game folder as the current folder, with font files copied from
// Debian's DejaVu set, and a text factory.
class FontTest : public ::testing::Test {
 protected:
  // The records outlive a single test, so without the clearing the absolute counts checked further
  // down would include draws of earlier tests.
  void SetUp() override {
    font::ClearDrawRecords();
    ASSERT_EQ(font::CreateTextFactory(factory_), S_OK);
  }

  // Only puts the file in place; AddFontResource must still be called before a wrapper can find
  // the family. The path here takes forward slashes and is relative to the scratch folder.
  void CopyFont(const std::string& dejavuFile, const std::string& gamePath) {
    std::string bytes = testing_support::ReadHostFile(kDejaVu + dejavuFile);
    ASSERT_FALSE(bytes.empty()) << dejavuFile;
    dir_.Write(gamePath, bytes);
  }

  std::unique_ptr<FontWrapper> Wrapper(const std::u16string& family, uint32_t weight = font::kWeightNormal,
                                       FontStyle style = FontStyle::Normal) {
    std::unique_ptr<FontWrapper> w;
    EXPECT_EQ(font::CreateFontWrapper(nullptr, factory_, {family, weight, style}, w), S_OK);
    return w;
  }

  // The laid-out box of a text drawn at (x, y).
  static RectF Bounds(FontWrapper& w, std::u16string_view text, float size = 20, float x = 0, float y = 0,
                      uint32_t flags = 0) {
    // The running count, not the size of the record, shows that exactly one draw was added: a full
    // record stays the same size. Only then is back() sure to be this call's draw and not an
    // earlier one.
    size_t before = font::DrawCount();
    w.DrawString(nullptr, text, size, x, y, 0xFFFFFFFF, flags);
    EXPECT_EQ(font::DrawCount(), before + 1);
    return font::DrawRecords().back().bounds;
  }
  // Laid-out width, taken from pen advances, so it includes the side bearings that InkWidth
  // handles differently.
  static float Width(FontWrapper& w, std::u16string_view text, float size = 20) {
    RectF b = Bounds(w, text, size);
    return b.right - b.left;
  }
  // The width the engine takes from a measurement in its 10000-pixel box.
  static float InkWidth(FontWrapper& w, std::u16string_view text, float size = 20) {
    // The right overhang is the ink's right edge minus the box's: ink ending at 45 gives 45 -
    // 10000 = -9955, and adding 10000 brings back 45. The wrapper's own family is passed because
    // MeasureString picks its face from that argument.
    return std::abs(w.MeasureString(text, w.params().family, size, kMeasureBox, 0).right + 10000);
  }

  // Declaration order matters: cwd_ needs dir_'s path when it is built, and being declared later
  // it is destroyed first, while the folder still exists.
  testing_support::TempDir dir_;
  testing_support::ScopedCurrentDir cwd_{dir_.path()};
  std::shared_ptr<font::TextFactory> factory_;
};

// ---- Registration -------------------------------------------------------------

TEST_F(FontTest, RegisteredFileGivesItsFamilyUntilRemoved) {
  CopyFont("DejaVuSerif.ttf", "data/Fonts/Serif.TTF");
  EXPECT_EQ(Wrapper(u"DejaVu Serif")->faceFamily(), u"DejaVu Sans");  // not yet registered: the default

  // Paths are game paths: backslashes, any case.
  EXPECT_EQ(font::AddFontResource("data\\fonts\\serif.ttf"), 1);
  // A second add under another spelling counts towards the same registration, so two removals are
  // needed before the family goes away.
  EXPECT_EQ(font::AddFontResource("DATA\\FONTS\\SERIF.TTF"), 1);
  EXPECT_EQ(Wrapper(u"dejavu serif")->faceFamily(), u"DejaVu Serif");

  EXPECT_TRUE(font::RemoveFontResource("data\\fonts\\Serif.TTF"));
  EXPECT_EQ(Wrapper(u"DejaVu Serif")->faceFamily(), u"DejaVu Serif");  // added twice, removed once
  EXPECT_TRUE(font::RemoveFontResource("data\\fonts\\Serif.TTF"));
  EXPECT_EQ(Wrapper(u"DejaVu Serif")->faceFamily(), u"DejaVu Sans");
  // Both adds are used up by now, so a further removal reports false.
  EXPECT_FALSE(font::RemoveFontResource("data\\fonts\\Serif.TTF"));
}

TEST_F(FontTest, FileThatIsNoFontIsRefusedAndTheFamilyFallsBack) {
  // The first 200 bytes of a real font give a file that starts correctly but lacks its tables,
  // which a check of the header alone would let through.
  std::string serif = testing_support::ReadHostFile(kDejaVu + "DejaVuSerif.ttf");
  struct Case {
    const char* name;
    const char* gamePath;
    std::string contents;  // nothing is written when empty
  };
  const std::vector<Case> cases = {
      {"missing", "data\\fonts\\Rurer.OTF", ""},
      {"a text file", "data\\fonts\\text.otf", "not a font\n"},
      {"cut after 200 bytes", "data\\fonts\\cut.ttf", serif.substr(0, 200)},
      {"a folder", "data\\fonts", ""},
  };
  // Creates data/fonts, so the folder case names an existing directory and the missing case lacks
  // only the file itself.
  dir_.Write("data/fonts/placeholder.txt", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.contents.empty()) {
      std::string host = c.gamePath;
      for (char& ch : host)
        if (ch == '\\') ch = '/';
      dir_.Write(host, c.contents);
    }
    EXPECT_EQ(font::AddFontResource(c.gamePath), 0);
    // A refused add must leave no registration behind, or there would be something to remove here.
    EXPECT_FALSE(font::RemoveFontResource(c.gamePath));
  }
  // Wrappers still come up, on the system's default family.
  EXPECT_EQ(Wrapper(u"Rurer")->faceFamily(), u"DejaVu Sans");
}

// ---- Wrappers -------------------------------------------------------------------

TEST_F(FontTest, BadWrapperParametersAreRefused) {
  struct Case {
    const char* name;
    font::FontParams params;
  };
  // Each case spoils a single field and keeps the rest valid, so a refusal can only come from that
  // field.
  const std::vector<Case> cases = {
      {"empty family", {u"", 400, FontStyle::Normal}},
      {"weight 0", {u"Calibri", 0, FontStyle::Normal}},
      {"weight 1000", {u"Calibri", 1000, FontStyle::Normal}},
      {"unknown style", {u"Calibri", 400, static_cast<FontStyle>(7)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FontWrapper> w;
    EXPECT_EQ(font::CreateFontWrapper(nullptr, factory_, c.params, w), E_INVALIDARG);
    EXPECT_EQ(w, nullptr);
  }
  std::unique_ptr<FontWrapper> w;
  // The factory is required, while a null device is accepted, as the other tests here rely on.
  EXPECT_EQ(font::CreateFontWrapper(nullptr, nullptr, {u"Calibri"}, w), E_INVALIDARG);
}

TEST_F(FontTest, InjectedFailuresHitTheCreationAskedFor) {
  std::shared_ptr<font::TextFactory> factory;
  os::FailNth(os::Fault::TextFactory, 1);
  EXPECT_EQ(font::CreateTextFactory(factory), E_FAIL);
  EXPECT_EQ(factory, nullptr);

  // The count starts at this call and the failure happens once: creations one to three succeed,
  // the fourth fails and the fifth succeeds again.
  os::FailNth(os::Fault::FontWrapper, 4);
  std::vector<HRESULT> results;
  for (int i = 0; i < 5; ++i) {
    std::unique_ptr<FontWrapper> w;
    results.push_back(font::CreateFontWrapper(nullptr, factory_, {u"Calibri"}, w));
  }
  EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, S_OK, S_OK, E_FAIL, S_OK}));
}

TEST_F(FontTest, WeightPicksTheBoldFaceAndAMissingItalicTakesTheUprightOne) {
  auto normal = Wrapper(u"Calibri");
  auto bold = Wrapper(u"Calibri", font::kWeightBold);
  auto italic = Wrapper(u"Calibri", font::kWeightNormal, FontStyle::Italic);
  EXPECT_GT(Width(*bold, u"Hello world"), Width(*normal, u"Hello world"));
  // The regular weight has no italic face to pick, so equal widths show that the upright one was
  // used.
  EXPECT_FLOAT_EQ(Width(*italic, u"Hello world"), Width(*normal, u"Hello world"));
}

// ---- Layout ------------------------------------------------------------------------

TEST_F(FontTest, WidthsGrowWithTextAndSize) {
  auto w = Wrapper(u"Calibri");
  EXPECT_GT(Width(*w, u"Hello, world"), Width(*w, u"Hello"));
  EXPECT_GT(InkWidth(*w, u"Hello, world"), InkWidth(*w, u"Hello"));
  // Unhinted outlines scale exactly with the em size.
  EXPECT_NEAR(Width(*w, u"Hello", 32), 2 * Width(*w, u"Hello", 16), 1e-3);
  EXPECT_NEAR(InkWidth(*w, u"Hello", 32), 2 * InkWidth(*w, u"Hello", 16), 1e-3);
  // Trailing blanks take no width; leading ones move the ink by their advance.
  EXPECT_FLOAT_EQ(Width(*w, u"Hello  "), Width(*w, u"Hello"));
  EXPECT_FLOAT_EQ(InkWidth(*w, u"Hello  "), InkWidth(*w, u"Hello"));
  // The side bearings of "x" are in both ink widths and cancel out, leaving just the blank's
  // advance, which the laid-out widths give in the same way.
  EXPECT_NEAR(InkWidth(*w, u" x") - InkWidth(*w, u"x"), Width(*w, u" x") - Width(*w, u"x"), 1e-3);
}

TEST_F(FontTest, AdvancesAndKerningComeFromTheFile) {
  auto sans = Wrapper(u"Calibri");
  // DejaVu Sans kerns "AV" and "To" closer; "HH" is no kerning pair.
  EXPECT_LT(Width(*sans, u"AV"), Width(*sans, u"A") + Width(*sans, u"V") - 1);
  EXPECT_LT(Width(*sans, u"To"), Width(*sans, u"T") + Width(*sans, u"o") - 1);
  EXPECT_FLOAT_EQ(Width(*sans, u"HH"), 2 * Width(*sans, u"H"));
  EXPECT_GT(Width(*sans, u"WWW"), Width(*sans, u"iii"));

  CopyFont("DejaVuSansMono.ttf", "data/fonts/mono.ttf");
  ASSERT_EQ(font::AddFontResource("data\\fonts\\mono.ttf"), 1);
  auto mono = Wrapper(u"DejaVu Sans Mono");
  EXPECT_FLOAT_EQ(Width(*mono, u"WWW"), Width(*mono, u"iii"));
  // A Polish letter has a glyph of its own, unlike a private-use character.
  EXPECT_NE(Width(*sans, u"\u0142"), Width(*sans, u"\uE000"));
  // A surrogate pair is one character.
  EXPECT_FLOAT_EQ(Width(*mono, u"\U0001F600"), Width(*mono, u"i"));
}

TEST_F(FontTest, LineBoxFollowsTheFontsLineMetrics) {
  auto w = Wrapper(u"Calibri");
  // DejaVu Sans: 2048 units per em, ascent 1901, descent 483, no line gap.
  RectF one = Bounds(*w, u"Hello", 20, 10, 30);
  EXPECT_FLOAT_EQ(one.top, 30);
  // At size 20 this is 20 * 2384 / 2048 = 23.28125 pixels.
  EXPECT_FLOAT_EQ(one.bottom - one.top, 20.0f * (1901 + 483) / 2048);
  for (std::u16string_view text : {u"Hello\nworld", u"Hello\r\nworld", u"Hello\rworld"}) {
    RectF two = Bounds(*w, text, 20, 10, 30);
    // Two lines make 46.5625 pixels. "\r\n" has to count as one break, since counting both
    // characters would give three lines.
    EXPECT_FLOAT_EQ(two.bottom - two.top, 2 * (one.bottom - one.top));
    EXPECT_FLOAT_EQ(two.right - two.left, Width(*w, u"world"));  // the wider line
  }
}

TEST_F(FontTest, AlignmentFlagsPlaceTheTextAroundThePoint) {
  auto w = Wrapper(u"Rurer");
  // Measured without flags, so the expected edges below don't depend on the alignment being
  // tested.
  const float width = Width(*w, u"Centre me");
  struct Case {
    const char* name;
    uint32_t flags;
    float left;
  };
  const std::vector<Case> cases = {
      {"left", font::kRestoreState | font::kAlignLeft, 500},
      {"centred", font::kRestoreState | font::kAlignCenter, 500 - width / 2},
      {"right", font::kRestoreState | font::kAlignRight, 500 - width},
      {"centre wins over right", font::kAlignCenter | font::kAlignRight, 500 - width / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RectF b = Bounds(*w, u"Centre me", 20, 500, 40, c.flags);
    EXPECT_FLOAT_EQ(b.left, c.left);
    EXPECT_FLOAT_EQ(b.right, c.left + width);
    EXPECT_FLOAT_EQ(b.top, 40);
  }
}

TEST_F(FontTest, MeasureReportsInkAsOverhangsOfTheBox) {
  auto w = Wrapper(u"Calibri");
  RectF r = w->MeasureString(u"Hello", u"Calibri", 20, kMeasureBox, 0);
  float advance = Width(*w, u"Hello");
  // The ink lies inside the box: every overhang is negative.
  EXPECT_LT(r.left, 0);
  EXPECT_LT(r.top, 0);
  // The text is one line of size 20 at the top of the box, so its ink ends nearly 10000 pixels
  // above the bottom edge.
  EXPECT_LT(r.bottom, -9000);
  // Its right edge sits within a side bearing of the advance width.
  EXPECT_NEAR(r.right + 10000, advance, 20 * 0.2);

  // Centred in the box, the ink is centred too.
  RectF centred = w->MeasureString(u"Hello", u"Calibri", 20, kMeasureBox, font::kAlignCenter);
  // Equal overhangs on both sides mean equal gaps; the tolerance of 4 pixels covers side bearings
  // that differ between the first and last letter.
  EXPECT_NEAR(centred.left, centred.right, 20 * 0.2);

  // The family given decides the face; the wrapper only gives weight and style.
  CopyFont("DejaVuSerif.ttf", "data/fonts/serif.ttf");
  ASSERT_EQ(font::AddFontResource("data\\fonts\\serif.ttf"), 1);
  EXPECT_NE(w->MeasureString(u"Hello", u"DejaVu Serif", 20, kMeasureBox, 0).right, r.right);

  // Nothing to measure: no width.
  for (float size : {20.0f, 0.0f, -5.0f}) {
    SCOPED_TRACE(size);
    // Size 20 is paired with an empty text and the other sizes with a real one, so each pass has
    // one reason to measure nothing. The right overhang is then -10000, which gives a width of 0.
    EXPECT_FLOAT_EQ(std::abs(w->MeasureString(size == 20 ? u"" : u"Hello", u"Calibri", size, kMeasureBox, 0).right +
                             10000),
                    0);
  }
  EXPECT_FLOAT_EQ(InkWidth(*w, u"   "), 0);
}

// ---- The draw record ------------------------------------------------------------------

TEST_F(FontTest, DrawsAreRecordedWithEverythingTheyWereGiven) {
  auto w = Wrapper(u"Calibri", font::kWeightBold, FontStyle::Italic);
  w->DrawString(nullptr, u"Money: 100", 22.5f, 14, 392, 0xFFFF0000, font::kRestoreState | font::kAlignRight);
  ASSERT_EQ(font::DrawRecords().size(), 1u);
  const font::DrawRecord& r = font::DrawRecords()[0];
  EXPECT_EQ(r.text, u"Money: 100");
  EXPECT_FLOAT_EQ(r.x, 14);
  EXPECT_FLOAT_EQ(r.y, 392);
  EXPECT_FLOAT_EQ(r.size, 22.5f);
  EXPECT_EQ(r.color, 0xFFFF0000u);
  EXPECT_EQ(r.flags, font::kRestoreState | font::kAlignRight);
  EXPECT_EQ(r.font.family, u"Calibri");
  EXPECT_EQ(r.font.weight, font::kWeightBold);
  EXPECT_EQ(r.font.style, FontStyle::Italic);
  EXPECT_EQ(r.faceFamily, u"DejaVu Sans");
  // Right-aligned text ends at the x it was given, so most of this one lies at negative
  // coordinates.
  EXPECT_FLOAT_EQ(r.bounds.right, 14);
  EXPECT_GT(r.bounds.right - r.bounds.left, 50);

  // Nothing is drawn for an empty text or a size that is no positive number.
  w->DrawString(nullptr, u"", 20, 0, 0, 0xFFFFFFFF, 0);
  w->DrawString(nullptr, u"x", 0, 0, 0, 0xFFFFFFFF, 0);
  // NaN compares false with everything, so a check for size <= 0 alone would let it through.
  w->DrawString(nullptr, u"x", std::nanf(""), 0, 0, 0xFFFFFFFF, 0);
  EXPECT_EQ(font::DrawCount(), 1u);
  font::ClearDrawRecords();
  EXPECT_TRUE(font::DrawRecords().empty());
  EXPECT_EQ(font::DrawCount(), 0u);
}

TEST_F(FontTest, RecordKeepsTheNewestDraws) {
  auto w = Wrapper(u"Calibri");
  // Draws the texts "0", "1" and so on, five more than the record holds. The five oldest, "0" to
  // "4", drop out and "5" becomes the front, while DrawCount still counts every draw.
  for (size_t i = 0; i < font::kDrawRecordCapacity + 5; ++i) {
    std::string n = std::to_string(i);
    // Decimal digits are ASCII, so widening each char yields valid UTF-16.
    w->DrawString(nullptr, std::u16string(n.begin(), n.end()), 12, 0, 0, 0, 0);
  }
  EXPECT_EQ(font::DrawCount(), font::kDrawRecordCapacity + 5);
  ASSERT_EQ(font::DrawRecords().size(), font::kDrawRecordCapacity);
  EXPECT_EQ(font::DrawRecords().front().text, u"5");
}

}  // namespace
