// The wheels' ground on the terrain: the surface the terrain reports under
// a wheel, and the detailed samples a rut may press, which the heightfield
// reads at once.
#include <gtest/gtest.h>

#include "physics/wheel_ground.h"
#include "render/d3dmain.h"
#include "tests/world/terrain_fixture.h"
#include "world/terrain.h"

namespace {

using terrain_testing::TerrainGrid;
using terrain_testing::TerrainTest;

// Loads a flat field into the global Terrain and asks the wheel ground which height samples a
// wheel may press there. A sector has to be made detailed before it yields a sample, and the
// sample then points straight into that sector's arrays. Without a loaded terrain the wheel ground
// refuses to press and reports no terrain.
float Flat(uint32_t, uint32_t) { return 2.0f; }

}  // namespace

class WheelGroundOnTerrain : public TerrainTest {};

TEST_F(WheelGroundOnTerrain, RutsPressOnlyTheSamplesOfDetailedSectors) {
  ASSERT_TRUE(Load(TerrainGrid::Centred(257, 257, Flat)));
  WheelGround& ground = GetWheelGround();
  EXPECT_TRUE(ground.CanPress());
  PressableSample sample;
  const math::Float3 point{0.3f, 2.0f, 0.6f};
  EXPECT_FALSE(ground.FindPressable(point, &sample)) << "the sector is coarse";

  uint32_t column = 0, row = 0, index = 0;
  Terrain.GetSector(&point, &column, &row, &index);
  Terrain.SetSectorDetailed(index, true);
  ASSERT_TRUE(ground.FindPressable(point, &sample));
  EXPECT_EQ(sample.dwSector, index);
  const TerrainSector& sector = Terrain.m_pTerrainPhysics[index];
  ASSERT_LT(sample.dwSample, sector.dwSamples);
  // Comparing addresses, not values, proves that the sample is no copy: a height written through
  // it lands in the sector itself.
  EXPECT_EQ(sample.pHeight, &sector.pHeights[sample.dwSample]);
  EXPECT_EQ(sample.pBase, &sector.pBase[sample.dwSample]);
  EXPECT_EQ(sample.pTouch, &sector.pTouch[sample.dwSample]);
  EXPECT_FLOAT_EQ(*sample.pHeight, *sample.pBase) << "not pressed yet";

  g_D3DMain.m_VideoSettings.TerrainDetail = -1;
  EXPECT_FALSE(ground.CanPress()) << "the lowest terrain detail presses nothing";
  // The settings are global and outlive this test, so the detail goes back to a level that allows
  // pressing.
  g_D3DMain.m_VideoSettings.TerrainDetail = 0;
}

TEST_F(WheelGroundOnTerrain, WithoutATerrainNothingIsPressedAndTheGroundIsNoTerrain) {
  WheelGround& ground = GetWheelGround();
  EXPECT_FALSE(ground.CanPress());
  PressableSample sample;
  EXPECT_FALSE(ground.FindPressable({0, 0, 0}, &sample));
  const WheelGroundSample s = ground.Sample({0, 0, 0});
  EXPECT_FALSE(s.bOnTerrain);
  EXPECT_FALSE(s.bInField);
  EXPECT_FALSE(s.bOverWater);
  EXPECT_EQ(s.fSoftness, 0.0f);
}
