// The action definitions of "scripts\action_params.txt": blocks by text id
// with their keyword lines, refused repeats, at most eight prefabs, objects
// of a listed mesh taking the first listing block's place; and the world
// entry's storages, whose fill and take points come from their place
// objects.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/strings.h"
#include "player/action.h"
#include "tests/world/world_objects_fixture.h"

namespace {

int32_t Id(const char* name) { return static_cast<int32_t>(HashName(name)); }

class ActionDefs : public world_testing::WorldObjectsTest {
 protected:
  void TearDown() override {
    Action.OnLeaveWorld();
    for (HomeStorage& s : Action.m_HomeStorage) s = HomeStorage{};
    WorldObjectsTest::TearDown();
  }
  void Read(const std::string& script) {
    GameData("scripts\\action_params.txt", script);
    Action.ReadActions();
  }
  static HOBJECT Placed(const char* file, const math::Float3& at) {
    HOBJECT o = Place(file, at);
    Action.AssignObjectAction(o);
    return o;
  }
};

TEST_F(ActionDefs, ABlockTakesItsKeywordLinesAndIsFoundByTextWithoutCaseAndById) {
  Read(
      "action HOME_FUEL_TANK\n"
      "name OBJ12\n"
      "action_label AL03\n"
      "icon icon_fuel.dds\n"
      "icon_map map_fuel.dds\n"
      "icon_map_social\n"
      "description DS12\n"
      "socket_NPC npc_stand\n"
      "socket_camera cam_tank\n"
      "icon_distance 40.5\n"
      "description_distance 12\n"
      "prefab prefabs\\farm\\tank.x\n");
  const CActionDef* d = Action.FindActionDef("home_fuel_tank");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->text_id, "HOME_FUEL_TANK");
  EXPECT_EQ(d->nId, Id("HOME_FUEL_TANK"));
  EXPECT_STREQ(d->szNameKey, "OBJ12");
  EXPECT_STREQ(d->szLabelKey, "AL03");
  EXPECT_STREQ(d->icon, "icon_fuel.dds");
  EXPECT_STREQ(d->icon_map, "map_fuel.dds");
  EXPECT_TRUE(d->icon_map_social);
  EXPECT_STREQ(d->szDescriptionKey, "DS12");
  EXPECT_STREQ(d->socket_NPC, "npc_stand");
  EXPECT_STREQ(d->socket_camera, "cam_tank");
  EXPECT_FLOAT_EQ(d->icon_distance, 40.5f);
  EXPECT_FLOAT_EQ(d->description_distance, 12.0f);
  ASSERT_EQ(d->dwPrefabs, 1u);
  EXPECT_STREQ(d->szPrefabs[0], "prefabs\\farm\\tank.x");
  EXPECT_EQ(Action.FindActionDefById(Id("HOME_FUEL_TANK")), d);
  EXPECT_EQ(Action.FindActionDefById(0), nullptr);
  EXPECT_EQ(Action.FindActionDef(""), nullptr);
  EXPECT_EQ(Action.FindActionDef(nullptr), nullptr);
  EXPECT_EQ(Action.FindActionDef("GAS_STATION"), nullptr);
}

TEST_F(ActionDefs, ARepeatedTextIdInAnyCaseIsRefusedAndItsLinesChangeNothing) {
  Read(
      "action BUS_STOP\n"
      "name OBJ01\n"
      "action bus_stop\n"
      "name OBJ99\n"
      "prefab prefabs\\farm\\stop.x\n");
  EXPECT_TRUE(Logged("*** ERROR: CAction::AddAction text_id bus_stop ALREADY EXISTS!"));
  ASSERT_EQ(Action.m_Defs.size(), 1u);
  EXPECT_STREQ(Action.m_Defs.front().szNameKey, "OBJ01");
  EXPECT_EQ(Action.m_Defs.front().dwPrefabs, 0u);
}

TEST_F(ActionDefs, ANullOrEmptyTextIdIsRefused) {
  EXPECT_EQ(Action.AddAction(nullptr), nullptr);
  EXPECT_TRUE(Logged("*** ERROR: CAction::AddAction !text_id"));
  EXPECT_EQ(Action.AddAction(""), nullptr);
  EXPECT_TRUE(Logged("*** ERROR: CAction::AddAction empty text_id"));
  EXPECT_TRUE(Action.m_Defs.empty());
}

TEST_F(ActionDefs, ANinthPrefabLineIsIgnored) {
  std::string script = "action AGRO_STORE\n";
  for (int i = 1; i <= 9; ++i) script += "prefab prefabs\\p" + std::to_string(i) + ".x\n";
  Read(script);
  const CActionDef* d = Action.FindActionDef("AGRO_STORE");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->dwPrefabs, 8u);
  EXPECT_STREQ(d->szPrefabs[7], "prefabs\\p8.x");
}

TEST_F(ActionDefs, AnObjectOfAMeshListedByTwoBlocksTakesThePlaceOfTheFirst) {
  Read(
      "action GAS_STATION\n"
      "prefab meshes\\other.x\n"
      "prefab MESHES\\BOX.X\n"
      "action HOME_FUEL_TANK\n"
      "prefab meshes\\box.x\n");
  HOBJECT o = Placed("meshes\\box.x", {0.0f, 0.0f, 0.0f});
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->nActionPlace, Id("GAS_STATION"));
}

TEST_F(ActionDefs, ThePlayersHenhouseAndGardenBecomeTheFarmersOnSetUp) {
  Read("");
  for (const auto& [given, becomes] : {std::pair{"PLAYERS_HENHOUSE", "FARMERS_HENHOUSE"},
                                       std::pair{"PLAYERS_GARDEN", "FARMERS_GARDEN"}}) {
    HOBJECT o = Place("meshes\\box.x", {0.0f, 0.0f, 0.0f});
    ASSERT_NE(o, nullptr);
    o->nActionPlace = Id(given);
    Action.AssignObjectAction(o);
    EXPECT_EQ(o->nActionPlace, Id(becomes)) << given;
  }
}

TEST_F(ActionDefs, AMissingScriptLeavesNoDefinitions) {
  Read("action GAS_STATION\n");
  EFileMgr::DeleteContainer("GameData");
  Action.ReadActions();
  EXPECT_TRUE(Logged("action_params.txt NOT FOUND!"));
  EXPECT_EQ(Action.FindActionDef("GAS_STATION"), nullptr);
}

TEST_F(ActionDefs, LeavingTheWorldFreesTheDefinitions) {
  Read("action GAS_STATION\n");
  Action.OnLeaveWorld();
  EXPECT_EQ(Action.FindActionDef("GAS_STATION"), nullptr);
}

// The one-triangle mesh is centred on its box when it is read: the centre
// of an object's box is its position.
TEST_F(ActionDefs, TheWorldEntryStartsTheStoragesAtTheirPlaceObjects) {
  Read("");
  const struct {
    const char* place;
    math::Float3 at;
  } places[] = {{"HOME_SILO_CHUTE", {10, 0, 0}},  {"HOME_SILO_DISPOSAL", {11, 2, 0}}, {"HOME_GRAIN_STORAGE", {20, 0, 5}},
                {"HOME_GRAIN_DISPOSAL", {18, 3, 5}}, {"GRAIN_MARKET", {-40, 0, 7}},  {"OLD_MILL_CHUTE", {0, 6, -90}}};
  for (const auto& p : places) Place("meshes\\box.x", p.at)->nActionPlace = Id(p.place);
  Action.m_HomeStorage[1].fAmount = 300.0f;
  Action.m_HomeStorage[1].nKind = 4;
  Action.OnEnterWorld();

  const struct {
    bool used;
    float capacity;
    math::Float3 fill, take;
  } expected[] = {{false, 50000.0f, {10, 0, 0}, {11, 2, 0}},
                  {true, 20000.0f, {20, 0, 5}, {18, 3, 5}},
                  {true, 0.0f, {-40, 0, 7}, {}},
                  {true, 0.0f, {0, 6, -90}, {}}};
  for (int i = 0; i < kHomeStorages; ++i) {
    const HomeStorage& s = Action.m_HomeStorage[i];
    SCOPED_TRACE("storage " + std::to_string(i));
    EXPECT_EQ(s.bUsed, expected[i].used);
    EXPECT_EQ(s.fAmount, 0.0f);
    EXPECT_EQ(s.nKind, 0);
    EXPECT_EQ(s.fCapacity, expected[i].capacity);
    EXPECT_TRUE(world_testing::Near(s.position, expected[i].fill)) << s.position.x << " " << s.position.y;
    EXPECT_TRUE(world_testing::Near(Action.m_vStorageTakePoint[i], expected[i].take));
  }
}

}  // namespace
