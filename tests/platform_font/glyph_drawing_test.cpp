// Text drawn for real: a wrapper on a device rasterises its glyphs into its
// sheets and draws them through the GPU layer. The image tests run the
// layer in execute mode (lavapipe here) under Vulkan's validation layers
// and hold every drawn glyph against FreeType's own bitmap of it; the rest
// read the layer's record.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/font/font_wrapper.h"
#include "platform/font/glyph_atlas.h"
#include "platform/gpu/mode.h"
#include "platform/gpu/record.h"
#include "platform/os/env.h"
#include "tests/platform_gpu/gpu_fixture.h"

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint32_t kWidth = 320, kHeight = 96;
constexpr float kBlack[4] = {0, 0, 0, 1};

// FreeType on its own, as the reference: the face file, and a glyph's
// bitmap and advance at a size.
class Reference {
 public:
  Reference() {
    EXPECT_EQ(FT_Init_FreeType(&library_), 0);
    EXPECT_EQ(FT_New_Face(library_, kDejaVuSans, 0, &face_), 0);
  }
  ~Reference() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  struct Bitmap {
    int left = 0, top = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> coverage;
  };
  // Anti-aliased, hinted vertically only (the light target), as text is
  // drawn.
  Bitmap Render(uint32_t glyph, float size) {
    Bitmap b;
    FT_Set_Char_Size(face_, 0, std::lround(size * 64), 72, 72);
    EXPECT_EQ(FT_Load_Glyph(face_, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP), 0);
    EXPECT_EQ(FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_LIGHT), 0);
    const FT_Bitmap& bm = face_->glyph->bitmap;
    b = {face_->glyph->bitmap_left, face_->glyph->bitmap_top, static_cast<int>(bm.width), static_cast<int>(bm.rows), {}};
    for (unsigned row = 0; row < bm.rows; ++row)
      b.coverage.insert(b.coverage.end(), bm.buffer + row * bm.pitch, bm.buffer + row * bm.pitch + bm.width);
    return b;
  }
  // The unhinted pen advance of a glyph, and the kerning of a pair, in
  // pixels.
  float Advance(uint32_t glyph, float size) {
    FT_Fixed advance = 0;
    FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &advance);
    return static_cast<float>(advance) * size / static_cast<float>(face_->units_per_EM);
  }
  float Kerning(uint32_t left, uint32_t right, float size) {
    FT_Vector kern{0, 0};
    if (FT_HAS_KERNING(face_)) FT_Get_Kerning(face_, left, right, FT_KERNING_UNSCALED, &kern);
    return static_cast<float>(kern.x) * size / static_cast<float>(face_->units_per_EM);
  }
  uint32_t Index(char32_t c) const { return FT_Get_Char_Index(face_, c); }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

class GlyphDrawing : public gpu_testing::DeviceTest {
 protected:
  void SetUp() override {
    font::ClearDrawRecords();
    DeviceTest::SetUp();
    ASSERT_EQ(font::CreateTextFactory(factory_), S_OK);
    ASSERT_EQ(font::CreateFontWrapper(device_, factory_, {u"DejaVu Sans"}, wrapper_), S_OK);
    ASSERT_EQ(wrapper_->faceFamily(), u"DejaVu Sans");
    target_ = MakeTexture(RenderTargetDesc(kWidth, kHeight, gpu::Format::R8G8B8A8_UNORM));
    ASSERT_EQ(device_->CreateRenderTargetView(target_, nullptr, &view_), S_OK);
    Keep(view_);
    const gpu::Viewport viewport{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight), 0, 1};
    context_->RSSetViewports(1, &viewport);
    context_->OMSetRenderTargets(1, &view_, nullptr);
    context_->ClearRenderTargetView(view_, kBlack);
  }
  void TearDown() override {
    wrapper_.reset();  // its device objects go before the device
    DeviceTest::TearDown();
  }
  const font::DrawRecord& Draw(std::u16string_view text, float size, float x, float y, uint32_t color,
                               uint32_t flags = font::kRestoreState) {
    wrapper_->DrawString(context_, text, size, x, y, color, flags);
    return font::DrawRecords().back();
  }
  std::vector<uint8_t> Picture() { return ReadBack(target_, 0); }
  static const uint8_t* Pixel(const std::vector<uint8_t>& image, int x, int y) {
    return image.data() + (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
  }
  static bool Inside(const font::RectF& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  }

  std::shared_ptr<font::TextFactory> factory_;
  std::unique_ptr<font::FontWrapper> wrapper_;
  gpu::Texture2D* target_ = nullptr;
  gpu::RenderTargetView* view_ = nullptr;
};

// The image tests draw for real, under the validation layers.
class GlyphImages : public GlyphDrawing {
 protected:
  void SetUp() override {
    os::SetEnv("TILLHOLM_GPU_VALIDATE", "1");
    const std::string why = gpu::RequestMode(gpu::Mode::Execute);
    ASSERT_TRUE(why.empty()) << "no Vulkan device for the image tests: " << why;
    messagesBefore_ = gpu::ValidationMessages();
    GlyphDrawing::SetUp();
  }
  void TearDown() override {
    GlyphDrawing::TearDown();
    EXPECT_EQ(gpu::ValidationMessages(), messagesBefore_) << "Vulkan validation messages (on stderr)";
    gpu::RequestMode(gpu::Mode::RecordOnly);
  }
  unsigned messagesBefore_ = 0;
};

// A glyph's drawn pixels are FreeType's coverage times the text's colour
// and alpha over black; a tolerance of two steps for the sampler's
// arithmetic.
constexpr int kTolerance = 2;

TEST_F(GlyphImages, EachGlyphIsFreeTypesBitmapInItsBoxOnTheTextsBaseline) {
  const std::u16string text = u"Tillholm: 42 ha, Wg";
  constexpr float kSize = 20, kX = 10, kY = 12;
  // White, then half-transparent blue (0xAABBGGRR).
  struct Case {
    const char* name;
    uint32_t color;
    int channel;   // the channel the ink shows in
    float alpha;
  };
  for (const Case& c : {Case{"opaque white", 0xFFFFFFFFu, 0, 1.0f}, Case{"half blue", 0x80FF0000u, 2, 128 / 255.0f}}) {
    SCOPED_TRACE(c.name);
    context_->ClearRenderTargetView(view_, kBlack);
    const font::DrawRecord& drawn = Draw(text, kSize, kX, kY, c.color);
    EXPECT_TRUE(drawn.drawn);
    const std::vector<uint8_t> image = Picture();
    ASSERT_EQ(image.size(), size_t{kWidth} * kHeight * 4);

    Reference ft;
    // Every inked character has its glyph, in order, at its pen position.
    std::vector<char32_t> inked;
    for (char16_t ch : text)
      if (ch != u' ') inked.push_back(ch);
    ASSERT_EQ(drawn.glyphs.size(), inked.size());
    float pen = 0;
    uint32_t previous = 0;
    size_t next = 0;
    int baseline = 0;
    for (char16_t ch : text) {
      const uint32_t index = ft.Index(ch);
      if (previous) pen += ft.Kerning(previous, index, kSize);
      const float glyphPen = pen;
      pen += ft.Advance(index, kSize);
      previous = index;
      if (ch == u' ') continue;
      const font::GlyphBox& g = drawn.glyphs[next++];
      SCOPED_TRACE(std::string(1, static_cast<char>(ch)));
      ASSERT_EQ(g.glyph, index);
      const Reference::Bitmap b = ft.Render(index, kSize);
      EXPECT_FLOAT_EQ(g.box.right - g.box.left, static_cast<float>(b.width));
      EXPECT_FLOAT_EQ(g.box.bottom - g.box.top, static_cast<float>(b.height));
      EXPECT_FLOAT_EQ(g.box.left, std::round(kX + glyphPen) + static_cast<float>(b.left));
      const int glyphBaseline = static_cast<int>(g.box.top) + b.top;
      if (baseline == 0) baseline = glyphBaseline;
      EXPECT_EQ(glyphBaseline, baseline) << "one baseline for the line";
      int wrong = 0;
      for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
          const uint8_t* p = Pixel(image, static_cast<int>(g.box.left) + x, static_cast<int>(g.box.top) + y);
          const int want = static_cast<int>(std::lround(b.coverage[static_cast<size_t>(y * b.width + x)] * c.alpha));
          if (std::abs(p[c.channel] - want) > kTolerance && wrong++ < 3)
            ADD_FAILURE() << "texel " << x << "," << y << " is " << int{p[c.channel]} << ", FreeType's " << want;
        }
      EXPECT_EQ(wrong, 0);
    }
    // The baseline lies within the line's laid-out box, nearer its top.
    EXPECT_GT(baseline, kY + kSize * 0.5f);
    EXPECT_LT(baseline, drawn.bounds.bottom);
    // Outside the glyphs' boxes nothing was drawn.
    int stray = 0;
    for (int y = 0; y < static_cast<int>(kHeight); ++y)
      for (int x = 0; x < static_cast<int>(kWidth); ++x) {
        const bool inGlyph = std::any_of(drawn.glyphs.begin(), drawn.glyphs.end(),
                                         [&](const font::GlyphBox& g) { return Inside(g.box, x, y); });
        const uint8_t* p = Pixel(image, x, y);
        if (!inGlyph && (p[0] || p[1] || p[2]) && stray++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " is inked outside every glyph";
      }
    EXPECT_EQ(stray, 0);
  }
}

TEST_F(GlyphImages, ClippedTextStopsAtTheClipRectangle) {
  const font::RectF box{10, 10, 300, 60};
  const font::RectF clip{10, 10, 60, 60};
  wrapper_->DrawString(context_, u"WWWWWWWW", 24, box, 0xFFFFFFFFu, &clip, font::kClipRect | font::kRestoreState);
  const font::DrawRecord& drawn = font::DrawRecords().back();
  ASSERT_GT(drawn.glyphs.size(), 2u);
  const std::vector<uint8_t> image = Picture();
  int inside = 0, beyond = 0;
  for (int y = 0; y < static_cast<int>(kHeight); ++y)
    for (int x = 0; x < static_cast<int>(kWidth); ++x)
      if (Pixel(image, x, y)[0]) (Inside(clip, x, y) ? inside : beyond)++;
  EXPECT_GT(inside, 50) << "the clipped part is drawn";
  EXPECT_EQ(beyond, 0) << "ink past the clip rectangle";
  // The first glyph, wholly inside, is drawn as it is without clipping.
  const font::GlyphBox first = drawn.glyphs.front();
  ASSERT_LE(first.box.right, clip.right);
  const std::vector<uint8_t> clipped(image);
  context_->ClearRenderTargetView(view_, kBlack);
  wrapper_->DrawString(context_, u"WWWWWWWW", 24, box, 0xFFFFFFFFu, nullptr, font::kRestoreState);
  const std::vector<uint8_t> whole = Picture();
  for (int y = static_cast<int>(first.box.top); y < first.box.bottom; ++y)
    for (int x = static_cast<int>(first.box.left); x < first.box.right; ++x)
      ASSERT_EQ(Pixel(clipped, x, y)[0], Pixel(whole, x, y)[0]) << x << "," << y;
}

TEST_F(GlyphImages, GlyphsOnTwoSheetsAreAllDrawn) {
  // 26 capitals at 160 pixels fill more than one 512-texel sheet: "Z" lands
  // on a later sheet than "A".
  std::u16string letters;
  for (char16_t c = u'A'; c <= u'Z'; ++c) letters += c;
  Draw(letters, 160, 0, 0, 0xFFFFFFFFu);
  ASSERT_GT(wrapper_->atlas()->SheetCount(), 1u);
  swapChain_->Present(0, 0);
  context_->OMSetRenderTargets(1, &view_, nullptr);
  context_->ClearRenderTargetView(view_, kBlack);
  const font::DrawRecord& drawn = Draw(u"ZA", 160, 10, -40, 0xFFFFFFFFu);
  EXPECT_EQ(gpu::GetRecord().frame.Drawn(), 2u) << "one draw per sheet";
  // Both show their ink in the part of their box on the target.
  const std::vector<uint8_t> image = Picture();
  ASSERT_EQ(drawn.glyphs.size(), 2u);
  for (const font::GlyphBox& g : drawn.glyphs) {
    int inked = 0;
    for (int y = std::max(0, static_cast<int>(g.box.top)); y < std::min<float>(g.box.bottom, kHeight); ++y)
      for (int x = static_cast<int>(g.box.left); x < std::min<float>(g.box.right, kWidth); ++x)
        inked += Pixel(image, x, y)[0] > 128;
    EXPECT_GT(inked, 200) << "glyph " << g.glyph;
  }
}

// ---- What the record shows (record-only) ----------------------------------------

TEST_F(GlyphDrawing, GlyphsAreRasterisedAndUploadedOncePerSize) {
  Draw(u"Harvest", 18, 4, 4, 0xFFFFFFFFu);
  const uint64_t rasterised = wrapper_->atlas()->Rasterised();
  const uint32_t updates = gpu::GetRecord().frame.updates;
  EXPECT_GE(rasterised, 6u);  // H a r v e s t: "t" twice is one glyph
  EXPECT_GE(updates, 1u);
  // Later frames draw the same text from the sheets.
  for (int frame = 0; frame < 3; ++frame) {
    swapChain_->Present(0, 0);
    context_->OMSetRenderTargets(1, &view_, nullptr);
    Draw(u"Harvest", 18, 4, 4 + frame, 0xFF00FF00u);
    EXPECT_EQ(wrapper_->atlas()->Rasterised(), rasterised);
    EXPECT_EQ(gpu::GetRecord().frame.updates, 0u) << "nothing to upload";
  }
  // Another size is another set of images.
  Draw(u"Harvest", 30, 4, 4, 0xFFFFFFFFu);
  EXPECT_GT(wrapper_->atlas()->Rasterised(), rasterised);
}

TEST_F(GlyphDrawing, AlignmentMovesTheGlyphsByTheLinesWidth) {
  const std::vector<font::GlyphBox> left = Draw(u"Seed 12", 20, 200, 10, 0xFFFFFFFFu).glyphs;
  const font::RectF bounds = font::DrawRecords().back().bounds;
  const float width = bounds.right - bounds.left;
  struct Case {
    const char* name;
    uint32_t flags;
    float shift;
  };
  for (const Case& c : {Case{"right", font::kAlignRight, -width}, Case{"centred", font::kAlignCenter, -width / 2}}) {
    SCOPED_TRACE(c.name);
    const std::vector<font::GlyphBox> moved = Draw(u"Seed 12", 20, 200, 10, 0xFFFFFFFFu, c.flags).glyphs;
    ASSERT_EQ(moved.size(), left.size());
    for (size_t i = 0; i < left.size(); ++i) {
      EXPECT_NEAR(moved[i].box.left - left[i].box.left, c.shift, 1.0f) << i;  // whole pixels
      EXPECT_EQ(moved[i].box.top, left[i].box.top);
    }
  }
}

TEST_F(GlyphDrawing, RestoreStateLeavesTheContextAsItWas) {
  // A state of the caller's: a sampler and a blend state of its own, a
  // shader resource, and no input layout.
  gpu::SamplerDesc point;
  point.filter = gpu::Filter::MinMagMipPoint;
  gpu::SamplerState* sampler = nullptr;
  ASSERT_EQ(device_->CreateSamplerState(&point, &sampler), S_OK);
  Keep(sampler);
  gpu::BlendDesc additive;
  additive.renderTarget[0].blendEnable = true;
  additive.renderTarget[0].destBlend = gpu::Blend::One;
  gpu::BlendState* blend = nullptr;
  ASSERT_EQ(device_->CreateBlendState(&additive, &blend), S_OK);
  Keep(blend);
  gpu::ShaderResourceView* resource = nullptr;
  ASSERT_EQ(device_->CreateShaderResourceView(target_, nullptr, &resource), S_OK);
  Keep(resource);
  context_->SetSamplers(gpu::Stage::Pixel, 0, 1, &sampler);
  const float factor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  context_->OMSetBlendState(blend, factor, 0x0F);
  context_->IASetPrimitiveTopology(gpu::Topology::LineList);
  context_->SetShaderResources(gpu::Stage::Pixel, 3, 1, &resource);

  Draw(u"Barn", 16, 0, 0, 0xFFFFFFFFu);
  const gpu::DrawCall& text = gpu::GetRecord().frame.draws.back();
  EXPECT_TRUE(text.drawn) << text.refusal;
  EXPECT_NE(text.blend, blend->Id()) << "text blends with its own state";

  gpu::SamplerState* nowSampler = nullptr;
  context_->GetSamplers(gpu::Stage::Pixel, 0, 1, &nowSampler);
  EXPECT_EQ(nowSampler, sampler);
  gpu::BlendState* nowBlend = nullptr;
  float nowFactor[4] = {};
  uint32_t nowMask = 0;
  context_->OMGetBlendState(&nowBlend, nowFactor, &nowMask);
  EXPECT_EQ(nowBlend, blend);
  EXPECT_EQ(nowFactor[2], 0.5f);
  EXPECT_EQ(nowMask, 0x0Fu);
  gpu::Topology topology = gpu::Topology::Undefined;
  context_->IAGetPrimitiveTopology(&topology);
  EXPECT_EQ(topology, gpu::Topology::LineList);
  gpu::InputLayout* layout = nullptr;
  context_->IAGetInputLayout(&layout);
  EXPECT_EQ(layout, nullptr);
  gpu::VertexShader* vertexShader = nullptr;
  context_->VSGetShader(&vertexShader);
  EXPECT_EQ(vertexShader, nullptr);
  gpu::ShaderResourceView* nowResource = nullptr;
  context_->GetShaderResources(gpu::Stage::Pixel, 3, 1, &nowResource);
  EXPECT_EQ(nowResource, resource);
  for (gpu::Object* o : std::initializer_list<gpu::Object*>{nowSampler, nowBlend, nowResource}) o->Release();

  // Without the flag the text's pipeline stays bound.
  Draw(u"Barn", 16, 0, 0, 0xFFFFFFFFu, 0);
  context_->VSGetShader(&vertexShader);
  EXPECT_NE(vertexShader, nullptr);
  gpu::ReleaseAndNull(vertexShader);
}

TEST_F(GlyphDrawing, WithoutAViewportOrAContextNothingIsDrawn) {
  context_->RSSetViewports(0, nullptr);
  EXPECT_FALSE(Draw(u"Hay", 16, 0, 0, 0xFFFFFFFFu).drawn);
  wrapper_->DrawString(nullptr, u"Hay", 16, 0, 0, 0xFFFFFFFFu, 0);
  EXPECT_FALSE(font::DrawRecords().back().drawn);
  EXPECT_FALSE(font::DrawRecords().back().glyphs.empty()) << "the glyphs are placed all the same";
  EXPECT_EQ(gpu::GetRecord().frame.Drawn(), 0u);
  // Blanks only: no ink, no draw.
  const gpu::Viewport viewport{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight), 0, 1};
  context_->RSSetViewports(1, &viewport);
  EXPECT_FALSE(Draw(u"   ", 16, 0, 0, 0xFFFFFFFFu).drawn);
  EXPECT_EQ(gpu::GetRecord().frame.draws.size(), 0u);
}

}  // namespace
