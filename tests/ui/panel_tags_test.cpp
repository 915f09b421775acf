// Name tags and waypoints: the tag's prepared lines, its ten slots, the
// head it stands over (a skinned model with a "Head" bone) and what hides
// it (distance, a wall of the physics world); the waypoint's distance text
// and the edge arrow toward a target behind the camera.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "player/player.h"
#include "platform/font/font_wrapper.h"
#include "render/camera.h"
#include "render/mesh_mgr.h"
#include "render/skin_mesh.h"
#include "render/skin_mesh_mgr.h"
#include "tests/support/box_mesh.h"
#include "tests/support/x_meshes.h"
#include "tests/ui/hud_fixture.h"
#include "ui/panel.h"

namespace {

using hud_testing::HudTest;

// Base of the waypoint tests too, which is why its TearDown also resets the waypoint, the
// direction point and the player's position.
class NameTags : public HudTest {
 protected:
  // The order matters: the tags point to villagers that were locals of the test and are emptied
  // first, and the objects are deleted before the mesh managers free the models they use. The
  // physics world is left only where a test entered one.
  void TearDown() override {
    for (NameTag& tag : Panel.m_NameTags) tag = NameTag{};
    for (HOBJECT o : objects) Engine.DeleteObject(o);
    SkinMeshMgr.FreeAll();
    MeshMgr.DeleteAllMeshes();
    if (Physics.HasWorld()) Physics.OnLeaveWorld();
    QuestSystem.m_bHasWaypoint = false;
    EngineObject.SetDirectionPoint(nullptr, false);
    Player.m_vPosition = {};
    Engine.m_bWorldLoaded = false;
    HudTest::TearDown();
  }
  // Finds the slot by the villager's address and returns null if there is none. The pointer leads
  // into the panel's own array, so it shows later changes to that slot.
  static const NameTag* TagOf(const Postac* villager) {
    for (const NameTag& tag : Panel.m_NameTags)
      if (tag.pActor == villager) return &tag;
    return nullptr;
  }
  // A villager whose model has a "Head" bone (or none), posed once, at the point.
  void Model(Postac* villager, const math::Float3& at, bool head = true) {
    std::string model(testing_support::kSkinnedModelX);
    // Renames the neck bone wherever it occurs. Both names are 14 characters long, and the search
    // ends because the new name no longer matches; without a head wanted, the loop does not run at
    // all.
    for (size_t n = model.find("mixamorig_Neck"); head && n != std::string::npos; n = model.find("mixamorig_Neck"))
      model.replace(n, 14, "mixamorig_Head");
    // Two file names keep the models with and without the bone apart.
    const char* file = head ? "models/villager.x" : "models/headless.x";
    game.Write(file, model);
    HOBJECT o = Engine.CreateObject(OBJ_SKINNED, head ? "models\\villager.x" : "models\\headless.x", FLAG_VISIBLE, 0,
                                    &at, nullptr, nullptr);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->pSkinMesh, nullptr);
    // ShowNameTag works out the head's place at once, before any frame, so the bones must be posed
    // by then.
    o->pSkinMesh->Animate();
    objects.push_back(o);
    villager->hModel = o;
    // This name appears in the log line about a missing head bone.
    std::strcpy(villager->szUniqueName, "Villager");
  }
  // Compares the whole text of a draw, not a part of it. Tests clear the records first, so that
  // what they find comes from the frame they look at.
  static bool DrewText(const char* text) {
    for (const font::DrawRecord& r : font::DrawRecords())
      if (std::string(r.text.begin(), r.text.end()) == text) return true;
    return false;
  }
  void LookAlongZFrom(const math::Float3& eye) {
    Camera.SetPosition(eye);
    Camera.SetTransform(Orientation{});
  }
  std::vector<HOBJECT> objects;
};

TEST_F(NameTags, StarsReadAsBlanksAndRunsOfBlanksBecomeOne) {
  Start(false);
  Postac villager;
  ShowNameTag("a*b", &villager);
  ASSERT_NE(TagOf(&villager), nullptr);
  EXPECT_STREQ(TagOf(&villager)->szLines[0], "a b");
  // The two stars and the two blanks after them make a run of four, which becomes one blank;
  // blanks at either end are dropped.
  ShowNameTag("  one**  two  ", &villager);
  EXPECT_STREQ(TagOf(&villager)->szLines[0], "one two") << "the same slot, its text replaced";
  EXPECT_EQ(TagOf(&villager)->nLines, 1);
}

TEST_F(NameTags, LinesWrapAt59AndAWordLongerThanALineIsCut) {
  Start(false);
  Postac villager;
  const std::string word(50, 'w');
  // Two words of 50 and a blank would take 101 characters, so the second word starts a new line;
  // with " end" that line has 54 and still fits.
  ShowNameTag((word + " " + word + " end").c_str(), &villager);
  const NameTag& tag = *TagOf(&villager);
  EXPECT_EQ(tag.nLines, 2);
  EXPECT_EQ(std::string(tag.szLines[0]), word);
  EXPECT_EQ(std::string(tag.szLines[1]), word + " end");
  const std::string longWord(70, 'x');
  // The 11 characters past the cut are lost, not carried over: the next line starts with the next
  // word.
  ShowNameTag((longWord + " after").c_str(), &villager);
  EXPECT_EQ(std::string(TagOf(&villager)->szLines[0]), std::string(59, 'x')) << "cut at 59, never past the line";
  EXPECT_STREQ(TagOf(&villager)->szLines[1], "after");
}

TEST_F(NameTags, AnEleventhSpeakerGetsNoTag) {
  Start(false);
  Postac villagers[11];
  for (Postac& v : villagers) ShowNameTag("Hello", &v);
  for (int i = 0; i < 10; ++i) EXPECT_NE(TagOf(&villagers[i]), nullptr) << i;
  EXPECT_EQ(TagOf(&villagers[10]), nullptr);
  // Frees a slot, so that the last check fails for the empty text and not because all ten slots
  // are taken.
  ClearNameTagsOf(&villagers[3]);
  EXPECT_EQ(TagOf(&villagers[3]), nullptr);
  ShowNameTag("", &villagers[10]);
  EXPECT_EQ(TagOf(&villagers[10]), nullptr) << "an empty line shows nothing";
}

TEST_F(NameTags, ATagExpiresFiveSecondsAfterItsLineOnceTheVillagerIsSilent) {
  Start(false);
  Postac villager;
  ShowNameTag("Hello", &villager);
  // 24 frames of 0.2 s make 4.8 s, just short of the limit; two more make 5.2 s.
  Frames(24, 0.2f);
  EXPECT_NE(TagOf(&villager), nullptr);
  Frames(2, 0.2f);
  EXPECT_EQ(TagOf(&villager), nullptr);
}

TEST_F(NameTags, ATagStandsOverTheHeadWithinReachAndInSight) {
  Start(false);
  Postac villager;
  Model(&villager, {0.0f, 0.0f, 10.0f});
  // The eye is level with the head bone, so the tag falls near the middle of the view.
  LookAlongZFrom({0.0f, 1.5f, 0.0f});
  ShowNameTag("Good morning", &villager);
  const NameTag& tag = *TagOf(&villager);
  ASSERT_TRUE(tag.bVisible);
  EXPECT_NEAR(tag.vHead.y, 1.5f + 0.18f, 0.01f) << "the bone raised by 0.18";
  font::ClearDrawRecords();
  Frame(0.02f);
  EXPECT_TRUE(DrewText("Good morning"));
}

TEST_F(NameTags, ATagBeyond36UnitsIsNotDrawn) {
  Start(false);
  Postac villager;
  // One unit past the limit. The tag stays marked visible, as its head is on screen; the distance
  // is held against it when it is drawn.
  Model(&villager, {0.0f, 0.0f, 37.0f});
  LookAlongZFrom({0.0f, 1.5f, 0.0f});
  ShowNameTag("Good morning", &villager);
  font::ClearDrawRecords();
  Frame(0.02f);
  EXPECT_TRUE(TagOf(&villager)->bVisible);
  EXPECT_FALSE(DrewText("Good morning"));
}

TEST_F(NameTags, ATagBehindAWallIsNotDrawn) {
  Start(false);
  // The sight check needs a physics world to find the wall in; the other tag tests run without
  // one.
  Physics.OnEnterWorld();
  ASSERT_TRUE(Physics.HasWorld());
  game.Write("props/wall.x", testing_support::BoxMeshX({-5, -5, -0.5f}, {5, 5, 0.5f}, "plain.dds"));
  // The wall is 10 units wide and high and fills z from 4.5 to 5.5, which puts it across the line
  // from the eye at z = 0 to the head at z = 10.
  const math::Float3 at{0.0f, 0.0f, 5.0f};
  HOBJECT wall = Engine.CreateObject(OBJ_MESH, "props\\wall.x", 13, 0, &at, nullptr, nullptr);
  ASSERT_NE(wall, nullptr);
  objects.push_back(wall);
  Physics.AddBoxBody(wall, 0.0f);
  Postac villager;
  Model(&villager, {0.0f, 0.0f, 10.0f});
  LookAlongZFrom({0.0f, 1.5f, 0.0f});
  ShowNameTag("Good morning", &villager);
  font::ClearDrawRecords();
  Frame(0.02f);
  EXPECT_TRUE(TagOf(&villager)->bVisible) << "the head is on screen";
  EXPECT_FALSE(DrewText("Good morning"));
}

TEST_F(NameTags, AModelWithoutAHeadBoneIsLoggedAndShowsNoTag) {
  Start(false);
  Postac villager;
  // The same place and camera as in the test where the tag shows, so the missing bone is the one
  // difference.
  Model(&villager, {0.0f, 0.0f, 10.0f}, false);
  LookAlongZFrom({0.0f, 1.5f, 0.0f});
  ShowNameTag("Good morning", &villager);
  EXPECT_FALSE(TagOf(&villager)->bVisible);
  EXPECT_GE(CountLogged("Postac Villager - brak nodesa Head"), 1);
}

struct DistanceCase {
  float units;
  const char* shown;
};
// Formatting works on a number alone, so this suite needs no HUD fixture.
class WaypointDistance : public testing::TestWithParam<DistanceCase> {};

TEST_P(WaypointDistance, IsShownAsOnePointTwoTimesTheUnitsWithThousandsApart) {
  EXPECT_EQ(FormatWaypointDistance(GetParam().units), GetParam().shown);
}

// The metres are cut, not rounded: 1028.3 x 1.2 = 1233.96 gives 1,233, and 0.5 x 1.2 = 0.6 gives
// 0. The cases 834 (1000.8) and 842 (1010.4) check that the digits after the comma keep their
// zeros.
INSTANTIATE_TEST_SUITE_P(Targets, WaypointDistance,
                         testing::Values(DistanceCase{1028.3f, "1,233 m"}, DistanceCase{5.0f, "6 m"},
                                         DistanceCase{1000.0f, "1,200 m"}, DistanceCase{834.0f, "1,000 m"},
                                         DistanceCase{842.0f, "1,010 m"}, DistanceCase{0.5f, "0 m"}));

class Waypoints : public NameTags {
 protected:
  size_t DrawsOf(const char* picture) const {
    const uint32_t id = PictureId(picture);
    size_t n = 0;
    for (const gpu::DrawCall& d : HudDraws()) n += d.Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 0) == id;
    return n;
  }
  // Sets the world flag along with the waypoint, so call it before the frame that should draw the
  // target.
  void Target(const math::Float3& at) {
    Engine.m_bWorldLoaded = true;
    QuestSystem.m_bHasWaypoint = true;
    QuestSystem.m_CurrentWaypoint = QuestWaypoint{at, 0, 0};
  }
};

TEST_F(Waypoints, ATargetStraightBehindTheCameraGetsTheBottomArrow) {
  Start(false);
  LookAlongZFrom({0.0f, 0.0f, 0.0f});
  // Exactly on the view axis, so the target has no sideways or vertical offset to choose an edge
  // by; the bottom one is expected.
  Target({0.0f, 0.0f, -50.0f});
  Frame(0.02f);
  EXPECT_EQ(DrawsOf("hud_waypoint_dol.tga"), 1u);
  EXPECT_EQ(DrawsOf("hud_waypoint3D.tga"), 0u);
}

TEST_F(Waypoints, ATargetAheadGetsTheMarkerAndItsDistance) {
  Start(false);
  LookAlongZFrom({0.0f, 0.0f, 0.0f});
  Target({0.0f, 0.0f, 50.0f});
  font::ClearDrawRecords();
  Frame(0.02f);
  EXPECT_EQ(DrawsOf("hud_waypoint3D.tga"), 1u);
  // 50 units read as 60 m.
  EXPECT_TRUE(DrewText(FormatWaypointDistance(50.0f).c_str()));
  for (const char* arrow : {"hud_waypoint_gora.tga", "hud_waypoint_prawo.tga", "hud_waypoint_dol.tga",
                            "hud_waypoint_lewo.tga"})
    EXPECT_EQ(DrawsOf(arrow), 0u) << arrow;
}

TEST_F(Waypoints, ATargetFarRightGetsTheRightArrow) {
  Start(false);
  LookAlongZFrom({0.0f, 0.0f, 0.0f});
  // About 84 degrees to the right of the view direction: in front of the camera by depth, yet
  // outside the picture.
  Target({200.0f, 0.0f, 20.0f});
  Frame(0.02f);
  EXPECT_EQ(DrawsOf("hud_waypoint_prawo.tga"), 1u);
}

TEST_F(Waypoints, TheMapMarkerIsClearedOnceReachedAfterGoingAway) {
  Start(false);
  Engine.m_bWorldLoaded = true;
  LookAlongZFrom({0.0f, 0.0f, 0.0f});
  const math::Float3 marker{0.0f, 0.0f, 30.0f};
  EngineObject.SetDirectionPoint(&marker, true);
  // Only 5 units from the marker, which would count as reached had the player been away before.
  // The next position, 30 units off, fulfils that condition, and coming back to this same point
  // then clears the marker.
  Player.m_vPosition = {0.0f, 0.0f, 25.0f};
  Frame(0.02f);
  EXPECT_TRUE(EngineObject.m_bDirectionPoint) << "never yet 20 units away";
  Player.m_vPosition = {0.0f, 0.0f, 0.0f};
  Frame(0.02f);
  EXPECT_EQ(DrawsOf("hud_map_star.tga"), 1u);
  Player.m_vPosition = {0.0f, 0.0f, 25.0f};
  Frame(0.02f);
  EXPECT_FALSE(EngineObject.m_bDirectionPoint) << "reached";
}

}  // namespace
