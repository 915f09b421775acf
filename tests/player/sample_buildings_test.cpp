// The sample world's barn under the real frames and building worker: its
// marker frames its three walls, the broken ones repairable; seen from the
// farm yard it is far, so the worker merges it and the frame shows it whole;
// a save then writes the slot's building file. Every farm building the
// farm's notices ask after has its marker, each with a wall still to mend;
// the barn has two scaffold places.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/core/program.h"
#include "engine/core/strings.h"
#include "engine/save_mgr.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "player/buildings.h"
#include "player/materials.h"
#include "player/scaffold.h"
#include "world/greenhouse.h"
#include "tests/engine/sample_game_fixture.h"

namespace {

class SampleBuildings : public SampleGameFrame {};

const BuildingMarker* MarkerNamed(const char* name) {
  for (uint32_t i = 0; i < BuildingMgr.m_nMarkers; ++i)
    if (BuildingMgr.m_Markers[i].hMarker && CompareNoCase(BuildingMgr.m_Markers[i].Name(), name) == 0)
      return &BuildingMgr.m_Markers[i];
  return nullptr;
}

TEST_F(SampleBuildings, TheFarBarnIsMergedAndASaveWritesTheSlotsBuildingFile) {
  EnterSampleWorld(45);
  const std::string log = game.Read("!ConsoleLog.txt");
  EXPECT_NE(log.find("Checking for double building marker names..."), std::string::npos);
  EXPECT_EQ(log.find("DOUBLE building marker name "), std::string::npos);
  HOBJECT marker = Engine.FindObject("farm_barn");
  ASSERT_TRUE(marker && marker->pBuildingMarker);
  BuildingMarker& barn = *marker->pBuildingMarker;
  EXPECT_TRUE(BuildingMgr.m_bLoaded) << "the world's building file was read";
  // Its three walls, whether still objects or already kept as descriptions
  // (the worker may have merged the barn by now).
  EXPECT_EQ(barn.nParts, 3u);
  if (HOBJECT broken = Engine.FindObject("barn_wall_broken1")) {
    EXPECT_EQ(broken->pBuildingPart->pMarker, &barn);
    EXPECT_TRUE(Materials.NeedsRepair(broken));
  }
  // The worker ticks every 500 ms of real time.
  for (int n = 0; n < 600 && barn.iStatus.load() != kMarkerWhole; ++n) {
    Frame();
    os::Sleep(5);
  }
  ASSERT_EQ(barn.iStatus.load(), kMarkerWhole);
  EXPECT_EQ(Engine.FindObject("barn_wall_fixed1"), nullptr) << "its parts are kept as descriptions";
  ASSERT_NE(barn.hDisplay, nullptr);
  EXPECT_STREQ(barn.hDisplay->szName, "farm_barn_disp");
  EXPECT_NE(barn.hDisplay->flags & FLAG_VISIBLE, 0u);
  EXPECT_FALSE(BuildingMgr.IsBuildingRepaired("farm_barn"));

  // The farm's other buildings: found, and not yet repaired, so no notice is
  // paid at the start. Their markers share the buildings' names, but are
  // too small to count as a second greenhouse.
  for (const char* name : {"farm_home", "farm_greenhouse", "farm_garage", "farm_cowshed", "farm_henhouse"}) {
    SCOPED_TRACE(name);
    const BuildingMarker* m = MarkerNamed(name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nParts, 1u);
    EXPECT_FALSE(BuildingMgr.IsBuildingRepaired(name));
  }
  EXPECT_EQ(Greenhouse.m_dwGreenhouses, 1u);
  EXPECT_STREQ(Engine.FindObject("farm_cowshed")->szFileName, "prefabs\\farm\\cowshed_nocenter.x")
      << "the animals still find the shed itself";
  EXPECT_EQ(game.Read("!ConsoleLog.txt").find("FAILED to find IsBuildingRepaired marker "), std::string::npos);
  // The two scaffold places along the barn's walls.
  EXPECT_EQ(std::count_if(Scaffold.m_Records.begin(), Scaffold.m_Records.end(),
                          [](const ScaffoldRecord& r) { return r.bUsed; }),
            2);
  EXPECT_EQ(game.Read("!ConsoleLog.txt").find("FAILED to open scaffolds file"), std::string::npos);

  g_UserFolder = "user";
  os::CreateDirectory("user");
  os::CreateDirectory("user\\save");
  SaveMgr.m_nCurrentSlot = 2;
  BuildingMgr.PrepareSave();
  ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
  EXPECT_TRUE(os::FileExists("user\\save\\save2.bld"));
  EXPECT_FALSE(BuildingMgr.m_bStop);
}

}  // namespace
