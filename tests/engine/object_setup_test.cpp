// The set-up of objects: special meshes, trees, hedges and bushes, bodies
// from the creation parameters and the flags, vehicles, building parts,
// windmills and action places, action records, lights, skinned models and
// draw distances; once per mesh; the direction pointer and the enter and
// leave steps.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_mgr.h"
#include "engine/action_params.h"
#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/engine_object.h"
#include "people/traffic.h"
#include "physics/physics.h"
#include "platform/os/files.h"
#include "player/action.h"
#include "player/buildings.h"
#include "player/materials.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/mesh_mgr.h"
#include "tests/engine/object_fixture.h"
#include "world/windmills.h"

namespace {

// The flag values in the tables below are sums of these bits and bit 0, which is visibility: 13 is
// 1 + 4 + 8, 5 lacks the static mesh bit, 9 lacks the physics bit and 12 is hidden.
constexpr uint32_t kPhysicsBit = 0x4;
constexpr uint32_t kStaticMeshBit = 0x8;
constexpr uint32_t kSegmentPassBit = 0x80;


// The kind of the object's body: its shape, -1 without a body.
constexpr int kNoBody = -1;
constexpr int kTriangleMesh = TRIANGLE_MESH_SHAPE_PROXYTYPE;
constexpr int kBox = COMPOUND_SHAPE_PROXYTYPE;  // a box body holds its box in a compound
constexpr int kCylinder = CYLINDER_SHAPE_PROXYTYPE;
constexpr int kSphere = SPHERE_SHAPE_PROXYTYPE;
// Bullet numbers its shape types from 0, so -1 can stand for an object without a body and match no
// real shape.
int BodyShape(HOBJECT o) { return o->pbtRigidBody ? o->pbtRigidBody->getCollisionShape()->getShapeType() : kNoBody; }
// Bullet keeps the inverse of the mass and stores 0 for a static body, so 0 is answered without
// dividing. The object must have a body; callers check that first.
float BodyMass(HOBJECT o) {
  const float inverse = o->pbtRigidBody->getInvMass();
  return inverse > 0.0f ? 1.0f / inverse : 0.0f;
}

}  // namespace

// Set-up hands objects on to windmills, buildings and action places, and the tests read the traces
// this leaves: a windmill instance, the bStatic mark, a changed action place. The helpers below
// turn those traces into yes or no answers.
class ObjectSetup : public ObjectTable {
 protected:
  // The base class must run first: it makes the game folder the current one and constructs the
  // engine, and the directory and script below are written into that folder.
  void SetUp() override {
    ObjectTable::SetUp();
    Physics.OnEnterWorld();
    // Every mesh these tests set up is a windmill tower (without parts), so
    // the windmills' instances show which objects were offered to them.
    os::CreateDirectory("data");
    // A test that needs a windmill trace from another mesh must add the file to this list;
    // otherwise Offered stays false for it whatever the set-up does.
    std::string script;
    for (const char* mesh : {"special\\marker.x", "prefabs\\special\\sound_loop.x", "special\\start_point.x",
                             "special\\lamp.x", "prefabs\\farm\\barn.x", "prefabs\\farm\\shed.x",
                             "vehicles\\tractor.x"})
      script += std::string("windmill ") + mesh + "\n";
    game.Write("scripts/windmill.txt", script);
    EFileMgr::AddFile("GameData", "scripts\\windmill.txt", true);
    Windmills.ReadScript();
  }
  // The windmills are global and their instances point at this test's objects, so they are removed
  // before the next test.
  void TearDown() override { Windmills.RemoveAll(); }
  // A one-triangle mesh object of the file (written first), not yet set up,
  // with the collision arrays the device step gives a mesh.
  HOBJECT MeshOf(const char* file, uint32_t flags = 13) {
    // The engine is given the path with backslashes, while the file on disk is written with
    // forward slashes.
    std::string host = file;
    std::replace(host.begin(), host.end(), '\\', '/');
    game.Write(host, testing_support::kTriangleX);
    StrAddObjectParams params;
    std::strcpy(params.szFileName, file);
    params.flags = flags;
    HOBJECT o = Engine.AddObject(&params);
    CreateVerticesAndIndices(o->pStrMesh);
    return o;
  }
  // Overloads the fixture's SetUp and hands the object back, so a test can create and set up in
  // one expression.
  static HOBJECT SetUp(HOBJECT o) {
    EngineObject.SetupObject(o);
    return o;
  }
  // How many windmills the object is the tower of.
  static int WindmillsOf(HOBJECT o) {
    // Counts instead of stopping at the first match, because a count of 2 is how a repeated set-up
    // shows.
    int n = 0;
    for (uint32_t i = 0; i < Windmills.m_dwInstances; ++i) n += Windmills.m_Instances[i].hTower == o;
    return n;
  }
  static bool Offered(HOBJECT o) { return WindmillsOf(o) > 0; }
  static void ForgetOffers() {
    Windmills.RemoveAll();
  }
  // Offered to the buildings: a world mesh that never moves is marked
  // static there, before its building part is looked up.
  static bool OfferedAsPart(HOBJECT o) { return o->bStatic; }
  // Offered to the action places: the set-up makes the players' garden the
  // villagers'.
  static void MarkGarden(HOBJECT o) { o->nActionPlace = g_APlayersGarden; }
  // Means something only after MarkGarden: the set-up has to turn the players' garden into the
  // villagers' for this to be true.
  static bool AssignedAPlace(HOBJECT o) { return o->nActionPlace == g_AFarmersGarden; }
  // The newest log line stays "mark" when nothing is logged after it.
  static void Mark() { Console.Print("mark"); }
};

// The special mark and the building part exclude each other, while the windmills are offered the
// mesh either way. The row with flags 0 shows that the name alone decides, even when the object
// has no physics bit.
TEST_F(ObjectSetup, SpecialMeshesAreMarkedByNameAndNeverBuildingParts) {
  struct Case {
    const char* file;
    uint32_t flags;
    bool special;
  } cases[] = {
      {"special\\marker.x", 13, true},
      {"prefabs\\Special\\SOUND_loop.x", 13, true},  // any case, anywhere in the name
      {"special\\start_point.x", 13, true},
      {"special\\marker.x", 0, true},  // also when it takes no part in physics
      {"special\\lamp.x", 13, false},
      {"prefabs\\farm\\barn.x", 13, false},
  };
  for (const Case& c : cases) {
    ForgetOffers();
    HOBJECT o = MeshOf(c.file, c.flags);
    // Only meshes from the world file are marked static by the buildings, so without this line
    // OfferedAsPart would be false in each row and would prove nothing.
    o->bFromWorldFile = true;
    SetUp(o);
    EXPECT_EQ(o->bSpecial, c.special) << c.file;
    EXPECT_EQ(OfferedAsPart(o), !c.special) << c.file;
    EXPECT_TRUE(Offered(o)) << c.file;
  }
}

// Each row changes one property of the same world-file shed, so a differing answer comes from that
// property. A tree is offered to none of the three; roads and vehicle pieces still get an action
// place.
TEST_F(ObjectSetup, WhoIsOfferedToWindmillsBuildingsAndActionPlaces) {
  struct Case {
    const char* what;
    void (*prepare)(StrObject&);
    bool windmill, part, actionPlace;
  } cases[] = {
      {"a world-file mesh", [](StrObject&) {}, true, true, true},
      {"a mesh added in play", [](StrObject& o) { o.bFromWorldFile = false; }, true, false, true},
      {"an instanced object", [](StrObject& o) { o.bInstance = true; }, true, false, true},
      {"a tree", [](StrObject& o) { o.bTree = true; }, false, false, false},
      {"a road", [](StrObject& o) { o.bRoadMesh = true; }, false, false, true},
      {"a vehicle's body", [](StrObject& o) { o.flags3 = 0x800; }, false, false, true},
      {"a vehicle's part", [](StrObject& o) { o.flags3 = 0x2000; }, false, false, true},
  };
  for (const Case& c : cases) {
    ForgetOffers();
    HOBJECT o = MeshOf("prefabs\\farm\\shed.x");
    o->bFromWorldFile = true;
    // Runs after bFromWorldFile is set, so that the row for a mesh added in play can take it back.
    c.prepare(*o);
    MarkGarden(o);
    SetUp(o);
    EXPECT_EQ(Offered(o), c.windmill) << c.what;
    EXPECT_EQ(OfferedAsPart(o), c.part) << c.what;
    EXPECT_EQ(AssignedAPlace(o), c.actionPlace) << c.what;
  }
}

// The names are matched whole and in any case: hedge001 is recognised, hedge002 stays an ordinary
// mesh with its physics bits.
TEST_F(ObjectSetup, HedgesAndBushesAreTreesOutOfPhysics) {
  struct Case {
    const char* file;
    bool hedge, tree;
  } cases[] = {
      {"prefabs\\trees\\hedge001_nocenter.x", true, true},
      {"PREFABS\\TREES\\HEDGE001_NOCENTER.X", true, true},
      {"prefabs\\trees\\Bush006_NoCenter.x", false, true},
      {"prefabs\\trees\\hedge002_nocenter.x", false, false},
  };
  for (const Case& c : cases) {
    // Starts with both the physics and the segment bit set (13 + 0x80 = 0x8D), so a cleared bit is
    // the work of the set-up and not a bit that was missing from the start.
    HOBJECT o = SetUp(MeshOf(c.file, 13 | kSegmentPassBit));
    // bBush is set for the hedge and not for the mesh named Bush006; both become trees.
    EXPECT_EQ(o->bBush, c.hedge) << c.file;
    EXPECT_EQ(o->bTree, c.tree) << c.file;
    EXPECT_FALSE(o->bTallTree) << c.file;
    EXPECT_EQ((o->flags & kPhysicsBit) != 0, !c.tree) << c.file;
    EXPECT_EQ((o->flags & kSegmentPassBit) != 0, !c.tree) << c.file;
  }
}

// A tree counts as tall when it has a trunk, is high enough and has not been cut. Each of the
// other rows breaks one of these conditions or is no tree at all.
TEST_F(ObjectSetup, TallTreesHaveATrunkAndAreHigherThan3_6) {
  // The cut is found by position: the tree at x 10.0 is 0.05 from this bush and counts as cut, the
  // one at 10.2 is 0.15 away and does not.
  Materials.AddCutBush({10.05f, 0.0f, 0.0f});
  struct Case {
    const char* what;
    bool tree, leavesOnly;
    float height, x;
    bool cut, tall;
  } cases[] = {
      {"a tall tree", true, false, 4.0f, 0.0f, false, true},
      {"a low tree", true, false, 3.5f, 0.0f, false, false},
      {"leaves without a trunk", true, true, 4.0f, 0.0f, false, false},
      {"a cut tree", true, false, 4.0f, 10.0f, true, false},
      {"a tree beside a cut bush", true, false, 4.0f, 10.2f, false, true},
      {"a tall mesh that is no tree", false, false, 4.0f, 0.0f, false, false},
  };
  for (const Case& c : cases) {
    HOBJECT o = MeshOf("prefabs\\trees\\oak.x");
    o->bTree = c.tree;
    o->pStrMesh->bTransparent[0] = c.leavesOnly;
    // The height comes from the scaled mesh, so it has to be set before the set-up measures it;
    // 3.5 stays below the limit of 3.6 and 4.0 is above it.
    Engine.SetObjectScale(o, {1.0f, c.height, 1.0f});
    Engine.SetObjectPosition(o, {c.x, 0.0f, 0.0f}, false);
    SetUp(o);
    EXPECT_EQ(o->bCut, c.cut) << c.what;
    EXPECT_EQ(o->bTallTree, c.tall) << c.what;
  }
}

// The entry's kind picks the shape and its mass decides between static and dynamic. Kind 4 with
// mass 0 builds a triangle mesh from the source file, kind 0 one from the object's own mesh, and
// kind 2 a cylinder of mass 30. Without the physics bit the entry gives no body.
TEST_F(ObjectSetup, BodiesOfTheCreationParameters) {
  game.Write("physics/hull.x", testing_support::kTriangleX);
  // The source mesh gets its collision arrays in advance, since the static triangle mesh of the
  // first row is built from them. The set-up then finds this mesh by its name.
  CreateVerticesAndIndices(Engine.FindOrCreateMeshObject("physics\\hull.x")->pStrMesh);
  struct Case {
    const char* what;
    StrCreationParams entry;
    uint32_t flags;
    int bodyShape;
    float bodyMass;
    bool fromSource, staticMeshBit;
    int32_t blockKind;  // 0: no block kept
  } cases[] = {
      {"kind 4 of mass 0", {"", 4, 0.0f, "physics\\hull.x"}, 5, kTriangleMesh, 0.0f, true, false, 0},
      {"kind 0", {"", 0, 0.0f, ""}, 5, kTriangleMesh, 0.0f, false, true, 0},
      {"kind 2", {"", 2, 30.0f, "physics\\hull.x"}, 5, kCylinder, 30.0f, false, false, 2},
      {"kind 5 of mass 12: a kind that makes no body", {"", 5, 12.0f, "physics\\hull.x"}, 5, kNoBody, 0.0f, false,
       false, 5},
      {"kind 1 without bit 2", {"", 1, 8.0f, ""}, 9, kNoBody, 0.0f, false, false, 0},
  };
  for (const Case& c : cases) {
    HOBJECT o = MeshOf("props\\crate.x", c.flags);
    // The entry hangs on the mesh, not on the object, and is pointed to in the table, which must
    // outlive the set-up.
    o->pStrMesh->pCreationParams = &c.entry;
    SetUp(o);
    // Stops the test on a mismatch, because BodyMass below reads the body without a null check.
    ASSERT_EQ(BodyShape(o), c.bodyShape) << c.what;
    if (c.bodyShape != kNoBody) {
      EXPECT_FLOAT_EQ(BodyMass(o), c.bodyMass) << c.what;
      // With flags 5 no row that has a body starts with this bit, so in the row of kind 0 it is
      // the set-up that adds it.
      EXPECT_EQ((o->flags & kStaticMeshBit) != 0, c.staticMeshBit) << c.what;
    }
    if (c.bodyShape == kTriangleMesh) {
      // The mesh the shape was built from keeps it (the source's case
      // comes first, before the object's own mesh has one).
      const strMesh* source = MeshMgr.FindMesh("physics\\hull.x");
      EXPECT_NE((c.fromSource ? source : o->pStrMesh)->pPhysShape, nullptr) << c.what;
      if (c.fromSource) {
        EXPECT_EQ(o->pStrMesh->pPhysShape, nullptr) << c.what;
      }
    }
    // The kind 5 row gets past this line although it has no body: the block is kept even when its
    // kind makes no shape.
    if (!c.blockKind) continue;
    // The object keeps the block: the entry's kind, mass and prefab,
    // friction 1, important.
    ASSERT_NE(o->pPhysicsParams, nullptr) << c.what;
    EXPECT_EQ(o->pPhysicsParams->nKind, c.blockKind) << c.what;
    // Compared exactly, since the block holds the entry's mass as it was; the body's mass has been
    // through an inverse and is compared with tolerance.
    EXPECT_EQ(o->pPhysicsParams->fMass, c.entry.fPhysicsMass) << c.what;
    EXPECT_EQ(o->pPhysicsParams->fFriction, 1.0f) << c.what;
    EXPECT_FALSE(o->pPhysicsParams->bNotImportant) << c.what;
    EXPECT_STREQ(o->pPhysicsParams->szHullMesh, c.entry.szPhysicsSource) << c.what;
  }
  // The source mesh stays loaded by a hidden object.
  HOBJECT source = Engine.FindOrCreateMeshObject("physics\\hull.x");
  // Flags of 0 include neither the visible nor the physics bit, so the holder of the source mesh
  // is not drawn and makes no body of its own.
  EXPECT_EQ(source->flags, 0u);
  EXPECT_EQ(source->flags2, FLAG2_PLACEHOLDER);
  EXPECT_TRUE(source->bSetupDone);
}

// Mass 0 would lead to a static body and mass 12 to a dynamic one; both must stop at the source
// file, which is never written here.
TEST_F(ObjectSetup, APhysicsSourceThatCannotBeMadeIsLoggedAndGivesNoBody) {
  for (float mass : {0.0f, 12.0f}) {
    const StrCreationParams entry{"", 4, mass, "physics\\missing.x"};
    HOBJECT o = MeshOf("props\\crate.x");
    o->pStrMesh->pCreationParams = &entry;
    SetUp(o);
    EXPECT_STREQ(Console.GetLine(0),
                 "NIE udalo sie stworzyc mesha zrodlowego fizyki physics\\missing.x dla props\\crate.x");
    EXPECT_EQ(o->pbtRigidBody, nullptr);
    EXPECT_EQ(o->pPhysicsParams, nullptr);
  }
}

// Without an entry on the mesh, an object's own parameter block comes first and the flags decide
// only when there is none. The last row shows the order: flags 9 lack the physics bit, yet the
// block still gives a dynamic sphere.
TEST_F(ObjectSetup, BodiesByTheFlagsWithoutCreationParameters) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool tree;
    int32_t blockKind;  // 0: no block
    int bodyShape;
    bool dynamic;
  } cases[] = {
      {"bit 3: a static triangle mesh", 13, false, 0, kTriangleMesh, false},
      {"without bit 3: a static box", 5, false, 0, kBox, false},
      {"a tree", 13, true, 0, kNoBody, false},
      {"no part in physics", 9, false, 0, kNoBody, false},
      {"its own block", 13, false, 3, kSphere, true},
      {"its own block, out of physics", 9, false, 3, kSphere, true},
  };
  for (const Case& c : cases) {
    HOBJECT o = MeshOf("props\\barrel.x", c.flags);
    o->bTree = c.tree;
    if (c.blockKind) {
      BodyParams block;
      block.nKind = c.blockKind;
      // Has to come before the set-up, which is where the body is made.
      Engine.SetObjectPhysicsParams(o, &block);
    }
    SetUp(o);
    EXPECT_EQ(BodyShape(o), c.bodyShape) << c.what;
    // Also asked of the objects without a body, for which the answer has to be false.
    EXPECT_EQ(Physics.IsBodyDynamic(o), c.dynamic) << c.what;
  }
}

// The test goes by the reach of the mesh, not by its origin alone. A mesh outside the box loses
// its physics bit and gets no body, and terrain is no exception.
TEST_F(ObjectSetup, MeshesOutsideThePhysicsWorldTakeNoPartInIt) {
  // The box reaches 100 to each side in x and z but only from -10 to 50 in height, so an object at
  // y -12 is out although it stands in the middle.
  Physics.m_vWorldMin = {-100.0f, -10.0f, -100.0f};
  Physics.m_vWorldMax = {100.0f, 50.0f, 100.0f};
  struct Case {
    math::Float3 at;
    bool terrain, inside;
  } cases[] = {
      {{99.8f, 0.0f, 0.0f}, false, true},  // its triangle reaches into the box
      {{101.5f, 0.0f, 0.0f}, false, false},
      {{0.0f, -12.0f, 0.0f}, false, false},
      {{0.0f, 0.0f, 101.0f}, true, false},
  };
  for (const Case& c : cases) {
    HOBJECT o = MeshOf("terrain\\patch.x");
    o->bTerrainMesh = c.terrain;
    Engine.SetObjectPosition(o, c.at, false);
    SetUp(o);
    EXPECT_EQ((o->flags & kPhysicsBit) != 0, c.inside) << c.at.x << " " << c.at.y << " " << c.at.z;
    EXPECT_EQ(o->pbtRigidBody != nullptr, c.inside);
    // The objects start with flags 13, which lack this bit: terrain that falls outside is given
    // it, while other meshes outside are not.
    EXPECT_EQ((o->flags & kSegmentPassBit) != 0, c.terrain);
  }
}

TEST_F(ObjectSetup, DynamicPropsGetADrawDistanceByTheirRadius) {
  struct Case {
    float radius;
    float drawDistance;
  } cases[] = {{0.3f, 120.0f}, {0.4f, 190.0f}, {0.99f, 190.0f}, {1.0f, 280.0f},
               {5.0f, 580.0f}, {6.0f, 880.0f}, {9.9f, 880.0f}, {10.0f, 0.0f}};
  BodyParams box;  // a box of mass 8
  for (const Case& c : cases) {
    HOBJECT o = MeshOf("props\\bucket.x");
    Engine.SetObjectPhysicsParams(o, &box);
    // Written over the radius the mesh gave. The set-up reads this field and does not measure
    // again, so one mesh can serve for all sizes.
    o->fRadius = c.radius;
    SetUp(o);
    EXPECT_EQ(o->fDrawDistance, c.drawDistance) << "radius " << c.radius;
  }
}

// The first row meets all conditions, with radius 1.5 giving 280; the next three each break one of
// them: mass 0, no visible bit, an enabled action.
TEST_F(ObjectSetup, OnlyVisibleDynamicPropsWithoutAnActionGetADrawDistance) {
  struct Case {
    const char* what;
    uint32_t flags;
    float mass;
    int32_t actionEnabled;  // -1: no record
    float drawDistance;
  } cases[] = {
      {"a visible dynamic prop", 13, 8.0f, -1, 280.0f},
      {"a static body", 13, 0.0f, -1, 0.0f},
      {"hidden", 12, 8.0f, -1, 0.0f},
      {"with an action", 13, 8.0f, 1, 0.0f},
      {"with an empty action record, which is dropped", 13, 8.0f, 0, 280.0f},
  };
  for (const Case& c : cases) {
    HOBJECT o = MeshOf("props\\bucket.x", c.flags);
    BodyParams block;
    block.fMass = c.mass;
    Engine.SetObjectPhysicsParams(o, &block);
    o->fRadius = 1.5f;
    // 0 and -1 are different cases: 0 makes a record that is not enabled, -1 leaves the object
    // without one. The 280 in the last row shows that the empty record is dropped before the draw
    // distance is chosen.
    if (c.actionEnabled >= 0) {
      o->pActionParams = std::make_unique<StrActionParams>();
      o->pActionParams->nEnabled = c.actionEnabled;
    }
    SetUp(o);
    EXPECT_EQ(o->fDrawDistance, c.drawDistance) << c.what;
  }
}

// A record counts as empty when nEnabled is 0, even if it carries a ladder mark. The mark
// therefore has to be copied to the object before the record is freed, or the ladder would be
// lost.
TEST_F(ObjectSetup, AnEmptyActionRecordIsDroppedAndLogged) {
  HOBJECT o = MeshOf("props\\ladder.x");
  Engine.SetObjectName(o, "ladder_barn");
  o->nSector = 4;
  o->pActionParams = std::make_unique<StrActionParams>();
  o->pActionParams->nLadder = 1;
  SetUp(o);
  EXPECT_EQ(o->pActionParams, nullptr);
  // The Polish line reports the removal of the empty action and names the object.
  EXPECT_STREQ(Console.GetLine(0), "Usuwam pusta akcje ladder_barn");
  EXPECT_TRUE(o->bLadder) << "the ladder mark is taken before the record goes";
  EXPECT_EQ(o->nSector, 4) << "it stays in its sector";
}

// The counterpart of the empty record: an enabled one is kept, moves the object from sector 4 to 0
// and logs nothing.
TEST_F(ObjectSetup, AnEnabledActionTakesTheObjectOutOfItsSector) {
  HOBJECT o = MeshOf("props\\gate.x");
  o->nSector = 4;
  StrActionParams action;
  action.nEnabled = 1;
  std::strcpy(action.szSoundActivate, "sounds\\gate.wav");
  Engine.SetActionParams(o, action);
  Mark();
  SetUp(o);
  ASSERT_NE(o->pActionParams, nullptr);
  EXPECT_EQ(o->nSector, 0);
  EXPECT_FALSE(o->bLadder);
  EXPECT_STREQ(Console.GetLine(0), "mark");
}

// A light starts switched off only when it comes from the world file and has an action as well;
// either alone leaves it on. For draw distances, lights of 1 or less get 60 and world-file
// projectors of 80 or less get 180; larger values stay, and so does the 0 of a projector added in
// play.
TEST_F(ObjectSetup, LightsAndProjectors) {
  struct Case {
    const char* what;
    uint8_t type;
    bool fromWorldFile, action;
    float drawDistance;
    bool lightOn;
    float drawDistanceAfter;
  } cases[] = {
      {"a world-file light with an action", OBJ_LIGHT, true, true, 100.0f, false, 100.0f},
      {"a world-file light", OBJ_LIGHT, true, false, 100.0f, true, 100.0f},
      {"a light of play with an action", OBJ_LIGHT, false, true, 100.0f, true, 100.0f},
      {"a light without a draw distance", OBJ_LIGHT, false, false, 0.0f, true, 60.0f},
      {"a light of draw distance 1", OBJ_LIGHT, false, false, 1.0f, true, 60.0f},
      {"a light of draw distance 1.5", OBJ_LIGHT, false, false, 1.5f, true, 1.5f},
      {"a world-file projector of 80", OBJ_PROJECTOR, true, false, 80.0f, true, 180.0f},
      {"a world-file projector of 81", OBJ_PROJECTOR, true, false, 81.0f, true, 81.0f},
      {"a world-file projector with an action", OBJ_PROJECTOR, true, true, 0.0f, false, 180.0f},
      {"a projector of play", OBJ_PROJECTOR, false, false, 0.0f, true, 0.0f},
  };
  for (const Case& c : cases) {
    HOBJECT o = Add(c.type);
    o->bFromWorldFile = c.fromWorldFile;
    o->fDrawDistance = c.drawDistance;
    // The action is attached before the set-up, which reads it to decide whether the light starts
    // on.
    if (c.action) {
      StrActionParams action;
      action.nEnabled = 1;
      Engine.SetActionParams(o, action);
    }
    SetUp(o);
    EXPECT_EQ(o->bLightOn, c.lightOn) << c.what;
    EXPECT_EQ(o->fDrawDistance, c.drawDistanceAfter) << c.what;
    Engine.DeleteObject(o);
  }
}

// The folder decides, in any case of letters: the same model file under people keeps its physics
// bit and gets no draw distance.
TEST_F(ObjectSetup, SkinnedModelsTakeNoPartInPhysicsAndAreDrawnTo400) {
  game.Write("people/farmer.x", testing_support::kSkinnedModelX);
  struct Case {
    const char* file;
    bool model;
  } cases[] = {{"models\\farmer.x", true}, {"MODELS\\Farmer.x", true}, {"people\\farmer.x", false}};
  for (const Case& c : cases) {
    HOBJECT o = SetUp(Add(OBJ_SKINNED, c.file));
    ASSERT_NE(o, nullptr) << c.file;
    EXPECT_EQ((o->flags & kPhysicsBit) == 0, c.model) << c.file;
    EXPECT_EQ(o->fDrawDistance, c.model ? 400.0f : 0.0f) << c.file;
    // Holds for the people row too: its physics bit stays set, but a skinned object still gets no
    // body here.
    EXPECT_EQ(o->pbtRigidBody, nullptr) << c.file;
    Engine.DeleteObject(o);
  }
}

// Usable needs a distance below 120, so 119 passes and 120 does not, and a traffic car is left out
// at any distance. While the world is loading no vehicle is made at all.
TEST_F(ObjectSetup, VehiclesNearThePlayerAreUsable) {
  // An object becomes a vehicle when its file matches a description's prefab. The objects below
  // spell the path in other letters, so the match ignores case.
  std::strcpy(Physics.m_VehicleDscs[0].prefab, "vehicles\\tractor.x");
  Physics.m_dwVehicleDscs = 1;
  Player.m_hObject = MeshOf("people\\player.x");
  struct Case {
    const char* what;
    float distance;
    bool traffic, loading;
    bool vehicle, usable;
  } cases[] = {
      {"a tractor near the player", 119.0f, false, false, true, true},
      {"a tractor 120 away", 120.0f, false, false, true, false},
      {"a traffic car near the player", 50.0f, true, false, true, false},
      {"a tractor read with the world", 50.0f, false, true, false, false},
  };
  for (const Case& c : cases) {
    ForgetOffers();
    HOBJECT o = MeshOf("VEHICLES\\Tractor.x");
    o->bFromWorldFile = true;
    Engine.SetObjectPosition(o, {0.0f, 0.0f, c.distance}, false);
    // Entered before the set-up, since that is when the vehicle is marked usable or not.
    if (c.traffic) Traffic.m_hCars = {o};
    Engine.m_bLoadingWorld = c.loading;
    SetUp(o);
    ASSERT_EQ(o->hTruck != nullptr, c.vehicle) << c.what;
    if (!c.vehicle) continue;
    EXPECT_TRUE(o->bVehicle) << c.what;
    EXPECT_EQ(o->hTruck->bUsable, c.usable) << c.what;
    EXPECT_EQ(o->pbtRigidBody, nullptr) << c.what << ": the vehicle makes its own bodies";
    // The tractor's file is in the windmill script, so a missing instance means that the set-up
    // held the vehicle back, not that the script did not know it.
    EXPECT_FALSE(Offered(o) || OfferedAsPart(o)) << c.what;
  }
}

// Every frame the object update makes a vehicle standing within 120 of the
// player's home his (a squared distance below 14,400), however it came into
// the world; farther off it keeps the mark it has.
TEST_F(ObjectSetup, TheObjectUpdateMakesTheVehiclesNearTheHomeThePlayers) {
  // The description must be there before the tractors are set up, or they would get no hTruck to
  // carry the mark.
  std::strcpy(Physics.m_VehicleDscs[0].prefab, "vehicles\\tractor.x");
  Physics.m_dwVehicleDscs = 1;
  Player.m_hObject = nullptr;  // no player to be near at the set-up
  HOBJECT home = MeshOf("special\\marker.x");
  Engine.SetObjectPosition(home, {100.0f, 0.0f, 100.0f}, false);
  Player.m_hHome = home;
  // The diagonal rows show that the true distance counts: 84.8 each way gives 2 x 7191.04 =
  // 14382.08, just below 14400, while 85 gives 14450. At exactly 120 the square equals the limit
  // and the vehicle is not taken. The last one is 300 away and keeps the mark it had.
  struct Case {
    const char* what;
    math::Float3 at;
    bool usableBefore, usableAfter;
  } cases[] = {
      {"119.9 east of the home", {219.9f, 0.0f, 100.0f}, false, true},
      {"84.8 east and north (119.9)", {184.8f, 0.0f, 184.8f}, false, true},
      {"120 north", {100.0f, 0.0f, 220.0f}, false, false},
      {"85 east and north (120.2)", {185.0f, 0.0f, 185.0f}, false, false},
      {"a bought one far off", {400.0f, 0.0f, 100.0f}, true, true},
  };
  for (const Case& c : cases) {
    HOBJECT o = MeshOf("vehicles\\tractor.x");
    Engine.SetObjectPosition(o, c.at, false);
    SetUp(o);
    ASSERT_NE(o->hTruck, nullptr) << c.what;
    // Set after the set-up, which writes this mark itself, so that the update starts from the
    // value in the table.
    o->hTruck->bUsable = c.usableBefore;
    EngineObject.UpdateObjects();
    EXPECT_EQ(o->hTruck->bUsable, c.usableAfter) << c.what;
    Engine.DeleteObject(o);
  }
  Player.m_hHome = nullptr;  // a world without "home"
  HOBJECT o = MeshOf("vehicles\\tractor.x");
  // Placed exactly where the home was, so only the cleared handle can keep the vehicle from being
  // marked.
  Engine.SetObjectPosition(o, home->position, false);
  SetUp(o);
  ASSERT_NE(o->hTruck, nullptr);
  o->hTruck->bUsable = 0;
  EngineObject.UpdateObjects();
  EXPECT_EQ(o->hTruck->bUsable, 0) << "no home, no vehicle of his";
}

// bSetupDone is what holds back a second set-up; clearing it is how a swapped mesh asks for
// another one.
TEST_F(ObjectSetup, AnObjectIsSetUpOncePerMesh) {
  Camera.m_fFar = 1000.0f;
  HOBJECT shed = MeshOf("prefabs\\farm\\shed.x");
  HOBJECT light = Add(OBJ_LIGHT);
  EngineObject.ForceUpdateVisibility();
  // The second pass must find the mark and skip the shed; otherwise the count below would be 2.
  EngineObject.ForceUpdateVisibility();
  EXPECT_TRUE(shed->bSetupDone);
  EXPECT_EQ(WindmillsOf(shed), 1);
  EXPECT_EQ(light->fDrawDistance, 60.0f) << "lights are set up by the same pass";

  shed->bSetupDone = false;  // its mesh was swapped
  EngineObject.ForceUpdateVisibility();
  // The instance of the first set-up is still in the table, so running it once more makes two.
  EXPECT_EQ(WindmillsOf(shed), 2);

  // A default record that was never added to the engine. It gets the done mark, but the garden
  // stays as it was, so the steps behind the mark were not run.
  StrObject unused;
  MarkGarden(&unused);
  EngineObject.SetupObject(&unused);
  EXPECT_TRUE(unused.bSetupDone) << "a slot not in use is only marked";
  EXPECT_FALSE(AssignedAPlace(&unused));
}

// The name is matched in any case but stored as it was asked for. An unknown name drops the old
// target, and both outcomes clear the changed flag, which the test sets each time beforehand to
// make that visible.
TEST_F(ObjectSetup, TheDirectionTargetIsFoundByName) {
  HOBJECT well = MeshOf("prefabs\\farm\\well.x");
  Engine.SetObjectName(well, "well");
  EngineObject.m_bDirectionChanged = true;
  EngineObject.SetDirectionTarget("WELL");
  EXPECT_EQ(EngineObject.m_hDirectionTarget, well);
  EXPECT_STREQ(EngineObject.m_szDirectionTarget, "WELL");
  EXPECT_FALSE(EngineObject.m_bDirectionChanged);
  EXPECT_STREQ(Console.GetLine(0), "Object found and set as target.");

  EngineObject.m_bDirectionChanged = true;
  EngineObject.SetDirectionTarget("pond");
  EXPECT_EQ(EngineObject.m_hDirectionTarget, nullptr);
  EXPECT_STREQ(EngineObject.m_szDirectionTarget, "");
  EXPECT_FALSE(EngineObject.m_bDirectionChanged);
  EXPECT_STREQ(Console.GetLine(0), "Object not found, resetting direction pointer.");

  EngineObject.SetDirectionTarget("well");
  // The target is a bare handle, so deleting the object has to clear it, together with the stored
  // name.
  Engine.DeleteObject(well);
  EXPECT_EQ(EngineObject.m_hDirectionTarget, nullptr) << "deleting the target clears it";
  EXPECT_STREQ(EngineObject.m_szDirectionTarget, "");
}

// These names are refused before any search: the old target goes, but unlike with an unknown name
// the changed flag stays and no line is logged.
TEST_F(ObjectSetup, ANameWithAnAsteriskOrNoNameLeavesNoTargetAndLogsNothing) {
  Engine.SetObjectName(MeshOf("prefabs\\farm\\well.x"), "well");
  Engine.SetObjectName(MeshOf("prefabs\\farm\\well.x"), "*well");  // a name that would be found
  // The cast gives the three list entries one type; with a bare nullptr the type of the list could
  // not be deduced.
  for (const char* name : {"*well", "", static_cast<const char*>(nullptr)}) {
    // A target is set again in each round, so that the refused name has something to clear.
    EngineObject.SetDirectionTarget("well");
    ASSERT_NE(EngineObject.m_hDirectionTarget, nullptr);
    EngineObject.m_bDirectionChanged = true;
    Mark();
    EngineObject.SetDirectionTarget(name);
    EXPECT_EQ(EngineObject.m_hDirectionTarget, nullptr);
    EXPECT_STREQ(EngineObject.m_szDirectionTarget, "");
    EXPECT_TRUE(EngineObject.m_bDirectionChanged);
    EXPECT_STREQ(Console.GetLine(0), "mark");
  }
}

// The point is active only with both a position and the flag; a call that lacks either switches
// off the one set before.
TEST_F(ObjectSetup, TheDirectionPointNeedsAPositionAndTheFlag) {
  const math::Float3 gate{12.0f, 0.0f, -4.0f};
  EngineObject.m_bDirectionChanged = true;
  EngineObject.SetDirectionPoint(&gate, true);
  EXPECT_TRUE(EngineObject.m_bDirectionPoint);
  EXPECT_EQ(EngineObject.m_vDirectionPoint.x, 12.0f);
  EXPECT_EQ(EngineObject.m_vDirectionPoint.z, -4.0f);
  EXPECT_FALSE(EngineObject.m_bDirectionChanged);
  EngineObject.SetDirectionPoint(&gate, false);
  EXPECT_FALSE(EngineObject.m_bDirectionPoint);
  // Switched on again first, so that the null position alone accounts for the point going off.
  EngineObject.SetDirectionPoint(&gate, true);
  EngineObject.SetDirectionPoint(nullptr, true);
  EXPECT_FALSE(EngineObject.m_bDirectionPoint);
}

// First everything that must not carry over is given a value, then leaving and entering are run in
// turn. After leaving only the ambient sounds are checked; the pointer, the zoom and the timers
// are checked after entering.
TEST_F(ObjectSetup, EnteringAWorldStartsThePointerZoomAmbienceAndTimersAfresh) {
  StartSound({"sfx\\left.wav", "sfx\\right.wav"});
  HOBJECT well = MeshOf("prefabs\\farm\\well.x");
  Engine.SetObjectName(well, "well");
  const math::Float3 gate{12.0f, 0.0f, -4.0f};
  EngineObject.SetDirectionPoint(&gate, true);
  EngineObject.SetDirectionTarget("well");
  EngineObject.m_bZoomActive = true;
  EngineObject.PlayAmbientSound("sfx\\left.wav", "sfx\\right.wav");
  EngineObject.m_fVisibilityTimer = EngineObject.m_fScaffoldTimer = 0.2f;
  // One call starts two sounds, left and right. Without this check the zero after leaving could
  // also mean that none had ever played.
  ASSERT_EQ(CountSounds(), 2);

  EngineObject.OnLeaveWorld();
  EXPECT_EQ(CountSounds(), 0) << "leaving stops and frees the ambient pair";
  EXPECT_EQ(EngineObject.m_hAmbient[0], nullptr);

  // Started again so that entering finds a playing pair: it must stop the sounds itself and not
  // rely on a leave step before it.
  EngineObject.PlayAmbientSound("sfx\\left.wav", "sfx\\right.wav");
  EngineObject.OnEnterWorld();
  EXPECT_FALSE(EngineObject.m_bDirectionPoint);
  EXPECT_EQ(EngineObject.m_hDirectionTarget, nullptr);
  EXPECT_STREQ(EngineObject.m_szDirectionTarget, "");
  EXPECT_FALSE(EngineObject.m_bZoomActive);
  EXPECT_EQ(EngineObject.m_hAmbient[1], nullptr);
  EXPECT_EQ(CountSounds(), 0) << "no ambient sound plays on without a handle";
  EXPECT_EQ(EngineObject.m_fVisibilityTimer, 0.0f);
  EXPECT_EQ(EngineObject.m_fScaffoldTimer, 0.0f);
  EXPECT_EQ(EngineObject.m_fAmbientTimer, 0.0f);
}
