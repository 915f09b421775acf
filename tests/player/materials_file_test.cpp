// The materials' save: the .mts file's material sources (free, in a crane
// truck's load slot, recreated when gone), its optional blocks of an older
// file, a damaged cut-bush count, and the slot file's section of the parts
// shown outside markers.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/fireplace.h"
#include "player/materials.h"
#include "player/player.h"
#include "tests/player/hands_fixture.h"

namespace {

constexpr const char* kPile = "meshes\\pile.x";

class MaterialsFile : public HandsWorld {
 protected:
  void SetUp() override {
    HandsWorld::SetUp();
    BoxMesh(kPile, 0.6f);
    BoxMesh("meshes\\truck.x", 1.0f);
    Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 30);
    MaterialDefs(std::string("material 3\nsource ") + kPile + "\ndescription MAT3\n");
  }
  static std::vector<uint8_t> Written() {
    SaveStream out;
    Materials.WriteMts(&out);
    return out.Bytes();
  }
  static void Read(std::vector<uint8_t> bytes) {
    SaveStream in(std::move(bytes));
    Materials.ReadMts(&in);
  }
  // A line among the console's last ones.
  static bool Logged(const char* line) {
    for (int age = 0; age < EConsole::kLines; ++age)
      if (std::strcmp(Console.GetLine(age), line) == 0) return true;
    return false;
  }
};

void Append(std::vector<uint8_t>* bytes, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  bytes->insert(bytes->end(), p, p + n);
}

// A free pile's record: lead 1, kind 0, slot 0, no vehicle, the file, its
// id, position and orientation, two zero crane values, its count and three
// reserved zeros; the block ends with 0.
TEST_F(MaterialsFile, AFreePilesRecordIsItsFileIdPlaceAndCount) {
  HOBJECT pile = Place(kPile, {3.0f, 0.5f, -2.0f});
  pile->nMaterialCount = 17;
  std::vector<uint8_t> expected = {1, 0, 0, 0, 0, 0, 0};
  const uint32_t length = static_cast<uint32_t>(std::strlen(kPile));
  Append(&expected, &length, 4);
  Append(&expected, kPile, length);
  Append(&expected, &pile->pesel, 12);
  Append(&expected, &pile->position, 12);
  Append(&expected, &pile->orientation, 116);
  const float zero = 0.0f;
  Append(&expected, &zero, 4);
  Append(&expected, &zero, 4);
  const int32_t count = 17;
  Append(&expected, &count, 4);
  expected.insert(expected.end(), 12, 0);
  expected.push_back(0);
  const std::vector<uint8_t> bytes = Written();
  ASSERT_GE(bytes.size(), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
}

// A pile in load slot 3 of an "HDS" truck goes back into that slot with the
// crane's values; one deleted before the load comes back with its id, its
// count and a falling box body of mass 260.
TEST_F(MaterialsFile, PilesReturnToTheirCraneSlotOrAreMadeAgain) {
  HOBJECT truckObject = Place("meshes\\truck.x", {10.0f, 1.0f, 0.0f});
  Engine.SetObjectName(truckObject, "crane_truck");
  auto dsc = std::make_unique<VehicleDsc>();
  dsc->HDS = 1;
  auto truck = std::make_unique<HTRUCK>();
  truck->pDsc = dsc.get();
  truck->fCraneTurn = 0.7f;
  truck->fCraneReach = 0.4f;
  truckObject->hTruck = truck.get();
  HOBJECT loaded = Place(kPile, {10.0f, 2.0f, 1.0f});
  loaded->nMaterialCount = 5;
  truck->hCraneSlotObjects[3] = loaded;
  HOBJECT free = Place(kPile, {-4.0f, 0.5f, 6.0f});
  free->nMaterialCount = 9;
  const Pesel freeId = free->pesel;
  const std::vector<uint8_t> bytes = Written();

  truck->hCraneSlotObjects[3] = nullptr;
  truck->fCraneTurn = truck->fCraneReach = 0.0f;
  loaded->nMaterialCount = 0;
  Engine.DeleteObject(free);
  Read(bytes);
  EXPECT_EQ(truck->hCraneSlotObjects[3], loaded);
  EXPECT_EQ(loaded->nMaterialCount, 5u);
  EXPECT_FLOAT_EQ(truck->fCraneTurn, 0.7f);
  EXPECT_FLOAT_EQ(truck->fCraneReach, 0.4f);
  HOBJECT again = Engine.FindObjectById(freeId);
  ASSERT_NE(again, nullptr) << "made again from its file";
  EXPECT_STREQ(again->szFileName, kPile);
  EXPECT_EQ(again->nMaterialCount, 9u);
  ASSERT_NE(again->pbtRigidBody, nullptr);
  EXPECT_TRUE(Physics.IsBodyDynamic(again));
  EXPECT_NEAR(again->pbtRigidBody->getInvMass(), 1.0f / 260.0f, 1e-7f);
  truckObject->hTruck = nullptr;
}

// The lengths of the blocks after the third in a world without wild plants
// or a material source: the wild plants' count and 2048 records, the 32
// furniture bytes, the player's source.
constexpr size_t kWildPlantsBlock = 1 + 4 + 2048 * 36, kFurnitureBlock = 1 + 32, kSourceBlock = 3;

TEST_F(MaterialsFile, AFileEndingAfterTheWildPlantsLoadsNoFurnitureNorSource) {
  std::vector<uint8_t> bytes = Written();
  ASSERT_GT(bytes.size(), kWildPlantsBlock + kFurnitureBlock + kSourceBlock);
  bytes.resize(bytes.size() - kFurnitureBlock - kSourceBlock);
  Read(bytes);
  EXPECT_TRUE(Logged("Loading treasure chest data."));
  EXPECT_TRUE(Logged("Loading WildPlants data"));
  EXPECT_TRUE(Logged("NOT loading Furniture data, no data in file."));
  EXPECT_TRUE(Logged("NOT Loading Player.m_hMaterialsFrom"));
}

// A cut-bush count past the 4096 the table holds stops the reading there:
// the sources before it are loaded, the bushes and the rest are not.
TEST_F(MaterialsFile, ACutBushCountPastTheTableStopsTheReadingThere) {
  HOBJECT pile = Place(kPile, {3.0f, 0.5f, -2.0f});
  pile->nMaterialCount = 4;
  Materials.AddCutBush({1.0f, 0.0f, 1.0f});
  std::vector<uint8_t> bytes = Written();
  // Block 1 is one record (175 bytes and the file's length) and its end;
  // block 2 leads with 1 and the fireplace's 33 bytes.
  const size_t count = 175 + std::strlen(kPile) + 1 + 1 + kFireplaceBlockBytes;
  ASSERT_EQ(bytes[count], 1) << "one cut bush";
  for (int32_t bad : {4097, -1}) {
    SCOPED_TRACE(bad);
    std::memcpy(bytes.data() + count, &bad, 4);
    pile->nMaterialCount = 0;
    Materials.ClearCutBushes();
    Read(bytes);
    EXPECT_EQ(pile->nMaterialCount, 4u) << "the source before the count is kept";
    EXPECT_EQ(Materials.m_nCutBushes, 0);
    EXPECT_FALSE(Logged("Loading treasure chest data.")) << "nothing after it is read";
  }
}

// The slot file's section: a building part outside any marker keeps the
// part it shows now; one whose saved part cannot be had stays as placed.
TEST_F(MaterialsFile, APartOutsideAMarkerShowsItsSavedPartAgain) {
  BoxMesh("meshes\\wall_broken.x", 1.0f);
  BoxMesh("meshes\\wall_fixed.x", 1.0f);
  GameData("scripts\\buildings\\shed.txt",
           "part 1 -1 WALL meshes\\wall_broken.x\npart 2 0 WALL meshes\\wall_fixed.x\npart 3 0 WALL meshes\\gone.x\n"
           "path 1 2 3\n");
  Materials.ReadBuildingScripts();
  HOBJECT wall = Place("meshes\\wall_broken.x", {5.0f, 1.0f, 5.0f});
  Materials.AssignBuildingPart(wall);
  ASSERT_EQ(wall->nBuildingPartId, 1);
  wall->nBuildingPartId = 2;  // as a finished repair leaves it
  SaveStream out;
  Materials.Save(&out);
  ASSERT_EQ(out.Bytes().size(), 1024u + 1 + 12 + 4 + 1);
  {
    SaveStream check(out.Bytes());
    EXPECT_TRUE(CMaterials::CheckSection(&check));
  }
  wall->nBuildingPartId = 1;
  SaveStream in(out.Bytes());
  Materials.Load(&in);
  EXPECT_STREQ(wall->szFileName, "meshes\\wall_fixed.x");
  EXPECT_EQ(wall->nBuildingPartId, 2);
  EXPECT_FALSE(Materials.m_bChangeActive);

  // The part whose mesh cannot be loaded: logged, the object kept as it is.
  std::vector<uint8_t> bytes = out.Bytes();
  const int32_t gone = 3;
  std::memcpy(bytes.data() + 1024 + 1 + 12, &gone, 4);
  SaveStream missing(bytes);
  Materials.Load(&missing);
  EXPECT_TRUE(wall->bUsed);
  EXPECT_STREQ(wall->szFileName, "meshes\\wall_fixed.x");
  EXPECT_TRUE(Logged("CMaterials::Load Failed to create mesh meshes\\gone.x"));

  // A lead byte no writer leaves, and a section cut inside its list.
  bytes[1024] = 2;
  SaveStream damaged(bytes);
  EXPECT_FALSE(CMaterials::CheckSection(&damaged));
  SaveStream cut(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().end() - 1));
  EXPECT_FALSE(CMaterials::CheckSection(&cut));
}

}  // namespace
