// The action definitions of "scripts\action_params.txt": blocks by text id
// with their keyword lines, refused repeats, at most eight prefabs, objects
// of a listed mesh taking the first listing block's place; and the world
// entry's storages, whose fill and take points come from their place
// objects.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/strings.h"
#include "engine/core/file_mgr.h"
#include "engine/core/text_mgr.h"
#include "player/action.h"
#include "tests/world/world_objects_fixture.h"

namespace {

// The cast gives the hash the same signed type as the place globals, so it can be compared
// directly with nId and nActionPlace.
int32_t Id(const char* name) { return static_cast<int32_t>(HashName(name)); }

// The tests feed a script to the global Action object and look at the definitions it keeps, or
// place objects and look at the action place they are given. Placing comes from the base fixture;
// this class adds the reading of a script and the assignment of a place.
class ActionDefs : public world_testing::WorldObjectsTest {
 protected:
  // Action is a global, so its state is cleared here before the base fixture takes its world down.
  // The storages are reset by hand because a test writes to them directly.
  void TearDown() override {
    Action.OnLeaveWorld();
    for (HomeStorage& s : Action.m_HomeStorage) s = HomeStorage{};
    WorldObjectsTest::TearDown();
  }
  // Packs the text as the action script and reads it at once. An empty string is a valid script
  // that defines nothing, which suits tests that set nActionPlace themselves.
  void Read(const std::string& script) {
    GameData("scripts\\action_params.txt", script);
    Action.ReadActions();
  }
  // Places the object and then runs the assignment that picks its action place from the
  // definitions. Read must come first: the place is found by looking for the object's mesh among
  // the prefabs already read.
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
  // The lookup is in small letters while the script has capitals; the text id keeps the spelling
  // of the script.
  const ActionDef* d = Action.FindActionDef("home_fuel_tank");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->text_id, "HOME_FUEL_TANK");
  EXPECT_EQ(d->nId, Id("HOME_FUEL_TANK"));
  EXPECT_STREQ(d->szNameKey, "OBJ12");
  EXPECT_STREQ(d->szLabelKey, "AL03");
  EXPECT_STREQ(d->icon, "icon_fuel.dds");
  EXPECT_STREQ(d->icon_map, "map_fuel.dds");
  // This keyword stands alone on its line: its presence sets the flag, with no value after it.
  EXPECT_TRUE(d->icon_map_social);
  EXPECT_STREQ(d->szDescriptionKey, "DS12");
  EXPECT_STREQ(d->socket_NPC, "npc_stand");
  EXPECT_STREQ(d->socket_camera, "cam_tank");
  EXPECT_FLOAT_EQ(d->icon_distance, 40.5f);
  EXPECT_FLOAT_EQ(d->description_distance, 12.0f);
  ASSERT_EQ(d->dwPrefabs, 1u);
  EXPECT_STREQ(d->szPrefabs[0], "prefabs\\farm\\tank.x");
  // Both lookups must return the same pointer, so a caller may find a definition either way and
  // compare the results by address.
  EXPECT_EQ(Action.FindActionDefById(Id("HOME_FUEL_TANK")), d);
  // Zero, an empty text, a null pointer and a name without a block all give null, so callers have
  // to check the result before using it.
  EXPECT_EQ(Action.FindActionDefById(0), nullptr);
  EXPECT_EQ(Action.FindActionDef(""), nullptr);
  EXPECT_EQ(Action.FindActionDef(nullptr), nullptr);
  EXPECT_EQ(Action.FindActionDef("GAS_STATION"), nullptr);
}

// "Bed" repeats "BED" in another case. The refused block must not pass its lines on to the block
// before it: AP99, the icon and the prefab are dropped, and BED keeps AP01 with an empty icon and
// no prefabs.
TEST_F(ActionDefs, ARepeatedTextIdInAnyCaseIsRefusedAndTheFirstKeepsItsLines) {
  Read(
      "action BED\n"
      "name AP01\n"
      "action Bed\n"
      "name AP99\n"
      "icon bed.dds\n"
      "prefab prefabs\\farm\\bed.x\n");
  EXPECT_TRUE(Logged("*** ERROR: CAction::AddAction text_id Bed ALREADY EXISTS!"));
  // One definition, not two: the refusal happens before anything is added to the list.
  ASSERT_EQ(Action.m_Defs.size(), 1u);
  const ActionDef* d = Action.FindActionDef("bed");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->text_id, "BED");
  EXPECT_STREQ(d->szNameKey, "AP01");
  EXPECT_STREQ(d->icon, "");
  EXPECT_EQ(d->dwPrefabs, 0u);
}

TEST_F(ActionDefs, NamesAreTheTextsOfTheirKeysFromTheWorldEntryAndUnknownWithoutADefinition) {
  game.Write("scripts/lockit/text_keys.txt", ">AP01 Bed\n>AL01 Sleep\n>AD01 Rest until six.\n");
  // The container is emptied and filled again with the file just written before TextMgr.Init, so
  // that the texts loaded are those of this test.
  EFileMgr::DeleteContainer("GameText");
  EFileMgr::AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
  TextMgr.Init("");
  Read("action PLAYER_BED\nname AP01\naction_label AL01\ndescription AD01\naction SIT_BENCH\n");
  // Reading the script stores the text keys; the texts themselves are filled in by OnEnterWorld.
  // Until then a defined action has an empty name, which differs from the "*Unknown*" of an action
  // without a definition.
  EXPECT_STREQ(Action.GetActionName(g_APlayerBed), "") << "the texts come at the world entry";
  Action.OnEnterWorld();
  EXPECT_STREQ(Action.GetActionName(g_APlayerBed), "Bed");
  EXPECT_STREQ(Action.FindActionDefById(g_APlayerBed)->szLabel, "Sleep");
  EXPECT_STREQ(Action.FindActionDefById(g_APlayerBed)->szDescription, "Rest until six.");
  EXPECT_STREQ(Action.GetActionName(g_ASitBench), "") << "no name key: no name";
  // Id 0 and the id of a place the script does not define end the same way, in a printable
  // placeholder and not in a null pointer.
  EXPECT_STREQ(Action.GetActionName(0), "*Unknown*");
  EXPECT_STREQ(Action.GetActionName(g_AChurch), "*Unknown*");
}

// A plain test without the fixture, since the globals are compared with hashes of literal names
// and need neither a script nor a world.
TEST(ActionPlaceIds, EachGlobalIsTheHashOfItsPlaceName) {
  const struct {
    // A reference, so the check reads the global itself and not a copy made when the table was
    // built.
    const int32_t& id;
    const char* name;
  } places[] = {{g_AFarmersYard, "FARMERS_YARD"},
                {g_AFarmersFishing, "FARMERS_FISHING"},
                {g_AFarmersGarden, "FARMERS_GARDEN"},
                {g_AFarmersHenhouse, "FARMERS_HENHOUSE"},
                {g_AFarmersSawing, "FARMERS_SAWING"},
                {g_AFarmersHomeDoor, "FARMERS_HOME_DOOR"},
                {g_APlaceToRelax, "PLACE_TO_RELAX"},
                {g_AChurch, "CHURCH"},
                {g_APlayerBed, "PLAYER_BED"},
                {g_AHomeFoodStorage, "HOME_FOOD_STORAGE"},
                {g_ASitBench, "SIT_BENCH"},
                {g_AHomeSiloChute, "HOME_SILO_CHUTE"},
                {g_AHomeSiloDisposal, "HOME_SILO_DISPOSAL"},
                {g_AHomeGrainStorage, "HOME_GRAIN_STORAGE"},
                {g_AHomeGrainDisposal, "HOME_GRAIN_DISPOSAL"},
                {g_AHomeSeedlingStorage, "HOME_SEEDLING_STORAGE"},
                {g_AHomeAgroMagazine, "HOME_AGRO_MAGAZINE"},
                {g_AAgroStore, "AGRO_STORE"},
                {g_AGasStation, "GAS_STATION"},
                {g_AHomeFuelTank, "HOME_FUEL_TANK"},
                {g_AHomeSlurryTank, "HOME_SLURRY_TANK"},
                {g_AHomeHenhouse, "HOME_HENHOUSE"},
                {g_AHomeBarn, "HOME_BARN"},
                {g_ABuildingStore, "BUILDING_STORE"},
                {g_ABuildingMaterialStorage, "BUILDING_MATERIAL_STORAGE"},
                {g_AGrainMarket, "GRAIN_MARKET"},
                {g_AOldMill, "OLD_MILL"},
                {g_AAgroSaleMarket, "AGRO_SALE_MARKET"},
                {g_ABaleMarket, "BALE_MARKET"},
                {g_AOldMillChute, "OLD_MILL_CHUTE"},
                {g_AVehicleStore, "VEHICLE_STORE"},
                {g_ANeighboursField, "NEIGHBOURS_FIELD"},
                {g_ASpecialMilkCow, "SPECIAL_MILK_COW"},
                {g_ASpecialPickupMotorsense, "SPECIAL_PICKUP_MOTORSENSE"},
                {g_ASpecialPickupFishingrod, "SPECIAL_PICKUP_FISHINGROD"},
                {g_AWeddingCeremony, "WEDDING_CEREMONY"},
                {g_AFireplace, "FIREPLACE"},
                {g_AWildMushrooms, "WILD_MUSHROOMS"},
                {g_ABusStop, "BUS_STOP"},
                {g_APlayersYard, "PLAYERS_YARD"},
                {g_APlayersGarden, "PLAYERS_GARDEN"},
                {g_APlayersHenhouse, "PLAYERS_HENHOUSE"},
                {g_ATreasureChest, "TREASURE_CHEST"},
                {g_AWildMushroom, "WILD_MUSHROOM"},
                {g_AWildStrawberry, "WILD_STRAWBERRY"},
                {g_APlayerCook, "PLAYER_COOK"},
                {g_AMapDistrict, "MAP_DISTRICT"}};
  // The count must be changed together with the table, which makes a row dropped by accident show
  // up as a failure.
  ASSERT_EQ(std::size(places), 47u);
  for (const auto& p : places) EXPECT_EQ(p.id, Id(p.name)) << p.name;
}

TEST_F(ActionDefs, PlacesAreFoundByTheirFootprintAndTheNearestByDistance) {
  Read("");
  HOBJECT far = Place("meshes\\box.x", {10.0f, 0.0f, 0.0f});
  HOBJECT near = Place("meshes\\box.x", {3.0f, 0.0f, 0.0f});
  HOBJECT other = Place("meshes\\box.x", {1.0f, 0.0f, 0.0f});
  // The places are written straight into the objects, so the searches work here without a single
  // definition.
  far->nActionPlace = near->nActionPlace = g_ASitBench;
  other->nActionPlace = g_AChurch;
  // Three things decide the search: the place id, the distance and the object to skip. The church
  // at 1 is nearest but has another id, so the bench at 3 wins over the one at 10.
  EXPECT_EQ(Action.FindNearestActionObject({0, 0, 0}, 50.0f, g_ASitBench, nullptr), near);
  EXPECT_EQ(Action.FindNearestActionObject({0, 0, 0}, 50.0f, g_ASitBench, near), far) << "the skipped one left out";
  // The nearer bench is 3 away and the limit is 2, so the result is null and not the closest one
  // beyond the limit.
  EXPECT_EQ(Action.FindNearestActionObject({0, 0, 0}, 2.0f, g_ASitBench, nullptr), nullptr) << "beyond the distance";
  // The point is 50 above the far bench and still hits it, because height plays no part in the
  // footprint test.
  EXPECT_EQ(Action.FindActionAtPoint(far->position + math::Float3{0.0f, 50.0f, 0.0f}), g_ASitBench)
      << "x and z only";
  // A point on no object's footprint gives 0, the id that stands for no place.
  EXPECT_EQ(Action.FindActionAtPoint({-30.0f, 0.0f, 0.0f}), 0);
}

TEST_F(ActionDefs, AnObjectOfAChestPrefabIsRegisteredAsAChest) {
  Read("action TREASURE_CHEST\nprefab meshes\\box.x\n");
  // Placed runs AssignObjectAction, which both sets the place from the listed mesh and enters the
  // object in m_Chests, taking the first slot.
  HOBJECT chest = Placed("meshes\\box.x", {0.0f, 0.0f, 0.0f});
  Engine.SetObjectName(chest, "chest1");
  ASSERT_EQ(chest->nActionPlace, g_ATreasureChest);
  ASSERT_NE(Action.FindChest(chest), nullptr);
  EXPECT_TRUE(Action.FindChest(chest)->bUsed);
  EXPECT_EQ(Action.FindChest(chest), &Action.m_Chests[0]);
  // Assigning the same object again must find its existing entry; otherwise one chest would fill a
  // second slot.
  Action.AssignObjectAction(chest);
  EXPECT_FALSE(Action.m_Chests[1].bUsed) << "a chest is registered once";
}

// Both refusals return null and log a message of their own, and neither leaves a half-made entry
// in m_Defs.
TEST_F(ActionDefs, ANullOrEmptyTextIdIsRefused) {
  EXPECT_EQ(Action.AddAction(nullptr), nullptr);
  EXPECT_TRUE(Logged("*** ERROR: CAction::AddAction !text_id"));
  EXPECT_EQ(Action.AddAction(""), nullptr);
  EXPECT_TRUE(Logged("*** ERROR: CAction::AddAction empty text_id"));
  EXPECT_TRUE(Action.m_Defs.empty());
}

// Nine lines meet eight slots. The count stops at 8 and the last slot, index 7, still holds p8:
// the ninth line neither overwrites it nor is written behind it.
TEST_F(ActionDefs, ANinthPrefabLineIsIgnored) {
  std::string script = "action AGRO_STORE\n";
  for (int i = 1; i <= 9; ++i) script += "prefab prefabs\\p" + std::to_string(i) + ".x\n";
  Read(script);
  const ActionDef* d = Action.FindActionDef("AGRO_STORE");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->dwPrefabs, 8u);
  EXPECT_STREQ(d->szPrefabs[7], "prefabs\\p8.x");
}

// GAS_STATION lists the mesh second and in capitals, HOME_FUEL_TANK lists it in the object's own
// spelling. The first still wins, so paths are matched without case and the order of the blocks
// decides, not the closeness of the match.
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

// The script is empty, so no mesh match can set the place. The change therefore comes from
// AssignObjectAction replacing an id the object already has.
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

// The first read leaves a definition behind on purpose. A second read that finds no file must
// still drop it, or places of an earlier script would live on.
TEST_F(ActionDefs, AMissingScriptLeavesNoDefinitions) {
  Read("action GAS_STATION\n");
  EFileMgr::DeleteContainer("GameData");
  Action.ReadActions();
  EXPECT_TRUE(Logged("action_params.txt NOT FOUND!"));
  EXPECT_EQ(Action.FindActionDef("GAS_STATION"), nullptr);
}

TEST_F(ActionDefs, LeavingTheWorldFreesTheDefinitions) {
  Read("action GAS_STATION\n");
  // Pointers returned by FindActionDef must not be kept past this call.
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
  // The places stand at different points, so a fill point and a take point that were swapped, or
  // given to the wrong storage, would show.
  for (const auto& p : places) Place("meshes\\box.x", p.at)->nActionPlace = Id(p.place);
  // Storage 1 gets an old amount and kind so that the zeros expected below prove that the world
  // entry resets them.
  Action.m_HomeStorage[1].fAmount = 300.0f;
  Action.m_HomeStorage[1].nKind = 4;
  Action.OnEnterWorld();

  // Rows are in storage order: silo, grain storage, grain market, old mill chute. The silo starts
  // unused. The last two have a fill place but no disposal object, so their take point is left at
  // its default.
  const struct {
    bool used;
    float capacity;
    math::Float3 fill, take;
  } expected[] = {{false, 50000.0f, {10, 0, 0}, {11, 2, 0}},
                  {true, 20000.0f, {20, 0, 5}, {18, 3, 5}},
                  {true, 0.0f, {-40, 0, 7}, {}},
                  {true, 0.0f, {0, 6, -90}, {}}};
  for (int i = 0; i < 4; ++i) {
    const HomeStorage& s = Action.m_HomeStorage[i];
    SCOPED_TRACE("storage " + std::to_string(i));
    EXPECT_EQ(s.bUsed, expected[i].used);
    EXPECT_EQ(s.fAmount, 0.0f);
    EXPECT_EQ(s.nKind, 0);
    EXPECT_EQ(s.fCapacity, expected[i].capacity);
    EXPECT_TRUE(world_testing::Near(s.position, expected[i].fill)) << s.position.x << " " << s.position.y;
    EXPECT_TRUE(world_testing::Near(s.vTakePoint, expected[i].take));
  }
}

}  // namespace
