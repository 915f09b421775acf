// The query filters over a table of crafted records.
#include "engine/object_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "physics/physics.h"
#include "player/player.h"

namespace {

// Records of every kind a filter tells apart, and the player's vehicle.
struct Records {
  // Apart from mesh, self, playerCar, implement and flagless, each record is told apart by a field
  // the constructor sets on it, so a filter's verdict can be traced to that field. mesh is the
  // plain case and flagless is the same without FLAG_MATRICES.
  StrObject mesh, skinned, light, self, playerCar, implement, terrain, road, ladder, tree, surface, kind128, kind8,
      kind2, kind4, kind16, kind100, kind800, kind800Vehicle, kind2000, trucked, passable, building, prop, loose,
      pallet, animal, flagless;
  HTRUCK car, passableTruck;

  // The constructor also writes to the global Player, because some filters look up the player's
  // vehicle there and not in their arguments.
  Records() {
    skinned.type = OBJ_SKINNED;
    light.type = OBJ_LIGHT;
    terrain.bTerrainMesh = true;
    road.bRoadMesh = true;
    ladder.bLadder = true;
    tree.bTree = true;
    surface.bSurface = true;
    kind128.flags3 = 128;
    kind8.flags3 = 8;
    kind2.flags3 = 2;
    kind4.flags3 = 4;
    kind16.flags3 = 16;
    kind100.flags3 = 0x100;
    kind800.flags3 = 0x800;
    kind800Vehicle.flags3 = 0x800;
    kind800Vehicle.bVehicle = true;
    kind2000.flags3 = 0x2000;
    // trucked and playerCar share one truck record, but only playerCar is the player's object. A
    // filter that rejects playerCar and passes trucked therefore goes by the object, not by the
    // truck.
    trucked.hTruck = &car;
    passableTruck.bProbesPass = true;
    passable.hTruck = &passableTruck;
    building.hBuildingMarker = &mesh;
    building.pBuilding = reinterpret_cast<BuildingDef*>(&car);  // only looked at for null
    prop.bProp = true;
    loose.bLooseObject = true;
    pallet.bPalletBox = true;
    animal.bAnimal = true;
    // road, surface, kind800, kind2000 and flagless are left out on purpose. road and surface pass
    // FilterGroundSurface without the flag while flagless fails it, which shows that the first two
    // pass by their kind.
    for (StrObject* o : {&mesh,    &skinned,  &light,    &self,  &playerCar, &implement, &terrain, &ladder,
                         &tree,    &kind128,  &kind8,    &kind2, &kind4,     &kind16,    &kind100, &kind800Vehicle,
                         &trucked, &passable, &building, &prop,  &loose,     &pallet,    &animal})
      o->flags = FLAG_MATRICES;
    // implement can be recognised only through this link from the player's truck; nothing on the
    // record itself says so. Of the filters below that fail only a few records,
    // FilterNonTreeNotPlayer is the one that rejects it.
    car.hRearPartner = &implement;
    playerCar.hTruck = &car;  // the player's vehicle carries its record, as a driven one does
    Player.m_hObject = &playerCar;
    Player.m_bDrive = true;
  }
  // The records live on the test's stack, so the global pointer to playerCar has to be cleared
  // before they go, or a later test would read a dead object.
  ~Records() {
    Player.m_hObject = nullptr;
    Player.m_bDrive = false;
  }
};

struct Case {
  const char* name;
  ObjectFilterFn filter;
  std::function<std::vector<StrObject*>(Records&)> pass;  // every other record fails
};

}  // namespace

// Each filter is run against the whole table, so both a record wrongly let through and one wrongly
// held back fail the test, with the position in the list named.
TEST(ObjectFilters, EachFilterPassesExactlyItsRecords) {
  Records r;
  // The failure message gives an index into this list, counted from 0: mesh is 0, self is 3. A
  // record added to Records is tested only once it is entered here too.
  std::vector<StrObject*> all = {&r.mesh,           &r.skinned,  &r.light,   &r.self,     &r.playerCar, &r.implement,
                                 &r.terrain,        &r.road,     &r.ladder,  &r.tree,     &r.surface,   &r.kind128,
                                 &r.kind8,          &r.kind2,    &r.kind4,   &r.kind16,   &r.kind100,   &r.kind800,
                                 &r.kind800Vehicle, &r.kind2000, &r.trucked, &r.passable, &r.building,  &r.prop,
                                 &r.loose,          &r.pallet,   &r.animal,  &r.flagless};
  // Lets a mostly passing filter be written as its short list of rejects. A new record is then
  // expected to pass in these rows, so check each of them when the table grows.
  auto allBut = [&](std::vector<StrObject*> out) {
    std::vector<StrObject*> in;
    for (StrObject* o : all)
      if (std::find(out.begin(), out.end(), o) == out.end()) in.push_back(o);
    return in;
  };
  const Case cases[] = {
      {"FilterNever", FilterNever, [](Records&) { return std::vector<StrObject*>{}; }},
      {"FilterNotPlayer", FilterNotPlayer,
       [&](Records& x) {
         // self passes here: this filter holds back the player's vehicle, not the object that
         // asks.
         return allBut({&x.playerCar, &x.kind128, &x.ladder});
       }},
      {"FilterGroundSurface", FilterGroundSurface,
       [&](Records& x) {
         // Terrain, road and surface records without bit 2 pass by their kind; the rest by bit 2.
         return allBut({&x.self, &x.playerCar, &x.trucked, &x.passable, &x.kind800, &x.kind800Vehicle, &x.kind2000,
                        &x.flagless});
       }},
      {"FilterFlaggedObject", FilterFlaggedObject, [](Records& x) { return std::vector<StrObject*>{&x.surface}; }},
      {"FilterTerrainMesh", FilterTerrainMesh, [](Records& x) { return std::vector<StrObject*>{&x.terrain}; }},
      {"FilterNotKind800Or2000", FilterNotKind800Or2000,
       [&](Records& x) {
         return allBut({&x.self, &x.kind800, &x.kind800Vehicle, &x.kind2000});
       }},
      {"FilterNonTreeNotPlayer", FilterNonTreeNotPlayer,
       [&](Records& x) {
         return allBut({&x.self, &x.playerCar, &x.implement, &x.tree});
       }},
      {"FilterKind800", FilterKind800, [](Records& x) { return std::vector<StrObject*>{&x.kind800Vehicle}; }},
      {"FilterNotPlayerNotSkinned", FilterNotPlayerNotSkinned,
       [&](Records& x) {
         // passable fails because its truck has bProbesPass set; trucked, whose truck lacks it,
         // passes.
         return allBut({&x.self, &x.playerCar, &x.skinned, &x.kind8, &x.ladder, &x.passable});
       }},
      {"FilterBuildingPartMesh", FilterBuildingPartMesh,
       [](Records& x) { return std::vector<StrObject*>{&x.building}; }},
      {"FilterMeshNoProp", FilterMeshNoProp,
       [&](Records& x) {
         return allBut({&x.light, &x.self, &x.playerCar, &x.ladder, &x.prop});
       }},
      {"FilterNotExcluded", FilterNotExcluded,
       [&](Records& x) {
         return allBut({&x.self, &x.ladder});
       }},
      {"FilterNotSelf", FilterNotSelf, [&](Records& x) { return allBut({&x.self}); }},
      {"FilterMeshNotPlayer", FilterMeshNotPlayer,
       [&](Records& x) {
         return allBut({&x.light, &x.self, &x.playerCar, &x.ladder});
       }},
      {"FilterMeshNotTerrain", FilterMeshNotTerrain,
       [&](Records& x) {
         return allBut({&x.light, &x.self, &x.terrain});
       }},
      {"FilterStaticMeshNotPlayer", FilterStaticMeshNotPlayer,
       [&](Records& x) {
         // Not each flags3 bit counts against a mesh: 2, 16 and 0x100 are rejected, while 4, 8 and
         // 128 pass.
         return allBut({&x.skinned, &x.light, &x.self, &x.playerCar, &x.ladder, &x.kind2, &x.kind16, &x.kind100});
       }},
      {"FilterVehicleOrMarked", FilterVehicleOrMarked,
       [](Records& x) {
         // A vehicle is known here by its truck record. kind800Vehicle has bVehicle set but no
         // hTruck, and it is not in the list.
         return std::vector<StrObject*>{&x.playerCar, &x.trucked, &x.passable, &x.loose, &x.pallet, &x.animal};
       }},
  };
  for (const Case& c : cases) {
    std::vector<StrObject*> pass = c.pass(r);
    EXPECT_FALSE(c.filter(nullptr, &r.self)) << c.name << ": null candidate";
    for (size_t i = 0; i < all.size(); ++i) {
      bool expected = std::find(pass.begin(), pass.end(), all[i]) != pass.end();
      EXPECT_EQ(c.filter(all[i], &r.self), expected) << c.name << " on record " << i;
    }
  }
}

TEST(ObjectFilters, ANullSelfExcludesNothing) {
  Records r;
  for (StrObject* o : {&r.mesh, &r.self, &r.light}) EXPECT_TRUE(FilterNotSelf(o, nullptr));
  EXPECT_FALSE(FilterNotSelf(nullptr, nullptr));
}

TEST(ObjectFilters, TheRayTestSkipsItsObjectsAndSwitchedKinds) {
  Records r;
  // The exclusions are read from the global g_RayTestExclusions, not passed in, so the same call
  // gives other answers as the test goes on.
  auto passes = [&](StrObject& o) { return FilterRayTest(&o, nullptr); };
  EXPECT_TRUE(passes(r.kind2) && passes(r.kind4) && passes(r.kind16)) << "switches off";
  EXPECT_FALSE(passes(r.ladder));
  EXPECT_FALSE(FilterRayTest(nullptr, nullptr));
  // Both slots are filled, so a filter that looked only at the first would still pass the tree and
  // be caught.
  g_RayTestExclusions.hIgnore[0] = &r.mesh;
  g_RayTestExclusions.hIgnore[1] = &r.tree;
  g_RayTestExclusions.bSkipKind4 = true;
  EXPECT_FALSE(passes(r.mesh));
  EXPECT_FALSE(passes(r.tree));
  EXPECT_FALSE(passes(r.kind4));
  // With only the switch for kind 4 on, kind 2 must still pass: the switches work separately.
  EXPECT_TRUE(passes(r.kind2));
  g_RayTestExclusions.bSkipKind2 = g_RayTestExclusions.bSkipKind16 = true;
  EXPECT_FALSE(passes(r.kind2));
  EXPECT_FALSE(passes(r.kind16));
  EXPECT_TRUE(passes(r.skinned));
}
