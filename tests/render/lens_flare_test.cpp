// The sun's lens flare: its script with the 32-sprite limit and the damaged
// and missing scripts, the sun disc offered to the sky, the fades by the
// view's angle, the occlusion ray and the weather, the sprites along the
// line through the view centre, and the draws as the device's record shows
// them, also from the frame render and the effects pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/record.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/lens_flare.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "tests/render/texture_fixture.h"
#include "world/env.h"

namespace {

using gpu::SlotKind;
using gpu::Stage;

constexpr float kPi = 3.14159265f;
constexpr const char* kScript = "scripts\\lensflares\\test.txt";
// The sun disc, an additive glow at the view centre and an alpha-blended
// ring beyond it.
constexpr const char* kThreeSprites =
    "flare sun.dds\ndistance 0\nscale 2\nalpha 0.8\n"
    "flare glow.dds\ndistance 20\nscale 3\nadditive\n"
    "flare ring.dds\ndistance 40\nscale 1.5\nalpha 0.5\n";

class Flares : public render_testing::TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    render_testing::CopyGameShaders(game);
    WriteGameFiles();
    Start();
    CreateEffects();
    Camera.m_fFar = 2400.0f;
    Env.m_vLensFlareDir = kSunDir;
    Env.m_fWeather = 0.0f;  // a clear sky does not dim the flare
  }
  void TearDown() override {
    LensFlare.OnLeaveWorld();
    Physics.OnLeaveWorld();
    TextureTest::TearDown();
  }
  virtual void WriteGameFiles() {
    Dds("textures/system_white.dds", 4, 4);
    for (const char* name : {"sun.dds", "glow.dds", "ring.dds"}) Dds(std::string("textures/flares/") + name, 8, 8);
  }

  void Read(const std::string& text) {
    Script("lensflares/test.txt", text);
    LensFlare.ReadScript(kScript);
  }
  // The camera at the origin looking `degrees` off the way to the sun.
  static void LookOffTheSun(float degrees) {
    const math::Float3 toSun = -kSunDir;
    const float a = degrees * kPi / 180.0f;
    // Turned about the vertical: the sun lies in the horizontal plane.
    const math::Float3 forward{toSun.x * std::cos(a) - toSun.z * std::sin(a), 0.0f,
                               toSun.x * std::sin(a) + toSun.z * std::cos(a)};
    Camera.SetPosition({});
    Camera.SetTransform(Orientation::LookAlong(forward));
  }
  // One frame's flare work as the frame render does it.
  static void Frame(float seconds = 1.0f / 60.0f) {
    Engine.m_fFrameTime = seconds;
    LensFlare.Update();
    LensFlare.UpdateVertices();
  }
  std::vector<SpriteVertex> Vertices(const FlareSprite& s) {
    const std::vector<uint8_t> bytes = ReadBuffer(s.pVB, 6 * sizeof(SpriteVertex));
    std::vector<SpriteVertex> out(6);
    if (bytes.size() == out.size() * sizeof(SpriteVertex)) std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
  }
  static int32_t Handle(const char* texture) {
    const strTexture* t = Renderer.FindTexture(texture);
    return t ? t->slot : 0;
  }
  // The ids of the sprites' vertex buffers.
  static std::vector<uint32_t> BufferIds() {
    std::vector<uint32_t> ids;
    for (const FlareSprite& s : LensFlare.m_Sprites)
      if (s.pVB) ids.push_back(s.pVB->Id());
    return ids;
  }
  static bool Alive(const std::vector<uint32_t>& ids) {
    for (uint32_t id : ids)
      if (gpu::GetRecord().live.count(id)) return true;
    return false;
  }
  const gpu::FrameRecord& RenderFlares() {
    gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
    context->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, g_D3DMain.g_pDepthStencilView);
    const gpu::Viewport screen{0, 0, 1280, 720, 0, 1};
    context->RSSetViewports(1, &screen);
    context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
    LensFlare.Render(context);
    context->Draw(3, 0);  // shows the states the flares leave behind
    g_D3DMain.g_pSwapChain->Present(0, 0);
    return gpu::GetRecord().lastFrame;
  }

  // The sunlight travels along -x, so the sun stands at +x.
  static constexpr math::Float3 kSunDir{-1.0f, 0.0f, 0.0f};
};

void ExpectNear(const math::Float3& a, const math::Float3& b, const char* what, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Each "flare" line starts a sprite with its texture and vertex buffer; the
// keys after it set that sprite, in any case; the two switches act on the
// key alone. Lines before the first flare are skipped. After the read the
// flare is active, hidden and faded out.
TEST_F(Flares, TheScriptSetsItsSpritesKeyByKey) {
  Read("distance 99\nadditive\n"
       "flare sun.dds\ndistance 0\nscale 12\nalpha 0.8\n"
       "FLARE glow.dds\nDistance 20\nscale 3.5\nadditive 0\n"
       "flare ring.dds\ndistance 40\nscale 6\nalpha 0.5\nscalable_with_distance\n");
  ASSERT_EQ(LensFlare.m_dwSprites, 3u);
  const FlareSprite* s = LensFlare.m_Sprites;
  const int32_t textures[] = {Handle("sun.dds"), Handle("glow.dds"), Handle("ring.dds")};
  const float distances[] = {0, 20, 40}, scales[] = {12, 3.5f, 6}, alphas[] = {0.8f, 1, 0.5f};
  const bool additive[] = {false, true, false}, scalable[] = {false, false, true};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s[i].hTexture, textures[i]);
    EXPECT_FLOAT_EQ(s[i].fLineDistance, distances[i]);
    EXPECT_FLOAT_EQ(s[i].fScale, scales[i]);
    EXPECT_FLOAT_EQ(s[i].fAlpha, alphas[i]);
    EXPECT_EQ(s[i].bAdditive, additive[i]);
    EXPECT_EQ(s[i].bScalableWithDistance, scalable[i]);
    ASSERT_NE(s[i].pVB, nullptr);
    gpu::BufferDesc desc;
    s[i].pVB->GetDesc(&desc);
    EXPECT_EQ(desc.byteWidth, 240u);
    EXPECT_EQ(desc.usage, gpu::Usage::Dynamic);
    EXPECT_EQ(desc.cpuAccessFlags, gpu::CPU_ACCESS_WRITE);
    EXPECT_EQ(desc.bindFlags, gpu::BIND_VERTEX_BUFFER);
  }
  EXPECT_TRUE(LensFlare.m_bActive);
  EXPECT_FALSE(LensFlare.m_bShown);
  EXPECT_EQ(LensFlare.m_fFade, 0.0f);
  EXPECT_STREQ(LensFlare.m_szScript, kScript);

  // A second script keeps what it does not set from the sprite before it,
  // but not the switches: the third sprite keeps its distance and alpha.
  const std::vector<uint32_t> first = BufferIds();
  Read("flare ring.dds\nflare glow.dds\nflare sun.dds\nscale 1\n");
  ASSERT_EQ(LensFlare.m_dwSprites, 3u);
  EXPECT_FLOAT_EQ(s[2].fLineDistance, 40.0f);
  EXPECT_FLOAT_EQ(s[2].fAlpha, 0.5f);
  EXPECT_FLOAT_EQ(s[2].fScale, 1.0f);
  EXPECT_EQ(s[2].hTexture, Handle("sun.dds"));
  EXPECT_FALSE(s[1].bAdditive);
  EXPECT_FALSE(s[2].bScalableWithDistance);
  EXPECT_FALSE(Alive(first)) << "the first script's buffers were released";
}

// A key is the whole first word of its line, in any case and after any
// blanks: a word that only begins with a key, or one a key only begins
// with, sets nothing.
TEST_F(Flares, AKeyIsTheWholeFirstWord) {
  struct Case {
    const char* line;
    uint32_t sprites;
    float distance, scale, alpha;
    bool additive, scalable;
  };
  const Case cases[] = {
      {"  Scale 5", 1, 0, 5, 1, false, false},
      {"\tdistance 7", 1, 7, 0, 1, false, false},
      {"ALPHA 0.25", 1, 0, 0, 0.25f, false, false},
      {"Additive", 1, 0, 0, 1, true, false},
      {"SCALABLE_WITH_DISTANCE 1", 1, 0, 0, 1, false, true},
      {"flares glow.dds", 1, 0, 0, 1, false, false},
      {"flar glow.dds", 1, 0, 0, 1, false, false},
      {"scaled 5", 1, 0, 0, 1, false, false},
      {"scal 5", 1, 0, 0, 1, false, false},
      {"distance_coef 7", 1, 0, 0, 1, false, false},
      {"alphabet 0.5", 1, 0, 0, 1, false, false},
      {"additive_off", 1, 0, 0, 1, false, false},
      {"scalable_with_distances", 1, 0, 0, 1, false, false},
      {"scalable 1", 1, 0, 0, 1, false, false},
      {"  flare ring.dds", 2, 0, 0, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Read(std::string("flare glow.dds\n") + c.line + "\n");
    ASSERT_EQ(LensFlare.m_dwSprites, c.sprites);
    const FlareSprite& s = LensFlare.m_Sprites[0];
    EXPECT_FLOAT_EQ(s.fLineDistance, c.distance);
    EXPECT_FLOAT_EQ(s.fScale, c.scale);
    EXPECT_FLOAT_EQ(s.fAlpha, c.alpha);
    EXPECT_EQ(s.bAdditive, c.additive);
    EXPECT_EQ(s.bScalableWithDistance, c.scalable);
    // What the case set is cleared for the next: the switches by the next
    // read, the numbers here.
    LensFlare.m_Sprites[0].fLineDistance = LensFlare.m_Sprites[0].fScale = 0.0f;
    LensFlare.m_Sprites[0].fAlpha = 1.0f;
  }
}

// The 33rd "flare" line ends the reading: 32 sprites are kept and nothing
// after it is read.
TEST_F(Flares, ThirtyTwoSpritesAtMost) {
  std::string text;
  for (int i = 0; i < 33; ++i) text += "flare glow.dds\ndistance " + std::to_string(i) + "\n";
  Read(text + "scale 9\n");
  EXPECT_EQ(LensFlare.m_dwSprites, MAX_LENSFLARE_SPRITES);
  EXPECT_EQ(CountLogged("MAX_LENSFLARE_SPRITES exceeded!"), 1);
  EXPECT_FLOAT_EQ(LensFlare.m_Sprites[31].fLineDistance, 31.0f);
  EXPECT_FLOAT_EQ(LensFlare.m_Sprites[31].fScale, 0.0f);
  EXPECT_TRUE(LensFlare.m_bActive);
}

// A missing script is logged and leaves no sprites; a damaged one is read
// as far as it makes sense (a flare without a texture, keys without
// numbers, a line longer than 256 characters cut in two); an empty name
// only releases the sprites.
TEST_F(Flares, DamagedAndMissingScripts) {
  Read(kThreeSprites);
  const std::vector<uint32_t> read = BufferIds();
  LensFlare.ReadScript("scripts\\lensflares\\none.txt");
  EXPECT_TRUE(Logged("FAILED to open lensflare script scripts\\lensflares\\none.txt"));
  EXPECT_EQ(LensFlare.m_dwSprites, 0u);
  EXPECT_TRUE(BufferIds().empty());
  EXPECT_FALSE(Alive(read));

  Read("flare\ndistance\nscale many\nalpha\n\n" + std::string("flare ") + std::string(300, 'x') + "\n" +
       "\x01\x02 garbage\nflare glow.dds\nscale 2\n");
  ASSERT_EQ(LensFlare.m_dwSprites, 3u);
  EXPECT_EQ(LensFlare.m_Sprites[0].hTexture, 0) << "no texture named";
  EXPECT_FLOAT_EQ(LensFlare.m_Sprites[0].fLineDistance, 0.0f);
  EXPECT_FLOAT_EQ(LensFlare.m_Sprites[0].fAlpha, 0.0f);
  EXPECT_EQ(LensFlare.m_Sprites[1].hTexture, Handle("system_white.dds")) << "a texture that is not there";
  EXPECT_EQ(LensFlare.m_Sprites[2].hTexture, Handle("glow.dds"));
  EXPECT_FLOAT_EQ(LensFlare.m_Sprites[2].fScale, 2.0f);
  LookOffTheSun(0);
  Frame();
  RenderFlares();

  LensFlare.ReadScript("");
  EXPECT_EQ(LensFlare.m_dwSprites, 0u);
  EXPECT_TRUE(BufferIds().empty());
}

// A sprite whose vertex buffer could not be made is logged, kept in its
// place, and neither updated nor drawn.
TEST_F(Flares, ASpriteWithoutItsBufferIsSkipped) {
  // Each flare line makes its texture's parameter buffer, then its own.
  gpu::FailNth(gpu::Fault::Buffer, 4);
  Read(kThreeSprites);
  EXPECT_TRUE(Logged("FAILED to create lensflare vertex buffer"));
  ASSERT_EQ(LensFlare.m_dwSprites, 3u);
  EXPECT_EQ(LensFlare.m_Sprites[1].pVB, nullptr);
  EXPECT_FLOAT_EQ(LensFlare.m_Sprites[2].fLineDistance, 40.0f);
  LookOffTheSun(0);
  g_D3DMain.NumMapAndCopyThisFrame = 0;
  Frame();
  EXPECT_EQ(g_D3DMain.NumMapAndCopyThisFrame, 2u);
  const auto& draws = RenderFlares().draws;
  ASSERT_EQ(draws.size(), 2u) << "the ring, and the states after";
  EXPECT_EQ(draws[0].Bound(Stage::Pixel, SlotKind::Resource, 0), IdOf(Renderer.FindTexture("ring.dds")));
}

// The sprite at distance 0 is the sun disc: its texture is offered to the
// sky from the first update, it is not drawn here, and it sits just inside
// the far plane in the sun's direction, grown to keep its size; its
// opacity does not fade. World entry reads the day script and offers no
// texture until the next update.
TEST_F(Flares, TheSunDiscIsOfferedToTheSkyAndNotDrawn) {
  // The second sprite's distance is the one it starts with.
  Script("lensflares/lensflare_dzien.txt", "flare glow.dds\ndistance 20\nflare sun.dds\nalpha 0.9\n");
  LensFlare.OnEnterWorld();
  EXPECT_STREQ(LensFlare.m_szScript, "scripts\\lensflares\\lensflare_dzien.txt");
  ASSERT_EQ(LensFlare.m_dwSprites, 2u);
  for (const FlareSprite& s : LensFlare.m_Sprites) EXPECT_EQ(s.vPos.y, -10000.0f);
  EXPECT_EQ(LensFlare.m_hSunTexture, 0);

  LookOffTheSun(20);
  const struct {
    float far, radius;
  } cases[] = {{10000, 3000}, {4000, 1190}, {2000, 610}, {1000, 309}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.far);
    Camera.m_fFar = c.far;
    Frame();
    EXPECT_EQ(LensFlare.m_hSunTexture, Handle("sun.dds"));
    const FlareSprite& disc = LensFlare.m_Sprites[1];
    ExpectNear(disc.vPos, math::Float3{c.radius, 0, 0}, "the disc", 0.05f);
    EXPECT_NEAR(disc.fSizeFactor, 0.99f * c.radius / 50.0f, 1e-3f);
  }
  ASSERT_LT(LensFlare.m_fFade, 1.0f);
  EXPECT_NEAR(Vertices(LensFlare.m_Sprites[0])[0].color[3], LensFlare.m_fFade, 1e-6f) << "the glow fades in";
  EXPECT_NEAR(Vertices(LensFlare.m_Sprites[1])[0].color[3], 0.9f, 1e-6f) << "the disc does not fade";

  const auto& draws = RenderFlares().draws;
  ASSERT_EQ(draws.size(), 2u) << "the glow, and the states after";
  EXPECT_EQ(draws[0].Bound(Stage::Pixel, SlotKind::Resource, 0), IdOf(Renderer.FindTexture("glow.dds")));
}

struct AngleCase {
  const char* name;
  float degrees;  // off the way to the sun
  bool shown;
  float angleFactor;
};
void PrintTo(const AngleCase& c, std::ostream* out) { *out << c.name; }

class ByAngle : public Flares, public testing::WithParamInterface<AngleCase> {};

// Straight at the sun the flare is full; at 50 degrees off it dims; beyond
// about 64.8 degrees, and at once when the view turns from the sun, it is
// hidden and fades out where it stood.
TEST_P(ByAngle, TheFlareFadesByTheAngleToTheSun) {
  const AngleCase& c = GetParam();
  Read(kThreeSprites);
  LookOffTheSun(10);
  Frame(1.0f);
  ASSERT_EQ(LensFlare.m_fFade, 1.0f);
  const math::Float3 placed = LensFlare.m_Sprites[1].vPos;

  LookOffTheSun(c.degrees);
  Frame(1.0f / 32.0f);
  EXPECT_EQ(LensFlare.m_bShown, c.shown);
  EXPECT_FLOAT_EQ(LensFlare.m_fFade, c.shown ? 1.0f : 0.75f);
  if (c.shown) {
    EXPECT_NEAR(LensFlare.m_fAngleFactor, c.angleFactor, 1e-4f);
    EXPECT_NEAR(Vertices(LensFlare.m_Sprites[2])[0].color[3], c.angleFactor * 0.5f, 1e-4f);
  } else {
    ExpectNear(LensFlare.m_Sprites[1].vPos, placed, "kept where it stood");
    EXPECT_NEAR(Vertices(LensFlare.m_Sprites[2])[0].color[3], 0.75f * 0.5f, 1e-4f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flares, ByAngle,
    testing::Values(AngleCase{"StraightAtTheSun", 0, true, 1}, AngleCase{"Thirty", 30, true, 1},
                    AngleCase{"Fifty", 50, true, 4 * (1.1309735f - 50 * kPi / 180) * 0.8841941f},
                    AngleCase{"Seventy", 70, false, 0}, AngleCase{"Away", 100, false, 0},
                    AngleCase{"Behind", 180, false, 0}),
    [](const testing::TestParamInfo<AngleCase>& p) { return p.param.name; });

// Something between the camera and the sun hides the flare; the ray is
// cast again only after 0.2 to 0.4 s, so the flare comes back that much
// later. The player's vehicle does not hide the sun.
TEST_F(Flares, TheOcclusionRayHidesTheFlare) {
  Physics.OnEnterWorld();
  StrObject& tree = Engine.m_Objects[0];
  tree.bUsed = true;
  tree.position = {20, 0, 0};
  Engine.UpdateObjectMatrices(&tree, true);
  Physics.AddBoxBody(&tree, 0.0f);
  Read(kThreeSprites);
  LookOffTheSun(0);
  Frame();
  EXPECT_FALSE(LensFlare.m_bShown);
  EXPECT_TRUE(LensFlare.m_bOccluded);
  EXPECT_GE(LensFlare.m_fRayTimer, 0.2f);
  EXPECT_LT(LensFlare.m_fRayTimer, 0.4f);

  Physics.RemoveObjectBody(&tree);
  Frame(0.19f);
  EXPECT_FALSE(LensFlare.m_bShown) << "the last ray still holds";
  Frame(0.21f);
  EXPECT_TRUE(LensFlare.m_bShown);

  Physics.AddBoxBody(&tree, 0.0f);
  Player.m_hObject = &tree;
  Player.m_bDrive = true;
  Frame(0.4f);
  EXPECT_TRUE(LensFlare.m_bShown);
  Player.m_hObject = nullptr;
  Player.m_bDrive = false;
}

// The weather takes the flare away: at 1 nothing is visible, at 0.25 three
// quarters are. Additive sprites carry the brightness in their colour too;
// alpha-blended ones keep a white colour.
TEST_F(Flares, TheWeatherDimsTheFlare) {
  Read(kThreeSprites);
  LookOffTheSun(0);
  Frame(1.0f);
  for (const float weather : {1.0f, 0.25f}) {
    SCOPED_TRACE(weather);
    Env.m_fWeather = weather;
    Frame();
    const float clear = 1.0f - weather;
    for (const SpriteVertex& v : Vertices(LensFlare.m_Sprites[1]))
      EXPECT_EQ(std::vector<float>(v.color, v.color + 4), std::vector<float>(4, clear)) << "additive";
    for (const SpriteVertex& v : Vertices(LensFlare.m_Sprites[2]))
      EXPECT_EQ(std::vector<float>(v.color, v.color + 4), (std::vector<float>{1, 1, 1, clear * 0.5f}));
    EXPECT_FLOAT_EQ(Vertices(LensFlare.m_Sprites[0])[0].color[3], clear * 0.8f) << "the disc";
  }
}

// The sprites lie on the line from the sun's point (50 towards the sun)
// through the view centre (32 ahead): distance 20 at the centre, 40 the
// sun's point mirrored through it. Each quad's up axis points towards the
// sun's point; its six vertices are two triangles of the sprite layout. A
// sprite sized by its distance shrinks and fades near the sun's point.
TEST_F(Flares, TheSpritesLieOnTheLineThroughTheViewCentre) {
  Read(kThreeSprites + std::string("flare ring.dds\ndistance 2\nscale 1\nscalable_with_distance\n"));
  LookOffTheSun(10);
  Frame();
  const math::Float3 c = Camera.m_vPosition, f = Camera.m_vForward;
  const math::Float3 sun = c - kSunDir * 50.0f, centre = c + f * 32.0f;
  const FlareSprite* s = LensFlare.m_Sprites;
  ExpectNear(s[1].vPos, centre, "distance 20");
  ExpectNear(s[2].vPos, centre * 2.0f - sun, "distance 40");
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    const math::Float3 n = math::Normalize(s[i].vPos - c);
    EXPECT_NEAR(math::Length(s[i].vUp), 1.0f, 1e-4f);
    EXPECT_GT(math::Dot(s[i].vUp, sun - s[i].vPos), 0.0f) << "up points towards the sun";
    ExpectNear(s[i].vRight, math::Cross(s[i].vUp, n), "right");
  }
  EXPECT_FLOAT_EQ(s[1].fSizeFactor, 1.0f);
  const math::Float3 q = c + math::Normalize(s[3].vPos - c) * 50.0f;
  EXPECT_NEAR(s[3].fSizeFactor, math::Length(q - sun) / 2.0f, 1e-4f);
  ASSERT_LT(s[3].fSizeFactor, 0.5f);
  EXPECT_FLOAT_EQ(s[3].fAlphaFactor, 2.0f * s[3].fSizeFactor);

  const std::vector<SpriteVertex> v = Vertices(s[1]);
  const math::Float3 u = s[1].vUp * 3.0f, r = s[1].vRight * 3.0f, p = s[1].vPos;
  const math::Float3 corners[] = {p - r + u, p + r - u, p - r - u, p + r - u, p - r + u, p + r + u};
  const float uvs[6][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 1}, {0, 0}, {1, 0}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ExpectNear({v[i].position[0], v[i].position[1], v[i].position[2]}, corners[i], "corner");
    EXPECT_EQ(std::vector<float>(v[i].uv, v[i].uv + 3), (std::vector<float>{uvs[i][0], uvs[i][1], 0}));
  }
}

// The flares are drawn with the lens-flare effect over the scene without
// depth, additive sprites additively and the others alpha-blended, each
// with its texture and its six vertices; then blending is off and depth is
// tested again without writing.
TEST_F(Flares, TheDrawsAsTheDeviceRecordShowsThem) {
  Read(kThreeSprites + std::string("flare glow.dds\ndistance 30\nadditive\n"));
  LookOffTheSun(0);
  Frame();
  const auto& draws = RenderFlares().draws;
  ASSERT_EQ(draws.size(), 4u);
  const RenderStates& states = g_EffectTable.m_States;
  const struct {
    const char* texture;
    uint32_t blend;
  } expected[] = {{"glow.dds", states.additive->Id()}, {"ring.dds", states.alpha2->Id()},
                  {"glow.dds", states.additive->Id()}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const gpu::DrawCall& d = draws[i];
    EXPECT_TRUE(d.drawn) << d.refusal;
    EXPECT_EQ(d.pass, "RenderLensFlare");
    EXPECT_EQ(d.count, 6u);
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Resource, kTextureSlotDiffuse),
              IdOf(Renderer.FindTexture(expected[i].texture)));
    EXPECT_EQ(d.blend, expected[i].blend);
    EXPECT_EQ(d.depthStencil, states.off->Id());
    EXPECT_EQ(d.inputLayout, g_pSpriteVertexLayout->Id());
    EXPECT_EQ(d.StageOf(Stage::Pixel).entry, "LensFlarePS");
    EXPECT_EQ(d.Bound(Stage::Vertex, SlotKind::ConstantBuffer, kSlotCBMatrices), CBMatrices->Id());
    EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::ConstantBuffer, kSlotCBLightParams), g_pCBLightParams->Id());
    ASSERT_EQ(d.vertexBuffers.size(), 1u);
    EXPECT_EQ(d.vertexBuffers[0].stride, 40u);
    EXPECT_EQ(d.vertexBuffers[0].offset, 0u);
  }
  EXPECT_EQ(draws[0].vertexBuffers[0].buffer, LensFlare.m_Sprites[1].pVB->Id());
  EXPECT_EQ(draws[3].blend, states.opaque->Id());
  EXPECT_EQ(draws[3].depthStencil, states.testOnly->Id());
}

// A frame places and fades the flares before the scene, and the engine's
// effects pass draws them.
TEST_F(Flares, AFrameUpdatesThemAndTheEffectsPassDrawsThem) {
  Read(kThreeSprites);
  LookOffTheSun(0);
  Frame(1.0f / 16.0f);
  EXPECT_TRUE(LensFlare.m_bShown);
  EXPECT_FLOAT_EQ(LensFlare.m_fFade, 0.5f);
  EXPECT_NEAR(Vertices(LensFlare.m_Sprites[1])[0].color[3], 0.5f, 1e-6f);

  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  Engine.RenderEffectsPass(context);
  g_D3DMain.g_pSwapChain->Present(0, 0);
  size_t flares = 0;
  for (const gpu::DrawCall& d : gpu::GetRecord().lastFrame.draws) flares += d.pass == "RenderLensFlare" && d.drawn;
  EXPECT_EQ(flares, 2u);
}

// The sample game's day script: every sprite has its texture and buffer,
// and one of them is the sun disc.
class SampleGameFlares : public Flares {
 protected:
  void WriteGameFiles() override {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
    fs::copy(source / "textures", game / "textures", fs::copy_options::recursive);
    fs::copy(source / "scripts", game / "scripts", fs::copy_options::recursive);
    fs::create_directories(game / "data");
    FileMgr.PackDirectory("GameData", "scripts", "txt", true);
  }
};

TEST_F(SampleGameFlares, TheDayScriptHasItsSpritesAndTheSunDisc) {
  LensFlare.OnEnterWorld();
  ASSERT_GT(LensFlare.m_dwSprites, 1u);
  for (uint32_t i = 0; i < LensFlare.m_dwSprites; ++i) {
    const FlareSprite& s = LensFlare.m_Sprites[i];
    EXPECT_NE(s.pVB, nullptr) << i;
    EXPECT_NE(s.hTexture, Handle("system_white.dds")) << i << ": a texture of its own";
  }
  EXPECT_FALSE(InErrorFile("Texture does not exist!"));
  LookOffTheSun(10);
  Frame();
  EXPECT_EQ(LensFlare.m_hSunTexture, Handle("lensflare_sun.dds"));
}

}  // namespace
