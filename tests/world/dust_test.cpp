// Dust: the map over the "grass" object (one point per 8 m, each raised
// until its cell is free), its ".dst" cache read on the next entry and
// built again when damaged, the particles' walk toward positive z, and the
// draw by hour and weather.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/save_stream.h"
#include "tests/world/weather_fx_fixture.h"
#include "world/dust.h"

namespace {

using world_testing::WeatherFxTest;

constexpr const char* kDustFile = "maps/map1.dst";

class DustMap : public WeatherFxTest {
 protected:
  void SetUp() override {
    WeatherFxTest::SetUp();
    MainGame.m_nFrame = kDustFromWorldFrame;
    Ground();
    // A 100 x 60 meadow, 20 high, centred on the origin; the object has no
    // body of its own, so the rays meet the ground below.
    grass = Box("prefabs\\meadow.x", {0.0f, 0.0f, 0.0f}, {50.0f, 10.0f, 30.0f}, false);
    Engine.SetObjectName(grass, "grass");
    // A wall 2 to 3 m east of the first point (-50, -30), 3.5 high: that
    // point's +x ray meets it up to the height of 3.
    wall = Box("wall.x", {-47.5f, 1.75f, -30.0f}, {0.5f, 1.75f, 2.0f});
  }
  // A world entry and the first update that may build the map.
  static void Enter() {
    Dust.OnLeaveWorld();
    Dust.OnEnterWorld();
    Engine.m_fFrameTime = 0.02f;
    Dust.Update();
  }
  static std::vector<uint8_t> FileBytes() {
    std::ifstream in(kDustFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteFile(const std::vector<uint8_t>& bytes) {
    std::ofstream out(kDustFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<uint8_t> Header(int32_t columns, int32_t rows, size_t points) {
    SaveStream stream;
    WriteInt(&stream, columns);
    WriteInt(&stream, rows);
    for (size_t i = 0; i < points * 3; ++i) WriteFloat(&stream, 7.0f);
    return stream.Bytes();
  }
  HOBJECT grass = nullptr;
  HOBJECT wall = nullptr;
};

TEST_F(DustMap, AHundredBySixtyMeadowGivesTwelveBySevenPointsAndAThousandSixteenByteFile) {
  Enter();
  ASSERT_TRUE(Dust.m_bLoaded);
  EXPECT_EQ(Dust.m_iSzer, 12);
  EXPECT_EQ(Dust.m_iDl, 7);
  const struct {
    int32_t column, row;
    DV point;
  } points[] = {
      {0, 0, {-50.0f, 4.0f, -30.0f}},  // raised from 1 until the wall is below its +x ray
      {1, 0, {-42.0f, 1.0f, -30.0f}},  // its -x ray stops 1 m short of the wall
      {11, 6, {38.0f, 1.0f, 18.0f}},
      {0, 1, {-50.0f, 1.0f, -22.0f}},
  };
  for (const auto& p : points) {
    const DV& got = Dust.Point(p.column, p.row);
    EXPECT_NEAR(got.x, p.point.x, 1e-4f) << p.column << ", " << p.row;
    EXPECT_NEAR(got.y, p.point.y, 1e-3f) << p.column << ", " << p.row;
    EXPECT_NEAR(got.z, p.point.z, 1e-4f) << p.column << ", " << p.row;
  }
  const std::vector<uint8_t> bytes = FileBytes();
  ASSERT_EQ(bytes.size(), 1016u);
  SaveStream stream(bytes);
  int32_t columns = 0, rows = 0;
  float x = 0, y = 0, z = 0;
  ReadInt(&stream, &columns);
  ReadInt(&stream, &rows);
  ReadInt(&stream, &x);
  ReadInt(&stream, &y);
  ReadInt(&stream, &z);
  EXPECT_EQ(columns, 12);
  EXPECT_EQ(rows, 7);
  EXPECT_EQ(x, -50.0f);
  EXPECT_NEAR(y, 4.0f, 1e-3f);
  EXPECT_EQ(z, -30.0f);
}

TEST_F(DustMap, TheNextEntryReadsTheFileInsteadOfCastingRays) {
  Enter();
  ASSERT_TRUE(Dust.m_bLoaded);
  // Without the meadow and the wall a build could not give these points.
  Engine.DeleteObject(wall);
  Engine.DeleteObject(grass);
  Enter();
  ASSERT_TRUE(Dust.m_bLoaded);
  EXPECT_EQ(Dust.m_iSzer, 12);
  EXPECT_NEAR(Dust.Point(0, 0).y, 4.0f, 1e-3f);
}

TEST_F(DustMap, ADamagedFileIsBuiltAgainAndRewritten) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no columns", Header(0, 7, 0)},
      {"negative rows", Header(12, -7, 0)},
      {"too large", Header(100000, 100000, 1)},
      {"shorter than its points", Header(12, 7, 40)},
      {"a cut header", std::vector<uint8_t>{12, 0, 0}},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    WriteFile(c.bytes);
    Enter();
    ASSERT_TRUE(Dust.m_bLoaded) << c.name;
    EXPECT_EQ(Dust.m_iSzer, 12) << c.name;
    EXPECT_NEAR(Dust.Point(0, 0).y, 4.0f, 1e-3f) << c.name << ": built from the world";
    EXPECT_EQ(FileBytes().size(), 1016u) << c.name;
  }
}

TEST_F(DustMap, WithoutAGrassMeshThereIsNoDustAndEveryUpdateTriesAgain) {
  Engine.DeleteObject(grass);
  Enter();
  EXPECT_FALSE(Dust.m_bLoaded);
  EXPECT_FALSE(std::filesystem::exists(kDustFile));
  grass = Box("prefabs\\meadow2.x", {0.0f, 0.5f, 8.0f}, {4.0f, 0.5f, 12.0f}, false);
  Engine.SetObjectName(grass, "grass");
  Dust.Update();
  EXPECT_TRUE(Dust.m_bLoaded);
  EXPECT_EQ(Dust.m_iSzer, 1);
  EXPECT_EQ(Dust.m_iDl, 3);
}

TEST_F(DustMap, NothingHappensBeforeWorldFrameTwentyNineOrWithDrawDustOff) {
  MainGame.m_nFrame = kDustFromWorldFrame - 1;
  Enter();
  EXPECT_FALSE(Dust.m_bLoaded);
  MainGame.m_nFrame = kDustFromWorldFrame;
  g_D3DMain.m_VideoSettings.DrawDust = false;
  Dust.Update();
  EXPECT_FALSE(Dust.m_bLoaded);
}

TEST_F(DustMap, ParticlesStartOnTheNegativeZSideAndWalkOneRowForwardPerStep) {
  Camera.SetPosition({0.0f, 2.0f, 10.0f});
  Enter();
  ASSERT_TRUE(Dust.m_bLoaded);
  for (const DustParticle& p : Dust.m_Particles) {
    if (!p.active) continue;
    EXPECT_LE(p.current.z, 10.0f + kDustCell / 2.0f) << "nearest row to a start behind the camera";
    EXPECT_EQ(p.nextRow, p.row + 1);
    EXPECT_LE(std::abs(p.nextColumn - p.column), 1);
    EXPECT_GE(p.speed, 1.5f);
    EXPECT_LT(p.speed, 3.0f);
  }
  // A particle on the row before the last reaches it and stops; the next
  // update starts it again.
  DustParticle& p = Dust.m_Particles[0];
  p.row = Dust.m_iDl - 2;
  p.column = 5;
  p.nextRow = Dust.m_iDl - 1;
  p.nextColumn = 5;
  p.current = {Dust.Point(5, p.row).x, Dust.Point(5, p.row).y, Dust.Point(5, p.row).z};
  p.next = {Dust.Point(5, p.nextRow).x, Dust.Point(5, p.nextRow).y, Dust.Point(5, p.nextRow).z};
  p.segmentLength = 8.0f;
  p.travelled = 7.99f;
  p.speed = 2.0f;
  Dust.m_fFrameTime = 0.1f;
  Dust.MoveParticle(p);
  EXPECT_FALSE(p.active) << "no row after the last";
  Dust.UpdateParticles();
  EXPECT_LT(p.row, Dust.m_iDl - 1) << "spawned again behind the camera";
}

TEST_F(DustMap, ADustQuadFacesTheCameraWithItsCellOfTheAtlas) {
  Enter();
  ASSERT_NE(Dust.m_pDustVB, nullptr);
  for (DustParticle& p : Dust.m_Particles) p.active = false;
  DustParticle& p = Dust.m_Particles[3];
  p.active = true;
  p.position = {1.0f, 2.0f, 3.0f};
  p.frame = 33;  // second row of its pair, column 1
  p.variant = 2;
  Dust.BuildVertices();
  ASSERT_EQ(Dust.m_dwTriangles, 2u);
  const DustVertex* v = Dust.m_Vertices;
  const float h = 0.165f;
  // The camera looks along +z: right is +x, up is +y.
  const float corners[6][4] = {{1 - h, 2 + h, 0.03125f, 0.625f}, {1 + h, 2 + h, 0.0625f, 0.625f},
                               {1 + h, 2 - h, 0.0625f, 0.75f},   {1 - h, 2 + h, 0.03125f, 0.625f},
                               {1 + h, 2 - h, 0.0625f, 0.75f},   {1 - h, 2 - h, 0.03125f, 0.75f}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(v[i].position[0], corners[i][0], 1e-6f) << i;
    EXPECT_NEAR(v[i].position[1], corners[i][1], 1e-6f) << i;
    EXPECT_EQ(v[i].position[2], 3.0f) << i;
    EXPECT_EQ(v[i].uv[0], corners[i][2]) << i;
    EXPECT_EQ(v[i].uv[1], corners[i][3]) << i;
    EXPECT_EQ(v[i].color[3], 1.0f);
  }
}

TEST_F(DustMap, DustIsDrawnFromFiveToTwentyWhileTheWeatherIsBelowPointSix) {
  Enter();
  ASSERT_TRUE(Dust.m_bLoaded);
  const struct {
    float hour, weather;
    bool drawn;
  } cases[] = {
      {12.0f, 0.2f, true}, {5.0f, 0.59f, true}, {20.0f, 0.0f, true},
      {4.9f, 0.2f, false}, {20.5f, 0.2f, false}, {12.0f, 0.6f, false},
  };
  for (const auto& c : cases) {
    Env.m_fHour = c.hour;
    Env.m_fWeather = c.weather;
    std::vector<float> before;
    for (const DustParticle& p : Dust.m_Particles) before.push_back(p.travelled);
    Dust.Update();
    int moved = 0;
    for (uint32_t i = 0; i < kDustParticles; ++i) moved += Dust.m_Particles[i].travelled != before[i];
    EXPECT_GT(moved, 0) << "hour " << c.hour << ", weather " << c.weather << ": the particles keep moving";
    const auto draws = Draws(DrawFrame([](gpu::DeviceContext* context) { Dust.Render(context); }), "CDust::Render");
    ASSERT_EQ(draws.size(), c.drawn ? 1u : 0u) << "hour " << c.hour << ", weather " << c.weather;
    if (!c.drawn) continue;
    EXPECT_TRUE(draws[0]->drawn) << draws[0]->refusal;
    EXPECT_EQ(draws[0]->count, Dust.m_dwTriangles * 3);
    EXPECT_EQ(draws[0]->vertexBuffers.at(0).stride, 40u);
  }
}

}  // namespace
