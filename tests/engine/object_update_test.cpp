// The per-frame object update: visibility every 0.3 s, the distance rules
// and detail levels, proximity triggers, doors, ties to moving objects,
// object sounds and the ambience, hedges, sinking bushes and the
// engine-object save block.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/sound_mgr.h"
#include "engine/action_params.h"
#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/core/settings.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "people/game_ai.h"
#include "physics/physics.h"
#include "player/player.h"
#include "render/camera.h"
#include "platform/sound/device.h"
#include "render/mesh_sockets.h"
#include "render/renderer.h"
#include "tests/engine/object_fixture.h"

// Builds small scenes from global engine state, advances them by calling the update methods
// directly, and checks the fields, console lines and sounds they leave behind. Mesh places an
// object with a chosen centre and radius, and a test then moves the camera, the player or the
// object between calls. Time passes in steps of 0.125 s, so a count of calls stands for a
// duration. Visibility is decided by its own pass, so tests that read bDrawn after a change force
// that pass or run its timer out. Actions and Doors add the conditions that object actions need,
// and TiedObjects adds a socket table. Camera, Player, SaveMgr and the engine objects are shared
// globals, which is why some tests put values back at their end.
class ObjectUpdate : public ObjectTable {
 protected:
  // The base set-up runs first, then the camera is put at the origin looking along +z, so an
  // object's z is its distance in front. The frame time is set in both Engine and EngineObject.
  // 0.125 is exact in binary, so summed frames hit limits such as 1.0 s without rounding.
  void SetUp() override {
    ObjectTable::SetUp();
    Camera.m_vPosition = {0.0f, 0.0f, 0.0f};
    Camera.m_vForward = {0.0f, 0.0f, 1.0f};
    Camera.m_vRight = {1.0f, 0.0f, 0.0f};
    Camera.m_fFar = 1000.0f;
    Engine.m_fFrameTime = 0.125f;
    EngineObject.m_fFrameTime = 0.125f;
  }
  // A mesh of the radius with its centre at the point.
  HOBJECT Mesh(const math::Float3& at, float radius, const char* name = nullptr) {
    HOBJECT o = Add(OBJ_MESH);
    Engine.SetObjectPosition(o, at, false);
    // Centre and radius are written straight into the record, replacing whatever the loaded mesh
    // gave, so the distance tests work with exactly the numbers the test chose.
    o->worldCentre = at;
    o->fRadius = radius;
    if (name) Engine.SetObjectName(o, name);
    return o;
  }
  // Forces a visibility pass instead of waiting for the 0.3 s timer, so the answer reflects the
  // camera and object as they stand now.
  bool DrawnAfterRefresh(HOBJECT o) {
    EngineObject.ForceUpdateVisibility();
    return o->bDrawn;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) EngineObject.Update();
  }
};

// The rows come mostly in pairs on either side of a limit. For the far distance of 1000, a radius
// of 50 at z 1049 has its near side at 999 and is drawn, while at 1051 it is at 1001 and is not.
// Behind the camera, a radius of 30 reaches 1.2 x 30 = 36, which covers the 30 units to the
// object. The row with its own draw distance of 100 fails even after taking off its radius, as 102
// - 1 = 101.
TEST_F(ObjectUpdate, DistanceRulesOfTheVisibilityTest) {
  struct Case {
    float radius;
    math::Float3 at;
    uint32_t flags2;
    float drawDistance;
    bool drawn;
  } cases[] = {
      {0.5f, {0, 0, 150}, 0, 0, false},        // small and far
      {0.5f, {0, 0, 110}, 0, 0, true},         // small, in front
      {1.5f, {0, 0, 310}, 0, 0, false},        {1.5f, {0, 0, 290}, 0, 0, true},
      {3.0f, {0, 0, 530}, 0, 0, false},        {3.0f, {0, 0, 510}, 0, 0, true},
      {1.0f, {0, 0, -15}, 0, 0, true},         // behind, but closer than 20
      {1.0f, {0, 0, -30}, 0, 0, false},        // behind
      {30.0f, {0, 0, -30}, 0, 0, true},        // behind, within 1.2 x its radius
      {1.0f, {0, 0, 102}, 0, 100, false},      // past its own draw distance
      {50.0f, {0, 0, 1049}, 0, 0, true},       // its near side within the far distance
      {50.0f, {0, 0, 1051}, 0, 0, false},
      {2.0f, {0, 0, 5000}, 0x20, 0, true},     // always drawn
      {2.0f, {0, 0, -5000}, 0x20, 0, true},
      {0.5f, {0, 0, 5000}, 0x20, 0, false},    // unless small and far
  };
  // Each object is deleted before the next row, so a row is judged with its own object alone. The
  // radius and z in the message identify the row that failed.
  for (const Case& c : cases) {
    HOBJECT o = Mesh(c.at, c.radius);
    o->flags2 = c.flags2;
    o->fDrawDistance = c.drawDistance;
    EXPECT_EQ(DrawnAfterRefresh(o), c.drawn) << "radius " << c.radius << " at z " << c.at.z;
    Engine.DeleteObject(o);
  }
}

TEST_F(ObjectUpdate, AHiddenOrDisabledObjectIsNotDrawn) {
  HOBJECT o = Mesh({0, 0, 50}, 1.0f);
  ASSERT_TRUE(DrawnAfterRefresh(o));
  Engine.SetObjectFlags(o, 0, FLAG_VISIBLE);
  EXPECT_FALSE(DrawnAfterRefresh(o));
  // The visible flag is given back before bQSDisabled is set, so the last check fails the object
  // for being disabled and not for being hidden.
  Engine.SetObjectFlags(o, FLAG_VISIBLE, FLAG_VISIBLE);
  o->bQSDisabled = true;
  EXPECT_FALSE(DrawnAfterRefresh(o));
}

// Between passes the last decision stands, even when the camera turns away.
TEST_F(ObjectUpdate, VisibilityIsDecidedEvery0_3Seconds) {
  HOBJECT o = Mesh({0, 0, 50}, 1.0f);
  // Zero makes the next call run a pass whatever time the timer held before, which gives the frame
  // counts below a known start.
  EngineObject.m_fVisibilityTimer = 0.0f;
  EngineObject.UpdateVisibility();  // the timer ran out: a pass
  ASSERT_TRUE(o->bDrawn);
  // Turning the camera puts the object 50 units behind it, beyond the 20 units within which
  // objects behind are still drawn. Any change in bDrawn therefore marks a new pass.
  Camera.m_vForward = {0.0f, 0.0f, -1.0f};
  EngineObject.UpdateVisibility();  // 0.125 s
  EngineObject.UpdateVisibility();  // 0.25 s
  EXPECT_TRUE(o->bDrawn);
  EngineObject.UpdateVisibility();  // 0.375 s: the next pass
  EXPECT_FALSE(o->bDrawn);
  Camera.m_vForward = {0.0f, 0.0f, 1.0f};
  // This call is just 0.125 s after the last pass, so the object stays undrawn although the camera
  // faces it again.
  EngineObject.UpdateVisibility();
  EXPECT_FALSE(o->bDrawn);
  EngineObject.m_bRefreshVisibility = true;  // a refresh on demand decides at once
  EngineObject.UpdateVisibility();
  EXPECT_TRUE(o->bDrawn);
}

// Each pair of distances straddles a limit and shows that the limit itself is excluded: a radius
// of 2 is detailed at 34.9 but not at 35, a radius of 5 at 49.9 but not at 50, and a radius of 20
// at 59.9 but not at 60.
TEST_F(ObjectUpdate, DetailedSkyShadowsByRadiusAndDistance) {
  Renderer.m_bDetailedSkyShadows = true;
  struct Case {
    float radius, distance;
    bool detailed;
  } cases[] = {
      {2.0f, 34.9f, true},  {2.0f, 35.0f, false}, {5.0f, 49.9f, true},  {5.0f, 50.0f, false},
      {20.0f, 59.9f, true}, {20.0f, 60.0f, false}, {70.0f, 60.0f, false},  // 110 is above the 100 limit
  };
  for (const Case& c : cases) {
    HOBJECT o = Mesh({0, 0, c.distance}, c.radius);
    o->flags |= 1u << 24;  // a moving object
    // The pass flags collect over the objects drawn, so they are cleared for each row. Otherwise a
    // detailed row would leave m_bDetailedMesh set for the next one.
    Renderer.ResetPassFlags();
    EngineObject.UpdateObjects();
    EngineObject.ForceUpdateVisibility();
    ASSERT_TRUE(o->bDrawn);
    EXPECT_EQ(o->bDetailedShadow, c.detailed) << "radius " << c.radius << " at " << c.distance;
    EXPECT_EQ(Renderer.m_bDetailedMesh, c.detailed);
    EXPECT_TRUE(Renderer.m_bMeshDrawn);
    Engine.DeleteObject(o);
  }
}

// The mesh lacks the moving bit and stays plain at distance 30, although a moving mesh of radius 2
// would be detailed up to 35. The skinned object gets its detailed shadow without that bit being
// set here.
TEST_F(ObjectUpdate, OnlyMovingObjectsGetDetailedShadows) {
  Renderer.m_bDetailedSkyShadows = true;
  HOBJECT still = Mesh({0, 0, 30}, 2.0f);
  HOBJECT skinned = Add(OBJ_SKINNED);
  Engine.SetObjectPosition(skinned, {0, 0, 29}, false);
  EngineObject.UpdateObjects();
  EngineObject.ForceUpdateVisibility();
  EXPECT_TRUE(still->bDrawn);
  EXPECT_FALSE(still->bDetailedShadow);
  EXPECT_TRUE(skinned->bDrawn);
  EXPECT_TRUE(skinned->bDetailedShadow);
  EXPECT_TRUE(Renderer.m_bDetailedSkin);
}

// The camera sits at (0, 0, -10) looking along +z, so a point's view-space
// coordinates are its world ones moved 10 along z; with a 90 degree square
// projection a point's clip-space w is its view-space depth.
TEST_F(ObjectUpdate, ObjectsDrawnInThePassGetTheirWorldViewMatrices) {
  Camera.m_vPosition = {0.0f, 0.0f, -10.0f};
  Camera.m_mView = math::MatrixLookToLH(Camera.m_vPosition, {0, 0, 1}, {0, 1, 0});
  Camera.m_mProjection = math::MatrixPerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 1000.0f);
  HOBJECT drawn = Mesh({1, 2, 5}, 1.0f);
  HOBJECT hidden = Mesh({3, 0, 5}, 1.0f);
  HOBJECT ignored = Mesh({4, 0, 5}, 1.0f);
  // The pass flag is set by hand because no pass runs here. The ignored object has it too, so it
  // is bIgnore alone that keeps its matrices from being computed.
  drawn->bDrawnInPass = ignored->bDrawnInPass = true;
  ignored->bIgnore = true;
  EngineObject.ComputeViewMatrices();

  const math::Float4 origin = math::Vector4Transform({0, 0, 0, 1}, drawn->worldView);
  EXPECT_NEAR(origin.x, 1.0f, 1e-5);
  EXPECT_NEAR(origin.y, 2.0f, 1e-5);
  EXPECT_NEAR(origin.z, 15.0f, 1e-5);
  // With a 90 degree field of view and a square aspect the x and y scales are 1, so the point (1,
  // 2, 15) in view space lands at 1/15 and 2/15 after the division by w.
  const math::Float4 clip = math::Vector4Transform({0, 0, 0, 1}, drawn->worldViewProjection);
  EXPECT_NEAR(clip.w, 15.0f, 1e-4);
  EXPECT_NEAR(clip.x / clip.w, 1.0f / 15.0f, 1e-5);
  EXPECT_NEAR(clip.y / clip.w, 2.0f / 15.0f, 1e-5);
  for (HOBJECT o : {hidden, ignored}) {
    // A matrix that was not computed is still all zeros and gives w = 0, while a computed
    // world-view matrix would give w = 1.
    const math::Float4 untouched = math::Vector4Transform({0, 0, 0, 1}, o->worldView);
    EXPECT_EQ(untouched.w, 0.0f) << "only objects drawn in the pass, and not ignored";
  }
  const math::Float4 eye = math::Vector4Transform({0, 0, 0, 1}, EngineObject.m_mViewInverse);
  EXPECT_NEAR(eye.z, -10.0f, 1e-5) << "the inverse view takes the view's origin back to the camera";
  EXPECT_EQ(EngineObject.m_vCameraPosition.z, -10.0f);
}

// Both objects are 500 units away. A range of 400 is exceeded, but a range of 1 means no limit and
// is not compared as a distance, so the console counter ends at 1 and not 2.
TEST_F(ObjectUpdate, RangeOneIsNeverTooFar) {
  HOBJECT unlimited = Mesh({0, 0, 500}, 1.0f);
  Engine.SetObjectRange(unlimited, 1);
  HOBJECT limited = Mesh({0, 0, 500}, 1.0f);
  Engine.SetObjectRange(limited, 400);
  EngineObject.UpdateObjects();
  EXPECT_FALSE(unlimited->bTooFar);
  EXPECT_TRUE(limited->bTooFar);
  float tooFar = 0;
  ASSERT_TRUE(Console.GetVariable("NumTotalTooFarObjects", tooFar));
  EXPECT_EQ(tooFar, 1.0f);
}

class Actions : public ObjectUpdate {
 protected:
  // Frame 30 is above the limit of 22 below which actions are held back, and the world counts as
  // entered. Tests of triggers and doors can then start from the first update.
  void SetUp() override {
    ObjectUpdate::SetUp();
    g_bWorldEntered = true;
    MainGame.m_nFrame = 30;
  }
  // The action is enabled before fill runs, so a test can still override it there. fill is a plain
  // function pointer, so the lambdas passed in cannot capture anything.
  void GiveAction(HOBJECT o, void (*fill)(StrActionParams&)) {
    StrActionParams params;
    params.nEnabled = 1;
    fill(params);
    Engine.SetActionParams(o, params);
  }
};

TEST_F(Actions, AProximityTriggerFiresOnceForARunOnceObject) {
  HOBJECT plate = Mesh({10, 0, 10}, 2.0f, "plate");
  GiveAction(plate, [](StrActionParams& p) {
    p.nUsable = 1;  // the trigger runs it on the player's behalf
    p.nRadiusTrigger = 1;
    p.nRunOnce = 1;
  });
  // The player starts about 28 units from the plate, far outside its radius of 2, and then moves
  // to 0.5 units from its centre. The first update shows that nothing fires from afar.
  Player.m_vPosition = {30, 0, 30};
  EngineObject.UpdateObjects();
  EXPECT_FALSE(plate->bActionDone);
  Player.m_vPosition = {10.5f, 0, 10};
  EngineObject.UpdateObjects();
  EXPECT_TRUE(plate->bActionDone);
  EXPECT_EQ(EngineObject.m_hLastTriggered, plate);
  EXPECT_EQ(EngineObject.m_Counters[0], 1);
  // The player is still inside the radius, so the trigger condition holds again. The action's
  // state has to stay at its destination.
  EngineObject.UpdateObjects();
  EXPECT_EQ(plate->bActionAtDestination, 1) << "a run-once action does not run again";
}

TEST_F(Actions, NoTriggerBeforeTheGameFrameIsAbove22) {
  // 22 is the last frame that is still refused. The player stands on the plate's centre, so
  // distance cannot be the reason that nothing fires.
  MainGame.m_nFrame = 22;
  HOBJECT plate = Mesh({0, 0, 0}, 2.0f);
  GiveAction(plate, [](StrActionParams& p) {
    p.nUsable = 1;
    p.nRadiusTrigger = 1;
  });
  Player.m_vPosition = {0, 0, 0};
  EngineObject.UpdateObjects();
  EXPECT_FALSE(EngineObject.m_bActionsAllowed);
  EXPECT_FALSE(plate->bActionDone);
}

// After a save is restored, its actions wait more than four game frames and
// its proximity triggers more than five.
TEST_F(Actions, ARestoredSaveSettlesBeforeActionsRunAndTriggersFire) {
  HOBJECT plate = Mesh({0, 0, 0}, 2.0f, "plate");
  GiveAction(plate, [](StrActionParams& p) {
    p.nUsable = 1;
    p.nRadiusTrigger = 1;
  });
  Player.m_vPosition = {0, 0, 0};
  struct Case {
    bool fromSave;
    int32_t framesSinceLoad;
    bool allowed, triggered;
  };
  // For a restored save, frame 4 is still held, frame 5 allows actions but not triggers, and frame
  // 6 allows both. The last row shows that without a save even frame 0 is open.
  const Case cases[] = {{true, 0, false, false}, {true, 4, false, false}, {true, 5, true, false},
                        {true, 6, true, true},   {false, 0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from save " << c.fromSave << ", frame " << c.framesSinceLoad);
    SaveMgr.m_bFromSave = c.fromSave;
    SaveMgr.m_nFramesSinceLoad = c.framesSinceLoad;
    // One plate serves every row, so the traces of an earlier firing are cleared. Otherwise a row
    // that must not trigger would inherit bActionDone from the row before.
    plate->bActionDone = false;
    plate->bActionRunning = false;
    EngineObject.m_hLastTriggered = nullptr;
    EngineObject.UpdateObjects();
    EXPECT_EQ(EngineObject.m_bActionsAllowed, c.allowed);
    EXPECT_EQ(EngineObject.m_hLastTriggered, c.allowed ? plate : nullptr) << "the trigger is still noted";
    EXPECT_EQ(plate->bActionDone, c.triggered);
  }
  // SaveMgr is global, so it is put back to "no save" to keep the settling delay out of tests that
  // run later.
  SaveMgr.m_bFromSave = false;
  SaveMgr.m_nFramesSinceLoad = 0;
}

// An effect that cannot be made is logged, but not while a save is written
// or restored.
TEST_F(ObjectUpdate, AFailedEffectIsLoggedOutsideSaving) {
  HOBJECT chimney = Mesh({0, 0, 5}, 1.0f, "chimney");
  // The effect cannot be made, yet the object keeps its name, and that name is what the update
  // tries again and puts in the log line.
  Engine.SetObjectFX(chimney, "no_such_effect");
  ASSERT_NE(chimney->szEffectName, nullptr);
  Engine.m_bRenderWorld = true;
  const std::string line = "chimney - proba stworzenia FX nie powiodla sie: no_such_effect";
  const auto quietWhile = [](auto& state) {
    state = true;
    Console.Print("marker");
    EngineObject.UpdateObjects();
    EXPECT_STREQ(Console.GetLine(0), "marker");
    state = false;
  };
  quietWhile(SaveMgr.m_bWriting);
  quietWhile(SaveMgr.m_bLoading);
  // With both flags down again the same object logs its failure, which shows that the silence
  // above came from the flags and not from a lost effect name.
  EngineObject.UpdateObjects();
  EXPECT_EQ(Console.GetLine(0), line);
  Engine.m_bRenderWorld = false;
}

class Doors : public Actions {
 protected:
  // The detector's local box of -1 to 1 scaled by 3 and centred at x = 20 covers x from 17 to 23,
  // and y and z from -3 to 3. The door's own action is enabled but has no trigger, so it moves on
  // the detector's word. The player is parked at x = 100, outside the box.
  void SetUp() override {
    Actions::SetUp();
    door = Mesh({0, 0, 0}, 1.0f, "barn_door");
    GiveAction(door, [](StrActionParams&) {});
    detector = Mesh({20, 0, 0}, 3.0f);
    Engine.SetObjectScale(detector, {3.0f, 3.0f, 3.0f});  // a box 6 units wide
    detector->localMin = {-1.0f, -1.0f, -1.0f};
    detector->localMax = {1.0f, 1.0f, 1.0f};
    GiveAction(detector, [](StrActionParams& p) {
      p.bDoorDetector = 1;
      std::strcpy(p.szGiveActionTo, "barn_door");
    });
    Player.m_vPosition = {100, 0, 0};
  }
  void TearDown() override {
    // The record in the global object table points at truck, a member of this fixture. The pointer
    // is cleared while truck still exists, because members are destroyed before the base fixture's
    // destructor runs.
    if (vehicle) vehicle->hTruck = nullptr;
  }
  // Frames of 0.125 s up to the time.
  void RunFor(float seconds) {
    // Runs one update for each started 0.125 s: 0.375 gives three updates and 1.0 gives eight. The
    // steps are exact, so rounding adds no extra frame.
    for (float t = 0.0f; t < seconds; t += 0.125f) EngineObject.UpdateObjects();
  }
  HOBJECT door = nullptr;
  HOBJECT detector = nullptr;
  HOBJECT vehicle = nullptr;
  HTRUCK truck;
};

TEST_F(Doors, TheDoorOpensWhileThePlayerOrAVehicleIsInsideAndClosesAfter) {
  RunFor(0.5f);
  EXPECT_EQ(door->bActionAtDestination, 0);
  // One unit off the detector's centre on each axis, inside the box. Three updates are enough for
  // the detector to notice and for the door to reach its destination.
  Player.m_vPosition = {21, 1, -1};
  RunFor(0.375f);
  EXPECT_EQ(door->bActionAtDestination, 1);
  // The vehicle enters at (19, 0, 2) before the player leaves, so there is no update with the box
  // empty. The door has to stay open for eight more updates on the vehicle's account alone.
  vehicle = Mesh({19, 0, 2}, 2.0f);
  vehicle->hTruck = &truck;
  Player.m_vPosition = {100, 0, 0};
  RunFor(1.0f);
  EXPECT_EQ(door->bActionAtDestination, 1) << "the vehicle keeps it open";
  Engine.SetObjectPosition(vehicle, {60, 0, 0}, false);
  RunFor(0.375f);
  EXPECT_EQ(door->bActionAtDestination, 0);
}

TEST_F(Doors, AMissingDoorIsLogged) {
  // The detector still names barn_door after the object is gone, so the lookup by name fails when
  // it next checks. The door member must not be used after this.
  Engine.DeleteObject(door);
  RunFor(0.375f);
  EXPECT_STREQ(Console.GetLine(0), " cannot find door detection target barn_door");
}

class TiedObjects : public ObjectUpdate {
 protected:
  void SetUp() override {
    ObjectUpdate::SetUp();
    // The socket table is filled by hand for the mesh that Add loads by default. The last two
    // numbers are stored in the order z, y, so 2 and 1 become 2 units along z and 1 up.
    // MeshSocketsChanged has to follow, since lookups would not otherwise learn of an edit made in
    // place.
    StrSocketFile& file = MeshSockets.m_Files[0];
    std::strcpy(file.szMeshFileName, "meshes\\box.x");
    file.sockets[0] = {"Hitch", 0.0f, 2.0f, 1.0f};  // local (0, 1, 2)
    file.dwSockets = 1;
    MeshSockets.m_nFiles = 1;
    MeshSocketsChanged();  // edited in place
    tractor = Mesh({0, 0, 30}, 2.0f, "tractor");
    box = Mesh({0, 0, 0}, 0.5f, "box");
    box->bTied = true;
    std::strcpy(box->szTieTarget, "tractor");
    std::strcpy(box->szTieSocket, "Hitch");
    // No visibility pass runs in these tests, so the target is marked as drawn by hand. With
    // neither object drawn the tie would not be followed.
    tractor->bDrawn = true;
  }
  HOBJECT tractor = nullptr;
  HOBJECT box = nullptr;
};

// The target stands at z = 30 and the socket is 1 up and 2 along z, so the box belongs at (x, 1,
// 32) for each x. Its start position moves along with it. An action offset is added on top: 1 +
// 0.5 = 1.5.
TEST_F(TiedObjects, FollowTheirTargetsSocketAsItMoves) {
  for (float x : {0.0f, 5.0f, 12.5f}) {
    Engine.SetObjectPosition(tractor, {x, 0, 30}, false);
    EngineObject.UpdateTiedObjects();
    EXPECT_NEAR(box->position.x, x, 1e-4);
    EXPECT_NEAR(box->position.y, 1.0f, 1e-4);
    EXPECT_NEAR(box->position.z, 32.0f, 1e-4);
    EXPECT_EQ(box->startPosition.x, box->position.x);
  }
  box->vActionOffset = {0, 0.5f, 0};
  EngineObject.UpdateTiedObjects();
  EXPECT_NEAR(box->position.y, 1.5f, 1e-4);
}

TEST_F(TiedObjects, StayWhileNeitherIsDrawnAndLogAMissingTargetOrSocket) {
  tractor->bDrawn = false;
  Engine.SetObjectPosition(tractor, {9, 0, 30}, false);
  EngineObject.UpdateTiedObjects();
  EXPECT_EQ(box->position.x, 0.0f);
  tractor->bDrawn = true;
  std::strcpy(box->szTieSocket, "Drawbar");
  EngineObject.UpdateTiedObjects();
  EXPECT_STREQ(Console.GetLine(0), "No socket to tie object: Drawbar");
  std::strcpy(box->szTieTarget, "gone");
  // The handle from earlier updates is dropped along with the name, so the target has to be looked
  // up again and the missing name shows.
  box->hTieTarget = nullptr;
  EngineObject.UpdateTiedObjects();
  EXPECT_STREQ(Console.GetLine(0), "box - niby przywiazany, ale nie ma obiektu do przywiazania!");
}

TEST_F(ObjectUpdate, AConditionedSoundWaitsForItsVariable) {
  StartSound({"sfx\\ambient\\well_water.wav"});
  MainGame.m_nFrame = 20;
  HOBJECT well = Mesh({0, 0, 10}, 1.0f);
  Engine.SetObjectSound(well, "sfx\\ambient\\well_water.wav", 25.0f, "well_open");
  EngineObject.UpdateObjects();
  EXPECT_EQ(well->pSound->hSound, nullptr);
  // The object is 10 units away, inside the range of 25, so the AI variable is the only condition
  // that changes between the updates.
  SetAIVariable("well_open");
  EngineObject.UpdateObjects();
  ASSERT_NE(well->pSound->hSound, nullptr);
  EXPECT_EQ(well->pSound->hSound->fMaxDistance, 25.0f);
  EXPECT_TRUE(well->pSound->hSound->pBuffer->State().looping);
  UnsetAIVariable("well_open");
  EngineObject.UpdateObjects();
  EXPECT_EQ(well->pSound->hSound, nullptr);
  // The count shows that the sound itself was released, not just the object's handle to it.
  EXPECT_EQ(CountSounds(), 0);
}

TEST_F(ObjectUpdate, AnObjectSoundStopsBeyondItsRangeAndFollowsTheObject) {
  StartSound({"well.wav"});
  MainGame.m_nFrame = 20;
  HOBJECT well = Mesh({0, 0, 10}, 1.0f);
  Engine.SetObjectSound(well, "well.wav", 25.0f, nullptr);
  EngineObject.UpdateObjects();
  ASSERT_NE(well->pSound->hSound, nullptr);
  Engine.SetObjectPosition(well, {0, 0, 20}, false);
  // No update runs between the move and this check, so SetObjectPosition itself carries the
  // playing sound along.
  EXPECT_EQ(well->pSound->hSound->position.z, 20.0f);
  Engine.SetObjectPosition(well, {0, 0, 40}, false);
  // The centre is brought along by hand so that the object is 40 units away by either measure,
  // beyond the range of 25.
  well->worldCentre = well->position;
  EngineObject.UpdateObjects();
  EXPECT_EQ(well->pSound->hSound, nullptr);
}

TEST_F(ObjectUpdate, TheAmbientPairFollowsTheCameraOnceASecond) {
  StartSound({"left.wav", "right.wav"});
  // The ambience is a pair, so with one file missing neither side starts.
  EngineObject.PlayAmbientSound("left.wav", nullptr);
  EXPECT_EQ(EngineObject.m_hAmbient[0], nullptr);
  EngineObject.PlayAmbientSound("left.wav", "right.wav");
  ASSERT_NE(EngineObject.m_hAmbient[1], nullptr);
  EXPECT_EQ(EngineObject.m_hAmbient[0]->position.x, -80.0f);
  EXPECT_EQ(EngineObject.m_hAmbient[1]->position.z, 24.0f);
  Camera.m_vPosition = {100, 0, 0};
  // Eight steps add up to exactly 1.0 s, which is not yet past the interval, so the pair stays
  // where it was. The ninth step moves it: with the camera at x = 100 the left sound goes to 100 -
  // 80 = 20 and the right one to 100 + 60 = 160.
  for (int i = 0; i < 8; ++i) EngineObject.UpdateAmbientSound();  // 1.0 s
  EXPECT_EQ(EngineObject.m_hAmbient[0]->position.x, -80.0f);
  EngineObject.UpdateAmbientSound();
  EXPECT_EQ(EngineObject.m_hAmbient[0]->position.x, 20.0f);
  EXPECT_EQ(EngineObject.m_hAmbient[1]->position.x, 160.0f);
  EXPECT_EQ(EngineObject.m_hAmbient[0]->fMaxDistance, 480.0f);
  EXPECT_TRUE(EngineObject.m_hAmbient[1]->pBuffer->State().looping);
  EngineObject.StopAmbientSound();
  EXPECT_EQ(CountSounds(), 0);
}

TEST_F(ObjectUpdate, AHedgeRustlesAtMostOnceInTwoSeconds) {
  StartSound({"sounds\\steps\\krzak.wav"});
  HOBJECT hedge = Mesh({5, 0, 5}, 1.0f);
  hedge->bBush = true;
  HOBJECT tractor = Mesh({5, 1, 5}, 3.0f);
  // The box reaches 4 units each way from (5, 1, 5) and so contains the hedge at (5, 0, 5).
  Engine.SetObjectScale(tractor, {4.0f, 4.0f, 4.0f});
  tractor->localMin = {-1.0f, -1.0f, -1.0f};
  tractor->localMax = {1.0f, 1.0f, 1.0f};
  Player.m_hObject = tractor;
  Player.m_bDrive = true;
  Player.m_fSpeed = 3.0f;
  Player.m_vPosition = {5, 0, 5};
  for (int i = 0; i < 16; ++i) EngineObject.UpdateObjects();  // 2 s
  // The hedge stays inside the box for the whole 2 s, so the count of buffers made shows how often
  // it rustled.
  EXPECT_EQ(SoundMgr.m_pDevice->Record().buffersCreated, 1u);
  Player.m_fSpeed = 0.2f;
  // 40 updates are 5 s, well past the 2 s wait, so the low speed is what keeps the hedge quiet.
  for (int i = 0; i < 40; ++i) EngineObject.UpdateObjects();
  EXPECT_EQ(SoundMgr.m_pDevice->Record().buffersCreated, 1u) << "too slow to rustle";
  // Player is global and would otherwise go on pointing at this test's tractor.
  Player.m_hObject = nullptr;
}

TEST_F(ObjectUpdate, AHedgeExactly20AwayDoesNotRustle) {
  HOBJECT hedge = Mesh({20, 0, 0}, 1.0f);
  hedge->bBush = true;
  Player.m_bDrive = true;
  Player.m_fSpeed = 3.0f;
  Player.m_vPosition = {0, 0, 0};
  // An untouched timer shows that at exactly 20 units the hedge is passed over completely: not
  // even its countdown runs.
  hedge->fBushEffectTimer = 5.0f;
  EngineObject.UpdateObjects();
  EXPECT_EQ(hedge->fBushEffectTimer, 5.0f);
}

TEST_F(ObjectUpdate, ASinkingBushFadesOutAndGetsItsCutMark) {
  HOBJECT bush = Mesh({0, 0, 10}, 1.0f);
  bush->bSinkRequest = true;
  int frames = 0;
  // The bound of 100 frames ends the test with a failed count if the bush does not finish sinking,
  // instead of looping forever.
  while (bush->bSinkRequest && frames < 100) {
    EngineObject.UpdateObjects();
    ++frames;
  }
  // Each frame adds 0.76 x 0.125 = 0.095 of progress, so ten frames reach 0.95 and the eleventh
  // completes it, capped at 1.
  EXPECT_EQ(frames, 11);  // 1 / 0.76 s at 0.125 s a frame
  EXPECT_TRUE(bush->bCut);
  EXPECT_EQ(bush->fFade, 0.0f);
  // Each frame lowers it by 0.12 x the root of its progress (at least 0.1).
  const float depth = bush->position.y;
  EXPECT_NEAR(depth, -0.952f, 1e-3);
  // One more update must not lower a bush that has finished sinking.
  EngineObject.UpdateObjects();
  EXPECT_EQ(bush->position.y, depth);
}

TEST_F(ObjectUpdate, TheEngineObjectBlockRoundTripsTheDirectionTarget) {
  HOBJECT well = Mesh({0, 0, 0}, 1.0f, "well");
  EngineObject.SetDirectionTarget("well");
  SaveStream out;
  EngineObject.Save(&out);
  EXPECT_EQ(out.Bytes().size(), 4u + 4u);
  // The target is cleared first, so the name and handle checked below can only come from Load.
  EngineObject.SetDirectionTarget("");
  SaveStream in(out.Bytes());
  EngineObject.Load(&in);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_STREQ(EngineObject.m_szDirectionTarget, "well");
  EXPECT_EQ(EngineObject.m_hDirectionTarget, well);
  // The saved bytes still hold the name, but Load resolves it to a handle anew, and with the
  // object deleted it finds none.
  Engine.DeleteObject(well);
  SaveStream again(out.Bytes());
  EngineObject.Load(&again);
  EXPECT_EQ(EngineObject.m_hDirectionTarget, nullptr) << "the object is gone";
}
