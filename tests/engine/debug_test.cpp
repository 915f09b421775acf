// The debug overlays: the mesh list, the render statistics, the object
// shown and its selected byte, the light labels in front of the camera and
// the performance table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "platform/font/font_wrapper.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "tests/support/temp_dir.h"
#include "world/grass.h"

namespace {

// The overlay colours as the text layer receives them (red and blue swapped).
constexpr uint32_t kStats = 0xFFD0FFFF, kLabel = 0xFF60FFFF, kWhite = 0xFFFFFFFF;

// The engine, the fonts, the draw records and the overlay object are globals that these tests
// share. The fixture gives each test a fresh log position, empty draw records and, afterwards, an
// empty object table. A test that fills anything else, such as the grass map, has to clear it
// itself.
class DebugOverlays : public testing::Test {
 protected:
  void SetUp() override {
    os::SetProgramFolder(dir.path());
    g_D3DMain.ScaleX = 1920.0f / 1024.0f;
    g_D3DMain.ScaleY = 1080.0f / 768.0f;
    Font.Init();
    font::ClearDrawRecords();
    // logStart is still 0 here, so Log() returns every line so far, and their count becomes the
    // point from which later calls report.
    logStart = Log().size();
  }
  void TearDown() override {
    Font.Release();
    // The table is global, so an object left in a slot would turn up in the next test's mesh list
    // or light labels.
    for (StrObject& o : Engine.m_Objects) o = StrObject{};
  }
  // An object in the table at a slot, as the table keeps it.
  static StrObject& Put(int32_t slot, const char* name, uint8_t type = OBJ_MESH) {
    // The slot and the type are set independently. A caller has to pass a slot from the range that
    // belongs to the type, as the tests do with FIRST_SKINNED_SLOT, FIRST_LIGHT_SLOT and
    // FIRST_PROJECTOR_SLOT.
    StrObject& o = Engine.m_Objects[slot];
    o.bUsed = true;
    o.nSlot = slot;
    o.type = type;
    std::snprintf(o.szName, sizeof o.szName, "%s", name);
    std::snprintf(o.szFileName, sizeof o.szFileName, "prefabs\\%s.x", name);
    return o;
  }
  // The log since the fonts were made.
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    std::istringstream in(dir.Read("!ConsoleLog.txt"));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    // The min keeps the erase inside the vector when the file now holds fewer lines than at the
    // start; the result is then empty.
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(logStart, out.size())));
    return out;
  }
  // Returns a copy, so a result already taken stays valid after ClearDrawRecords().
  static std::vector<font::DrawRecord> Draws() { return {font::DrawRecords().begin(), font::DrawRecords().end()}; }
  // Widens char by char, which gives the right text for ASCII only.
  static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

  testing_support::TempDir dir;
  // Must be declared after dir: it is built from dir's path, and members are destroyed in reverse
  // order, so it goes before the folder does.
  testing_support::ScopedCurrentDir cwd{dir.path()};
  size_t logStart = 0;
  // The overlays place text in units of a 1024 x 768 screen. On 1920 x 1080 these factors are
  // 1.875 and 1.40625, so x = 504 becomes 945 pixels.
  const float sx = 1920.0f / 1024.0f, sy = 1080.0f / 768.0f;
};

TEST_F(DebugOverlays, MeshListNamesEveryMeshObjectAndCountsThem) {
  Put(0, "barn");
  // The instance flag adds only the leading "* " to the line; the object still counts among the
  // three meshes.
  Put(1, "tree0001").bInstance = true;
  Put(5, "fence");
  Put(FIRST_SKINNED_SLOT, "farmer", OBJ_SKINNED);  // not a mesh slot
  Debug.ListMeshes();
  EXPECT_EQ(Log(), (std::vector<std::string>{"Current active meshes (* means active OM object):",
                                             "barn == prefabs\\barn.x", "* tree0001 == prefabs\\tree0001.x",
                                             "fence == prefabs\\fence.x", "Num meshes: 3"}));
  EXPECT_STREQ(Console.GetLine(0), "");  // and an empty line on the screen
}

// With 8 subsets the average is 100 / 8 = 12.5, shown as 12. With 0 subsets the line is left out,
// which also avoids the division, and the technique line moves up from the sixth row to the fifth.
TEST_F(DebugOverlays, RenderStatsLeaveOutTheAverageWithoutSubsets) {
  struct Case {
    uint32_t subsets;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {0,
       {"Rendered mesh polygons: 100", "Switched subsets: 0", "Visible mesh shadow polygons: 40",
        "Switched shadow subsets: 2", "Technique switches: 7"}},
      {8,
       {"Rendered mesh polygons: 100", "Switched subsets: 8", "Visible mesh shadow polygons: 40",
        "Switched shadow subsets: 2", "Average faces per subset: 12", "Technique switches: 7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subsets);
    Debug.m_nMeshPolygons = 100;
    Debug.m_nSwitchedSubsets = c.subsets;
    Debug.m_nShadowPolygons = 40;
    Debug.m_nSwitchedShadowSubsets = 2;
    Debug.m_nTechniqueSwitches = 7;
    // Records pile up across calls; without this the second case would see 5 + 6 = 11 draws.
    font::ClearDrawRecords();
    Debug.DrawRenderStats();
    const auto draws = Draws();
    // Has to stop the test on a mismatch, because the loop below indexes c.lines by the number of
    // draws.
    ASSERT_EQ(draws.size(), c.lines.size());
    for (size_t i = 0; i < draws.size(); ++i) {
      EXPECT_EQ(draws[i].text, Wide(c.lines[i]));
      EXPECT_FLOAT_EQ(draws[i].x, 504 * sx);
      EXPECT_FLOAT_EQ(draws[i].y, (390 + 16 * static_cast<float>(i)) * sy);
      EXPECT_EQ(draws[i].color, kStats);
      EXPECT_EQ(draws[i].flags, font::kRestoreState | font::kAlignCenter);
      EXPECT_FLOAT_EQ(draws[i].size, 12 * sy);
    }
  }
}

TEST_F(DebugOverlays, ObjectInfoSelectsOneObjectAtATime) {
  Debug.DrawObjectInfo(nullptr);
  Debug.DrawObjectInfo(&Engine.m_Objects[7]);  // a free slot
  EXPECT_EQ(font::DrawCount(), 0u);
  EXPECT_EQ(Debug.m_hSelected, nullptr);

  StrObject& barn = Put(0, "barn");
  // The radius is cut, not rounded: 12.9 is shown as 12, where rounding would give 13.
  barn.fRadius = 12.9f;
  barn.bSectorDisabled = true;
  barn.flags = FLAG_VISIBLE;
  Debug.DrawObjectInfo(&barn);
  EXPECT_TRUE(barn.bSelected);
  EXPECT_EQ(Debug.m_hSelected, &barn);
  const std::vector<std::string> lines = {"Name: barn (radius == 12)", "prefabs\\barn.x", "Sector disabled!",
                                          "FLAG_VISIBLE on!"};
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(draws[i].text, Wide(lines[i]));
    EXPECT_FLOAT_EQ(draws[i].x, 220 * sx);
    EXPECT_FLOAT_EQ(draws[i].y, (300 + 20 * static_cast<float>(i)) * sy);
    EXPECT_EQ(draws[i].color, kWhite);
  }

  StrObject& fence = Put(1, "fence");
  font::ClearDrawRecords();
  // Showing another object moves the selection: the overlay clears the flag on the object it
  // remembered in m_hSelected before it marks the new one.
  Debug.DrawObjectInfo(&fence);
  EXPECT_FALSE(barn.bSelected);
  EXPECT_TRUE(fence.bSelected);
  EXPECT_EQ(Draws()[2].text, u"Sector enabled!");
  EXPECT_EQ(Draws()[3].text, u"FLAG_VISIBLE off!");

  // Entering a world has to drop the remembered handle, since it points into the object table.
  Debug.OnEnterWorld();
  EXPECT_EQ(Debug.m_hSelected, nullptr);
}

// Under the view centre's hit, the grass cell: its mesh's name, the
// direction its three direction bytes give and its scale, 20 units below
// the effects' count; nothing where the map holds no grass mesh.
TEST_F(DebugOverlays, TheClosestGrassMeshIsNamedWithItsDirectionAndScale) {
  StrObject& barn = Put(0, "barn");
  Debug.m_vViewHit = {2.5f, 0.0f, 1.5f};  // column 2, row 1 of a grid from (0, 0) of cells of 1
  Debug.m_hViewHit = &barn;
  Debug.m_bViewHitValid = true;
  PgrHeader& map = PGrsMgr.m_Header;
  // Four columns over 0 to 4 make cells 1 unit wide, and 4 x 4 cells need the 16 records allocated
  // below.
  map.fMinX = map.fMinZ = 0.0f;
  map.fMaxX = map.fMaxZ = 4.0f;
  map.dwColumns = map.dwRows = 4;
  map.dwRecords = 16;
  PGrsMgr.m_pRecords = std::make_unique<PgrRecord[]>(16);
  // A cell's kind counts prefabs from 1, so kind 2 names m_Prefabs[1] and 0 is left to mean no
  // grass.
  std::snprintf(PGrsMgr.m_Prefabs[1].szName, sizeof PGrsMgr.m_Prefabs[1].szName, "grass_tuft_b");
  PGrsMgr.m_dwPrefabs = 2;
  // Records lie row by row: row 1 x 4 columns + column 2 = index 6, the cell under the hit (2.5,
  // 1.5).
  PgrRecord& cell = PGrsMgr.m_pRecords[2 + 1 * 4];
  cell.kind = 2;
  cell.unused5[0] = 30;
  // Stored as 216 and read back as a signed -40, whose sign is then dropped. The direction is
  // scaled to length 1 before it is shown: 0.3 / 0.6403 = 0.47 and 0.4 / 0.6403 = 0.62.
  cell.unused5[1] = static_cast<uint8_t>(-40);  // made positive
  cell.unused5[2] = 40;
  cell.height = 127;  // |127 / 127 + 1|
  struct Case {
    const char* name;
    uint8_t kind;
    math::Float3 hit;
    const char* line;  // null: no grass line
  };
  // (0.3, 0.4, 0.4) has the length 0.6403.
  const Case cases[] = {
      {"a grass mesh", 2, {2.5f, 0.0f, 1.5f}, "Closest grass mesh: grass_tuft_b, rotation: 0.47, 0.62, 0.62, scale: 2.00"},
      {"no grass in the cell", 0, {2.5f, 0.0f, 1.5f}, nullptr},
      {"the cell's mark for none", 255, {2.5f, 0.0f, 1.5f}, nullptr},
      {"past the map", 2, {9.0f, 0.0f, 1.5f}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cell.kind = c.kind;
    Debug.m_vViewHit = c.hit;
    font::ClearDrawRecords();
    Debug.DrawFXAndGrassInfo();
    const auto draws = Draws();
    ASSERT_GE(draws.size(), 1u);
    EXPECT_EQ(draws[0].text.rfind(u"Total FX rendered: ", 0), 0u);
    // The size test comes first because draws[1] may not exist; the prefix test keeps some other
    // second line from passing for the grass line.
    const bool drawn = draws.size() > 1 && draws[1].text.rfind(u"Closest grass mesh", 0) == 0;
    ASSERT_EQ(drawn, c.line != nullptr);
    if (!c.line) continue;
    EXPECT_EQ(draws[1].text, Wide(c.line));
    EXPECT_FLOAT_EQ(draws[1].x, 520 * sx);
    EXPECT_FLOAT_EQ(draws[1].y, 280 * sy);
    EXPECT_FLOAT_EQ(draws[1].size, draws[0].size);
    EXPECT_EQ(draws[1].color, draws[0].color);
  }
  // TearDown does not touch the grass manager, so the map is emptied here. The map variable is a
  // reference, so assigning to it resets the manager's own header.
  PGrsMgr.m_pRecords.reset();
  map = PgrHeader{};
  PGrsMgr.m_dwPrefabs = 0;
}

TEST_F(DebugOverlays, LightsInFrontOfTheCameraAreLabelled) {
  Camera.m_vPosition = {0, 0, 0};
  Camera.m_vForward = {0, 0, 1};
  // Makes a light that qualifies for a label, drawn and with positive power. Returning the
  // reference lets each call below spoil or change one property.
  auto light = [](int32_t slot, const char* name, math::Float3 position, uint8_t type = OBJ_LIGHT) -> StrObject& {
    StrObject& o = Put(slot, name, type);
    o.position = position;
    o.bDrawn = true;
    o.fPower = 1.0f;
    return o;
  };
  light(FIRST_LIGHT_SLOT, "lamp", {0, 0, 10});
  light(FIRST_LIGHT_SLOT + 1, "shade", {2, 0, 10}).fPower = -1.0f;
  light(FIRST_LIGHT_SLOT + 2, "behind", {0, 0, -10});
  // Its z is positive, so a plain test for being in front would let it through; the angle is what
  // rules it out. The labelled lights lie within about 11 degrees of the view.
  light(FIRST_LIGHT_SLOT + 3, "aside", {10, 0, 1.7f});  // about 80 degrees off the view
  // Stands exactly where the lamp does, so only bDrawn can keep its label away.
  light(FIRST_LIGHT_SLOT + 4, "unseen", {0, 0, 10}).bDrawn = false;
  light(FIRST_PROJECTOR_SLOT, "torch", {0, 1, 5}, OBJ_PROJECTOR).bShadowMapValid = true;
  // Selected beforehand so that the test can see the label pass drop the selection. The barn's own
  // four lines are then cleared from the records.
  StrObject& selected = Put(0, "barn");
  Debug.DrawObjectInfo(&selected);
  font::ClearDrawRecords();

  Debug.DrawLightLabels();
  EXPECT_FALSE(selected.bSelected);
  EXPECT_EQ(Debug.m_hSelected, nullptr);  // nothing is under the view centre
  const ScreenProjection screen{Camera.m_mView, Camera.m_mProjection, sx, sy};
  auto at = [&](math::Float3 p) {
    float x = 0, y = 0;
    // Expected positions come from the same projection helper and camera matrices, so the test
    // checks which point each label is tied to, not the projection itself.
    ProjectToScreen(p, screen, &x, &y);
    return std::pair{x, y};
  };
  struct Label {
    std::string text;
    std::pair<float, float> position;
  };
  auto [torchX, torchY] = at({0, 1, 5});
  const std::vector<Label> labels = {
      {"Total FX rendered: 0", {520 * sx, 260 * sy}},
      {"Light lamp", at({0, 0, 10})},
      {"Minus Light shade", at({2, 0, 10})},
      {"Projector torch", {torchX, torchY}},
      {"HAS depth buffer torch", {torchX, torchY + 20 * sy}},
  };
  const auto draws = Draws();
  // The count also proves that "behind", "aside" and "unseen" got no label.
  ASSERT_EQ(draws.size(), labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(labels[i].text);
    EXPECT_EQ(draws[i].text, Wide(labels[i].text));
    EXPECT_FLOAT_EQ(draws[i].x, labels[i].position.first);
    EXPECT_FLOAT_EQ(draws[i].y, labels[i].position.second);
    EXPECT_EQ(draws[i].color, i == 0 ? kStats : kLabel);
    EXPECT_FLOAT_EQ(draws[i].size, (i == 0 ? 10 : 18) * sy);
  }
}

// Both totals must be 0 on entry, and SetUp does not reset them. The first call stops at the sum
// of the totals, the second at the render total alone; neither prints any of the table.
TEST_F(DebugOverlays, PerformanceTableStopsWithoutTotals) {
  Debug.DrawPerformance();
  Debug.m_dUpdateTotal = 8;
  Debug.DrawPerformance();  // no render total
  EXPECT_EQ(Log(), (std::vector<std::string>{"fTotal==0", "Szczatkowe == 0"}));
}

// Update and Render are shares of 8 + 2 = 10. MainGame and Engine are shares of the update's 8,
// and the innermost steps are shares of the engine's 2. The "----" row is what those steps leave
// over: 2 - 1 - 0.5 - 0.25 = 0.25, or 12.5%.
TEST_F(DebugOverlays, PerformanceTableGivesTheStepsShares) {
  Debug.m_dUpdateTotal = 8;
  Debug.m_dRenderTotal = 2;
  Debug.m_dMainGame = 4;
  Debug.m_dEngine = 2;
  Debug.m_dEngineObjects = 1;
  Debug.m_dRenderer = 0.5;
  Debug.m_dMovable = 0.25;
  Debug.DrawPerformance();
  os::SimulateNoCounter(true);
  Debug.DrawPerformance();
  // The switch is global and has to be turned back for whatever runs next.
  os::SimulateNoCounter(false);
  const std::vector<std::string> table = {
      "Debug performance",      "Update: 80.000000",     "  MainGame: 50.000000", "  Engine: 25.000000",
      "    EngineObject: 50.000000", "    Renderer: 25.000000", "    Movable: 12.500000", "    ----: 12.500000",
      "Render: 20.000000"};
  std::vector<std::string> expected = table;
  expected.push_back("Using QPF with timer 10000000");
  expected.insert(expected.end(), table.begin(), table.end());
  expected.push_back("NOT Using QPF");
  EXPECT_EQ(Log(), expected);
}

}  // namespace
