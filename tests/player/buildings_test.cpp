// Materials and building-part definitions, building markers with their
// parts and the worker's switch, and the repair of a part.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/settings.h"
#include "people/quests.h"
#include "tests/player/building_fixture.h"
#include "tests/support/quest_probe.h"

namespace building_testing {
namespace {

using Buildings = BuildingTest;

// --- materials ---

TEST_F(Buildings, MaterialLinesOutOfRangeOrTwiceAreRefusedAndFixLinesOnlyFollowTheRepair) {
  Texts(">PLANKS Planks\n>FIX1 Mortar\n");
  // The lines are read in order and each description goes to the record opened last. Those after
  // 256 and before the first 3 have no valid record, PLANKS and then STILL3 land in material 3,
  // and only after material -1 does fix 1 open a fix record that takes FIX1 and the two numbers 4
  // and 5.
  GameData("scripts\\material_defs.txt",
           "material 256\ndescription WRONG\nmaterial -2\nmaterial 3\ndescription PLANKS\nfix 1\n"
           "description STILL3\nmaterial 3\nmaterial -1\nfix 1\ndescription FIX1\nfix_material 4 5\n");
  Materials.ReadMaterialDefs();
  EXPECT_TRUE(Logged("ERROR: material definition out of range for 256"));
  EXPECT_TRUE(Logged("ERROR: material definition out of range for -2"));
  EXPECT_TRUE(Logged("ERROR: material already defined for 3"));
  const MaterialDef* planks = Materials.GetMaterialDef(3);
  EXPECT_EQ(planks->bDefined, 1);
  EXPECT_STREQ(planks->szDescriptionKey, "STILL3") << "a fix line after material 3 changes nothing";
  // The FIX1 description went to the fix record, so the plain repair keeps its own key.
  EXPECT_STREQ(Materials.GetMaterialDef(kNoMaterial)->szDescriptionKey, "Repair");
  EXPECT_STREQ(Materials.FixRecord(1).szDescription, "Mortar") << "after material -1 it fills fix record 1";
  EXPECT_EQ(Materials.FixRecord(1).nFixMaterialCount, 2);
}

TEST_F(Buildings, WithoutMaterialDefinitionsEveryMaterialIsUndefined) {
  Materials.ReadMaterialDefs();
  EXPECT_TRUE(Logged("FATAL - building material definitions NOT found (scripts\\material_defs.txt"));
  EXPECT_EQ(Materials.GetMaterialDef(0)->bDefined, 0);
}

TEST_F(Buildings, APartsWorkFollowsItsRadiusRoundedAndCappedAtFour) {
  struct Case {
    // The work is compared exactly although the radius is only near its nominal value, because the
    // rounding removes the small error left by the mesh's printed coordinates. Radius 5 would
    // round to 5 and is cut to 4.
    float radius, work;
  } cases[] = {{1.0f, 1.0f}, {3.0f, 3.0f}, {5.0f, 4.0f}};
  std::string script;
  for (const Case& c : cases) {
    const std::string mesh = "prefabs\\barn\\r" + std::to_string(static_cast<int>(c.radius)) + ".x";
    Mesh(mesh, c.radius);
    // The part's id is the radius as a whole number, so the check on nBuildingPartId shows that
    // each mesh found its own line.
    script += "part " + std::to_string(static_cast<int>(c.radius)) + " 0 WALL " + mesh + "\n";
  }
  Script("barn", script);
  for (const Case& c : cases) {
    HOBJECT o = Place("prefabs\\barn\\r" + std::to_string(static_cast<int>(c.radius)) + ".x", {});
    ASSERT_NEAR(o->fRadius, c.radius, 1e-3f);
    Materials.AssignBuildingPart(o);
    EXPECT_EQ(o->fWorkAmount, c.work) << "radius " << c.radius;
    EXPECT_EQ(o->nBuildingPartId, static_cast<int32_t>(c.radius));
  }
}

TEST_F(Buildings, AMeshInTwoScriptsIsReportedAndBelongsToTheFirstByName) {
  Mesh("prefabs\\w.x", 1.0f);
  // Packed "zeta" first: the scripts are read in name order all the same.
  GameData("scripts\\buildings\\zeta.txt", "part 7 0 WALL prefabs\\w.x\n");
  // The spelling W.X differs from zeta's w.x on purpose: meshes are matched without regard to
  // case, and the message repeats the spelling of the script read first.
  Script("alpha", "part 3 0 WALL prefabs\\W.X\n");
  const std::string lines[] = {"ERROR! Double mesh entry in two different building part scripts.",
                               "prefabs\\W.X exists in alpha and in zeta"};
  for (const std::string& line : lines) {
    EXPECT_TRUE(Logged(line)) << line;
    EXPECT_NE(game.Read("!error.txt").find(line), std::string::npos) << line;
  }
  HOBJECT o = Place("prefabs\\w.x", {});
  Materials.AssignBuildingPart(o);
  // Id 3 is alpha's and 7 would be zeta's.
  EXPECT_EQ(o->nBuildingPartId, 3);
}

TEST_F(Buildings, AScriptKeepsSixtyFourPartsAndPathsAndNoneWithoutParts) {
  std::string script = "path 9 1\n";  // before the first part: ignored
  // One part and one path more than a definition holds. The 65th of each is dropped and the first
  // 64 stay usable.
  for (int i = 1; i <= 65; ++i) script += "part " + std::to_string(i) + " 0 W m" + std::to_string(i) + ".x\n";
  for (int i = 1; i <= 65; ++i) script += "path " + std::to_string(i) + " 1 2\n";
  GameData("scripts\\buildings\\empty.txt", "path 1 2\n");
  Script("big", script);
  ASSERT_EQ(Materials.BuildingDefCount(), 1u) << "a script without parts is dropped";
  const BuildingDef& def = Materials.BuildingDefs()[0];
  EXPECT_STREQ(def.szName, "big");
  EXPECT_EQ(def.nParts, 64);
  EXPECT_EQ(def.nPaths, 64);
  // The id would be 9 had the line ahead of the first part been kept.
  EXPECT_EQ(def.paths[0].nId, 1) << "the early path line is not read";
  EXPECT_EQ(CMaterials::FindBuildingPart(&def, 65), nullptr);
}

// --- markers ---

TEST_F(Buildings, PartsRegisteredIntoAFreeSlotGetADrawDistanceByRadiusUnlessOneIsSet) {
  MarkerObject("barn", {0, 0, 0}, 20.0f);
  BuildingMgr.OnEnterWorld();
  BuildingMarker& m = BuildingMgr.m_Markers[0];
  struct Case {
    // Without a preset, radius 1 gives 120, radius 3 gives 480 and radius 5 gives 1000. The last
    // case has radius 1 again but a preset of 100, which must survive the registering.
    float radius, preset, distance;
  } cases[] = {{1.0f, 0.0f, 120.0f}, {3.0f, 0.0f, 480.0f}, {5.0f, 0.0f, 1000.0f}, {1.0f, 100.0f, 100.0f}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string mesh = "prefabs\\p" + std::to_string(n) + ".x";
    Mesh(mesh, c.radius);
    HOBJECT first = WorldPart(mesh, {1, 0, 0}, "first");
    ASSERT_EQ(first->pBuildingPart, &m.parts[0]);
    // Deleting the object empties the slot without lowering nParts, which counts slots and not
    // living parts. The second object must therefore land in slot 0 again and leave the count at
    // 1.
    Engine.DeleteObject(first);  // its slot is free now
    // Placed and registered by hand instead of through WorldPart, because the preset distance has
    // to be set before RegisterPart looks at it.
    HOBJECT o = Place(mesh, {2, 0, 0}, "second");
    o->bStatic = true;
    o->fDrawDistance = c.preset;
    BuildingMgr.RegisterPart(o);
    ASSERT_EQ(o->pBuildingPart, &m.parts[0]) << n;
    EXPECT_EQ(o->fDrawDistance, c.distance) << "radius " << c.radius << ", preset " << c.preset;
    EXPECT_EQ(m.nParts, 1u);
    Engine.DeleteObject(o);
    ++n;
  }
}

TEST_F(Buildings, MarkersOfOneNameInAnyCaseAreReported) {
  MarkerObject("barn", {0, 0, 0}, 5.0f);
  MarkerObject("BARN", {50, 0, 0}, 5.0f);
  BuildingMgr.OnEnterWorld();
  EXPECT_TRUE(Logged("Checking for double building marker names..."));
  // The report uses the first marker's spelling. It is only a report: both markers are made, and
  // each has a display object named after its own spelling.
  EXPECT_TRUE(Logged("DOUBLE building marker name barn"));
  EXPECT_EQ(BuildingMgr.m_nMarkers, 2u);
  ASSERT_NE(BuildingMgr.m_Markers[1].hDisplay, nullptr);
  EXPECT_STREQ(BuildingMgr.m_Markers[1].hDisplay->szName, "BARN_disp");
}

// Drives the change between parts and merged mesh by hand. MTUpdate is called directly in place of
// a worker thread, so each test decides exactly which pass and which frame comes next.
class Switch : public BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    Mesh("prefabs\\barn\\plank.x", 1.0f);
  }
  // A marker at the origin reaching 5 each way, holding n parts along x.
  BuildingMarker& Building(int n, bool isStatic = false) {
    MarkerObject("barn", {0, 0, 0}, 5.0f, isStatic);
    BuildingMgr.OnEnterWorld();
    for (int i = 0; i < n; ++i) {
      const std::string name = "plank" + std::to_string(i);
      // Every part gets its own place, tilt and height, so a part restored from another's slot
      // would show. Even the eleventh stands at x 3 and z 3, inside the marker's reach of 5.
      HOBJECT o = WorldPart("prefabs\\barn\\plank.x", {-4.0f + 0.7f * i, 1.0f, 0.3f * i}, name.c_str());
      Engine.SetObjectOrientation(o, Orientation::FromAngles(0.1f * i, 0.0f, 0.0f));
      Engine.SetObjectScale(o, {1.0f, 1.0f + 0.1f * i, 1.0f});
    }
    BuildingMgr.Update();  // the moves above are examined once
    StartWorker();
    // Looked up by name because a test may have made another marker first, in which case this one
    // is not slot 0.
    return *Engine.FindObject("barn")->pBuildingMarker;
  }
  static int LiveParts(const BuildingMarker& m) {
    int n = 0;
    // Runs over all slots up to nParts, since deleted parts leave empty ones behind.
    for (uint32_t i = 0; i < m.nParts; ++i) n += m.parts[i].hObject != nullptr;
    return n;
  }
};

TEST_F(Switch, AFarBuildingIsMergedWithinTwoWorkerPassesAndItsPartsDeleted) {
  BuildingMarker& m = Building(7);
  const float radius = m.hMarker->fRadius;
  CameraAt({0, 0, radius + 20.5f});
  // The worker prepares the merge and the main thread's Update carries it out and deletes the
  // parts. The loop stops as soon as the building is whole and gives up after two rounds.
  for (int pass = 0; pass < 2 && m.iStatus.load() != kMarkerWhole; ++pass) {
    BuildingMgr.MTUpdate();
    BuildingMgr.Update();
  }
  ASSERT_EQ(m.iStatus.load(), kMarkerWhole);
  EXPECT_EQ(LiveParts(m), 0) << "7 parts deleted";
  // The slots keep the stored parts after the objects are gone. The building is made again from
  // them.
  for (uint32_t i = 0; i < 7; ++i) EXPECT_TRUE(m.parts[i].bStored) << i;
  EXPECT_EQ(Engine.FindObject("plank3"), nullptr);
  HOBJECT display = Engine.FindObject("barn_disp");
  ASSERT_EQ(display, m.hDisplay);
  EXPECT_NE(display->flags & FLAG_VISIBLE, 0u);
  EXPECT_EQ(display->pStrMesh, m.pMergedMesh);
  EXPECT_FALSE(BuildingMgr.IsBuildingRepaired("barn")) << "a merged building is not asked about its parts";
}

TEST_F(Switch, ABuildingNearAgainIsMadeOfItsPartsFivePerFrame) {
  // The sizes lie on both sides of the batch of five: 4 fits in one frame, 5 fills one exactly, 7
  // needs two and 11 needs three.
  for (int n : {4, 5, 7, 11}) {
    SCOPED_TRACE(n);
    BuildingMarker& m = Building(n);
    // Copied now, since the merge deletes the objects these values are read from.
    std::vector<math::Float3> positions;
    std::vector<math::Float3> scales;
    for (uint32_t i = 0; i < m.nParts; ++i) {
      positions.push_back(m.parts[i].hObject->position);
      scales.push_back(m.parts[i].hObject->scale);
    }
    CameraAt({0, 0, 100});
    BuildingMgr.MTUpdate();
    BuildingMgr.Update();
    ASSERT_EQ(m.iStatus.load(), kMarkerWhole);
    CameraAt({0, 0, 10});
    BuildingMgr.MTUpdate();
    // The worker only announces the restoring. No part exists until the main thread's Update makes
    // the first batch.
    ASSERT_EQ(m.iStatus.load(), kMarkerRestoring);
    // A full batch does not end the restoring, so 5 parts take 5 / 5 + 1 = 2 frames, the second
    // finding nothing left. 11 parts take 3, with 5, 10 and 11 alive after each.
    const int frames = n / 5 + 1;
    for (int frame = 1; frame < frames; ++frame) {
      BuildingMgr.Update();
      EXPECT_EQ(m.iStatus.load(), kMarkerRestoring) << "frame " << frame;
      EXPECT_EQ(LiveParts(m), 5 * frame);
    }
    BuildingMgr.Update();
    EXPECT_EQ(m.iStatus.load(), kMarkerParts) << "on frame " << frames;
    EXPECT_EQ(m.hDisplay->flags & FLAG_VISIBLE, 0u);
    for (int i = 0; i < n; ++i) {
      HOBJECT o = Engine.FindObject(("plank" + std::to_string(i)).c_str());
      ASSERT_NE(o, nullptr) << i;
      EXPECT_TRUE(world_testing::Near(o->position, positions[static_cast<size_t>(i)]));
      EXPECT_TRUE(world_testing::Near(o->scale, scales[static_cast<size_t>(i)]));
      EXPECT_EQ(o->pBuildingPart->pMarker, &m);
    }
    // The next size uses the same marker and plank names, so the world has to be emptied or
    // FindObject could return an object of the round before.
    BuildingMgr.OnLeaveWorld();
    Engine.DeleteAllObjects();
  }
}

TEST_F(Switch, AStaticBuildingStaysWholeWhenTheCameraComesBack) {
  BuildingMarker& m = Building(3, true);
  CameraAt({0, 0, 100});
  BuildingMgr.MTUpdate();
  BuildingMgr.Update();
  ASSERT_EQ(m.iStatus.load(), kMarkerWhole);
  // The camera stands at the marker's own centre, as near as it can get, where a building that is
  // not static would go back to its parts.
  CameraAt({0, 0, 0});
  BuildingMgr.MTUpdate();
  BuildingMgr.Update();
  EXPECT_EQ(m.iStatus.load(), kMarkerWhole);
}

TEST_F(Switch, APartMovedOutOfItsMarkerJoinsTheMarkerThatHoldsItNow) {
  // Made before Building calls OnEnterWorld, so the shed takes slot 0 and the barn slot 1. The
  // reference below is taken while the slot is still unfilled, which is why both names are checked
  // afterwards.
  MarkerObject("shed", {30, 0, 0}, 5.0f);
  BuildingMarker& shed = BuildingMgr.m_Markers[0];
  BuildingMarker& barn = Building(2);
  ASSERT_STREQ(shed.Name(), "shed");
  ASSERT_STREQ(barn.Name(), "barn");
  HOBJECT plank = Engine.FindObject("plank1");
  // At x 31 the plank is outside the barn, which ends at 5, and inside the shed, which spans 25 to
  // 35. The move alone changes no registration; the next Update examines it.
  Engine.SetObjectPosition(plank, {31, 0, 0}, false);
  BuildingMgr.Update();
  EXPECT_EQ(plank->pBuildingPart->pMarker, &shed);
  // The barn's slot is left empty rather than closed up, so the other parts keep their slots.
  EXPECT_EQ(barn.parts[1].hObject, nullptr);
  EXPECT_TRUE(Logged("Object plank1 unregistering from barn"));
  EXPECT_TRUE(Logged("Object plank1 registered in marker shed"));
}

TEST_F(Switch, DeletingAMergedMarkerFirstMakesItsPartsAgain) {
  BuildingMarker& m = Building(3);
  CameraAt({0, 0, 100});
  BuildingMgr.MTUpdate();
  BuildingMgr.Update();
  ASSERT_EQ(m.iStatus.load(), kMarkerWhole);
  // While the building is merged its parts exist only in the marker's slots and would be lost with
  // it. They are made again first, then released from the marker, and the display object goes too.
  Engine.DeleteObject(m.hMarker);
  for (int i = 0; i < 3; ++i) {
    HOBJECT o = Engine.FindObject(("plank" + std::to_string(i)).c_str());
    ASSERT_NE(o, nullptr) << i;
    EXPECT_EQ(o->pBuildingPart, nullptr) << "let go";
  }
  EXPECT_EQ(Engine.FindObject("barn_disp"), nullptr);
  EXPECT_TRUE(Logged("Delete building marker - unregister plank2"));
}

TEST_F(Buildings, TwoHundredFiftySixMarkersAreMadeAndTheNextIsNot) {
  // The markers stand 10 apart and reach 1 each way, so none overlap. The last is m256, whose
  // object stays in the world without a building marker.
  for (int i = 0; i < 257; ++i) MarkerObject(("m" + std::to_string(i)).c_str(), {10.0f * i, 0, 0}, 1.0f);
  BuildingMgr.OnEnterWorld();
  EXPECT_EQ(BuildingMgr.m_nMarkers, MAX_BUILDING_MARKERS);
  EXPECT_TRUE(Logged("MAX_BUILDING_MARKERS EXCEEDED!"));
  EXPECT_EQ(Engine.FindObject("m256")->pBuildingMarker, nullptr);
}

TEST_F(Buildings, AnUnknownBuildingIsNotRepaired) {
  EXPECT_FALSE(BuildingMgr.IsBuildingRepaired("nowhere"));
  EXPECT_TRUE(Logged("FAILED to find IsBuildingRepaired marker nowhere"));
}

// --- repair ---

class Repair : public BuildingTest {
 protected:
  // The walls have radius 3 and so a work amount of 3, the number behind the times and the pile
  // sizes below. The path leads from the broken part 1 to the fixed part 2.
  void SetUp() override {
    BuildingTest::SetUp();
    Mesh("prefabs\\barn\\wall_broken.x", 3.0f);
    Mesh("prefabs\\barn\\wall_fixed.x", 3.0f);
    Mesh("prefabs\\materials\\planks.x", 1.0f);
    Script("barn", "part 1 0 WALL prefabs\\barn\\wall_broken.x\npart 2 -1 WALL prefabs\\barn\\wall_fixed.x\n"
                   "path 1 2\n");
  }
  // A wall always gets its definition here, but it joins a building only where a marker covers the
  // place. Tests without markers therefore repair loose walls.
  static HOBJECT Wall(const math::Float3& at, const char* name) {
    return WorldPart("prefabs\\barn\\wall_broken.x", at, name);
  }
};

TEST_F(Repair, APartOfWorkThreeTakesNoLessThanThreeOverOnePointOneSecondsHoweverFastTheClicks) {
  HOBJECT wall = Wall({0, 0, 0}, "wall");
  ASSERT_EQ(wall->fWorkAmount, 3.0f);
  ASSERT_TRUE(Materials.NeedsRepair(wall));
  // A finished change may be reported as a repair or as a rebuild, so both events are watched and
  // their sum is checked.
  testing_support::QuestProbe repairs(QC_wait_repair, "wall", 2), rebuilds(QC_wait_rebuild, "wall", 2);
  float t = 0.0f;
  Materials.StartPartChange(wall, kNoMaterial);
  ASSERT_TRUE(Materials.m_bChangeActive);
  // The limit of ten seconds ends the loop if the change never completes.
  while (Materials.m_bChangeActive && t < 10.0f) {
    ChangeFrame(0.1f);
    t += 0.1f;
    // Clicks on every frame to show that hits cannot outrun the progress. Work 3 at 1.1 a second
    // needs about 2.73 seconds, so the frames of 0.1 finish at 2.8 at the earliest.
    if (Materials.m_bChangeActive) Materials.StartPartChange(wall, kNoMaterial);
  }
  EXPECT_GE(t, 3.0f / 1.1f - 1e-4f);
  EXPECT_LT(t, 3.0f / 1.1f + 0.35f) << "each hit waits at most a frame for the progress";
  EXPECT_STREQ(wall->szFileName, "prefabs\\barn\\wall_fixed.x");
  EXPECT_EQ(wall->nBuildingPartId, 2);
  EXPECT_FALSE(Materials.NeedsRepair(wall));
  EXPECT_FALSE(wall->bInChange);
  EXPECT_EQ(repairs.Count() + rebuilds.Count(), 1) << "the quests hear of one change of the part";
}

TEST_F(Repair, APileIsUsedUpWhenItHoldsNoMoreThanTwiceTheWork) {
  struct Case {
    uint32_t units;
    bool usedUp;
    // Work 3 sets the limit at 6. Piles of 5 and 6 are used up entirely, while 7 pays 6 and keeps
    // 1.
    uint32_t left;
  } cases[] = {{5, true, 0}, {6, true, 0}, {7, false, 1}};
  int n = 0;
  for (const Case& c : cases) {
    HOBJECT wall = Wall({40.0f * n++, 0, 0}, nullptr);
    HOBJECT pile = Place("prefabs\\materials\\planks.x", {5, 0, 0});
    pile->nMaterialCount = c.units;
    Player.m_hMaterialsFrom = pile;
    Player.m_iHandMode = HAND_BUILD;
    RepairNow(wall);
    ASSERT_STREQ(wall->szFileName, "prefabs\\barn\\wall_fixed.x");
    // A pile counts as used up when its object is gone or the player no longer draws from it. The
    // hand then turns empty as well.
    EXPECT_EQ(!pile->bUsed || Player.m_hMaterialsFrom != pile, c.usedUp) << c.units;
    EXPECT_EQ(Player.m_iHandMode == HAND_EMPTY, c.usedUp) << c.units;
    if (!c.usedUp) {
      EXPECT_EQ(pile->nMaterialCount, c.left);
    }
    // Only the pile of 7 survives its round, and it must not stand in the place of the next one.
    if (pile->bUsed) Engine.DeleteObject(pile);
  }
  HOBJECT kept = Place("prefabs\\materials\\planks.x", {5, 0, 0});
  kept->nMaterialCount = 1;
  kept->bMaterialKeep = true;
  Player.m_hMaterialsFrom = kept;
  RepairNow(Wall({200, 0, 0}, nullptr));
  EXPECT_TRUE(kept->bUsed && kept->nMaterialCount == 1) << "a kept source is never used up";
}

TEST_F(Repair, TheLastDamagedPartOfAMarkerCountsTheBuildingAndAPartOutsideDoesNot) {
  MarkerObject("barn", {0, 0, 0}, 10.0f);
  BuildingMgr.OnEnterWorld();
  HOBJECT first = Wall({-3, 0, 0}, "w1");
  HOBJECT second = Wall({3, 0, 0}, "w2");
  HOBJECT outside = Wall({100, 0, 0}, "w3");
  ASSERT_NE(second->pBuildingPart, nullptr);
  ASSERT_EQ(outside->pBuildingPart, nullptr);
  // The wall outside comes first, so a count raised by any repair would show before the building
  // is done. Of the two inside, the first still leaves damage and only the second completes the
  // building.
  RepairNow(outside);
  RepairNow(first);
  EXPECT_EQ(g_PlayerData.buildingsCompleted, 0u);
  EXPECT_FALSE(BuildingMgr.IsBuildingRepaired("barn"));
  RepairNow(second);
  EXPECT_EQ(g_PlayerData.buildingsCompleted, 1u) << "byte 204 of the status record";
  EXPECT_TRUE(BuildingMgr.IsBuildingRepaired("barn"));
  // The marker's slot has to follow the new mesh, since the slot is what describes the part when
  // its object does not exist.
  EXPECT_STREQ(BuildingMgr.m_Markers[0].parts[1].szMesh, "prefabs\\barn\\wall_fixed.x");
}

TEST_F(Repair, ANewMeshThatCannotBeHadAbandonsTheChangeAndUsesNoMaterial) {
  Script("barn", "part 1 0 WALL prefabs\\barn\\wall_broken.x\npart 2 -2 WALL prefabs\\barn\\wall_fixed.x\npath 1 2\n");
  HOBJECT wall = Wall({0, 0, 0}, "wall");
  HOBJECT pile = Place("prefabs\\materials\\planks.x", {5, 0, 0});
  pile->nMaterialCount = 3;
  Player.m_hMaterialsFrom = pile;
  Materials.StartPartChange(wall, kNoMaterial);
  ASSERT_TRUE(Materials.m_bChangeActive) << "any repair part starts the plain repair, -2 as well";
  // The new part's mesh is gone by the time the change completes.
  CopyLeft(Materials.m_szNewMesh, "prefabs\\barn\\gone.x", sizeof Materials.m_szNewMesh - 1);
  g_Settings.ForceHit = 1;
  Materials.StartPartChange(wall, kNoMaterial);
  ChangeFrame(0.5f);
  EXPECT_FALSE(Materials.m_bChangeActive);
  EXPECT_TRUE(Logged("CMaterials::UpdateChange Failed to create mesh prefabs\\barn\\gone.x"));
  EXPECT_STREQ(wall->szFileName, "prefabs\\barn\\wall_broken.x") << "the old part is kept";
  EXPECT_TRUE(wall->bUsed);
  // The units are taken only once the new part exists, so a failed change leaves all 3.
  EXPECT_EQ(pile->nMaterialCount, 3u);
}

TEST_F(Repair, HittingAnotherPartAbandonsTheFirstChangeAndAPathWithoutTheMaterialStartsNone) {
  HOBJECT a = Wall({0, 0, 0}, "a");
  HOBJECT b = Wall({20, 0, 0}, "b");
  Materials.StartPartChange(a, kNoMaterial);
  HOBJECT temporary = Materials.m_hNewPart;
  ASSERT_NE(temporary, nullptr);
  // Gives the first change some progress, so that it is really under way when the click on b drops
  // it.
  ChangeFrame(1.0f);
  Materials.StartPartChange(b, kNoMaterial);
  EXPECT_EQ(Materials.m_hChangeTarget, b);
  EXPECT_FALSE(a->bInChange);
  EXPECT_TRUE(b->bInChange);
  Materials.StartPartChange(b, 5);
  ChangeFrame(1.2f);  // past the hits
  // The path offers only materials 0 and -1, so asking for 5 finds no part. The change is dropped
  // and its progress goes back to zero.
  Materials.StartPartChange(b, 5);
  EXPECT_FALSE(Materials.m_bChangeActive) << "no part of material 5 on the path";
  EXPECT_EQ(Materials.GetWorkProgressPercent(), 0.0f);
}

TEST_F(Repair, MaxUpgradeTakesEveryPartOfTheBuildingToItsPathsEndAndItsId) {
  Mesh("prefabs\\barn\\wall_painted.x", 3.0f);
  // The parts are listed as 1, 3, 2 but the path runs 1, 2, 3. The path ends at part 3 while the
  // definition ends at part 2, so taking the wrong end would give id 2.
  Script("barn", "part 1 0 WALL prefabs\\barn\\wall_broken.x\npart 3 4 WALL prefabs\\barn\\wall_painted.x\n"
                 "part 2 -1 WALL prefabs\\barn\\wall_fixed.x\npath 1 2 3\n");
  // Called before a building is chosen, which must only log and return.
  Materials.UpdatePodmiane();
  EXPECT_TRUE(Logged("MaxUpgrade !m_pWBuilding"));
  MarkerObject("barn", {0, 0, 0}, 10.0f);
  BuildingMgr.OnEnterWorld();
  // Made after the script and the marker, since the wall needs both its definition and a slot to
  // be counted as the one element.
  HOBJECT wall = Wall({0, 0, 0}, "wall");
  BuildingMgr.m_pWBuilding = &BuildingMgr.m_Markers[0];
  Materials.UpdatePodmiane();
  EXPECT_TRUE(Logged("MaxUpgrade barn elements 1"));
  EXPECT_STREQ(wall->szFileName, "prefabs\\barn\\wall_painted.x");
  EXPECT_EQ(wall->nBuildingPartId, 3) << "the id of the part put on, not of the definition's last part";
  EXPECT_STREQ(BuildingMgr.m_Markers[0].parts[0].szMesh, "prefabs\\barn\\wall_painted.x");
}

}  // namespace
}  // namespace building_testing
