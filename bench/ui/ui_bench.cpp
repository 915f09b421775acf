// The HUD pass's own cost: one full pass with four status boxes (money,
// clock, the driven vehicle, the condition bar) and a three-line message,
// against the same rectangles and texts drawn straight through ERect and
// EFont in the same run. The draws of one pass are counted first; the
// baseline then makes as many rectangle draws, each moved and coloured, and
// replays the pass's texts. The ratio of the two is what the HUD's layout,
// lookups and formatting add to its draws. Record-only device at 1024 x 768.
// Then the map screen's icons (below).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "engine/core/file_mgr.h"
#include "engine/core/program.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "platform/font/font_wrapper.h"
#include "platform/gpu/record.h"
#include "player/action.h"
#include "player/player.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/mesh_mgr.h"
#include "render/rect.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/simple_camera.h"
#include "ui/auto_map.h"
#include "ui/menu.h"
#include "ui/panel.h"

namespace {

namespace fs = std::filesystem;

// A text the pass drew, as EFont is asked for it.
struct TextDraw {
  std::string text;
  uint32_t colour;
  float size, x, y;
  int font;
  bool centre, right;
};

class Session {
 public:
  Session() : folder_("ui") {
    ready_ = CopyFolder("shaders") && CopyFolder("textures/hud") &&
             folder_.CopySampleFile("textures/misc/system_white.dds") && folder_.CopySampleFile("data/fonts/Rurer.OTF") &&
             folder_.CopySampleFile("scripts/lockit/text_keys.txt");
    if (!ready_) return;
    // The sample game's texts, as the program reads them.
    FileMgr.AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
    TextMgr.Init("");
    g_hWnd = bench::OpenBenchWindow("HudBench", 1024, 768);
    g_D3DMain.m_VideoSettings.Windowed = 1;
    ready_ = g_D3DMain.InitDevice() == S_OK;
    if (!ready_) return;
    Renderer.IndexTextures();
    CreateEffects();
    Font.Init();
    Panel.OnEnterWorld();
    Panel.m_fLoadingFade = 0.0f;
    // The four boxes: the money and clock boxes of the entry, the driven
    // vehicle's and the condition bar of a seated player; nothing ages.
    Player.m_bDrive = true;
    Player.m_fSpeed = 12.0f;
    Action.m_hSeat = &seat_;
    g_PlayerData.eat = 0.7f;
    g_PlayerData.sleep = 0.4f;
    AddPanelInfo("The barn needs a new roof before the winter comes. Take planks from the building store and "
                 "repair it with the hammer.",
                 1, "A job", false, 0, kHudWhite);
    Engine.m_fFrameTime = 0.0f;
    UpdatePanel();
    Measure();
  }
  ~Session() {
    if (!ready_) return;
    Action.m_hSeat = nullptr;
    ReleasePanel();
    Font.Release();
    ReleaseEffects();
    Renderer.ReleaseAllTextures();
    g_D3DMain.ReleaseDevice();
  }
  bool Ready() const { return ready_; }
  size_t RectDraws() const { return rectDraws_; }
  const std::vector<TextDraw>& Texts() const { return texts_; }

 private:
  bool CopyFolder(const char* folder) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TILLHOLM_SAMPLE_GAME) / folder))
      if (entry.is_regular_file() &&
          !folder_.CopySampleFile(fs::relative(entry.path(), TILLHOLM_SAMPLE_GAME).string()))
        return false;
    return true;
  }
  // One pass: its triangle draws (the rectangles) and its texts.
  void Measure() {
    g_D3DMain.g_pSwapChain->Present(0, 0);
    font::ClearDrawRecords();
    RenderPanel();
    for (const gpu::DrawCall& draw : gpu::GetRecord().frame.draws) rectDraws_ += draw.pass == "HUD";
    for (const font::DrawRecord& r : font::DrawRecords()) {
      const uint32_t argb = (r.color & 0xFF00FF00u) | ((r.color & 0xFFu) << 16) | ((r.color >> 16) & 0xFFu);
      texts_.push_back({std::string(r.text.begin(), r.text.end()), argb, r.size / g_D3DMain.ScaleY, r.x, r.y,
                        r.font.weight == font::kWeightBold ? 5 : 4, (r.flags & font::kAlignCenter) != 0,
                        (r.flags & font::kAlignRight) != 0});
    }
    g_D3DMain.g_pSwapChain->Present(0, 0);
  }

  bench::ScratchFolder folder_;
  StrObject seat_;
  bool ready_ = false;
  size_t rectDraws_ = 0;
  std::vector<TextDraw> texts_;
};

Session& TheSession() {
  static Session session;
  return session;
}

bool Premises(benchmark::State& state) {
  Session& s = TheSession();
  return bench::Premise(state, s.Ready(), "the device, the HUD pictures or the font could not be had") &&
         bench::Premise(state, s.RectDraws() >= 15 && s.Texts().size() >= 36,
                        "the pass drew " + std::to_string(s.RectDraws()) + " rectangles and " +
                            std::to_string(s.Texts().size()) + " texts, not the four boxes and the message");
}

void BM_HudPass(benchmark::State& state) {
  if (!Premises(state)) return;
  for (auto _ : state) {
    RenderPanel();
    g_D3DMain.g_pSwapChain->Present(0, 0);
  }
  state.counters["rects"] = static_cast<double>(TheSession().RectDraws());
  state.counters["texts"] = static_cast<double>(TheSession().Texts().size());
}

// The baseline: the pass's draws without the HUD around them.
void BM_SameDrawsDirect(benchmark::State& state) {
  if (!Premises(state)) return;
  const Session& s = TheSession();
  ERect& white = Panel.m_White;
  for (auto _ : state) {
    ERect::Begin2D();
    for (size_t i = 0; i < s.RectDraws(); ++i) {
      const float at = static_cast<float>(i % 64) * 10.0f;
      white.SetPosition(at, at, at + 50.0f, at + 20.0f);
      white.SetColor(0xff000000u | static_cast<uint32_t>(i));
      white.Render(true);
    }
    for (const TextDraw& t : s.Texts()) Font.DrawText(t.text.c_str(), t.colour, t.size, t.font, t.centre, t.right, t.x, t.y);
    ERect::End2D();
    g_D3DMain.g_pSwapChain->Present(0, 0);
  }
}

// --- the map screen ---
// One map render with 500 place icons, each drawn as the map draws it: its
// shadow, then itself, every quad written into the shared six-vertex buffer
// and drawn on its own; against the same 1000 quads written into one buffer
// and drawn at once, after the same render.
constexpr int kPlaceIcons = 500;

struct MapSession {
  MapSession() {
    if (!TheSession().Ready()) return;
    std::snprintf(Engine.m_szCurrentWorld, sizeof Engine.m_szCurrentWorld, "%s", "maps\\map1.map");
    PAutoMap.OnEnterWorld();
    Menu.m_bActive = Menu.m_bMapMode = true;
    PAutoMap.RequestSize(1024, 1024);
    PAutoMap.Render();
    icon = Renderer.AddTexture("icon_place_bed.tga", false);
    ready = PAutoMap.HasTarget() && icon != 0 &&
            g_D3DMain.CreateVertexBuffer(kPlaceIcons * 2 * CPautoMap::kIconVertexBytes, &quads, gpu::Usage::Dynamic,
                                         gpu::CPU_ACCESS_WRITE) == S_OK;
    vertices.resize(kPlaceIcons * 2 * 6);
    for (size_t i = 0; i < vertices.size(); ++i) {
      vertices[i].position = math::Float3{static_cast<float>(i % 97) * 20.0f, 0.0f, static_cast<float>(i / 97) * 20.0f};
      vertices[i].tangent = math::Float3{1.0f, 1.0f, 1.0f};
      vertices[i].binormal = math::Float3{1.0f, 0.0f, 0.0f};
    }
  }
  ~MapSession() {
    SafeRelease(&quads);
    PAutoMap.OnLeaveWorld();
    Menu.m_bActive = Menu.m_bMapMode = false;
  }
  bool ready = false;
  int32_t icon = 0;
  gpu::Buffer* quads = nullptr;
  std::vector<AR_VERTEX> vertices;
};

MapSession& TheMapSession() {
  static MapSession session;
  return session;
}

bool MapPremises(benchmark::State& state) {
  return Premises(state) &&
         bench::Premise(state, TheMapSession().ready, "the map's target, its icon or the quads' buffer could not be had");
}

void BM_MapRenderWith500PlaceIcons(benchmark::State& state) {
  if (!MapPremises(state)) return;
  const MapSession& m = TheMapSession();
  for (auto _ : state) {
    PAutoMap.Render();
    for (int i = 0; i < kPlaceIcons; ++i) {
      const math::Float3 at{static_cast<float>(i % 97) * 20.0f, 0.0f, static_cast<float>(i / 97) * 20.0f};
      PAutoMap.DrawIcon(at + math::Float3{3.2f, 0.0f, -3.2f}, nullptr, 150.0f, m.icon, Menu.m_nShadowColor, 0.6f);
      PAutoMap.DrawIcon(at, nullptr, 150.0f, m.icon, 0, 1.0f);
    }
    g_D3DMain.g_pSwapChain->Present(0, 0);
  }
}

// The baseline: the same render, then the 1000 quads from one buffer in one draw.
void BM_MapRenderWithTheQuadsInOneDraw(benchmark::State& state) {
  if (!MapPremises(state)) return;
  MapSession& m = TheMapSession();
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  for (auto _ : state) {
    PAutoMap.Render();
    Renderer.BindTexture(context, 0, m.icon);
    g_D3DMain.MapAndCopy(context, m.quads, m.vertices.data(), static_cast<uint32_t>(m.vertices.size() * sizeof(AR_VERTEX)),
                         "bench quads");
    SetInputLayoutOf(context, Fx::Mesh);
    SetEffect(context, EffectId(Fx::MeshPAutoMap));
    BindSimpleCamera(context);
    SetBlendState(context, 1);
    const uint32_t stride = sizeof(AR_VERTEX), offset = 0;
    context->IASetVertexBuffers(0, 1, &m.quads, &stride, &offset);
    context->Draw(static_cast<uint32_t>(m.vertices.size()), 0);
    SetBlendState(context, 0);
    g_D3DMain.g_pSwapChain->Present(0, 0);
  }
}

}  // namespace

BENCHMARK(BM_HudPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SameDrawsDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapRenderWith500PlaceIcons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapRenderWithTheQuadsInOneDraw)->Unit(benchmark::kMicrosecond);
