// The bodies of engine objects: the makers and what each body is made of,
// moving, removing and pushing bodies, and the trunks lent to trees.
#include <cmath>
#include <cstring>
#include <ostream>

#include "engine/core/console.h"
#include "engine/save_mgr.h"
#include "platform/os/random.h"
#include "render/mesh_mgr.h"
#include "tests/physics/physics_fixture.h"

namespace {

using physics_testing::ExpectNear;
using physics_testing::PhysicsTest;

// Compared with the newest console line character for character, so it has to change together with
// the message the makers print.
constexpr const char* kNoWorldLine = "!m_dynamicsWorld - CRASH in 3... 2... 1...";

// The body's bounds in the world, less the library's margins.
void BodyBounds(HOBJECT o, btVector3* min, btVector3* max) {
  // Uses the body's own transform and not the object's position, so it shows where the library has
  // the body even if the two have drifted apart.
  o->pbtRigidBody->getCollisionShape()->getAabb(o->pbtRigidBody->getWorldTransform(), *min, *max);
}

// The linear search returns the array's size when nothing is found, hence the comparison. The cast
// is there because the array holds non-const pointers; the body is not changed.
bool InWorld(const btCollisionObject* body) {
  const auto& objects = Physics.m_dynamicsWorld->getCollisionObjectArray();
  return objects.findLinearSearch(const_cast<btCollisionObject*>(body)) < objects.size();
}

}  // namespace

class Bodies : public PhysicsTest {};

// Box bodies: the mesh's box at half the object's scale, each side at least
// 0.12 before the halving, static below 0.01 kg.
TEST_F(Bodies, ABoxBodyIsTheMeshBoxAtTheObjectsScale) {
  // At scale 2 the half height of 0.5 becomes 1 around y = 10, giving 9 to 11, and the half length
  // of 2 becomes 4.
  HOBJECT crate = Mesh("props\\crate.x", {0, 10, 0}, {-1, -0.5f, -2}, {1, 0.5f, 2});
  Engine.SetObjectScale(crate, {2, 2, 2});
  Physics.AddBoxBody(crate, 8.0f);
  ASSERT_NE(crate->pbtRigidBody, nullptr);
  // The user pointer leads from a body found in the world back to its engine object. The box
  // itself sits as a child inside a compound, so this maker fills both shape fields.
  EXPECT_EQ(crate->pbtRigidBody->getUserPointer(), crate);
  EXPECT_EQ(crate->pbtRigidBody->getCollisionShape(), crate->pbtCompound);
  EXPECT_EQ(crate->pbtCompound->getChildShape(0), crate->pbtShape);
  btVector3 min, max;
  BodyBounds(crate, &min, &max);
  ExpectNear(min, {-2, 9, -4}, 1e-3f, "the scaled box");
  ExpectNear(max, {2, 11, 4}, 1e-3f, "the scaled box");
  EXPECT_FLOAT_EQ(crate->pbtRigidBody->getFriction(), 0.21f);
  EXPECT_FLOAT_EQ(Mass(crate), 8.0f);
  EXPECT_FALSE(crate->bStaticBody);

  // A mesh with no height would give a flat box. The smallest side keeps it 0.12 thick in all,
  // 0.06 to each side of the centre.
  HOBJECT board = Mesh("props\\board.x", {0, 0, 0}, {-1, 0, -1}, {1, 0, 1});
  Physics.AddBoxBody(board, 8.0f);
  BodyBounds(board, &min, &max);
  EXPECT_NEAR(max.y() - min.y(), 0.12f, 1e-3f) << "half extents of 0.12 at half the scale";
}

// The mesh runs from 0 to 1, so its centre is at 0.5. At scale 2 the centre has to move to 1 as
// well; left at 0.5 the box would span -0.5 to 1.5 and not 0 to 2.
TEST_F(Bodies, ABoxOffItsOriginKeepsItsCentreAtTheObjectsScale) {
  HOBJECT step = Mesh("props\\step_nocenter.x", {0, 0, 0}, {0, 0, 0}, {1, 1, 1});
  Engine.SetObjectScale(step, {2, 2, 2});
  Physics.AddBoxBody(step, 0.0f);
  btVector3 min, max;
  BodyBounds(step, &min, &max);
  ExpectNear(min, {0, 0, 0}, 1e-3f, "where the scaled mesh stands");
  ExpectNear(max, {2, 2, 2}, 1e-3f, "where the scaled mesh stands");
}

TEST_F(Bodies, ABoxBelowOneHundredthOfAKiloIsStatic) {
  struct Case {
    // The limit itself counts as dynamic: 0.01 keeps its mass, and the value just below it makes a
    // static body.
    float mass;
    bool isStatic;
  } cases[] = {{0.01f, false}, {0.00999f, true}, {0.0f, true}};
  for (const Case& c : cases) {
    HOBJECT box = Mesh("props\\crate.x", {0, 10, 0});
    Physics.AddBoxBody(box, c.mass);
    EXPECT_EQ(box->bStaticBody, c.isStatic) << c.mass;
    // A static body has no mass in the library, so it stays with its object.
    EXPECT_EQ(box->pbtRigidBody->isStaticObject(), c.isStatic) << c.mass;
  }
}

TEST_F(Bodies, MakersRefuseWhatTheyAreNotFor) {
  HOBJECT unused = Mesh("props\\crate.x", {0, 0, 0});
  unused->bUsed = false;
  HOBJECT noBody = Mesh("props\\crate.x", {0, 0, 0});
  // This flag bit keeps the box and static mesh makers from giving an otherwise usable object a
  // body.
  noBody->flags |= 0x10000;
  for (HOBJECT o : {unused, noBody}) {
    Physics.AddBoxBody(o, 8.0f);
    Physics.AddStaticMeshBody(o, nullptr);
    EXPECT_EQ(o->pbtRigidBody, nullptr);
  }
  Physics.CreateObjectBody(unused, nullptr);
  EXPECT_EQ(unused->pbtRigidBody, nullptr);
  // The skinned object is set up by hand in the engine's table, from the first slot of the skinned
  // range, with just the fields the makers look at.
  StrObject& character = Engine.m_Objects[FIRST_SKINNED_SLOT];
  character.bUsed = true;
  character.type = OBJ_SKINNED;
  Physics.AddBoxBody(&character, 8.0f);
  Physics.CreateObjectBody(&character, nullptr);
  EXPECT_EQ(character.pbtRigidBody, nullptr) << "boxes and kinds are for meshes";
  HOBJECT mesh = Mesh("props\\crate.x", {0, 0, 0});
  Physics.AddSkinMeshBoxBody(mesh, {1, 1, 1});
  EXPECT_EQ(mesh->pbtRigidBody, nullptr) << "the skinned box is for skinned objects";
  // Counting the world's objects also catches a body that was added to the world but not stored in
  // its object.
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumCollisionObjects(), 0);
}

TEST_F(Bodies, WithoutAWorldEveryMakerLogsAndMakesNothing) {
  HOBJECT crate = Mesh("props\\crate.x", {0, 0, 0});
  StrObject& character = Engine.m_Objects[FIRST_SKINNED_SLOT];
  character.bUsed = true;
  character.type = OBJ_SKINNED;
  // The world goes away after the objects are ready, so the missing world is the sole reason left
  // for a maker to refuse.
  Physics.OnLeaveWorld();
  // Lambdas without captures turn into plain function pointers. Each gets both objects and uses
  // the one of the type it is for, so a refusal cannot come from a wrong type.
  void (*makers[])(HOBJECT, HOBJECT) = {
      [](HOBJECT o, HOBJECT) { Physics.AddBoxBody(o, 8.0f); },
      [](HOBJECT o, HOBJECT) { Physics.AddStaticMeshBody(o, nullptr); },
      [](HOBJECT o, HOBJECT) { Physics.CreateObjectBody(o, nullptr); },
      [](HOBJECT, HOBJECT c) { Physics.AddSkinMeshBoxBody(c, {1, 1, 1}); },
  };
  for (auto make : makers) {
    // Puts a fresh line on top before each maker, or the message of the maker before would satisfy
    // the check.
    Console.Print("mark");
    make(crate, &character);
    EXPECT_STREQ(Console.GetLine(0), kNoWorldLine);
    EXPECT_FALSE(crate->pbtRigidBody || crate->pbtShape || crate->pbtCompound || crate->pbtMotionState);
    EXPECT_FALSE(character.pbtRigidBody || character.pbtShape);
  }
  EXPECT_EQ(crate->pStrMesh->pPhysShape, nullptr) << "no shape is built for it either";
}

TEST_F(Bodies, ANewBodyReplacesTheOldOne) {
  HOBJECT crate = Mesh("props\\crate.x", {0, 0, 0});
  Physics.AddBoxBody(crate, 8.0f);
  const btRigidBody* first = crate->pbtRigidBody;
  Physics.AddStaticMeshBody(crate, nullptr);
  EXPECT_NE(crate->pbtRigidBody, first);
  EXPECT_EQ(crate->pbtShape, nullptr) << "the mesh owns a triangle body's shape";
  // One object left in the world means the first body was taken out, not just overwritten in the
  // object's field.
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumCollisionObjects(), 1);
}

// Static meshes share one quantised BVH per mesh record, kept by the mesh.
TEST_F(Bodies, TwoStaticObjectsOfOneMeshShareItsBvh) {
  HOBJECT a = Mesh("buildings\\shed.x", {0, 0, 0});
  HOBJECT b = Mesh("buildings\\shed.x", {10, 0, 0});
  // Marks the second object as terrain. Friction belongs to the body and not to the shape, so the
  // two can differ in it and still share one shape.
  b->bTerrainMesh = true;
  Physics.AddStaticMeshBody(a, nullptr);
  Physics.AddStaticMeshBody(b, nullptr);
  ASSERT_TRUE(a->pbtRigidBody && b->pbtRigidBody);
  const auto* shape = static_cast<const btBvhTriangleMeshShape*>(a->pbtRigidBody->getCollisionShape());
  EXPECT_EQ(shape->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
  // The same pointer, not just an equal shape: the second object reuses what the first one built.
  // Removing one object's body must therefore leave the shape alone while the mesh keeps it.
  EXPECT_EQ(b->pbtRigidBody->getCollisionShape(), shape);
  EXPECT_TRUE(shape->usesQuantizedAabbCompression());
  ASSERT_NE(a->pStrMesh->pPhysShape, nullptr);
  EXPECT_TRUE(a->bStaticBody && b->bStaticBody);
  EXPECT_TRUE(a->pbtRigidBody->isStaticObject());
  EXPECT_FLOAT_EQ(a->pbtRigidBody->getFriction(), 2.7f);
  EXPECT_FLOAT_EQ(b->pbtRigidBody->getFriction(), 2.0f) << "terrain";
}

TEST_F(Bodies, AStaticMeshBodyCanTakeItsShapeFromASourceObject) {
  HOBJECT source = Mesh("physics\\hull.x", {0, -999, 0});
  HOBJECT shed = Mesh("buildings\\shed.x", {0, 0, 0});
  // Without vertices of its own the shed could not make a triangle shape, so the triangle type
  // below can come from the source alone. The built shape is then kept by the source's mesh record
  // and the shed's stays empty.
  shed->pStrMesh->pPhysVertices.clear();  // its own mesh has none
  Physics.AddStaticMeshBody(shed, source);
  EXPECT_EQ(shed->pbtRigidBody->getCollisionShape()->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
  EXPECT_NE(source->pStrMesh->pPhysShape, nullptr);
  EXPECT_EQ(shed->pStrMesh->pPhysShape, nullptr);
}

TEST_F(Bodies, AMeshWithoutCollisionArraysTurnsIntoABox) {
  HOBJECT shed = Mesh("buildings\\shed.x", {0, 0, 0});
  // Missing indices are enough for the fallback, even with the vertices in place. The compound
  // shape shows that the result came from the box maker, and it is static like the body it
  // replaces.
  shed->pStrMesh->pPhysIndices.clear();
  Physics.AddStaticMeshBody(shed, nullptr);
  EXPECT_STREQ(Console.GetLine(0), "Warning: buildings\\shed.x -> !vert || !indices, turned into box physics.");
  ASSERT_NE(shed->pbtRigidBody, nullptr);
  EXPECT_EQ(shed->pbtRigidBody->getCollisionShape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
  EXPECT_TRUE(shed->bStaticBody);

  // With no mesh record there is no box to fall back to either, so the call ends without a body.
  // The message then carries the object's name, which is why one is set next.
  shed->pStrMesh = nullptr;
  Engine.SetObjectName(shed, "shed");
  Physics.AddStaticMeshBody(shed, nullptr);
  EXPECT_STREQ(Console.GetLine(0), "Fatal: shed -> strMeshMgr=NULL!");
  EXPECT_EQ(shed->pbtRigidBody, nullptr) << "the old body went first";
}

TEST_F(Bodies, VehiclesMakeNoStaticMeshBody) {
  // A vehicle is recognised by its mesh name matching a definition's prefab. The count has to
  // cover the entry as well, or the table would look empty.
  std::strcpy(Physics.m_VehicleDscs[0].prefab, "vehicles\\tractor.x");
  Physics.m_dwVehicleDscs = 1;
  HOBJECT tractor = Mesh("vehicles\\tractor.x", {0, 0, 0});
  Physics.AddStaticMeshBody(tractor, nullptr);
  EXPECT_EQ(tractor->pbtRigidBody, nullptr);
}

TEST_F(Bodies, ASkinnedObjectGetsAStaticBoxAtHalfItsScale) {
  StrObject& cow = Engine.m_Objects[FIRST_SKINNED_SLOT];
  cow.bUsed = true;
  cow.type = OBJ_SKINNED;
  cow.position = {0, 1, 0};
  cow.scale = {1, 1, 1};
  Physics.AddSkinMeshBoxBody(&cow, {2, 1, 4});
  ASSERT_NE(cow.pbtRigidBody, nullptr);
  btVector3 min, max;
  BodyBounds(&cow, &min, &max);
  // The sizes passed in are half extents before the halving: 2, 1 and 4 become 1, 0.5 and 2, so
  // the whole box measures 2 by 1 by 4.
  ExpectNear(max - min, {2, 1, 4}, 1e-3f, "the half extents halved");
  EXPECT_TRUE(cow.bStaticBody && cow.pbtRigidBody->isStaticObject());
  EXPECT_FLOAT_EQ(cow.pbtRigidBody->getFriction(), 0.21f);
}

// --- bodies by kind ---

struct KindCase {
  const char* name;
  // The file name is part of the case, because a bale's file name changes the mass and the damping
  // as well as the friction.
  const char* file;
  int32_t kind;
  // The mass asked for. The body may end up with another, which bodyMass further down holds: a
  // round bale asks for 40 and gets 60.
  float mass;
  void (*prepare)(StrObject&);
  int shape;
  float bodyMass, friction, linearDamping, angularDamping;
};
// GoogleTest finds this overload by the argument's type and prints the case's name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class BodyKinds : public PhysicsTest, public testing::WithParamInterface<KindCase> {};

TEST_P(BodyKinds, MakeTheirShapeWithItsSettings) {
  const KindCase& c = GetParam();
  HOBJECT o = Mesh(c.file, {0, 5, 0});
  // Bit 0x1 is there to show that unrelated bits survive: 0x5 loses 0x4, gains 0x1000000 and comes
  // out as 0x1000001.
  o->flags = 0x5;
  c.prepare(*o);
  BodyParams params;
  params.nKind = c.kind;
  params.fMass = c.mass;
  std::strcpy(params.szHullMesh, "physics\\hull.x");
  // The hull's source has to exist before the body is made, far below the world where it meets
  // nothing. The other kinds get the hull's name too but need no such object.
  if (c.kind == 4) Mesh("physics\\hull.x", {0, -999, 0});
  Physics.CreateObjectBody(o, &params);
  ASSERT_NE(o->pbtRigidBody, nullptr);
  btRigidBody* body = o->pbtRigidBody;
  EXPECT_EQ(body->getCollisionShape()->getShapeType(), c.shape);
  // These bodies use their shape directly, without the compound that AddBoxBody wraps around its
  // box.
  EXPECT_EQ(body->getCollisionShape(), o->pbtShape);
  EXPECT_NEAR(body->getInvMass(), 1.0f / c.bodyMass, 1e-6f);
  EXPECT_FLOAT_EQ(body->getFriction(), c.friction);
  EXPECT_FLOAT_EQ(body->getLinearDamping(), c.linearDamping);
  EXPECT_FLOAT_EQ(body->getAngularDamping(), c.angularDamping);
  EXPECT_EQ(o->flags, 0x1000001u) << "bit 0x1000000 set, bit 0x4 cleared";
  EXPECT_FALSE(o->bStaticBody);
}

// Two pairs differ in one input each. The contents flag drops a box's friction from 50 to 0.5, and
// the hay file name turns kinds 2 and 4 into bales of 60 kg with much higher friction.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BodyKinds,
    testing::Values(
        KindCase{"Box", "props\\crate.x", 1, 8.0f, [](StrObject&) {}, BOX_SHAPE_PROXYTYPE, 8.0f, 50.0f, 0.9f, 0.9f},
        KindCase{"BoxWithContents", "props\\crate.x", 1, 8.0f, [](StrObject& o) { o.bContents = true; },
                 BOX_SHAPE_PROXYTYPE, 8.0f, 0.5f, 0.5f, 0.5f},
        KindCase{"Cylinder", "props\\barrel.x", 2, 30.0f, [](StrObject&) {}, CYLINDER_SHAPE_PROXYTYPE, 30.0f, 2.0f,
                 0.3f, 0.4f},
        KindCase{"RoundBale", "prefabs\\bales\\hay.x", 2, 40.0f, [](StrObject&) {}, CYLINDER_SHAPE_PROXYTYPE, 60.0f,
                 290.0f, 0.4f, 0.75f},
        KindCase{"Sphere", "props\\ball.x", 3, 2.0f, [](StrObject&) {}, SPHERE_SHAPE_PROXYTYPE, 2.0f, 0.5f, 0.5f, 0.5f},
        KindCase{"Hull", "props\\sack.x", 4, 20.0f, [](StrObject&) {}, CONVEX_HULL_SHAPE_PROXYTYPE, 20.0f, 2.0f, 0.4f,
                 0.5f},
        KindCase{"HullBale", "prefabs\\bales\\hay.x", 4, 20.0f, [](StrObject&) {}, CONVEX_HULL_SHAPE_PROXYTYPE, 60.0f,
                 590.0f, 0.96f, 0.95f}),
    [](const testing::TestParamInfo<KindCase>& p) { return p.param.name; });

TEST_F(Bodies, ARoundBaleIsMarkedByItsFileName) {
  // The upper-case name shows that the bale is recognised without regard to case.
  HOBJECT bale = Mesh("prefabs\\bales\\HAY.X", {0, 5, 0});
  BodyParams params;
  params.nKind = 2;
  params.fMass = 40.0f;
  Physics.CreateObjectBody(bale, &params);
  EXPECT_TRUE(bale->bBale);
  // Checked twice, through the fixture's Mass and through the library's inverse mass, so the
  // object's idea of its weight and the simulated one cannot part unnoticed.
  EXPECT_FLOAT_EQ(Mass(bale), 60.0f);
  EXPECT_FLOAT_EQ(bale->pbtRigidBody->getInvMass(), 1.0f / 60.0f);
}

// Kind 1 is the box of mass 8 the default block gives; with a mesh its half
// extents are the mesh's at the scale, at least 0.26, 0.1 and 0.26; it turns
// as if 1.2 times heavier.
TEST_F(Bodies, TheDefaultBodyIsABoxOfEightKilos) {
  HOBJECT board = Mesh("props\\board.x", {0, 5, 0}, {-0.1f, 0, -2}, {0.1f, 0, 2});
  Physics.CreateObjectBody(board, nullptr);
  ASSERT_NE(board->pbtRigidBody, nullptr);
  const auto* box = static_cast<const btBoxShape*>(board->pbtShape);
  // The mesh's half extents are 0.1, 0 and 2. The first two are raised to 0.26 and 0.1, while the
  // third is above its minimum and stays.
  ExpectNear(box->getHalfExtentsWithMargin(), {0.26f, 0.1f, 2.0f}, 1e-5f, "the smallest half extents");
  EXPECT_FLOAT_EQ(Mass(board), 8.0f);
  EXPECT_EQ(board->pbtRigidBody->getGravity(), btVector3(0, -10, 0));
  // A box of sides l turns with m (ly^2 + lz^2) / 12 about x.
  const float m = 1.2f * 8.0f, ly = 0.2f, lz = 4.0f;
  // The library stores the inverse of the inertia, so the formula is turned over: 12 / (9.6 x
  // (0.04 + 16)) is about 0.078.
  EXPECT_NEAR(board->pbtRigidBody->getInvInertiaDiagLocal().x(), 12.0f / (m * (ly * ly + lz * lz)), 1e-4f);

  HOBJECT ball = Mesh("props\\ball.x", {0, 5, 0}, {-1, -1, -1}, {1, 1, 1});
  Engine.SetObjectScale(ball, {1, 2, 2});
  BodyParams sphere;
  sphere.nKind = 3;
  Physics.CreateObjectBody(ball, &sphere);
  EXPECT_FLOAT_EQ(static_cast<const btSphereShape*>(ball->pbtShape)->getRadius(), 3.0f)
      << "half the scaled box's diagonal: sqrt(1 + 4 + 4)";
}

TEST_F(Bodies, KindsThatMakeNoBodyStillRemoveTheOldOne) {
  // The kinds just outside the range from 1 to 4, one on each side.
  for (int32_t kind : {0, 5}) {
    HOBJECT crate = Mesh("props\\crate.x", {0, 5, 0});
    Physics.AddBoxBody(crate, 8.0f);
    BodyParams params;
    params.nKind = kind;
    Physics.CreateObjectBody(crate, &params);
    EXPECT_EQ(crate->pbtRigidBody, nullptr) << kind;
  }
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumCollisionObjects(), 0);
}

TEST_F(Bodies, AKindBodyWithoutMassIsStatic) {
  HOBJECT crate = Mesh("props\\crate.x", {0, 5, 0});
  BodyParams params;
  // This maker's limit for a static body is 0.00001, a thousand times lower than the box maker's
  // 0.01, and the limit itself is again dynamic.
  params.fMass = 0.000009f;
  Physics.CreateObjectBody(crate, &params);
  EXPECT_TRUE(crate->bStaticBody);
  EXPECT_TRUE(crate->pbtRigidBody->isStaticObject());
  params.fMass = 0.00001f;
  Physics.CreateObjectBody(crate, &params);
  EXPECT_FALSE(crate->bStaticBody);
}

TEST_F(Bodies, AHullThatCannotBeHadIsLoggedAndMakesNoBody) {
  HOBJECT sack = Mesh("props\\sack.x", {0, 5, 0});
  BodyParams params;
  params.nKind = 4;
  std::strcpy(params.szHullMesh, "physics\\missing.x");
  // Unlike a static mesh without arrays, a hull that cannot be had does not turn into a box: the
  // call logs and leaves the object without a body.
  Physics.CreateObjectBody(sack, &params);
  EXPECT_STREQ(Console.GetLine(0), "FATAL - cannot create physics object physics\\missing.x");
  EXPECT_EQ(sack->pbtRigidBody, nullptr);

  // This mesh can be loaded, so the maker gets one step further than with the missing file and
  // fails on the collision arrays instead, with a message of its own.
  game.Write("physics/bare.x", physics_testing::BoxMeshX({-1, -1, -1}, {1, 1, 1}));
  std::strcpy(params.szHullMesh, "physics\\bare.x");
  Physics.CreateObjectBody(sack, &params);  // its hidden object's mesh has no collision arrays
  EXPECT_STREQ(Console.GetLine(0), "Fatal: !esm->vert dla physics\\bare.x");
  EXPECT_EQ(sack->pbtRigidBody, nullptr);
}

TEST_F(Bodies, TheHullHasOnePointPerPhysicsVertex) {
  Mesh("physics\\hull.x", {0, -999, 0});
  HOBJECT sack = Mesh("props\\sack.x", {0, 5, 0});
  BodyParams params;
  params.nKind = 4;
  std::strcpy(params.szHullMesh, "physics\\hull.x");
  Physics.CreateObjectBody(sack, &params);
  ASSERT_NE(sack->pbtRigidBody, nullptr);
  // A box mesh has eight corners here, and each goes into the hull as it is, with none merged or
  // dropped.
  EXPECT_EQ(static_cast<const btConvexHullShape*>(sack->pbtShape)->getNumPoints(), 8);
  EXPECT_EQ(sack->pbtRigidBody->getRestitution(), 0.0f);
}

// --- moving, removing, pushing ---

TEST_F(Bodies, AStaticBodyMovedByScriptTurnsKinematicOnceButNotWhileASaveIsRead) {
  HOBJECT gate = Mesh("props\\gate.x", {0, 0, 0});
  Physics.AddBoxBody(gate, 0.0f);
  // While a save is read, a position change has to carry the body along but must not change its
  // kind. The same call after loading is what makes it kinematic.
  SaveMgr.m_bLoading = true;
  Engine.SetObjectPosition(gate, {0, 0, 5}, false);
  SaveMgr.m_bLoading = false;
  EXPECT_FALSE(gate->bKinematic);
  EXPECT_NEAR(gate->pbtRigidBody->getWorldTransform().getOrigin().z(), 5.0f, 1e-6f) << "it moved all the same";
  Engine.SetObjectPosition(gate, {0, 0, 7}, false);
  EXPECT_TRUE(gate->bKinematic);
  EXPECT_TRUE(gate->pbtRigidBody->isKinematicObject());
  btTransform kept;
  // The library asks a kinematic body's motion state for its place at each step, so moving just
  // the body's transform would be undone by the next step.
  gate->pbtMotionState->getWorldTransform(kept);
  EXPECT_NEAR(kept.getOrigin().z(), 7.0f, 1e-6f) << "the world reads a kinematic body from its motion state";
  // IsBodyDynamic answers yes for a kinematic body although it has no mass, so it does not mean
  // the same as the library's static and kinematic flags.
  EXPECT_TRUE(Physics.IsBodyDynamic(gate));
}

// The body turns by the object's action angles (degrees), each about an
// axis of the orientation as it was given.
TEST_F(Bodies, TheBodyTurnsByTheActionAngles) {
  HOBJECT door = Mesh("props\\door.x", {0, 0, 0});
  Physics.AddBoxBody(door, 8.0f);
  // The third angle turns about the up axis, so 90 here is the quarter turn that the expected
  // orientation makes below.
  door->fActionAngles = {0, 0, 90};
  Physics.SetPosAndRot(door, {1, 2, 3}, Orientation{});
  const btTransform& t = door->pbtRigidBody->getWorldTransform();
  ExpectNear(t.getOrigin(), {1, 2, 3}, 1e-6f, "the position");
  Orientation turned;
  // The axis is copied first, so it stays fixed while the call changes the orientation it came
  // from.
  math::Float3 up = turned.up;
  turned.RotateAboutAxis(1.5707963f, &up);
  ExpectNear(t.getBasis() * btVector3(0, 0, 1), btVector3(turned.forward.x, turned.forward.y, turned.forward.z), 1e-5f,
             "the forward axis turned about the up");
  // A marked object logs its name on each SetPosAndRot; the call before this one printed nothing
  // to compare with.
  door->bDebugMark = true;
  Engine.SetObjectName(door, "door");
  Physics.SetPosAndRot(door, {1, 2, 3}, Orientation{});
  EXPECT_STREQ(Console.GetLine(0), "DEBUG: Physics.SetPosAndRot door");
}

TEST_F(Bodies, RemovingFreesTheBodyAndItsConstraints) {
  HOBJECT crate = Mesh("props\\crate.x", {0, 5, 0});
  Physics.AddBoxBody(crate, 0.0f);
  HOBJECT hook = Mesh("props\\hook.x", {0, 8, 0});
  Physics.AddBoxBody(hook, 8.0f);
  // The joint goes into the second place of the array with the first left empty, so the removal
  // has to look past an empty entry. The object owns it from here on, and it must leave the world
  // before the body it refers to is freed.
  hook->pbtConstraint[1] = new btPoint2PointConstraint(*hook->pbtRigidBody, btVector3(0, 1, 0));
  Physics.m_dynamicsWorld->addConstraint(hook->pbtConstraint[1]);
  Physics.RemoveObjectBody(hook);
  EXPECT_FALSE(hook->pbtRigidBody || hook->pbtConstraint[1] || hook->pbtShape || hook->pbtCompound ||
               hook->pbtMotionState);
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumConstraints(), 0);
  Engine.DeleteObject(crate);
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumCollisionObjects(), 0) << "a deleted object's body goes with it";
}

TEST_F(Bodies, APushWakesTheBodyAtARandomPointOfTheProjectsGenerator) {
  HOBJECT crate = Mesh("props\\crate.x", {0, 5, 0});
  btVector3 spins[2];
  for (btVector3& spin : spins) {
    // Making the body anew in each round drops the speed left by the push before, so both rounds
    // start at rest and their spins can be compared.
    Physics.AddBoxBody(crate, 8.0f);
    crate->pbtRigidBody->setActivationState(ISLAND_SLEEPING);
    // The same seed before each push gives the same draws and so the same point. Another draw
    // between this line and the push would break the comparison.
    os::srand(1);
    Physics.PushObjectBody(crate, nullptr);
    EXPECT_TRUE(crate->pbtRigidBody->isActive());
    ExpectNear(crate->pbtRigidBody->getLinearVelocity(), {0, -0.1f / 8.0f, 0}, 1e-6f, "the default push");
    spin = crate->pbtRigidBody->getAngularVelocity();
  }
  EXPECT_GT(spins[0].length(), 0.0f) << "off the centre";
  EXPECT_EQ(spins[0], spins[1]) << "the same draws give the same point";
  const math::Float3 up{0, 8, 0};
  // The given push adds to the speed already there: 8 on a mass of 8 is 1 upwards, so -0.0125
  // becomes 0.9875.
  Physics.PushObjectBody(crate, &up);
  EXPECT_NEAR(crate->pbtRigidBody->getLinearVelocity().y(), -0.1f / 8.0f + 1.0f, 1e-5f);
}

// The library takes the point from the body's centre along the world's axes.
TEST_F(Bodies, AnImpulseAtAPointTurnsTheBodyAboutItsCentre) {
  HOBJECT crate = Mesh("props\\crate.x", {0, 5, 0});
  // The quarter turn makes the body's axes differ from the world's. If the offset from the centre
  // were taken along the body's axes, the spin could come out about another axis.
  Engine.SetObjectOrientation(crate, Orientation::FromAngles(1.5707963f, 0, 0));
  Physics.AddBoxBody(crate, 8.0f);
  // The point is given in world coordinates: {1, 5, 0} is an offset of one along x from a centre
  // at {0, 5, 0}.
  ApplyImpulseAtPoint(crate, {1, 5, 0}, {0, 1, 0});
  const btVector3 spin = crate->pbtRigidBody->getAngularVelocity();
  EXPECT_GT(spin.z(), 0.0f) << "x cross y is z, whatever the body's turn";
  EXPECT_NEAR(spin.x(), 0.0f, 1e-6f);
  EXPECT_NEAR(spin.y(), 0.0f, 1e-6f);

  // A static body has no inverse mass, so the impulse leaves it at rest.
  HOBJECT wall = Mesh("props\\wall.x", {5, 5, 0});
  Physics.AddBoxBody(wall, 0.0f);
  ApplyImpulseAtPoint(wall, {5, 6, 0}, {0, 1, 0});
  EXPECT_EQ(wall->pbtRigidBody->getLinearVelocity(), btVector3(0, 0, 0));
}

// A vehicle's chassis is pushed with the vehicle: at its centre, or at the
// point after the object's own body.
TEST_F(Bodies, AVehiclesChassisTakesThePushes) {
  HOBJECT trailer = Mesh("vehicles\\trailer.x", {0, 5, 0});
  HOBJECT frame = Mesh("vehicles\\frame.x", {0, 5, 0});
  Physics.AddBoxBody(trailer, 8.0f);
  Physics.AddBoxBody(frame, 8.0f);
  HTRUCK record;
  // The vehicle's object and its chassis have separate bodies, here two boxes at one place. The
  // record is a local of the test, so the pointer is taken off the trailer again before the end
  // and no later clean-up follows it.
  record.m_carChassis = frame->pbtRigidBody;
  trailer->hTruck = &record;
  frame->pbtRigidBody->setActivationState(ISLAND_SLEEPING);
  PushTruckChassis(trailer, {0, 0, 8});
  EXPECT_TRUE(frame->pbtRigidBody->isActive());
  ExpectNear(frame->pbtRigidBody->getLinearVelocity(), {0, 0, 1}, 1e-6f, "at its centre");
  EXPECT_EQ(frame->pbtRigidBody->getAngularVelocity(), btVector3(0, 0, 0));
  // One call pushes both bodies by 8 / 8 = 1 upwards. The chassis keeps the 1 along z from the
  // push before, hence {0, 1, 1}.
  ApplyImpulseAtPoint(trailer, {1, 5, 0}, {0, 8, 0});
  ExpectNear(trailer->pbtRigidBody->getLinearVelocity(), {0, 1, 0}, 1e-6f, "the object's body");
  ExpectNear(frame->pbtRigidBody->getLinearVelocity(), {0, 1, 1}, 1e-6f, "then the chassis");
  EXPECT_GT(frame->pbtRigidBody->getAngularVelocity().z(), 0.0f);
  trailer->hTruck = nullptr;
  PushTruckChassis(trailer, {0, 0, 8});  // no vehicle: nothing
}

TEST_F(Bodies, TheHeldMassIsSixtyKilosHeavyOrLightToTurn) {
  HOBJECT bale = Mesh("props\\bale.x", {0, 5, 0});
  Physics.CreateObjectBody(bale, nullptr);
  SetHeldMass(bale, true);
  EXPECT_FLOAT_EQ(Mass(bale), 60.0f);
  const float heavy = bale->pbtRigidBody->getInvInertiaDiagLocal().x();
  SetHeldMass(bale, false);
  // The inertia is worked out as if the mass were 72 or 360, while the real mass stays 60. The
  // library holds inverses, so the light one's value is 360 / 72 = 5 times the heavy one's.
  EXPECT_NEAR(bale->pbtRigidBody->getInvInertiaDiagLocal().x(), heavy * 5.0f, 1e-4f) << "72 against 360";
}

TEST_F(Bodies, AVehiclesBodyIsSyncedToItsObjectOrSunkBelowIt) {
  HOBJECT truck = Mesh("vehicles\\truck.x", {0, 2, 0});
  Physics.AddBoxBody(truck, 8.0f);
  HTRUCK record;
  // Without a vehicle record the call changes nothing. With one it puts the body 10 below the
  // object, from 2 to -8, while the object itself stays, which is why the sync can bring the body
  // back to 2.
  Physics.SinkObjectBody(truck);
  EXPECT_NEAR(truck->pbtRigidBody->getWorldTransform().getOrigin().y(), 2.0f, 1e-6f) << "not a vehicle yet";
  truck->hTruck = &record;
  Physics.SinkObjectBody(truck);
  EXPECT_NEAR(truck->pbtRigidBody->getWorldTransform().getOrigin().y(), -8.0f, 1e-6f);
  Physics.SyncBodyToObject(truck);
  EXPECT_NEAR(truck->pbtRigidBody->getWorldTransform().getOrigin().y(), 2.0f, 1e-6f);
  truck->hTruck = nullptr;
}

TEST_F(Bodies, TwoBodiesTouchWithinSevenTenthsOfTheirRadii) {
  HOBJECT a = Mesh("props\\crate.x", {0, 0, 0});
  HOBJECT b = Mesh("props\\crate.x", {1.3f, 0, 0});
  // The limit is 0.7 x (1 + 1) = 1.4. At 1.3 the two touch, and at exactly 1.4 they no longer do.
  a->fRadius = b->fRadius = 0.5f;  // each counts as 1: touching below 1.4
  math::Float3 point;
  EXPECT_FALSE(Physics.GetTouchPoint(a, b, &point)) << "no bodies";
  Physics.AddBoxBody(a, 8.0f);
  Physics.AddBoxBody(b, 8.0f);
  ASSERT_TRUE(Physics.GetTouchPoint(a, b, &point));
  ExpectNear(point, {0.65f, 0, 0}, 0, "the midpoint");
  Engine.SetObjectPosition(b, {1.4f, 0, 0}, false);
  EXPECT_FALSE(Physics.GetTouchPoint(a, b, &point));
}

// --- tree proxies ---

class TreeProxies : public PhysicsTest {
 protected:
  // The choice of trees goes by fPlayerDistance, which is set by hand since there is no player
  // here. Using the same number as the x position lets a test tell from a proxy's place whose tree
  // it follows.
  HOBJECT Tree(float distance) {
    HOBJECT tree = Mesh("trees\\oak.x", {distance, 0, 0});
    tree->bTree = tree->bTallTree = true;
    tree->fPlayerDistance = distance;
    return tree;
  }
  // Clearing the timer makes the next update reassign at once instead of just counting down.
  void Reassign() {
    Physics.m_fTreeProxyTimer = 0.0f;
    Physics.UpdateTreeProxies();
  }
  static HOBJECT Lent(int proxy) { return Physics.m_TreeProxies[proxy].hTree; }
};

TEST_F(TreeProxies, SixTrunksWaitBelowTheWorld) {
  Physics.CreateTreeProxies();
  for (const TreeProxy& proxy : Physics.m_TreeProxies) {
    ASSERT_TRUE(proxy.pBody && proxy.pShape && proxy.pMotionState);
    EXPECT_TRUE(InWorld(proxy.pBody));
    EXPECT_TRUE(proxy.pBody->isStaticObject());
    ExpectNear(proxy.pBody->getWorldTransform().getOrigin(), {0, -100, 0}, 0, "parked");
    ExpectNear(proxy.pShape->getHalfExtentsWithMargin(), {1, 8, 1}, 1e-6f, "a 16 m trunk of radius 1");
    EXPECT_FLOAT_EQ(proxy.pShape->getMargin(), 0.1f);
    EXPECT_FLOAT_EQ(proxy.pBody->getFriction(), 0.21f);
  }
  // A second call has to free the first six, or the world would hold twelve.
  Physics.CreateTreeProxies();
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumCollisionObjects(), 6) << "the old ones go first";
}

// The first six candidates take the proxies in order; a later one takes the
// first proxy whose tree is farther than itself.
TEST_F(TreeProxies, ANearerTreeTakesTheFirstFartherProxy) {
  Physics.CreateTreeProxies();
  HOBJECT trees[7];
  // The first six fill proxies 0 to 5. The tree at 5 m then meets proxy 0 first, whose 10 m is
  // farther, and takes it, so the tree at 39 m keeps its proxy although it is the farthest.
  const float distances[7] = {10, 20, 30, 35, 38, 39, 5};
  for (int i = 0; i < 7; ++i) trees[i] = Tree(distances[i]);
  Reassign();
  EXPECT_EQ(Lent(0), trees[6]) << "the 5 m tree replaced the one at 10 m";
  for (int i = 1; i < 6; ++i) EXPECT_EQ(Lent(i), trees[i]);
  for (int i = 0; i < 6; ++i) {
    const TreeProxy& proxy = Physics.m_TreeProxies[i];
    // The user pointer names the tree and not the proxy, so whoever hits the lent trunk finds the
    // tree behind it.
    EXPECT_EQ(proxy.pBody->getUserPointer(), proxy.hTree);
    EXPECT_NEAR(proxy.pBody->getWorldTransform().getOrigin().x(), proxy.hTree->position.x, 1e-5f);
    EXPECT_TRUE(proxy.hTree->bStaticBody);
  }
  // The next wait is somewhere from 0.3 up to 0.6 s, so the check is on the range and not on one
  // value.
  EXPECT_GE(Physics.m_fTreeProxyTimer, 0.3f);
  EXPECT_LT(Physics.m_fTreeProxyTimer, 0.6f);
}

TEST_F(TreeProxies, OnlyUncutTallTreesWithinFortyMetresTakeThem) {
  Physics.CreateTreeProxies();
  // Forty metres itself still counts. The other three trees each fail one condition: just too far,
  // cut, or not tall.
  HOBJECT atForty = Tree(40.0f);
  Tree(40.01f);
  Tree(10.0f)->bCut = true;
  Tree(10.0f)->bTallTree = false;
  Reassign();
  EXPECT_EQ(Lent(0), atForty);
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(Lent(i), nullptr);
    // Unlent proxies have to carry no tree in their body either, or a hit on a parked trunk would
    // point to a stale object.
    EXPECT_EQ(Physics.m_TreeProxies[i].pBody->getUserPointer(), nullptr);
  }
}

// Reassignment waits for the timer; a proxy no tree takes any longer goes
// back below the world.
TEST_F(TreeProxies, AFreedProxyGoesBackBelowTheWorld) {
  Physics.CreateTreeProxies();
  HOBJECT tree = Tree(20.0f);
  Reassign();
  ASSERT_EQ(Lent(0), tree);
  tree->fPlayerDistance = 50.0f;
  Physics.m_fPhysicsFrameTime = 0.01f;
  // The first update takes 0.01 off the timer and leaves 0.01, so the tree keeps its trunk
  // although it is already 50 m away. The second uses up the rest and reassigns.
  Physics.m_fTreeProxyTimer = 0.02f;
  Physics.UpdateTreeProxies();
  EXPECT_EQ(Lent(0), tree) << "the timer still runs";
  Physics.UpdateTreeProxies();
  EXPECT_EQ(Lent(0), nullptr);
  ExpectNear(Physics.m_TreeProxies[0].pBody->getWorldTransform().getOrigin(), {0, -100, 0}, 0, "parked again");
}
