// Instanced objects: the wildcard script, the placement file and its damage,
// the objects kept live, streaming in and out around the camera with its
// distances, budget and fades, and the world leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "platform/os/clock.h"
#include "player/action.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/object_mgr.h"
#include "tests/render_mesh/mesh_fixture.h"
#include "tests/support/x_meshes.h"

namespace mesh_testing {
namespace {

// One instance for OmFile to write. The fields after the position default to 0, so a test can give
// just a name and a place.
struct Placement {
  std::string name;
  math::Float3 position;
  uint32_t flags = 0;
  uint8_t tree = 0;
  uint8_t cut = 0;
};

// One mesh with its instances. Tests fill it by position, so the order of the fields matters and
// nameFlag has to stay last.
struct Definition {
  std::string mesh;
  float distance = 100.0f;
  std::vector<Placement> placements;
  uint8_t nameFlag = 0;  // byte 255 of the name
};

// Short text is padded with zeros to the field's size. Text that fills the field is cut there and
// gets no terminator.
void WriteFixed(SaveStream* stream, const std::string& text, size_t size) {
  std::vector<char> bytes(size, 0);
  std::memcpy(bytes.data(), text.data(), std::min(text.size(), size));
  WriteBytes(stream, bytes.data(), size);
}

// A placement file in its on-disk layout.
std::vector<uint8_t> OmFile(const std::vector<Definition>& defs) {
  // The file is a count followed by the definitions, each a 280-byte header with its 252-byte
  // placements directly after it. Nothing in the file gives a position or a length, so one field
  // of the wrong size shifts all that follows; the size checks in the loops catch that where it
  // happens.
  SaveStream s;
  WriteInt(&s, static_cast<int32_t>(defs.size()));
  for (const Definition& d : defs) {
    const size_t start = s.Bytes().size();
    std::string name = d.mesh;
    name.resize(256, '\0');
    // The flag shares the 256-byte name field, which leaves at most 255 bytes for the name itself.
    name[255] = static_cast<char>(d.nameFlag);
    WriteBytes(&s, name.data(), 256);
    WriteInt(&s, 0x12345678);  // a pointer in the writer's memory
    // This count sits 256 + 4 = 260 bytes into the header, the offset the test of damaged files
    // uses to overwrite it.
    WriteInt(&s, static_cast<int32_t>(d.placements.size()));
    WriteFloat(&s, d.distance);
    WriteFixed(&s, "\x01", 12);  // the sprite flag is not taken from the file
    EXPECT_EQ(s.Bytes().size() - start, 280u);
    for (const Placement& p : d.placements) {
      const size_t at = s.Bytes().size();
      WriteInt(&s, 0x1234);
      WriteFixed(&s, p.name, 64);
      WriteVector3(&s, p.position);
      // A turn of 0.5 radians about one axis only, so that a live object's angle can be checked
      // after the conversion to degrees.
      const Orientation turned = Orientation::FromAngles(0.5f, 0.0f, 0.0f);
      WriteOrientation(&s, &turned);
      // The file says a scale of 5, but a loaded instance must have 1, which shows that the reader
      // skips this field.
      WriteVector3(&s, {5.0f, 5.0f, 5.0f});
      WriteInt(&s, static_cast<int32_t>(p.flags));
      WriteInt(&s, 0);
      WriteByte(&s, p.tree);
      WriteFixed(&s, "", 7);
      WriteByte(&s, p.cut);
      WriteFixed(&s, "", 27);
      // The fields other than the orientation add up to 136 bytes, so WriteOrientation has to
      // account for the remaining 116.
      EXPECT_EQ(s.Bytes().size() - at, 252u);
    }
  }
  return s.Bytes();
}

// A row of placements along x, `step` apart, from x = `from`.
std::vector<Placement> Row(const std::string& prefix, int count, float from, float step) {
  std::vector<Placement> row;
  // Names are the prefix plus the index. Row("rock", 2, 400, 10) gives rock0 at x = 400 and rock1
  // at x = 410, with y and z at 0.
  for (int i = 0; i < count; ++i) row.push_back({prefix + std::to_string(i), {from + step * i, 0.0f, 0.0f}});
  return row;
}

class InstancedObjects : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    StartDevice();
    game.Write("prefabs/post.x", testing_support::kTriangleX);
    game.Write("buildings/shed.x", testing_support::kTriangleX);
    // With these two settings a distance of 50 gives a reach of 55, the value behind the tests
    // that do not change them.
    g_D3DMain.m_VideoSettings.ObjectDistanceLevel = 1;
    g_D3DMain.m_VideoSettings.VegetationDetail = 1;
    Camera.m_vPosition = {0.0f, 0.0f, 0.0f};
    Camera.m_fFar = 1024.0f;
  }
  void TearDown() override {
    // The manager gives up its instances first, while their objects still exist; then the
    // remaining objects go, and the base class cleans up last.
    ObjectMgr.OnLeaveWorld();
    Engine.DeleteAllObjects();
    MeshTest::TearDown();
  }

  // Call this before Load: the wildcards are applied to the definitions while the placement file
  // is being read.
  void Wildcards(const std::string& text) {
    game.Write("scripts/multiple_objects.txt", text);
    PackScripts();
    ObjectMgr.ReadWildcards();
  }
  void Load(const std::vector<Definition>& defs) {
    // LoadWorld takes the map's name and adds .om to it, so the file is written under the longer
    // name.
    WriteBytes("maps/test.map.om", OmFile(defs));
    ObjectMgr.LoadWorld("maps\\test.map");
  }
  // Past the first game frames, with the sprite images made, so streaming runs.
  static void Enter() {
    // Streaming needs both the flag and a frame number past the first ones. They are set by hand
    // so that a test need not run frames or render sprites.
    ObjectMgr.OnEnterWorld();
    ObjectMgr.m_bTexturesBuilt = true;
    MainGame.m_nFrame = 30;
  }
  // An update after the timer ran out.
  static void UpdateAt(math::Float3 camera) {
    Camera.m_vPosition = camera;
    // A frame of one second uses up the streaming timer in a single call, so each UpdateAt does a
    // streaming pass.
    Engine.m_fFrameTime = 1.0f;
    ObjectMgr.Update();
  }
  static int Live(const ObjectDef& def) {
    int n = 0;
    // An instance is live while it holds an engine object; otherwise it is only a stored
    // placement.
    for (const ObjectInstance& i : def.instances) n += i.hObject != nullptr;
    return n;
  }
};

TEST_F(InstancedObjects, WildcardLinesGiveReachSpriteAndGroup) {
  Wildcards(
      "// a comment\n"
      "\n"
      "bush 0.5 1 hedges\n"
      "BUSH 300 0\n"
      "fence 40 0 ignored\n");
  ASSERT_EQ(ObjectMgr.m_Wildcards.size(), 3u);
  // The line asks for a reach of 0.5 and gets 100 instead. BUSH below repeats the pattern in
  // capitals and still becomes an entry of its own, which makes three.
  EXPECT_FLOAT_EQ(ObjectMgr.m_Wildcards[0].fReach, 100.0f);
  EXPECT_TRUE(ObjectMgr.m_Wildcards[0].bSprite);
  EXPECT_STREQ(ObjectMgr.m_Wildcards[0].szSpriteGroup, "hedges");
  // A group name on a line whose sprite flag is 0 is dropped.
  EXPECT_STREQ(ObjectMgr.m_Wildcards[2].szSpriteGroup, "");
  // The first line in file order wins, whatever the case.
  EXPECT_EQ(ObjectMgr.FindWildcard("prefabs\\trees\\Bush006.x"), &ObjectMgr.m_Wildcards[0]);
  EXPECT_EQ(ObjectMgr.FindWildcard("prefabs\\rock.x"), nullptr);
  EXPECT_EQ(ObjectMgr.FindWildcard(""), nullptr);
}

TEST_F(InstancedObjects, MoreThan512WildcardsStopWithTheMessage) {
  std::string text;
  // 520 lines are eight over the limit. The message must come once and not eight times, so reading
  // stops at the first line too many.
  for (int i = 0; i < 520; ++i) text += "pattern" + std::to_string(i) + " 50 0\n";
  Wildcards(text);
  EXPECT_EQ(ObjectMgr.m_Wildcards.size(), MAX_OBJECTMGR_WILDCARDS);
  EXPECT_EQ(CountLogged("MAX_OBJECTMGR_WILDCARDS exceeded!"), 1u);
}

TEST_F(InstancedObjects, PlacementFileIsReadFieldByField) {
  Wildcards("post 60 1 posts\n");
  // The post matches the wildcard and takes its distance of 60 over the file's 50. The rock
  // matches none, so it keeps 50 and gets no sprite.
  Load({{"prefabs\\post.x", 50.0f, {{"post_a", {300, 1, 2}, 0x10, 1, 1}}},
        {"prefabs\\rock.x", 50.0f, Row("rock", 2, 400, 10)}});
  ASSERT_EQ(ObjectMgr.m_Defs.size(), 2u);
  const ObjectDef& post = ObjectMgr.m_Defs[0];
  EXPECT_TRUE(post.bSprite);
  EXPECT_FLOAT_EQ(post.fDistance, 60.0f);  // the wildcard's
  // Sprite slots share the index of their definition. An image number of -1 means that no image
  // has been made yet.
  EXPECT_STREQ(ObjectMgr.m_SpriteSlots[0].szSpriteGroup, "posts");
  EXPECT_EQ(ObjectMgr.m_SpriteSlots[0].nImage, -1);
  ASSERT_EQ(post.instances.size(), 1u);
  const ObjectInstance& a = post.instances[0];
  EXPECT_STREQ(a.szName, "post_a");
  EXPECT_FLOAT_EQ(a.position.x, 300.0f);
  EXPECT_FLOAT_EQ(a.position.z, 2.0f);
  EXPECT_FLOAT_EQ(a.scale.x, 1.0f);
  EXPECT_EQ(a.flags, 0x10u);
  EXPECT_EQ(a.bTree, 1);
  EXPECT_EQ(a.bCut, 1);
  EXPECT_EQ(a.hObject, nullptr);
  const ObjectDef& rock = ObjectMgr.m_Defs[1];
  EXPECT_FALSE(rock.bSprite);
  EXPECT_FLOAT_EQ(rock.fDistance, 50.0f);  // no wildcard: the file's
  EXPECT_EQ(rock.instances.size(), 2u);
  // Loading only asks for new sprite images through this flag; it does not make them.
  EXPECT_TRUE(ObjectMgr.m_bRebuildSprites);
}

TEST_F(InstancedObjects, MissingPlacementFileIsLogged) {
  ObjectMgr.LoadWorld("maps\\nowhere.map");
  EXPECT_TRUE(Logged("Nie moge otworzyc pliku do odczytu: maps\\nowhere.map.om"));
  EXPECT_TRUE(ObjectMgr.m_Defs.empty());
}

TEST_F(InstancedObjects, DamagedPlacementFilesKeepWhatWasWhole) {
  std::vector<uint8_t> bytes = OmFile({{"prefabs\\post.x", 50.0f, Row("a", 2, 0, 5)},
                                       {"prefabs\\post.x", 50.0f, Row("b", 3, 0, 5)}});
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    size_t defs;
  };
  // Taking 100 bytes off the end breaks the last of the second definition's three placements. That
  // drops the whole second definition, not just the one placement, so one definition is left.
  std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 100);
  std::vector<uint8_t> huge = bytes;
  const uint32_t count = 0x7FFFFFFF;
  // The offset is 4 + 280 + 504 + 260 = 1048. So large a count times 252 bytes goes far beyond the
  // file, so it has to be rejected instead of being used to size the list.
  std::memcpy(&huge[4 + 280 + 2 * 252 + 260], &count, 4);  // the second definition's count
  for (const Case& c : {Case{"truncated", truncated, 1}, Case{"huge count", huge, 1}}) {
    WriteBytes("maps/test.map.om", c.file);
    ObjectMgr.LoadWorld("maps\\test.map");
    EXPECT_EQ(ObjectMgr.m_Defs.size(), c.defs) << c.what;
    EXPECT_TRUE(Logged("Damaged object placement file: maps\\test.map.om")) << c.what;
  }
}

TEST_F(InstancedObjects, AReloadLeavesNoSpriteGroupOfTheLastWorld) {
  Wildcards("post 60 1 posts\n");
  Load({{"prefabs\\rock.x", 50.0f, Row("rock", 1, 400, 10)}, {"prefabs\\post.x", 50.0f, Row("post", 1, 300, 10)}});
  ASSERT_STREQ(ObjectMgr.m_SpriteSlots[1].szSpriteGroup, "posts");
  // An image number set by hand stands in for a finished sprite, so the reload has something to
  // clear.
  ObjectMgr.m_SpriteSlots[1].nImage = 3;
  // The new world has one definition, so nothing overwrites slot 1. Unless loading clears it, the
  // old group and its image would stay there.
  Load({{"prefabs\\rock.x", 50.0f, Row("rock", 1, 400, 10)}});
  EXPECT_STREQ(ObjectMgr.m_SpriteSlots[1].szSpriteGroup, "");
  EXPECT_EQ(ObjectMgr.m_SpriteSlots[1].nImage, -1);
}

TEST_F(InstancedObjects, ShedsStayLiveWhereverTheCameraGoes) {
  Load({{"buildings\\shed.x", 20.0f, Row("shed", 2, 5000, 10)}});
  Enter();
  ObjectDef& shed = ObjectMgr.m_Defs[0];
  // The sheds are live before any Update has run, though they stand about 5000 away with a
  // distance of 20.
  ASSERT_EQ(Live(shed), 2);
  EXPECT_TRUE(shed.instances[0].hObject->bKeepLive);
  // An object that is still fading in is not removed anyway. Ending the fade by hand leaves
  // bKeepLive as the only thing that can hold the sheds in the next update.
  for (HOBJECT o : {shed.instances[0].hObject, shed.instances[1].hObject}) o->bAppearFade = false;
  UpdateAt({0, 0, 0});
  EXPECT_EQ(Live(shed), 2);
  EXPECT_FALSE(shed.instances[0].hObject->bDisappearFade);
}

TEST_F(InstancedObjects, WorldObjectsOfAShedMeshStayLiveToo) {
  // A shed of the world file beyond a freed slot, named in another case,
  // and a post, which is not kept live.
  HOBJECT freed = Engine.CreateObject(OBJ_MESH, "prefabs\\post.x", FLAG_VISIBLE, 0, nullptr, nullptr, nullptr);
  HOBJECT post = Engine.CreateObject(OBJ_MESH, "prefabs\\post.x", FLAG_VISIBLE, 0, nullptr, nullptr, nullptr);
  HOBJECT shed = Engine.CreateObject(OBJ_MESH, "BUILDINGS\\Shed.x", FLAG_VISIBLE, 0, nullptr, nullptr, nullptr);
  ASSERT_TRUE(freed && post && shed);
  // This leaves a hole in front of the other two objects, so a search that stopped at the first
  // unused slot would miss the shed.
  Engine.DeleteObject(freed);
  Load({{"buildings\\shed.x", 20.0f, Row("shed", 1, 5000, 10)}});
  EXPECT_TRUE(shed->bKeepLive);
  EXPECT_FALSE(post->bKeepLive);
  // The placed shed already has its object after Load alone, without Enter or Update.
  EXPECT_TRUE(ObjectMgr.m_Defs[0].instances[0].hObject->bKeepLive);
}

TEST_F(InstancedObjects, LiveObjectsCarryTheirInstance) {
  // The closing 1 is the name flag. The visible bit 1, bit 2 worth 4 and the placement's own 0x10
  // add up to the 0x15 expected below.
  Load({{"prefabs\\post.x", 50.0f, {{"post_a", {10, 0, 0}, 0x10, 1, 0}}, 1}});
  Enter();
  UpdateAt({0, 0, 0});
  ObjectInstance& instance = ObjectMgr.m_Defs[0].instances[0];
  HOBJECT o = instance.hObject;
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(o->szName, "post_a");
  EXPECT_TRUE(o->bInstance && o->bPlaced && o->bTree && o->bAppearFade);
  EXPECT_EQ(o->pInstance, &instance);
  // The name flag byte: bit 2 set and bit 3 cleared, on top of the visible bit.
  EXPECT_EQ(o->flags & 0x1Du, 0x15u);
  // The file holds the turn in radians and fileAngles holds degrees, so 0.5 becomes about 28.65.
  EXPECT_NEAR(o->fileAngles.y, 0.5f * 180.0f / 3.14159265f, 1e-3f);
  // Deleted by other code, the instance lets go of it.
  Engine.DeleteObject(o);
  // If the instance kept the handle, later updates would treat a deleted object as live and never
  // make a new one.
  EXPECT_EQ(instance.hObject, nullptr);
}

// Reach = distance x level factor (x 1.6 at the top vegetation detail).
struct ReachCase {
  int level;
  int vegetation;
  bool action;
  float reach;
};

// Adding the parameters to the fixture gives every case its own SetUp, so the levels and details
// set by one case do not reach the next.
class StreamingReach : public InstancedObjects, public testing::WithParamInterface<ReachCase> {};

TEST_P(StreamingReach, InstancesJustInsideTheReachAreMade) {
  const ReachCase c = GetParam();
  g_D3DMain.m_VideoSettings.ObjectDistanceLevel = c.level;
  g_D3DMain.m_VideoSettings.VegetationDetail = c.vegetation;
  Action.m_bActionRunning = c.action;
  // The two posts stand half a unit to either side of the expected reach. For 55 they are at 54.5
  // and 55.5, and only the first may become live.
  Load({{"prefabs\\post.x", 50.0f, {{"in", {c.reach - 0.5f, 0, 0}}, {"out", {c.reach + 0.5f, 0, 0}}}}});
  Enter();
  UpdateAt({0, 0, 0});
  EXPECT_NE(ObjectMgr.m_Defs[0].instances[0].hObject, nullptr);
  EXPECT_EQ(ObjectMgr.m_Defs[0].instances[1].hObject, nullptr);
  // Action is a global that this fixture's SetUp does not reset, so the flag is put back for the
  // tests that follow.
  Action.m_bActionRunning = false;
}

// From a distance of 50, levels 0 to 3 multiply by 1.25, 1.1, 0.75 and 1, and the top detail turns
// 55 into 88. With an action running the factors are larger: level 2 gives 50 x 2.4 = 120, and
// level 0 at the top detail 50 x 2.5 x 1.6 = 200.
INSTANTIATE_TEST_SUITE_P(Levels, StreamingReach,
                         testing::Values(ReachCase{0, 1, false, 62.5f}, ReachCase{1, 1, false, 55.0f},
                                         ReachCase{2, 1, false, 37.5f}, ReachCase{3, 1, false, 50.0f},
                                         ReachCase{1, 2, false, 88.0f}, ReachCase{2, 1, true, 120.0f},
                                         ReachCase{0, 2, true, 200.0f}),
                         [](const testing::TestParamInfo<ReachCase>& p) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must differ, so all three settings go into the name.
                           return "Level" + std::to_string(p.param.level) + "Vegetation" +
                                  std::to_string(p.param.vegetation) + (p.param.action ? "InAnAction" : "");
                         });

TEST_F(InstancedObjects, DenseAreaMakesFivePerUpdateAndGoesOnWithoutAMove) {
  Load({{"prefabs\\post.x", 50.0f, Row("post", 7, 1, 1)}});
  Enter();
  UpdateAt({0, 0, 0});
  ObjectDef& def = ObjectMgr.m_Defs[0];
  // All seven posts, at x = 1 to 7, are in reach, but one update makes at most five. The pending
  // flag makes the next update carry on; without it the last two would wait until the camera
  // moved.
  EXPECT_EQ(Live(def), 5);
  EXPECT_TRUE(ObjectMgr.m_bPending);
  // Without a move, the update goes on once the timer runs out, with no new
  // timer started.
  const float timer = ObjectMgr.m_fTimer;
  UpdateAt({0, 0, 0});
  EXPECT_FLOAT_EQ(ObjectMgr.m_fTimer, timer - 1.0f);
  EXPECT_EQ(Live(def), 7);
  EXPECT_FALSE(ObjectMgr.m_bPending);
}

// A slow streaming update says where its time went (with "Debug" only).
TEST_F(InstancedObjects, ASlowUpdateIsLoggedWithDebug) {
  Load({{"prefabs\\post.x", 50.0f, Row("post", 3, 1, 1)}});
  Enter();
  g_Settings.Debug = 1;
  os::UseVirtualClock(true);
  os::SetVirtualClockStepPerRead(0.004);  // every clock reading takes 4 ms
  UpdateAt({0, 0, 0});
  const std::vector<std::string> log = Log();
  // The times in these lines vary, so only the beginning of each line is compared.
  const auto starts = [&](std::string_view text) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.starts_with(text); });
  };
  EXPECT_TRUE(starts("Timeof ObjectMgr.Update: "));
  EXPECT_TRUE(starts("  object creation: "));
  EXPECT_TRUE(starts("  object delete: "));
  EXPECT_TRUE(Logged("  objects added total: 6"));
}

TEST_F(InstancedObjects, NothingStreamsInTheFirstFramesOrWithoutTheSpriteImages) {
  Load({{"prefabs\\post.x", 50.0f, Row("post", 1, 1, 1)}});
  Enter();
  // The sprite flag is set here, so the frame number alone holds streaming back, up to and
  // including frame 21. The second half reverses this, with a late frame and no images.
  for (uint32_t frame : {0u, 19u, 20u, 21u}) {
    MainGame.m_nFrame = frame;
    UpdateAt({0, 0, 0});
    EXPECT_EQ(Live(ObjectMgr.m_Defs[0]), 0) << frame;
  }
  MainGame.m_nFrame = 30;
  ObjectMgr.m_bTexturesBuilt = false;
  UpdateAt({0, 0, 0});
  EXPECT_EQ(Live(ObjectMgr.m_Defs[0]), 0);
}

TEST_F(InstancedObjects, ObjectsLeavingTheReachFadeOutAndAreDeleted) {
  Load({{"prefabs\\post.x", 50.0f, Row("post", 1, 10, 1)}});
  Enter();
  UpdateAt({0, 0, 0});
  ObjectInstance& instance = ObjectMgr.m_Defs[0].instances[0];
  HOBJECT o = instance.hObject;
  ASSERT_NE(o, nullptr);
  // Still appearing: it stays until a later update.
  UpdateAt({500, 0, 0});
  EXPECT_EQ(instance.hObject, o);
  // The end of the fade-in is set by hand, so the next move may remove the object. The cut mark on
  // it has to be copied back to the instance, or a cut tree would return whole.
  o->bAppearFade = false;
  o->bCut = true;
  UpdateAt({1000, 0, 0});
  EXPECT_EQ(instance.hObject, nullptr);
  // The instance lets go at once, but the object lives on by itself until its fade-out is over.
  EXPECT_TRUE(o->bUsed && o->bDisappearFade);
  EXPECT_EQ(instance.bCut, 1);
  // The finished fade marks the object for the end-of-frame deletion.
  o->bDisappearDone = true;
  // Update only marks the object. The deletion belongs to the end of the frame, which does not run
  // here, so the test deletes it itself.
  ObjectMgr.Update();
  EXPECT_TRUE(o->bMarkedForDeletion);
  Engine.DeleteObject(o);
  // Back in range it comes back.
  UpdateAt({0, 0, 0});
  EXPECT_NE(instance.hObject, nullptr);
}

TEST_F(InstancedObjects, LeavingTheWorldReleasesEverything) {
  Wildcards("post 60 1 posts\n");
  // One mesh that streams and one that is kept live, so that leaving has to clear both kinds.
  Load({{"prefabs\\post.x", 50.0f, Row("post", 3, 1, 1)}, {"buildings\\shed.x", 50.0f, Row("shed", 1, 900, 1)}});
  Enter();
  UpdateAt({0, 0, 0});
  ASSERT_NE(ObjectMgr.m_VB, nullptr);
  ObjectMgr.OnLeaveWorld();
  EXPECT_TRUE(ObjectMgr.m_Defs.empty());
  EXPECT_EQ(ObjectMgr.m_VB, nullptr);
  EXPECT_EQ(ObjectMgr.m_IB, nullptr);
  // With this flag cleared, the next world streams nothing until its own sprite images exist.
  EXPECT_FALSE(ObjectMgr.m_bTexturesBuilt);
  // The whole range of mesh slots is searched, because m_Defs is already empty and can no longer
  // lead to an object left behind.
  for (int32_t slot = FIRST_MESH_SLOT; slot < FIRST_SKINNED_SLOT; ++slot)
    EXPECT_FALSE(Engine.m_Objects[slot].bUsed && Engine.m_Objects[slot].bInstance) << slot;
}

TEST_F(InstancedObjects, DumpListsLiveAndStoredInstances) {
  Load({{"prefabs\\post.x", 50.0f, {{"near", {10, 0, 0}}, {"far", {300, 0, 0}}}}});
  Enter();
  UpdateAt({0, 0, 0});
  // A live instance is listed with its object's fCameraDistance, here 10.4 printed as 10. The far
  // one, beyond the reach of 55, has no object, so its 300 comes from its placement and the camera
  // position.
  ObjectMgr.m_Defs[0].instances[0].hObject->fCameraDistance = 10.4f;
  ObjectMgr.Dump();
  EXPECT_TRUE(Logged("Dumping OM contents:"));
  EXPECT_TRUE(Logged("ObjectDef: prefabs\\post.x"));
  EXPECT_TRUE(Logged("           in world: near cam dist 10"));
  EXPECT_TRUE(Logged("           removed: far cam dist 300"));
}

}  // namespace
}  // namespace mesh_testing
