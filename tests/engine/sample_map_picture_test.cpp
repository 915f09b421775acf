// The lit picture of the sample map, drawn for real (lavapipe here): one run
// of the program shows the same view several times with one thing changed
// between two frames, and each test compares the two pictures where the
// change should show. The regions are found from the scene's depth (each
// pixel's world position) and the objects' world boxes, not from pinned
// pixels, so the tests hold when the ground or the meshes change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/mouse.h"
#include "engine/main_game.h"
#include "engine/frame/winmain.h"
#include "engine/object.h"
#include "platform/gpu/display.h"
#include "platform/gpu/mode.h"
#include "platform/gpu/record.h"
#include "platform/math/matrix.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/window.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/sky_projector.h"
#include "tests/support/sample_game.h"
#include "tests/support/temp_dir.h"
#include "ui/menu.h"
#include "world/env.h"

namespace {

// A small screen the renderer takes (of 16:9, as the start camera was framed
// for), to keep the run cheap.
constexpr uint32_t kWidth = 1280, kHeight = 720;
// The game frame from which the world has settled for the pictures.
constexpr uint32_t kSettledGameFrame = 45;
// Bit 28 of an object's second flag word: it casts no sun shadow.
constexpr uint32_t kNoSunShadow = 0x10000000u;

// One presented frame: its colours and, per pixel, where the scene's depth
// puts it in the world (false where only the sky was drawn).
struct Picture {
  std::vector<uint8_t> rgba;
  std::vector<math::Float3> world;
  std::vector<bool> scene;
  math::Matrix viewProjection;
  math::Float3 eye;  // the camera's position

  float Luma(size_t pixel) const {
    const uint8_t* p = rgba.data() + pixel * 4;
    return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
  }
  // The screen position of a world point, or false behind the camera or off
  // the screen.
  bool Project(const math::Float3& point, float& x, float& y) const {
    const math::Float4 clip = math::Vector4Transform({point.x, point.y, point.z, 1.0f}, viewProjection);
    if (clip.w <= 0.0f) return false;
    x = (clip.x / clip.w + 1.0f) * 0.5f * kWidth;
    y = (1.0f - clip.y / clip.w) * 0.5f * kHeight;
    return x >= 0.0f && y >= 0.0f && x < kWidth && y < kHeight;
  }
};

// An axis-aligned world box.
struct Box {
  math::Float3 min, max;

  Box Grown(float by) const { return {{min.x - by, min.y - by, min.z - by}, {max.x + by, max.y + by, max.z + by}}; }
  float Distance(const math::Float3& p) const {
    const float dx = std::max({min.x - p.x, 0.0f, p.x - max.x});
    const float dy = std::max({min.y - p.y, 0.0f, p.y - max.y});
    const float dz = std::max({min.z - p.z, 0.0f, p.z - max.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  // Whether the ray from `from` along `direction` meets the box.
  bool Hit(const math::Float3& from, const math::Float3& direction) const {
    float near = 0.0f, far = 1e30f;
    const float o[3] = {from.x, from.y, from.z}, d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
    for (int axis = 0; axis < 3; ++axis) {
      if (std::fabs(d[axis]) < 1e-6f) {
        if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
        continue;
      }
      float t0 = (lo[axis] - o[axis]) / d[axis], t1 = (hi[axis] - o[axis]) / d[axis];
      if (t0 > t1) std::swap(t0, t1);
      near = std::max(near, t0);
      far = std::min(far, t1);
      if (near > far) return false;
    }
    return true;
  }
};

float Distance(const math::Float3& a, const math::Float3& b) { return std::sqrt(math::LengthSquared(a - b)); }

// The pixels of a picture's scene that a rule picks, by their world position.
using Region = std::vector<size_t>;

Region Pick(const Picture& picture, const std::function<bool(const math::Float3&)>& rule) {
  Region region;
  for (size_t i = 0; i < picture.world.size(); ++i)
    if (picture.scene[i] && rule(picture.world[i])) region.push_back(i);
  return region;
}

// The sky dome's pixels: it stands farther off than anything on the map.
constexpr float kSkyDistance = 1000.0f;
Region SkyOf(const Picture& picture) {
  Region region;
  for (size_t i = 0; i < picture.scene.size(); ++i)
    if (picture.scene[i] && Distance(picture.world[i], picture.eye) > kSkyDistance) region.push_back(i);
  return region;
}

float MeanLuma(const Picture& picture, const Region& region) {
  double sum = 0.0;
  for (size_t i : region) sum += picture.Luma(i);
  return region.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(region.size()));
}

// How sharp the picture is over a rectangle: the mean difference of the
// luma of neighbouring pixels.
float Sharpness(const Picture& picture, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
  double sum = 0.0;
  size_t count = 0;
  for (uint32_t y = top; y + 1 < bottom; ++y)
    for (uint32_t x = left; x + 1 < right; ++x) {
      const size_t i = size_t{y} * kWidth + x;
      sum += std::fabs(picture.Luma(i) - picture.Luma(i + 1)) + std::fabs(picture.Luma(i) - picture.Luma(i + kWidth));
      count += 2;
    }
  return count ? static_cast<float>(sum / static_cast<double>(count)) : 0.0f;
}

class SampleMapPicture : public testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const std::string why = gpu::RequestMode(gpu::Mode::Execute);
    ASSERT_TRUE(why.empty()) << "no Vulkan device for the picture (tools/setup installs lavapipe): " << why;
    gpu::PlatformConfig platform = gpu::DefaultPlatform();
    platform.adapters[0].outputs[0].modes = {{kWidth, kHeight, {60, 1}, gpu::Format::R8G8B8A8_UNORM}};
    gpu::ConfigurePlatform(platform);
    fs::copy(fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game", game.path(), fs::copy_options::recursive);
    // Straight into the sample map; what moves by itself from frame to
    // frame (grass in the wind, dust, birds) stays out of the picture, and
    // so does the HUD (its boxes, and its loading fade over the first two
    // seconds of the world).
    game.Write("ar.cfg", "BackupConsole 0\nStartMenu 0\nrunworld maps\\map1.map\nDrawGrass 0\nDrawDust 0\n"
                         "DrawBirds 0\nDrawHUD 0\n");
    os::SetProgramFolder(game.path());
    os::SetEnv("APPDATA", appdata.path());
    os::UseVirtualClock(true);
  }
  void TearDown() override {
    gpu::ConfigurePlatform(gpu::DefaultPlatform());
    gpu::RequestMode(gpu::Mode::RecordOnly);
  }

  // The program until the last frame named in `shots`. Frames count as
  // they are presented, from 0 for the first one after the world has
  // settled (the loading screen is gone from game frame 39, the camera
  // stands on its post, the occlusion has run for many frames); the world
  // is set to noon and the terrain detail to low once it is entered.
  // `before` runs before each later frame with its number, and each frame
  // named in `shots` is kept under its name.
  void Run(const std::map<int, std::string>& shots, const std::function<void(int)>& before) {
    int n = -1;
    bool closing = false, noon = false;
    const int last = shots.rbegin()->first;
    uint32_t presents = gpu::GetRecord().presents;
    os::SetIdleHook([&] {
      if (closing) return;
      if (Engine.m_bWorldLoaded && !noon) {
        Env.SetHour(12);
        // The terrain at its low detail, untessellated, as the video
        // options set it: lavapipe rasterises in software, where the High
        // preset's terrain costs seconds a frame.
        g_D3DMain.m_VideoSettings.TerrainDetail = -1;
        noon = true;
      }
      if (gpu::GetRecord().presents != presents) {
        presents = gpu::GetRecord().presents;
        if (n >= 0 || MainGame.m_nFrame >= kSettledGameFrame) ++n;
        if (const auto shot = shots.find(n); shot != shots.end()) pictures[shot->second] = Capture();
        if (n == last) {
          closing = true;
          os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
          return;
        }
        if (n >= 0) before(n + 1);
      }
      testing_support::HoldStartCameraPost();
      os::AdvanceVirtualClock(1.0 / 60.0);
    });
    ASSERT_EQ(WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL), 0);
    os::SetIdleHook(nullptr);
    for (const auto& [frame, name] : shots) ASSERT_TRUE(pictures.count(name)) << "no picture of frame " << frame;
  }

  // The frame presented last and the world positions of its scene depth.
  static Picture Capture() {
    Picture picture;
    picture.viewProjection = math::MatrixMultiply(Camera.m_mView, Camera.m_mProjection);
    picture.eye = Camera.m_vPosition;
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(gpu::ReadPresentedFrame(picture.rgba, width, height));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    const std::vector<uint32_t> depth = SceneDepth();
    if (depth.size() != size_t{kWidth} * kHeight || picture.rgba.size() != depth.size() * 4) {
      ADD_FAILURE() << "no picture or no depth";
      return picture;
    }
    const math::Matrix inverse = math::MatrixInverse(picture.viewProjection);
    picture.world.resize(depth.size());
    picture.scene.resize(depth.size());
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const size_t i = size_t{y} * kWidth + x;
        const uint32_t d = depth[i] & 0xFFFFFFu;
        if (d >= 0xFFFFFFu) continue;  // cleared: the sky
        const math::Float4 ndc{(static_cast<float>(x) + 0.5f) / kWidth * 2.0f - 1.0f,
                               1.0f - (static_cast<float>(y) + 0.5f) / kHeight * 2.0f,
                               static_cast<float>(d) / 16777215.0f, 1.0f};
        const math::Float4 w = math::Vector4Transform(ndc, inverse);
        picture.world[i] = {w.x / w.w, w.y / w.w, w.z / w.w};
        picture.scene[i] = true;
      }
    return picture;
  }

  // The scene's depth-stencil texels (depth in the low 24 bits).
  static std::vector<uint32_t> SceneDepth() {
    gpu::Texture2D* depth = g_D3DMain.g_pDepthStencil;
    if (!depth) return {};
    gpu::Texture2DDesc desc;
    depth->GetDesc(&desc);
    desc.usage = gpu::Usage::Staging;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
    gpu::Texture2D* staging = nullptr;
    if (FAILED(g_D3DMain.g_pd3dDevice->CreateTexture2D(&desc, nullptr, &staging))) return {};
    gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
    context->CopyResource(staging, depth);
    std::vector<uint32_t> texels(size_t{desc.width} * desc.height);
    gpu::MappedSubresource mapped;
    if (SUCCEEDED(context->Map(staging, 0, gpu::Map::Read, 0, &mapped))) {
      for (uint32_t y = 0; y < desc.height; ++y)
        std::memcpy(texels.data() + size_t{y} * desc.width, static_cast<const uint8_t*>(mapped.data) + size_t{y} * mapped.rowPitch,
                    desc.width * 4);
      context->Unmap(staging, 0);
    }
    staging->Release();
    return texels;
  }

  static HOBJECT Find(const char* name) {
    HOBJECT o = Engine.FindObject(name);
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  static Box BoxOf(const char* name) {
    HOBJECT o = Find(name);
    return o ? Box{o->worldMin, o->worldMax} : Box{};
  }

  // The regions near the barn and off its walls: where the sunlight on its
  // way meets the barn's walls (the lower part of its box, inside the
  // roof's overhang: the roof narrows above them), and where the sun passes
  // the whole box by a margin (the shadow's edge is soft).
  static void PickBarnShadow(const Picture& lit, Region& shaded, Region& sunny) {
    HOBJECT barn = Find("barn");
    if (!barn) return;
    const Box box{barn->worldMin, barn->worldMax}, near = box.Grown(25.0f), margin = box.Grown(2.0f);
    const Box walls{{box.min.x + 0.5f, box.min.y, box.min.z + 0.5f},
                    {box.max.x - 0.5f, box.min.y + 0.55f * (box.max.y - box.min.y), box.max.z - 0.5f}};
    const math::Float3 sun = Env.m_vSkyLightDir;
    shaded = Pick(lit, [&](const math::Float3& p) {
      return near.Distance(p) == 0.0f && box.Distance(p) > 0.3f && walls.Hit(p, -sun);
    });
    sunny = Pick(lit, [&](const math::Float3& p) {
      return near.Distance(p) == 0.0f && box.Distance(p) > 0.3f && !margin.Hit(p, -sun);
    });
  }

  testing_support::TempDir game;
  testing_support::TempDir appdata;
  testing_support::ScopedCurrentDir cwd{game.path()};
  std::map<std::string, Picture> pictures;
};


// The barn's shadow: the sun is kept at noon; in one frame the barn casts its
// shadow, in the next it does not. What lies behind the barn as the sunlight
// travels is darker with the shadow; what the sun reaches past the barn's
// box is not.
TEST_F(SampleMapPicture, TheBarnsShadowDarkensTheGroundOnTheSideAwayFromTheSun) {
  Region shaded, sunny;
  Run({{0, "shadow"}, {1, "no shadow"}}, [&](int) {
    // Both cascades are drawn again for the second frame, wherever the barn
    // lies in them.
    SkyProjector.m_bUpdateFar = true;
    PickBarnShadow(pictures["shadow"], shaded, sunny);
    if (HOBJECT barn = Find("barn")) barn->flags2 |= kNoSunShadow;
  });
  if (HasFatalFailure()) return;
  const Picture& lit = pictures["shadow"];
  const Picture& unshadowed = pictures["no shadow"];
  ASSERT_GT(shaded.size(), 100u) << "the barn's shadow is not in view";
  ASSERT_GT(sunny.size(), 500u);
  const float shadedLit = MeanLuma(lit, shaded), shadedUnshadowed = MeanLuma(unshadowed, shaded);
  const float sunnyLit = MeanLuma(lit, sunny), sunnyUnshadowed = MeanLuma(unshadowed, sunny);
  EXPECT_LT(shadedLit, 0.92f * shadedUnshadowed) << "the barn's shadow";
  EXPECT_NEAR(sunnyLit, sunnyUnshadowed, 0.02f * sunnyUnshadowed) << "outside the barn's shadow";
}

// Ambient occlusion: in one frame it is on, in the next `AOEnable` is 0.
// Where the barn meets the ground (the foot of its walls and the ground
// along them) the occlusion darkens the picture; on open ground well away
// from every wall it does much less.
TEST_F(SampleMapPicture, AmbientOcclusionDarkensTheCornerWhereTheBarnMeetsTheGround) {
  Box barn;
  Run({{0, "occlusion"}, {1, "no occlusion"}}, [&](int) {
    barn = BoxOf("barn");
    g_D3DMain.m_VideoSettings.AOEnable = 0;
  });
  if (HasFatalFailure()) return;
  const Picture& occluded = pictures["occlusion"];
  const Picture& open = pictures["no occlusion"];
  const float base = barn.min.y;
  const Region corner = Pick(occluded, [&](const math::Float3& p) {
    return barn.Distance(p) < 0.3f && p.y - base < 0.3f;
  });
  // Flat ground at a distance from the barn: there is nothing around it to
  // occlude it.
  const Box near = barn.Grown(30.0f);
  const Region ground = Pick(occluded, [&](const math::Float3& p) {
    return near.Distance(p) == 0.0f && barn.Distance(p) > 6.0f && p.y - base < 0.3f;
  });
  ASSERT_GT(corner.size(), 300u) << "the foot of the barn is not in view";
  ASSERT_GT(ground.size(), 1000u);
  const float cornerOn = MeanLuma(occluded, corner), cornerOff = MeanLuma(open, corner);
  const float groundOn = MeanLuma(occluded, ground), groundOff = MeanLuma(open, ground);
  // At noon the sun gives most of the light and the occlusion takes from
  // the ambient part alone: a few per cent.
  EXPECT_LT(cornerOn, 0.975f * cornerOff) << "the corner is not darker with the occlusion";
  EXPECT_NEAR(groundOn, groundOff, 0.01f * groundOff) << "the occlusion darkens open ground";
}

// Noon and night: at night the sky is dark; the barn lamp, switched on,
// lights the barn's wall within a few metres of it (brighter than that wall
// in the noon shade, as the noon sun stands behind the barn) and leaves what
// lies beyond its range as it was.
TEST_F(SampleMapPicture, AtNightTheSkyIsDarkAndTheBarnLampLightsTheWall) {
  constexpr int kNight = 1, kLampOn = 4, kLit = 7;
  math::Float3 lamp;
  Box barn;
  Run({{0, "noon"}, {kLampOn - 1, "night"}, {kLit, "lamp"}}, [&](int n) {
    if (n == kNight) Env.SetHour(0);
    if (HOBJECT o = Engine.FindObject("barn_lamp")) {
      o->bLightOn = n >= kLampOn;
      lamp = o->position;
    }
    if (n == kLit) barn = BoxOf("barn");
  });
  if (HasFatalFailure()) return;
  const Picture& noon = pictures["noon"];
  const Picture& night = pictures["night"];
  const Picture& lit = pictures["lamp"];
  const Region wall = Pick(night, [&](const math::Float3& p) {
    return barn.Distance(p) < 0.25f && Distance(p, lamp) > 1.0f && Distance(p, lamp) < 5.0f;
  });
  const Region beyond = Pick(night, [&](const math::Float3& p) {
    return Distance(p, lamp) > 20.0f && Distance(p, night.eye) < kSkyDistance;
  });
  ASSERT_GT(wall.size(), 300u) << "the wall under the lamp is not in view";
  ASSERT_GT(beyond.size(), 10000u);
  const float wallNight = MeanLuma(night, wall), wallLit = MeanLuma(lit, wall);
  const float beyondNight = MeanLuma(night, beyond), beyondLit = MeanLuma(lit, beyond);
  const float wallNoon = MeanLuma(noon, wall);
  const Region sky = SkyOf(noon);
  ASSERT_GT(sky.size(), 10000u);
  const float skyNoon = MeanLuma(noon, sky), skyNight = MeanLuma(night, sky);
  EXPECT_GT(wallLit, 1.3f * wallNight) << "the lamp does not light the wall";
  EXPECT_GT(wallLit, wallNight + 15.0f) << "the lamp's light on the wall is hardly seen";
  // The night's own light is dark: the lamp, not the night, lights the wall
  // near the shaded wall's noon brightness.
  EXPECT_GT(wallLit, 0.75f * wallNoon) << "the lit wall at night is much darker than the wall in the noon shade";
  EXPECT_LT(wallNight, 0.5f * wallNoon) << "the wall at night is as light as in the noon shade";
  EXPECT_NEAR(beyondLit, beyondNight, 0.1f * beyondNight + 2.0f) << "the lamp reaches beyond its range";
  EXPECT_LT(skyNight, 0.3f * skyNoon) << "the night sky is not dark";
}

// Through the day, the hour set from the console's way in: the yard's
// ground is darkest at night, below a third of noon's brightness at
// midnight and at nine in the evening, lies between the night and noon at
// six in the evening, and no frame has more than 2 % of its pixels clipped
// white (lamps and sky alike).
TEST_F(SampleMapPicture, TheNightIsDarkerThanTheDayAndNoFrameIsBlownOut) {
  constexpr int kHours[] = {0, 6, 12, 18, 21};
  constexpr int kFramesAnHour = 3;  // the probe and the lamps follow within them
  std::map<int, std::string> shots;
  for (int i = 0; i < 5; ++i) shots[kFramesAnHour * (i + 1)] = std::to_string(kHours[i]);
  Box ground;
  Run(shots, [&](int n) {
    if ((n - 1) % kFramesAnHour == 0 && (n - 1) / kFramesAnHour < 5) Env.SetHour(kHours[(n - 1) / kFramesAnHour]);
    ground = BoxOf("grass").Grown(0.3f);
  });
  if (HasFatalFailure()) return;
  std::map<int, float> luma;
  for (int hour : kHours) {
    SCOPED_TRACE(hour);
    const Picture& picture = pictures[std::to_string(hour)];
    const Region yard = Pick(picture, [&](const math::Float3& p) { return ground.Distance(p) == 0.0f; });
    ASSERT_GT(yard.size(), 100000u) << "the yard's ground is not in view";
    luma[hour] = MeanLuma(picture, yard);
    size_t clipped = 0;
    for (size_t i = 0; i < picture.rgba.size(); i += 4)
      clipped += picture.rgba[i] >= 250 && picture.rgba[i + 1] >= 250 && picture.rgba[i + 2] >= 250;
    EXPECT_LE(clipped, picture.rgba.size() / 4 / 50) << "pixels clipped white";
  }
  EXPECT_LT(luma[0], luma[12] / 3) << "midnight";
  EXPECT_LT(luma[21], luma[12] / 3) << "nine in the evening";
  EXPECT_GT(luma[18], std::max(luma[0], luma[21])) << "the evening is no lighter than the night";
  EXPECT_LT(luma[18], luma[12]) << "the evening is no darker than noon";
  EXPECT_GT(luma[6], luma[0]) << "the morning is no lighter than midnight";
}

// The menu open over the world: the frame behind it is blurred. The same
// view with the menu and without it: over the barn (planks, edges) the
// picture is much less sharp. Its mean brightness falls as the blur's taps
// weigh it: at a deviation of 5 the 15 taps of each of the two passes sum
// to less than 1.
TEST_F(SampleMapPicture, TheFrameBehindTheOpenMenuIsBlurred) {
  Box barn;
  Run({{0, "game"}, {1, "menu"}}, [&](int) {
    barn = BoxOf("barn");
    // The menu does not open over a tied camera; the post holds the view again after.
    Engine.SetCameraTied(false);
    Menu.On(33);  // a page that draws nothing of its own over the scene
    Engine.SetCameraTied(true);
    Mouse.m_State.yaw = Mouse.m_State.pitch = 3.14159265358979;  // its cursor in the lower right corner
  });
  if (HasFatalFailure()) return;
  const Picture& game = pictures["game"];
  const Picture& menu = pictures["menu"];
  // The barn's walls and roof on the screen.
  float left = kWidth, top = kHeight, right = 0.0f, bottom = 0.0f;
  for (size_t i : Pick(game, [&](const math::Float3& p) { return barn.Distance(p) < 0.25f; })) {
    const float x = static_cast<float>(i % kWidth), y = static_cast<float>(i / kWidth);
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  }
  ASSERT_GT(right - left, 60.0f) << "the barn is not in view";
  ASSERT_GT(bottom - top, 30.0f);
  const auto at = [](float v) { return static_cast<uint32_t>(v); };
  const float sharp = Sharpness(game, at(left), at(top), at(right), at(bottom));
  const float blurred = Sharpness(menu, at(left), at(top), at(right), at(bottom));
  Region rect;
  for (uint32_t y = at(top); y < at(bottom); ++y)
    for (uint32_t x = at(left); x < at(right); ++x) rect.push_back(size_t{y} * kWidth + x);
  double taps = 0.0;
  for (int i = -7; i <= 7; ++i) taps += std::exp(-i * i / 50.0) / std::sqrt(2.0 * 3.14159265358979 * 25.0);
  EXPECT_LT(blurred, 0.6f * sharp) << "the frame behind the menu is not blurred";
  EXPECT_NEAR(MeanLuma(menu, rect) / MeanLuma(game, rect), taps * taps, 0.05);
}

// The shadow quality sets how soft the shadow's edge is, not how dark the
// shadow is: the barn's shadow is as dark at quality 2 (softness 0.45) as at
// quality 3 (0.16), and clearly darker than the ground without it. (At
// quality 1 the barn, more than 46 from the camera, casts no near shadow.)
TEST_F(SampleMapPicture, TheBarnsShadowIsAsDarkAtShadowQualitiesTwoAndThree) {
  Region shaded, sunny;
  // A frame to settle after each change: the maps are made anew for a
  // quality.
  Run({{2, "quality 2"}, {4, "quality 3"}, {5, "no shadow"}}, [&](int n) {
    SkyProjector.m_bUpdateFar = true;
    if (n == 1) g_D3DMain.m_VideoSettings.DrawShadows = 2;
    if (n == 3) {
      PickBarnShadow(pictures["quality 2"], shaded, sunny);
      g_D3DMain.m_VideoSettings.DrawShadows = 3;
    }
    if (n == 5)
      if (HOBJECT barn = Find("barn")) barn->flags2 |= kNoSunShadow;
  });
  if (HasFatalFailure()) return;
  ASSERT_GT(shaded.size(), 100u) << "the barn's shadow is not in view";
  const float two = MeanLuma(pictures["quality 2"], shaded), three = MeanLuma(pictures["quality 3"], shaded);
  const float unshadowed = MeanLuma(pictures["no shadow"], shaded);
  EXPECT_LT(two, 0.8f * unshadowed) << "the barn's shadow at quality 2";
  EXPECT_NEAR(three, two, 0.03f * unshadowed) << "the shadow at quality 3 against quality 2";
}

// The sky dome at noon has no seam: across the screen its brightness changes
// smoothly. At each column, the typical step over seven columns of sky (the
// median over the rows) is compared with the steps 20 columns to either
// side; a seam where a layer does not tile round the dome stands out of its
// neighbourhood by a few levels.
TEST_F(SampleMapPicture, TheSkyHasNoSeam) {
  Run({{0, "noon"}}, [](int) {});
  if (HasFatalFailure()) return;
  const Picture& noon = pictures["noon"];
  std::vector<bool> sky(noon.scene.size(), false);
  for (size_t i : SkyOf(noon)) sky[i] = true;
  constexpr uint32_t kSpan = 3, kAside = 20;
  constexpr size_t kLeastRows = 50;
  std::vector<float> step(kWidth, NAN);
  for (uint32_t x = kSpan; x + kSpan < kWidth; ++x) {
    std::vector<float> steps;
    for (uint32_t y = 0; y < kHeight; ++y) {
      bool open = true;
      for (uint32_t c = x - kSpan; c <= x + kSpan && open; ++c) open = sky[size_t{y} * kWidth + c];
      if (open) steps.push_back(noon.Luma(size_t{y} * kWidth + x + kSpan) - noon.Luma(size_t{y} * kWidth + x - kSpan));
    }
    if (steps.size() < kLeastRows) continue;
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    step[x] = steps[steps.size() / 2];
  }
  float worst = 0.0f;
  uint32_t worstAt = 0, columns = 0;
  for (uint32_t x = kAside; x + kAside < kWidth; ++x) {
    if (std::isnan(step[x]) || std::isnan(step[x - kAside]) || std::isnan(step[x + kAside])) continue;
    ++columns;
    const float bump = std::fabs(step[x] - 0.5f * (step[x - kAside] + step[x + kAside]));
    if (bump > worst) worst = bump, worstAt = x;
  }
  ASSERT_GT(columns, kWidth / 2) << "the sky is not in view";
  EXPECT_LT(worst, 1.5f) << "a seam in the sky at column " << worstAt;
}

}  // namespace
