// Poles and cables: the pole script is the first of "scripts\slupy" that
// names the world; a line of n poles with k sockets hangs (n - 1) x k wires
// of ten sagging pieces, twelve vertices each, with the sway weight and the
// phase in the colours; far pairs, short pieces and thin cables are left
// out, the array stops short of its end, a missing pole or socket has no
// wire, the cables are rebuilt after a 20-unit move and drawn in one draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "platform/gpu/record.h"
#include "platform/os/files.h"
#include "render/gpu_objects.h"
#include "render/camera.h"
#include "render/render_states.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "tests/world/world_draw_fixture.h"
#include "tests/world/world_objects_fixture.h"
#include "world/poles.h"

namespace {

using gpu::SlotKind;
using gpu::Stage;
using world_testing::Near;

const char* const kPoleMesh = "meshes\\pole.x";
const math::Float3 kLeft{-0.8f, 8.0f, 0.0f}, kRight{0.8f, 8.0f, 0.0f};
constexpr float kSpacing = 30.0f;  // between the poles, along z

class Poles : public world_testing::WorldObjectsTest {
 protected:
  void SetUp() override {
    WorldObjectsTest::SetUp();
    for (int i = 0; i < 15; ++i) m_SocketNames.push_back("w" + std::to_string(i));
    std::vector<world_testing::NamedSocket> sockets = {{"wire_left", kLeft}, {"wire_right", kRight}};
    for (int i = 0; i < 15; ++i) sockets.push_back({m_SocketNames[i].c_str(), {0.1f * i, 9.0f, 0.0f}});
    SocketMesh(kPoleMesh, sockets);
    std::strcpy(Engine.m_szCurrentWorld, "maps\\test.map");
    Camera.m_vPosition = {0.0f, 0.0f, 0.0f};
    Camera.m_fFar = 1000.0f;
  }
  void TearDown() override {
    PoleMgr.OnLeaveWorld();
    WorldObjectsTest::TearDown();
  }
  // Poles "pole1".. along z from the origin.
  static void PlacePoles(int n, const char* mesh = kPoleMesh) {
    for (int i = 1; i <= n; ++i)
      Place(mesh, {0.0f, 0.0f, kSpacing * (i - 1)}, ("pole" + std::to_string(i)).c_str());
  }
  // A script of one line of those poles and sockets, read on entering the world.
  void OneLine(int poles, const std::vector<std::string>& sockets, const std::string& extra = "") {
    std::string text = "world maps\\test.map\nlinia\n" + extra;
    for (const std::string& s : sockets) text += "socket " + s + "\n";
    for (int i = 1; i <= poles; ++i) text += "slup pole" + std::to_string(i) + "\n";
    GameData("scripts\\slupy\\line.txt", text);
    PoleMgr.OnEnterWorld();
  }
  static void Build() { PoleMgr.BuildCables(Camera.m_vPosition); }
  static const CableVertex& Vertex(uint32_t i) { return PoleMgr.m_pVertices[i]; }
  static math::Float3 At(const CableVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }

  std::vector<std::string> m_SocketNames;
};

TEST_F(Poles, ALineOfThreePolesWithTwoSocketsDraws480Vertices) {
  PlacePoles(3);
  OneLine(3, {"wire_left", "wire_right"});
  Build();
  EXPECT_EQ(PoleMgr.m_dwVertices, 480u);
  EXPECT_EQ(PoleMgr.m_dwTriangles, 160u);
}

TEST_F(Poles, NPolesWithKSocketsHangNMinusOneTimesKWiresOfTenPieces) {
  const struct {
    int poles, sockets;
  } cases[] = {{1, 2}, {2, 1}, {4, 3}, {3, 0}};
  const std::vector<std::string> names = {"wire_left", "wire_right", "w0"};
  PlacePoles(4);
  for (const auto& c : cases) {
    OneLine(c.poles, std::vector<std::string>(names.begin(), names.begin() + c.sockets));
    Build();
    EXPECT_EQ(PoleMgr.m_dwVertices, static_cast<uint32_t>((c.poles - 1) * c.sockets * 10 * 12))
        << c.poles << " poles, " << c.sockets << " sockets";
  }
}

// The first wire runs from the last pole of the file towards the one before
// it: eleven points along the span, each lowered by the span times the sag
// factor times its share, joined by ribbons of the cable's thickness.
TEST_F(Poles, AWireSagsThroughItsElevenPointsWithItsSwayAndPhaseInTheColours) {
  PlacePoles(2);
  OneLine(2, {"wire_left"}, "grubosc_kabla 0.1\n");
  Build();
  ASSERT_EQ(PoleMgr.m_dwVertices, 120u);
  const PolePoint& from = PoleMgr.m_Lines[0].poles[1];
  const float sag = from.fSag[0], phase = from.fPhase[0];
  EXPECT_GE(sag, 0.3f);
  EXPECT_LT(sag, 0.44f);
  EXPECT_GE(phase, 0.0f);
  EXPECT_LT(phase, 6.2831855f);

  const math::Float3 a{kLeft.x, kLeft.y, kSpacing}, b{kLeft.x, kLeft.y, 0.0f};
  const float t[11] = {0, 0.05f, 0.125f, 0.225f, 0.375f, 0.5f, 0.625f, 0.775f, 0.875f, 0.95f, 1};
  const float drop[11] = {0, 0.006f, 0.012f, 0.018f, 0.0225f, 0.024f, 0.0225f, 0.018f, 0.012f, 0.006f, 0};
  const float sway[11] = {0, 0.1f, 0.2f, 0.3f, 0.375f, 0.4f, 0.375f, 0.3f, 0.2f, 0.1f, 0};
  const float green = static_cast<float>(static_cast<uint32_t>(phase * 255.0f) & 0xFF) / 255.0f;
  const math::Float3 up{0.0f, 0.1f * 0.5f, 0.0f};
  for (int k = 0; k < 10; ++k) {
    const math::Float3 p = a + (b - a) * t[k] - math::Float3{0, kSpacing * sag * drop[k], 0};
    const math::Float3 q = a + (b - a) * t[k + 1] - math::Float3{0, kSpacing * sag * drop[k + 1], 0};
    const math::Float3 w = math::Normalize(math::Cross({0, 1, 0}, q - p)) * (0.1f * 0.7f);
    const struct {
      math::Float3 at;
      bool end, upper;
      float u, v;
    } want[12] = {{p - w, false, false, 0.7f, 0}, {q - w, true, false, 0.3f, 0},  {p + w, false, false, 0.7f, 1},
                  {p + w, false, false, 0.7f, 1}, {q - w, true, false, 0.3f, 0},  {q + w, true, false, 0.3f, 1},
                  {p - up, false, false, 0.7f, 1}, {p + up, false, true, 0.7f, 0}, {q - up, true, false, 0.3f, 1},
                  {p + up, false, true, 0.7f, 0}, {q + up, true, true, 0.3f, 0},  {q - up, true, false, 0.3f, 1}};
    for (int i = 0; i < 12; ++i) {
      const CableVertex& v = Vertex(k * 12 + i);
      const std::string where = "piece " + std::to_string(k) + " vertex " + std::to_string(i);
      EXPECT_TRUE(Near(At(v), want[i].at, 2e-4f)) << where;
      const float weight = sway[want[i].end ? k + 1 : k];
      EXPECT_FLOAT_EQ(v.color[2], static_cast<float>(static_cast<uint32_t>(weight * 255.0f)) / 255.0f) << where;
      EXPECT_FLOAT_EQ(v.color[1], green) << where;
      EXPECT_FLOAT_EQ(v.color[0], want[i].upper ? 1.0f : 0.0f) << where;
      EXPECT_EQ(v.color[3], 0.0f) << where;
      EXPECT_EQ(v.uv[0], want[i].u) << where;
      EXPECT_EQ(v.uv[1], want[i].v) << where;
      EXPECT_EQ(v.uv[2], 0.0f) << where;
    }
  }
}

TEST_F(Poles, APairIsLeftOutOnlyWhenBothPolesAreBeyondTheFarDistanceAndFifty) {
  PlacePoles(3);
  OneLine(3, {"wire_left"});
  Camera.m_fFar = 100.0f;
  const struct {
    float z;
    uint32_t vertices;
  } cases[] = {{-149.0f, 120u}, {-151.0f, 0u}, {-100.0f, 240u}};
  for (const auto& c : cases) {
    Camera.m_vPosition = {0.0f, 0.0f, c.z};
    Build();
    EXPECT_EQ(PoleMgr.m_dwVertices, c.vertices) << "camera at z " << c.z;
  }
}

TEST_F(Poles, ShortPiecesAndThinCablesDrawNothing) {
  Place(kPoleMesh, {5.0f, 0.0f, 5.0f}, "pole1");
  Place(kPoleMesh, {5.0f, 0.0f, 5.0f}, "pole2");  // on the first: every piece shorter than 0.01
  OneLine(2, {"wire_left"});
  Build();
  EXPECT_EQ(PoleMgr.m_dwVertices, 0u);

  for (StrObject& o : Engine.m_Objects) Engine.DeleteObject(&o);
  PlacePoles(2);
  OneLine(2, {"wire_left"}, "grubosc_kabla 0.009\n");
  Build();
  EXPECT_EQ(PoleMgr.m_dwVertices, 0u) << "thinner than 0.01";
}

// Pieces are added while 33 places are left of 122880: 10238 of them.
TEST_F(Poles, TheArrayStopsShortOfItsEnd) {
  PlacePoles(70);
  std::vector<std::string> sockets = {"wire_left", "wire_right"};
  for (int i = 0; i < 13; ++i) sockets.push_back(m_SocketNames[i]);
  OneLine(70, sockets);
  Camera.m_fFar = 5000.0f;  // every pole in reach
  Build();
  uint32_t expected = 0;
  while (122880 - expected >= 33) expected += 12;
  EXPECT_EQ(PoleMgr.m_dwVertices, expected);
  EXPECT_EQ(PoleMgr.m_dwVertices, 122856u);
}

TEST_F(Poles, TheScriptGivesLinesSocketsThicknessAndPoles) {
  PlacePoles(2);
  std::string text = "socket early\nslup pole1\ngrubosc_kabla 9\nworld maps\\other.map\nWORLD MAPS\\TEST.MAP\nLinia\n";
  for (int i = 0; i < 16; ++i) text += "socket " + m_SocketNames[i < 15 ? i : 0] + "\n";
  text += "GRUBOSC_KABLA 0.2\nslup pole1\nlinia\nsocket wire_left\nslup pole2\n";
  GameData("scripts\\slupy\\line.txt", text);
  PoleMgr.OnEnterWorld();
  ASSERT_EQ(PoleMgr.m_Lines.size(), 2u) << "nothing before the first \"linia\"";
  const PoleLine& first = PoleMgr.m_Lines[0];
  EXPECT_EQ(first.dwSockets, 15u) << "a sixteenth socket is ignored";
  EXPECT_STREQ(first.szSockets[14], "w14");
  EXPECT_FLOAT_EQ(first.fThickness, 0.2f);
  ASSERT_EQ(first.poles.size(), 1u);
  EXPECT_STREQ(first.poles[0].szName, "pole1");
  EXPECT_TRUE(Near(first.poles[0].sockets[3], {0.3f, 9.0f, 0.0f}));
  const PoleLine& second = PoleMgr.m_Lines[1];
  EXPECT_FLOAT_EQ(second.fThickness, 0.05f);
  EXPECT_EQ(second.dwSockets, 1u);
  ASSERT_EQ(second.poles.size(), 1u);
  EXPECT_TRUE(Near(second.poles[0].sockets[0], math::Float3{0.0f, 0.0f, kSpacing} + kLeft));
}

TEST_F(Poles, SocketAndPoleNamesAreCutToTheirFields) {
  const std::string longSocket(100, 's'), longPole(300, 'p');
  GameData("scripts\\slupy\\line.txt",
           "world maps\\test.map\nlinia\nsocket " + longSocket + "\nslup " + longPole + "\n");
  PoleMgr.OnEnterWorld();
  ASSERT_EQ(PoleMgr.m_Lines.size(), 1u);
  EXPECT_EQ(std::string(PoleMgr.m_Lines[0].szSockets[0]), longSocket.substr(0, 63));
  ASSERT_EQ(PoleMgr.m_Lines[0].poles.size(), 1u);
  EXPECT_EQ(std::string(PoleMgr.m_Lines[0].poles[0].szName), longPole.substr(0, 255));
  EXPECT_FALSE(PoleMgr.m_Lines[0].poles[0].bFound);
}

TEST_F(Poles, TheFirstScriptThatNamesTheWorldIsRead) {
  PlacePoles(2);
  GameData("scripts\\slupy\\a.txt", "world maps\\other.map\nlinia\nsocket wire_left\nslup pole1\nslup pole2\n");
  GameData("scripts\\slupy\\b.txt", "linia\nworld Maps\\Test.map\nsocket wire_right\nslup pole1\nslup pole2\n");
  GameData("scripts\\slupy\\c.txt", "world maps\\test.map\nlinia\nlinia\n");
  EXPECT_EQ(PoleMgr.FindScript("MAPS\\TEST.MAP"), "scripts\\slupy\\b.txt");
  PoleMgr.OnEnterWorld();
  ASSERT_EQ(PoleMgr.m_Lines.size(), 1u);
  EXPECT_STREQ(PoleMgr.m_Lines[0].szSockets[0], "wire_right");
}

namespace {

// The texts of these key lines loaded. A script is packed while none are:
// packing replaces the keys it knows.
void LoadTexts(const std::string& keyLines) {
  os::CreateDirectory("scripts\\lockit");
  std::FILE* file = std::fopen("scripts/lockit/text_keys.txt", "wb");
  ASSERT_NE(file, nullptr);
  std::fputs(keyLines.c_str(), file);
  std::fclose(file);
  EFileMgr::DeleteContainer("GameText");
  EFileMgr::AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
  TextMgr.Init("");
}
const std::string kLongKey = ">Long " + std::string(200, 'L') + "\n";
const std::string kLongLine = "// >Long >Long >Long\n";  // 605 characters once replaced
const char* const kLongLineLogged = "WyekstrahujKlucze: exceeded max of 512";

// The age of the newest log line in memory that is the text; -1 when there
// is none.
int NewestLogged(const std::string& text) {
  for (int age = 0; age < EConsole::kLines; ++age)
    if (text == Console.GetLine(age)) return age;
  return -1;
}

}  // namespace

// Every line up to the "world" line is read while the script is looked
// for, and the script is then read whole: text keys whose replacement is
// too long for a line are logged each time their line is read.
TEST_F(Poles, ALineIsReadOnceToFindTheScriptUpToItsWorldLineAndOnceMore) {
  PlacePoles(2);
  const std::string line = "linia\nsocket wire_left\nslup pole1\nslup pole2\n";
  const struct {
    const char* name;
    std::string script;
    int logged;  // times the long line's replacement is logged
  } cases[] = {
      {"a long line before the world line", kLongLine + "world maps\\test.map\n" + line, 2},
      {"a long line after it", "world maps\\test.map\n" + kLongLine + line, 1},
      {"a power line and a long line before the world line",
       "linia\nsocket wire_left\n" + kLongLine + "world maps\\test.map\nslup pole1\nslup pole2\n", 2},
  };
  for (const auto& c : cases) {
    LoadTexts("");
    GameData("scripts\\slupy\\line.txt", c.script);
    LoadTexts(kLongKey);
    const int before = CountLogged(kLongLineLogged);
    PoleMgr.OnEnterWorld();
    EXPECT_EQ(CountLogged(kLongLineLogged) - before, c.logged) << c.name;
    ASSERT_EQ(PoleMgr.m_Lines.size(), 1u) << c.name;
    EXPECT_EQ(PoleMgr.m_Lines[0].poles.size(), 2u) << c.name;
  }
}

// The search reads each file it finds before it walks on: a file found
// before damage to the container is read, and its lines logged, before the
// damage is.
TEST_F(Poles, AFileFoundBeforeDamageToTheContainerIsReadBeforeTheDamageIsLogged) {
  GameData("scripts\\slupy\\a.txt", kLongLine + "world maps\\other.map\n");
  std::FILE* container = std::fopen("data/GameData.dat", "ab");
  ASSERT_NE(container, nullptr);
  std::fseek(container, 0, SEEK_END);
  const std::string damageLogged =
      "FileMgr damaged container data\\GameData.dat at byte " + std::to_string(std::ftell(container)) +
      ", the rest is not read";
  uint8_t nameLength = 5;  // a header the file ends in
  ScrambleBytes(&nameLength, 1);
  std::fputc(nameLength, container);
  std::fclose(container);
  LoadTexts(kLongKey);
  const int before = CountLogged(damageLogged);
  PoleMgr.OnEnterWorld();
  EXPECT_TRUE(PoleMgr.m_Lines.empty());
  EXPECT_EQ(CountLogged(damageLogged) - before, 1);
  const int damage = NewestLogged(damageLogged);
  ASSERT_GE(damage, 0);
  EXPECT_GT(NewestLogged(kLongLineLogged), damage) << "logged before the damage";
}

TEST_F(Poles, NoScriptFolderIsLogged) {
  GameData("scripts\\other.txt", "linia\n");
  PoleMgr.OnEnterWorld();
  EXPECT_TRUE(Logged("FAILED to start search for street poles"));
  EXPECT_TRUE(PoleMgr.m_Lines.empty());
}

// A pole or socket that is missing is logged and has no wire, so no cable
// stretches to the world origin.
TEST_F(Poles, AMissingPoleOrSocketHasNoWire) {
  PlacePoles(3);
  GameData("scripts\\slupy\\line.txt",
           "world maps\\test.map\nlinia\nsocket wire_left\nsocket wire_right\nslup pole1\nslup pole2\nslup pole3\n"
           "slup ghost\n");
  PoleMgr.OnEnterWorld();
  EXPECT_TRUE(Logged("Brak slupa ghost"));
  Build();
  EXPECT_EQ(PoleMgr.m_dwVertices, 480u) << "the ghost's pair is left out";
  for (uint32_t i = 0; i < PoleMgr.m_dwVertices; ++i) EXPECT_GT(Vertex(i).position[1], 6.0f) << i;

  SocketMesh("meshes\\pole_b.x", {{"wire_left", kLeft}});
  for (StrObject& o : Engine.m_Objects) Engine.DeleteObject(&o);
  Place(kPoleMesh, {0.0f, 0.0f, 0.0f}, "pole1");
  Place("meshes\\pole_b.x", {0.0f, 0.0f, kSpacing}, "pole2");
  Place(kPoleMesh, {0.0f, 0.0f, 2 * kSpacing}, "pole3");
  PoleMgr.OnEnterWorld();
  EXPECT_TRUE(Logged("Slup pole2 - brak socketa wire_right"));
  Build();
  EXPECT_EQ(PoleMgr.m_dwVertices, 240u) << "only the left wire, on both spans";
  for (uint32_t i = 0; i < PoleMgr.m_dwVertices; ++i) EXPECT_LT(Vertex(i).position[0], -0.7f) << i;
}

TEST_F(Poles, TheCablesAreRebuiltAfterTheCameraMovesMoreThanTwentyUnits) {
  PlacePoles(2);
  OneLine(2, {"wire_left"});
  PoleMgr.Update();
  EXPECT_EQ(PoleMgr.m_dwVertices, 120u) << "the first update builds";
  EXPECT_TRUE(Near(PoleMgr.m_vLastBuild, {0.0f, 0.0f, 0.0f}));
  Camera.m_vPosition = {12.0f, 16.0f, 0.0f};  // 20 away
  PoleMgr.Update();
  EXPECT_TRUE(Near(PoleMgr.m_vLastBuild, {0.0f, 0.0f, 0.0f}));
  Camera.m_vPosition = {12.0f, 16.0f, 0.1f};
  PoleMgr.Update();
  EXPECT_TRUE(Near(PoleMgr.m_vLastBuild, Camera.m_vPosition));
}

using CableDraws = world_testing::WorldDrawTest;

// Two poles 30 apart, one socket each: ten pieces.
void HangOneWire() {
  PoleLine line;
  line.dwSockets = 1;
  for (float z : {0.0f, 30.0f}) {
    PolePoint& pole = line.poles.emplace_back();
    pole.bFound = pole.bSocketFound[0] = true;
    pole.position = {0.0f, 0.0f, z};
    pole.sockets[0] = {0.0f, 8.0f, z};
    pole.fSag[0] = 0.35f;
  }
  PoleMgr.m_Lines.push_back(line);
}

TEST_F(CableDraws, TheWholeArrayIsUploadedIntoOneDefaultBufferAndDrawnOnce) {
  Camera.m_fFar = 1000.0f;
  PoleMgr.OnEnterWorld();
  HangOneWire();
  PoleMgr.Update();
  ASSERT_NE(PoleMgr.m_pVB, nullptr);
  gpu::BufferDesc desc;
  PoleMgr.m_pVB->GetDesc(&desc);
  EXPECT_EQ(desc.byteWidth, 4915440u);
  EXPECT_EQ(desc.usage, gpu::Usage::Default);
  const std::vector<uint8_t> uploaded = ReadBuffer(PoleMgr.m_pVB, 4915440);
  ASSERT_EQ(uploaded.size(), 4915440u);
  EXPECT_EQ(std::memcmp(uploaded.data(), PoleMgr.m_pVertices.get(), uploaded.size()), 0);

  const RenderStates& states = g_EffectTable.m_States;
  gpu::DrawCall after;
  const gpu::FrameRecord& frame = DrawFrame([&](gpu::DeviceContext* context) {
    PoleMgr.Render(context);
    after = StateLeft(context);
  });
  const auto draws = Draws(frame, "SlupMgr::Render");
  ASSERT_EQ(draws.size(), 1u);
  const gpu::DrawCall& d = *draws[0];
  EXPECT_TRUE(d.drawn) << d.refusal;
  EXPECT_EQ(d.count, 120u);
  ASSERT_EQ(d.vertexBuffers.size(), 1u);
  EXPECT_EQ(d.vertexBuffers[0].buffer, BufferId(PoleMgr.m_pVB));
  EXPECT_EQ(d.vertexBuffers[0].stride, 40u);
  const strTexture* cable = Renderer.FindTexture("system_pole_cable.tga");
  ASSERT_NE(cable, nullptr);
  EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Resource, 0), IdOf(cable));
  EXPECT_EQ(d.inputLayout, g_pSpriteVertexLayout->Id());
  EXPECT_EQ(d.StageOf(Stage::Vertex).shader, g_EffectTable.m_Effects[EffectId(Fx::Cable)].vertexShader->Id());
  EXPECT_EQ(d.blend, states.opaque->Id());
  EXPECT_EQ(d.depthStencil, states.testAndWrite->Id());
  EXPECT_EQ(d.rasterizer, states.cullNone->Id());
  EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Sampler, 0), g_D3DMain.GetSampler(Sampler::Linear)->Id());
  EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::Sampler, 1), g_D3DMain.GetSampler(Sampler::Anisotropic)->Id());
  EXPECT_EQ(d.Bound(Stage::Vertex, SlotKind::ConstantBuffer, 0), BufferId(CBMatrices));
  EXPECT_EQ(d.Bound(Stage::Vertex, SlotKind::ConstantBuffer, 3), BufferId(g_pCBMovementParams));
  EXPECT_EQ(d.Bound(Stage::Pixel, SlotKind::ConstantBuffer, 1), BufferId(g_pCBLightParams));
  EXPECT_EQ(after.rasterizer, states.cullBack->Id()) << "back-face culling afterwards";
  EXPECT_EQ(after.blend, states.opaque->Id());
}

// With a device, as in the game: the script of another world gives this
// one no cables, and the build makes its buffer and logs nothing.
TEST_F(CableDraws, AWorldWithoutAScriptHasNoCablesAndLogsNothing) {
  game.Write("scripts/slupy/a.txt", "world maps\\other.map\nlinia\nsocket wire_left\nslup pole1\nslup pole9\n");
  os::CreateDirectory("data");
  EFileMgr::DeleteContainer("GameData");
  EFileMgr::AddFile("GameData", "scripts\\slupy\\a.txt", true);
  std::strcpy(Engine.m_szCurrentWorld, "maps\\test.map");
  PoleMgr.OnEnterWorld();
  EXPECT_TRUE(PoleMgr.m_Lines.empty());
  PoleMgr.Update();
  EXPECT_NE(PoleMgr.m_pVB, nullptr);
  EXPECT_EQ(PoleMgr.m_dwVertices, 0u);
  for (const char* text :
       {"Brak slupa pole1", "Brak slupa pole9", "FAILED to start search for street poles", "FAILED to create cable VB!"})
    EXPECT_FALSE(Logged(text)) << text;
}

TEST_F(CableDraws, NothingIsDrawnWithoutTrianglesOrAfterTheWorldIsLeft) {
  PoleMgr.OnEnterWorld();
  PoleMgr.Update();
  EXPECT_NE(PoleMgr.m_pVB, nullptr) << "made on the first build, poles or none";
  auto draw = [](gpu::DeviceContext* context) { PoleMgr.Render(context); };
  EXPECT_TRUE(Draws(DrawFrame(draw), "SlupMgr::Render").empty());
  HangOneWire();
  PoleMgr.BuildCables(Camera.m_vPosition);
  PoleMgr.OnLeaveWorld();
  EXPECT_EQ(PoleMgr.m_pVB, nullptr);
  EXPECT_TRUE(PoleMgr.m_Lines.empty());
  EXPECT_TRUE(Draws(DrawFrame(draw), "SlupMgr::Render").empty());
}

}  // namespace
