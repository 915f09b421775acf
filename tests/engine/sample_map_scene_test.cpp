// The bundled sample game run as the program runs it: the sample map is
// entered, frames are rendered, and the device's record shows the scene
// passes and what each drew, texture by texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/frame/winmain.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "platform/font/font_wrapper.h"
#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/window.h"
#include "player/player.h"
#include "render/object_mgr.h"
#include "render/renderer.h"
#include "render/skin_mesh.h"
#include "render/sky_projector.h"
#include "tests/support/sample_game.h"
#include "tests/support/temp_dir.h"
#include "world/env.h"
#include "world/grass.h"
#include "world/terrain.h"

namespace {

// The world is entered at the end of the program's first frame; the game
// frames count from the next one, so the 21st game frame is the 22nd.
constexpr int kFirstSceneFrame = 22;

// Draws of one rendered frame: per pass, per texture in pixel slot 0.
using PassDraws = std::map<std::string, std::map<std::string, int>>;

class SampleMap : public testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::copy(fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game", game.path(), fs::copy_options::recursive);
    // Straight into the sample map, without the start menu.
    game.Write("ar.cfg", "BackupConsole 0\nStartMenu 0\nrunworld maps\\map1.map\n");
    os::SetProgramFolder(game.path());
    os::SetEnv("APPDATA", appdata.path());
    os::UseVirtualClock(true);
  }

  // The program for `frames` frames; before each frame the draws of the
  // frame rendered last (if one was) are kept under its number and given to
  // `presented` (if given), then `before` (if given) runs with the number
  // of the frame to come.
  void Run(int frames, const std::function<void(int)>& before = {},
           const std::function<void(const gpu::FrameRecord&)>& presented = {}) {
    int n = 0;
    uint32_t presents = gpu::GetRecord().presents;
    os::SetIdleHook([&] {
      if (gpu::GetRecord().presents != presents) {
        presents = gpu::GetRecord().presents;
        drawn[n] = DrawsOf(gpu::GetRecord().lastFrame);
        paletteOf[n] = PalettesOf(gpu::GetRecord().lastFrame);
        gameFrame[n] = MainGame.m_nFrame;
        if (presented) presented(gpu::GetRecord().lastFrame);
      }
      testing_support::HoldStartCameraPost();
      os::AdvanceVirtualClock(1.0 / 60.0);
      if (before) before(n + 1);
      if (++n == frames) os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
    });
    ASSERT_EQ(WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL), 0);
    os::SetIdleHook(nullptr);
  }

  // The constant buffer in vertex slot 3 of the skinned pass's first draw, or 0.
  // Every skinned figure's: the farmer's and the villagers'.
  static std::set<uint32_t> PalettesOf(const gpu::FrameRecord& frame) {
    std::set<uint32_t> palettes;
    for (const gpu::DrawCall& d : frame.draws)
      if (d.drawn && d.pass == "RenderSkinMeshesOpaque")
        palettes.insert(d.Bound(gpu::Stage::Vertex, gpu::SlotKind::ConstantBuffer, 3));
    return palettes;
  }
  static PassDraws DrawsOf(const gpu::FrameRecord& frame) {
    std::map<uint32_t, std::string> names;
    for (int32_t slot = 1; slot < MAX_TEXTURES; ++slot)
      if (const strTexture* t = Renderer.GetTexture(slot); t && t->view) names[t->view->Id()] = t->name;
    PassDraws out;
    for (const gpu::DrawCall& d : frame.draws) {
      if (!d.drawn) continue;
      const auto name = names.find(d.Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 0));
      ++out[d.pass][name == names.end() ? "" : name->second];
    }
    return out;
  }

  testing_support::TempDir game;
  testing_support::TempDir appdata;
  testing_support::ScopedCurrentDir cwd{game.path()};
  std::map<int, PassDraws> drawn;       // by the number of the frame that drew
  std::map<int, uint32_t> gameFrame;    // the game frame counter after it
  std::map<int, std::set<uint32_t>> paletteOf;  // the bone palettes its skinned pass bound
};

// The world is drawn from the 21st game frame on. The camera starts in the
// player's eyes at the start point, looking along +z over the yard, and from
// the next frame on stands on its post west of the yard. The barn (its own
// red planks) lies behind the player but within 20 of his eyes, so it is
// drawn from the first frame, and from the post it stays in view with the
// rest of the yard. The tractor and the plough are drawn with their paint,
// once a frame each, and so are three of the four start vehicles, made of
// them: the old pickup and the L94 of the tractor, the Q3 baler of the
// plough. The street lamps, the power poles and the fireplace share the
// planks, and so do the greenhouse's benches, its watering button and its
// humidity arrow; the wind turbine's tower, motor and rotor are white, and
// so are the greenhouse's hall, its hydro cabinet and its fifteen doors, and
// so is the tractor's power take-off stub; the plough's prop leg has the
// planks. The trailer's chassis, drawbar and thill are white and so is the
// grain store's chute; the trailer's body and the store have the planks. The
// sky dome is left to the sky pass, which draws it once.
TEST_F(SampleMap, TheWorldIsDrawnFromThe21stGameFrameTextureByTexture) {
  Run(40);
  ASSERT_TRUE(drawn.count(kFirstSceneFrame)) << "the first frame that renders the world";
  EXPECT_EQ(gameFrame[kFirstSceneFrame], 21u);
  for (const auto& [n, passes] : drawn) {
    SCOPED_TRACE(n);
    if (n < kFirstSceneFrame) {
      EXPECT_FALSE(passes.count("RenderMeshesOpaque"));
      continue;
    }
    // The well, the gate, the crate and the door, the two lamps, three poles
    // and the fireplace, and the fence posts once the placements stream in,
    // the trailer's body and the grain store; the barn's own planks; the
    // turbine's parts; the tractor and the plough; the seeder, the combine
    // with its feeder and the header with its reel, knife and auger (7); of
    // the player's start: the K500 trailer's body, the baler's frame and
    // prop leg and the pan on the kitchen stove (4), and in white the two
    // start tractors' stubs, the K500's chassis, drawbar and thill and the
    // stove (6).
    const std::map<std::string, int>& opaque = passes.at("RenderMeshesOpaque");
    ASSERT_TRUE(opaque.count("tractor01.dds"));
    EXPECT_EQ(opaque.at("tractor01.dds"), 2 + 3);
    ASSERT_TRUE(opaque.count("wood01.dds"));
    EXPECT_GE(opaque.at("wood01.dds"), 2);
    EXPECT_LE(opaque.at("wood01.dds"), 4 + 6 + 17 + 4 + 1 + 2 + 4);
    // The barn, and of the farm barn's three walls, the silo's broken one,
    // the five farm buildings' broken walls and the pasture's broken wall
    // those in view (or, merged, their buildings' display objects).
    ASSERT_TRUE(opaque.count("barn01.dds")) << "the barn stays in view";
    EXPECT_GE(opaque.at("barn01.dds"), 1);
    EXPECT_LE(opaque.at("barn01.dds"), 1 + 3 + 1 + 5 + 1);
    for (const auto& [texture, count] : opaque)
      if (texture != "wood01.dds" && texture != "barn01.dds" && texture != "tractor01.dds") {
        EXPECT_EQ(texture, "system_white.dds");
        EXPECT_LE(count, 3 + 17 + 1 + 4 + 7 + 6);
      }
    ASSERT_TRUE(passes.count("RenderSky"));
    EXPECT_EQ(passes.at("RenderSky").size(), 1u) << "one draw, with the ten o'clock sky";
    EXPECT_EQ(passes.at("RenderSky").begin()->first, "sky_noon.dds");
    EXPECT_EQ(passes.at("RenderSky").begin()->second, 1);
  }
  EXPECT_GT(drawn.rbegin()->second.at("RenderMeshesOpaque").at("wood01.dds"),
            drawn[kFirstSceneFrame + 1].at("RenderMeshesOpaque").at("wood01.dds"))
      << "the posts came in";
}

// The barn lamp carries the lamp glow. The lamp starts switched off, as a
// light with an action does, and its glow is not drawn; once it is switched
// on the glow fades in and the effects pass draws it every frame from the
// glow texture.
TEST_F(SampleMap, TheBarnLampsGlowIsDrawnWhileTheLampIsOn) {
  constexpr int kSwitchedOn = 30;
  Run(60, [](int n) {
    if (n != kSwitchedOn) return;
    HOBJECT lamp = Engine.FindObject("barn_lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_FALSE(lamp->bLightOn);
    lamp->bLightOn = true;
  });
  int lit = 0;
  for (const auto& [n, passes] : drawn) {
    SCOPED_TRACE(n);
    if (n < kSwitchedOn + 2) {
      EXPECT_TRUE(n < kFirstSceneFrame || n >= kSwitchedOn || !passes.count("RenderFX"));
      continue;
    }
    ASSERT_TRUE(passes.count("RenderFX"));
    EXPECT_EQ(passes.at("RenderFX"), (std::map<std::string, int>{{"fx_glow.dds", 1}}));
    ++lit;
  }
  EXPECT_GT(lit, 20);
}

// Every placement drawn as a far sprite stands on the terrain, at its
// height: the far hedge's sprites sit on the ground, not beyond the
// terrain's edge in the sky.
TEST_F(SampleMap, TheFarSpritesStandOnTheGround) {
  int checked = 0;
  Run(kFirstSceneFrame + 2, [&](int n) {
    if (n != kFirstSceneFrame + 2) return;
    for (const ObjectDef& def : ObjectMgr.m_Defs) {
      if (!def.bSprite) continue;
      for (const ObjectInstance& instance : def.instances) {
        SCOPED_TRACE(instance.szName);
        float ground = 0.0f;
        ASSERT_TRUE(Terrain.GetHeight(&instance.position, &ground)) << "off the terrain";
        EXPECT_NEAR(instance.position.y, ground, 0.5f);
        ++checked;
      }
    }
  });
  EXPECT_GE(checked, 9) << "the far hedge's nine bushes";
}

// The bytes of a buffer, through a staging copy.
std::vector<uint8_t> BufferBytes(gpu::Buffer* buffer) {
  gpu::BufferDesc desc;
  buffer->GetDesc(&desc);
  desc.usage = gpu::Usage::Staging;
  desc.bindFlags = 0;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
  gpu::Buffer* staging = nullptr;
  std::vector<uint8_t> bytes(desc.byteWidth);
  if (FAILED(g_D3DMain.g_pd3dDevice->CreateBuffer(&desc, nullptr, &staging))) return {};
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  context->CopyResource(staging, buffer);
  gpu::MappedSubresource mapped;
  if (SUCCEEDED(context->Map(staging, 0, gpu::Map::Read, 0, &mapped))) {
    std::memcpy(bytes.data(), mapped.data, bytes.size());
    context->Unmap(staging, 0);
  }
  staging->Release();
  return bytes;
}

// The farmer stands in front of the camera: from the first drawn frame on
// the skinned pass draws his one mesh every frame with his 8192-byte bone
// palette, and casts his shadow. Once actions run and the player stands
// beside him he idles, and his palette changes from frame to frame; the barn
// door's action makes him wave.
TEST_F(SampleMap, TheFarmerIsDrawnByTheSkinnedPassEveryFrameAndWavesAtTheBarnDoor) {
  constexpr int kDoor = 36;
  uint32_t palette = 0, paletteBytes = 0;
  std::vector<std::vector<uint8_t>> idling;
  std::string before, after;
  Run(44, [&](int n) {
    HOBJECT farmer = Engine.FindObject("farmer");
    if (!farmer || !farmer->pSkinMesh) return;
    // He idles once the player comes within 5 of him (his action's
    // proximity trigger); the player starts 18 away, and stands where he is
    // put while the camera is held on its post.
    if (Engine.m_hCameraObject) Player.m_vPosition = farmer->position + math::Float3{0.0f, 0.0f, -3.0f};
    gpu::Buffer* bones = farmer->pSkinMesh->GetBoneBuffer();
    gpu::BufferDesc desc;
    bones->GetDesc(&desc);
    palette = bones->Id();
    paletteBytes = desc.byteWidth;
    if (n >= 30 && n < 33) idling.push_back(BufferBytes(bones));
    const strSkinMesh* clip = farmer->pSkinMesh->GetCurrentAnimation();
    if (n == kDoor) {
      before = clip ? clip->szName : "";
      EngineObject.TriggerAction(Engine.FindObject("barn_door"));
    }
    if (n == kDoor + 2) after = clip ? clip->szName : "";
  });
  EXPECT_EQ(paletteBytes, 8192u);
  for (const auto& [n, passes] : drawn) {
    if (n < kFirstSceneFrame) continue;
    SCOPED_TRACE(n);
    ASSERT_TRUE(passes.count("RenderSkinMeshesOpaque"));
    // The farmer with the village henhouse's two or three hens in his skin,
    // and in their own the three villagers of the farm and the village
    // yard's two.
    const std::map<std::string, int>& skinned = passes.at("RenderSkinMeshesOpaque");
    ASSERT_EQ(skinned.size(), 2u);
    EXPECT_EQ(skinned.at("villager01.dds"), 5);
    EXPECT_TRUE(skinned.at("farmer01.dds") == 3 || skinned.at("farmer01.dds") == 4) << skinned.at("farmer01.dds");
    EXPECT_TRUE(paletteOf[n].count(palette));
    EXPECT_TRUE(passes.count("RenderSkinMeshesShadow")) << "he casts a shadow";
  }
  ASSERT_EQ(idling.size(), 3u);
  EXPECT_NE(idling[0], idling[1]);
  EXPECT_NE(idling[1], idling[2]);
  EXPECT_EQ(before, "idle");
  EXPECT_EQ(after, "wave");
}

// With the developer switches on, every frame that draws the world also
// draws the overlays after the HUD: the camera coordinates with the world's
// name, the render statistics, the value table and the effect count of the
// light labels.
TEST_F(SampleMap, TheDeveloperSwitchesDrawTheOverlayTexts) {
  game.Write("ar.cfg",
             "BackupConsole 0\nStartMenu 0\nrunworld maps\\map1.map\nDrawCameraCoordinates 1\n"
             "PrintPolygonCount 1\nSystemDebug 1\nDebugLights 1\n");
  std::map<int, std::vector<std::u16string>> texts;  // by the number of the frame that drew them
  Run(kFirstSceneFrame + 2, [&](int n) {
    for (const font::DrawRecord& d : font::DrawRecords()) texts[n - 1].push_back(d.text);
    font::ClearDrawRecords();
  });
  const auto drew = [&](int n, const std::u16string& start) {
    for (const std::u16string& t : texts[n])
      if (t.rfind(start, 0) == 0) return true;
    return false;
  };
  for (int n : {kFirstSceneFrame, kFirstSceneFrame + 1}) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(drew(n, u"Camera at (")) << "the camera coordinates";
    EXPECT_TRUE(drew(n, u"Rendered mesh polygons: ")) << "the render statistics";
    EXPECT_TRUE(drew(n, u"Frame: ")) << "the value table";
    EXPECT_TRUE(drew(n, u"Total FX rendered: ")) << "the light labels";
    bool world = false;
    for (const std::u16string& t : texts[n]) world |= t.find(u"world maps\\map1.map") != std::u16string::npos;
    EXPECT_TRUE(world);
  }
}

}  // namespace

// The meadow's grass and the crops of the fields: nothing is built before
// world frame 30; from the worker's first rebuild after it (waited for, as
// the worker ticks every 400 ms of real time and the frames come faster),
// every frame draws each filled table of tufts and, once the fields have
// grown (on a day ten weeks after their sowing), of crop plants with one
// instanced draw. A save then writes the slot's cut-grass file, one byte
// for each of the meadow's 6,400 cells.
TEST_F(SampleMap, TheGrassAndTheCropsAreDrawnSoonAfterWorldFrame30AndASaveKeepsTheCutDaysAndTheGround) {
  constexpr int kFrames = 70, kSave = 65;
  constexpr uint32_t kCropsFrom = 50;
  std::map<int, std::map<std::string, int>> tables;  // by frame: mesh file -> filled render tables
  int ready = 0;
  Run(kFrames, [&](int n) {
    for (uint32_t t = 0; t < MAX_FIELDS_INSTANCE_TABLES; ++t) {
      const GrassInstanceTable& table = PGrsMgr.m_pTables[t];
      if (table.hRenderMesh && table.dwRenderCount) ++tables[n - 1][table.hRenderMesh->szFileName];
    }
    // The fields were sown on day 0, the first day: ten weeks on, the wheat
    // and the meadow's grass stand grown.
    if (MainGame.m_nFrame == 30) Env.SetDay(70);
    // Up to frame 59 each of the worker's ticks rebuilds: each of these
    // frames takes a rebuild over.
    if (MainGame.m_nFrame > 30 && MainGame.m_nFrame < 59) {
      for (int wait = 0; wait < 2000 && !PGrsMgr.TablesReady(); ++wait) os::Sleep(10);
      ASSERT_TRUE(PGrsMgr.TablesReady()) << "no rebuild in world frame " << MainGame.m_nFrame;
      if (!ready) ready = n;
    }
    if (n == kSave) {
      EXPECT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
    }
  });
  ASSERT_GT(ready, 0);
  int withGrass = 0;
  for (const auto& [n, passes] : drawn) {
    SCOPED_TRACE(n);
    int grass = 0, crops = 0, filled = 0;
    for (const auto& [mesh, count] : tables[n]) {
      grass += mesh.find("grass_tuft") != std::string::npos ? count : 0;
      crops += mesh.find("crop_") != std::string::npos ? count : 0;
      filled += count;
    }
    if (gameFrame[n] <= 30) {
      EXPECT_EQ(filled, 0) << "a table before world frame 30";
    }
    if (n < ready) continue;
    EXPECT_GT(grass, 0);
    // The fields' worker grows the plants from world frame 40 on.
    if (gameFrame[n] >= kCropsFrom) {
      EXPECT_GT(crops, 0);
    }
    int draws = 0;
    if (passes.count("EPGrsMgr::Render"))
      for (const auto& [texture, count] : passes.at("EPGrsMgr::Render")) draws += count;
    EXPECT_EQ(draws, filled) << "one draw a filled table";
    ++withGrass;
  }
  EXPECT_GT(withGrass, kFrames - ready - 5);

  std::vector<std::filesystem::path> saved, ground;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(appdata.path())) {
    if (entry.path().extension() == ".sks") saved.push_back(entry.path());
    if (entry.path().extension() == ".trn") ground.push_back(entry.path());
  }
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].filename(), "save0.sks");
  EXPECT_EQ(std::filesystem::file_size(saved[0]), 80u * 80u);
  // The same save keeps the pressed ground of the terrain's sectors.
  ASSERT_EQ(ground.size(), 1u);
  EXPECT_EQ(ground[0].filename(), "save0.trn");
  EXPECT_EQ(ground[0].parent_path(), saved[0].parent_path());
}

namespace {

// What a frame drew of the six settings the video settings hold (and the
// console and the command file write there): grass, flying dust, the rain's
// draws (its big drops are the detailed rain's), the bloom's bright pass,
// ambient occlusion, and the side of the near shadow map the sun shadows
// were drawn into.
struct SettingsSeen {
  int grass = 0, dust = 0, rain = 0, brightPass = 0, occlusion = 0;
  float shadowSide = 0;
};

SettingsSeen SeenIn(const gpu::FrameRecord& frame) {
  SettingsSeen seen;
  const uint32_t nearMap = SkyProjector.m_pZView[0] ? SkyProjector.m_pZView[0]->Id() : 0;
  for (const gpu::DrawCall& d : frame.draws) {
    if (!d.drawn) continue;
    seen.grass += d.pass == "EPGrsMgr::Render";
    seen.dust += d.pass == "CDust::Render";
    seen.rain += d.pass == "COpady::Render";
    seen.occlusion += d.pass == "RenderAO";
    seen.brightPass += d.StageOf(gpu::Stage::Pixel).entry == "DownScale3x3_BrightPass";
    if (nearMap && d.depthTarget == nearMap) seen.shadowSide = std::max(seen.shadowSide, d.viewport.width);
  }
  return seen;
}

// The ways a setting reaches the renderer: typed into the console, a line of
// the command file "ar.cfg" (run at start-up and replayed after the world's
// entry), or the video settings as the menu's video pages set them.
enum class Route { Console, CommandFile, VideoSettings };

struct RouteCase {
  const char* name;
  Route route;
};
void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kChangedSettings[] = {"DrawGrass 0",  "DrawDust 0", "DetailedRain 0",
                                            "DrawBlooms 0", "AOEnable 0", "DrawShadows 3"};

class SettingRoutes : public SampleMap, public testing::WithParamInterface<RouteCase> {};

}  // namespace

// Each of the six settings changed through each route changes what the
// frames draw. The world runs dry, then in rain (the flying dust needs dry
// weather, the drops rain); the route changes all six in the rain, and the
// dry weather comes back. Through the command file they are changed from
// the start.
TEST_P(SettingRoutes, EachOfTheSixChangesWhatIsDrawn) {
  const Route route = GetParam().route;
  std::string commands = "BackupConsole 0\nStartMenu 0\nrunworld maps\\map1.map\n";
  if (route == Route::CommandFile)
    for (const char* line : kChangedSettings) commands += std::string(line) + "\n";
  game.Write("ar.cfg", commands);
  // The phases by world frame: the grass grows (frame 30) and the worker
  // builds its tables; dry; rain; the change; dry again.
  constexpr uint32_t kDry = 42, kRain = 46, kChange = 50, kDryAgain = 54, kEnd = 58;
  std::map<std::string, std::vector<SettingsSeen>> phases;
  auto phaseOf = [&](uint32_t frame) -> const char* {
    if (frame > kDry + 1 && frame <= kRain) return "dry";
    if (frame > kRain + 2 && frame <= kChange) return "rain";
    if (frame > kChange + 1 && frame <= kDryAgain) return "changed, rain";
    if (frame > kDryAgain + 1 && frame <= kEnd) return "changed, dry";
    return nullptr;
  };
  Run(
      120,
      [&](int) {
        const uint32_t frame = MainGame.m_nFrame;
        if (frame == 30) Env.SetDay(70);
        if (frame > 30 && frame < kDry)
          for (int wait = 0; wait < 2000 && !PGrsMgr.TablesReady(); ++wait) os::Sleep(10);
        if (frame >= kDry) Env.SetWeather(frame >= kRain && frame < kDryAgain ? 0.9f : 0.0f);
        if (frame == kChange && route == Route::Console) {
          for (const char* line : kChangedSettings) {
            std::snprintf(Console.m_szInput, sizeof Console.m_szInput, "%s", line);
            Console.Interpret();
          }
        }
        if (frame == kChange && route == Route::VideoSettings) {
          VideoSettings& video = g_D3DMain.m_VideoSettings;
          video.DrawGrass = video.DrawDust = video.DetailedRain = video.DrawBlooms = false;
          video.AOEnable = 0;
          video.DrawShadows = 3;
        }
        if (frame >= kEnd) os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
      },
      [&](const gpu::FrameRecord& frame) {
        if (const char* phase = phaseOf(MainGame.m_nFrame)) phases[phase].push_back(SeenIn(frame));
      });
  for (const char* phase : {"dry", "rain", "changed, rain", "changed, dry"})
    ASSERT_FALSE(phases[phase].empty()) << "no frame " << phase;
  const bool changedFromTheStart = route == Route::CommandFile;
  for (const auto& [phase, frames] : phases) {
    SCOPED_TRACE(phase);
    const bool changed = changedFromTheStart || phase.rfind("changed", 0) == 0;
    const bool rain = phase.find("rain") != std::string::npos;
    for (const SettingsSeen& seen : frames) {
      EXPECT_EQ(seen.grass > 0, !changed) << "DrawGrass";
      EXPECT_EQ(seen.occlusion > 0, !changed) << "AOEnable";
      EXPECT_EQ(seen.brightPass > 0, !changed) << "DrawBlooms";
      // The high preset's quality 2 (maps of 1536), or 3 (4000).
      EXPECT_EQ(seen.shadowSide, changed ? 4000.0f : 1536.0f) << "DrawShadows";
      if (rain)
        EXPECT_EQ(seen.rain, changed ? 1 : 2) << "DetailedRain";
      else
        EXPECT_EQ(seen.dust > 0, !changed) << "DrawDust";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, SettingRoutes,
                         testing::Values(RouteCase{"TheConsole", Route::Console},
                                         RouteCase{"TheCommandFile", Route::CommandFile},
                                         RouteCase{"TheVideoSettings", Route::VideoSettings}),
                         [](const testing::TestParamInfo<RouteCase>& c) { return std::string(c.param.name); });
