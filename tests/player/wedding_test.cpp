// The wedding's cutscene as the wedding action plays it: the script's
// actors and shots (indices clamped, words cut to their fields, parts only
// on actors), the camera placed and moved, actors walked, black shots held
// black by the frame render's hook, the workers asked to rebuild at each
// cut, and the end in the bedroom at six.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "people/pmgr.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/env_probe.h"
#include "render/skin_mesh_mgr.h"
#include "tests/player/action_fixture.h"
#include "tests/support/x_meshes.h"
#include "world/env.h"
#include "world/grass.h"
#include "world/terrain.h"

namespace {

using action_testing::ActionTest;

// Plays short cutscene scripts through the wedding action, one frame at a time. Play stores the
// script and starts the action, which reads it and sets up the first shot; Frame then runs the
// action, its render hook and the panel's fade in that order. Results are read from
// Action.m_Wedding, the camera, the sky, the panel and the console log, which are shared with the
// game. The end of the wedding runs before the skinned models are freed.
constexpr float kFrame = 1.0f / 60.0f;

class Wedding : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    game.Write("models/villager.x", testing_support::kSkinnedModelX);
    game.Write("prefabs/models/animations/hallo.x", testing_support::NeckTurnAnimationX("hallo"));
    // The animation file has to be in the folder before this reads them, as one script plays it by
    // name.
    SkinMeshMgr.ReadAllAnims();
    Action.OnEnterWorld();
    Camera.m_fFar = 1000.0f;
    // The value the glide test expects back once the wedding is over.
    Camera.m_fFieldOfView = 1.0f;
  }
  void TearDown() override {
    // Several tests stop in the middle of a scene, so the wedding is ended here while its world
    // and models still exist.
    Action.DeinitWedding();
    SkinMeshMgr.FreeAll();
    ActionTest::TearDown();
  }
  // The script, then the wedding started with a partner.
  void Play(const std::string& script) {
    GameData("scripts\\cutscenes\\wedding.txt", script);
    // The script is read during this call, so it has to be stored first. The partner is a member
    // of the fixture, which keeps her address valid for the whole test.
    Action.StartAction(g_AWeddingCeremony, &m_Partner, false);
  }
  // One frame as the program runs it: the actions' update, then the frame
  // render's hook and the HUD's fade step.
  static void Frame(float seconds = kFrame) {
    ActionFrame(50, seconds);
    Action.RenderCutsceneFade();
    // Gives the fade step the same seconds as the actions, so that both run on one clock.
    Panel.m_fFrameTime = seconds;
    RenderPanelFade();
  }
  static HOBJECT Actor(int i) { return Action.m_Wedding.hActors[i]; }
  Postac m_Partner{};  // the wedding makes her the player's wife
};

TEST_F(Wedding, AScriptWithoutACutEndsOnTheFirstFrameWithThePlayerInTheBedroomAtSix) {
  Place("meshes\\box.x", {4.0f, 0.0f, 9.0f}, "player_bed_start");
  // Any hour but six will do, so that the six found at the end comes from the wedding.
  Env.SetHour(14);
  Play("actor models\\villager.x bride\n");
  EXPECT_TRUE(Action.m_bActionRunning) << "the script was read";
  EXPECT_TRUE(Logged("Cutscene start"));
  // With no shot to play, the end is logged already in the starting call, yet the action counts as
  // running until the next frame cleans it up.
  EXPECT_TRUE(Logged("End cutscene"));
  EXPECT_EQ(CountObjects(OBJ_SKINNED), 1) << "the actor";
  Frame();
  EXPECT_FALSE(Action.m_bActionRunning);
  EXPECT_TRUE(Logged("Mam CAction::DeinitWedding"));
  EXPECT_EQ(CountObjects(OBJ_SKINNED), 0) << "the actor went with the cutscene";
  // The player is put 1 above the marker, which stands at height 0.
  EXPECT_TRUE(world_testing::Near(Player.m_vPosition, {4.0f, 1.0f, 9.0f}));
  EXPECT_EQ(static_cast<int>(Env.m_fHour), 6);
  EXPECT_TRUE(Panel.m_bBlackScreen);
}

TEST_F(Wedding, ActorIndicesAreClampedToTheTableOf32AndA33rdActorIsNotMade) {
  Place("meshes\\box.x", {7.0f, 0.0f, 3.0f}, "spot");
  Place("meshes\\box.x", {-2.0f, 0.0f, 3.0f}, "other");
  std::string script;
  // The names run from a0 to a32, one more than the table holds.
  for (int i = 0; i < 33; ++i) script += "actor models\\villager.x a" + std::to_string(i) + "\n";
  script += "cut one\ntime 5\nfov 1\nput_actor 40 spot other\nput_actor -3 other spot\nanimation 99 hallo\n";
  Play(script);
  EXPECT_EQ(Action.m_Wedding.nActors, 32);
  EXPECT_EQ(CountObjects(OBJ_SKINNED), 32);
  EXPECT_TRUE(world_testing::Near(Actor(31)->position, {7.0f, 0.0f, 3.0f})) << "40 addresses actor 31";
  EXPECT_TRUE(world_testing::Near(Actor(0)->position, {-2.0f, 0.0f, 3.0f})) << "-3 addresses actor 0";
  // Actors that no put_actor line names stay parked far below the ground.
  EXPECT_TRUE(world_testing::Near(Actor(5)->position, {0.0f, -199.0f, 0.0f})) << "the others wait out of sight";
  EXPECT_STREQ(Action.m_Wedding.shots[0].szAnimation[31], "hallo");
  // Facing away from the other object: the models look along their negative axis.
  EXPECT_NEAR(Actor(31)->orientation.forward.x, 1.0f, 1e-3f);
  // Actor 0 stands at x -2 and is turned to the object at x 7, so its forward is -x, the mirror of
  // actor 31.
  EXPECT_NEAR(Actor(0)->orientation.forward.x, -1.0f, 1e-3f);
}

TEST_F(Wedding, WordsLongerThanTheirFieldsAreCutAndPartsBeforeAnActorAreSkipped) {
  const std::string long40(40, 'k'), long300(300, 'm');
  // Counted before the script, so that the difference is what the script itself made.
  const int meshes = CountObjects(OBJ_MESH);
  // The first hair and attachment come before any actor and have no one to hang on, so they make
  // no object. The second hair belongs to the bride.
  Play("hair meshes\\box.x head early\nattachment meshes\\box.x hand early\n"
       "actor models\\villager.x bride\nhair meshes\\box.x " + long40 + " veil\n"
       "cut " + long40 + " and more\ntime 5\ntext " + long40 + "\nanimation 0 " + long40 + "\nmusic " + long300 + "\n");
  const WeddingCutscene& w = Action.m_Wedding;
  EXPECT_EQ(CountObjects(OBJ_MESH), meshes + 1) << "only the actor's hair";
  ASSERT_NE(w.hHair[0], nullptr);
  // 31 of the 40 characters stay.
  EXPECT_EQ(std::string(w.szHairSocket[0]), std::string(31, 'k'));
  ASSERT_EQ(w.shots.size(), 1u);
  EXPECT_EQ(std::string(w.shots[0].szName), std::string(31, 'k'));
  EXPECT_EQ(std::string(w.shots[0].szText), std::string(31, 'k'));
  EXPECT_EQ(std::string(w.shots[0].szAnimation[0]), std::string(31, 'k'));
  // The music field is longer than the others: 258 of the 300 characters fit.
  EXPECT_EQ(std::string(w.shots[0].szMusic), std::string(258, 'm'));
}

TEST_F(Wedding, TheCameraStartsAtTheShotsObjectAndGlidesOnlyWithBothItsTargets) {
  Place("meshes\\box.x", {0.0f, 2.0f, 0.0f}, "cam");
  Place("meshes\\box.x", {0.0f, 2.0f, 10.0f}, "ahead");
  Place("meshes\\box.x", {10.0f, 2.0f, 0.0f}, "aside");
  // Both shots move the camera, but the second names a look-at object that does not exist.
  Play("cut glide\ntime 2\nfov 0.8\ncamera cam\nmove_camera ahead aside 3\n"
       "cut still\ntime 2\nfov 1.2\ncamera cam\nmove_camera ahead nothing 3\n");
  ASSERT_TRUE(Action.m_bActionRunning);
  EXPECT_TRUE(world_testing::Near(Camera.m_vPosition, {0.0f, 2.0f, 0.0f}));
  EXPECT_TRUE(Logged("Cut still - move_camera look at not found: nothing"));
  for (int i = 0; i < 30; ++i) Frame();
  // Half a second at 3 a second along +z, looking at the object aside.
  EXPECT_TRUE(world_testing::Near(Camera.m_vPosition, {0.0f, 2.0f, 1.5f}, 1e-3f));
  // From (0, 2, 1.5) to the object at (10, 2, 0): the look is taken from where the camera has
  // glided to, not from where it started.
  const math::Float3 look = math::Normalize(math::Float3{10.0f, 0.0f, -1.5f});
  EXPECT_TRUE(world_testing::Near(Camera.m_vForward, look, 1e-3f));
  EXPECT_FLOAT_EQ(Camera.m_fFieldOfView, 0.8f);
  // 150 frames in all are 2.5 seconds, half a second into the second shot.
  for (int i = 0; i < 120; ++i) Frame();
  ASSERT_EQ(Action.m_Wedding.nCurrent, 1);
  EXPECT_TRUE(world_testing::Near(Camera.m_vPosition, {0.0f, 2.0f, 0.0f})) << "no look-at: the camera stays";
  EXPECT_FLOAT_EQ(Camera.m_fFieldOfView, 1.2f);
  // 280 frames are about 4.7 seconds, past the 4 that the two shots last together.
  for (int i = 0; i < 130; ++i) Frame();
  EXPECT_FALSE(Action.m_bActionRunning);
  EXPECT_FLOAT_EQ(Camera.m_fFieldOfView, 1.0f) << "the field of view of before the wedding";
}

TEST_F(Wedding, AnActorWalksTowardsItsTargetFacingAwayFromItsWay) {
  Place("meshes\\box.x", {0.0f, 0.0f, 0.0f}, "start");
  Place("meshes\\box.x", {0.0f, 0.0f, 20.0f}, "altar");
  Play("actor models\\villager.x bride\ncut walk\ntime 9\nfov 1\nput_actor 0 start altar\n"
       "move_actor 0 altar 2\nmove_actor 1 nowhere 2\n");
  EXPECT_TRUE(Logged("Cut walk - no move_actor target object: nowhere"));
  // A missing target leaves the move switched off for that actor, and the rest of the shot plays
  // on.
  EXPECT_FALSE(Action.m_Wedding.shots[0].bMoveActor[1]);
  // 60 frames of 1/60 at 2 a second bring the actor to z 2, still far from the altar at 20.
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_TRUE(world_testing::Near(Actor(0)->position, {0.0f, 0.0f, 2.0f}, 1e-3f)) << "a second at 2 a second";
  // It walks along +z, so its forward is -z, the same rule as for placed actors.
  EXPECT_NEAR(Actor(0)->orientation.forward.z, -1.0f, 1e-3f);
}

TEST_F(Wedding, ABlackShotWithAFadeInHoldsTheScreenBlackForItsWholeTimeThenFadesIn) {
  Play("cut dark\ntime 1\nblack\nfade_in 0.5\nfov 1\ncut light\ntime 5\nfov 1\n");
  ASSERT_TRUE(Action.m_bActionRunning);
  int frames = 0;
  // The limit of 200 makes a scene that never moves on fail the count below instead of running
  // forever.
  while (Action.m_Wedding.nCurrent == 0 && frames < 200) {
    Frame();
    ++frames;
    // The frame that changes the shot is counted but not checked, since the black is held only
    // during the dark shot.
    if (Action.m_Wedding.nCurrent != 0) break;
    EXPECT_TRUE(Panel.m_bFadingIn) << "frame " << frames;
    EXPECT_GE(Panel.m_fFadeAlpha, 1.0f) << "fully black in frame " << frames;
  }
  // Sixtieths do not add up to exactly 1 in floating point, so the cut may come a frame early or
  // late.
  EXPECT_NEAR(frames, 60, 1) << "the shot's second";
  float last = Panel.m_fFadeAlpha;
  int fading = 0;
  while (Panel.m_bFadingIn && fading < 200) {
    Frame();
    // Once released, the black may stay or get weaker but must not come back.
    EXPECT_LE(Panel.m_fFadeAlpha, last) << "after the shot, frame " << fading;
    last = Panel.m_fFadeAlpha;
    ++fading;
  }
  // From 1.2 at a rate of 1 the fade takes about 1.2 seconds, or 72 frames; the two bounds allow
  // 60 to 75.
  EXPECT_GE(fading * kFrame, 1.0f) << "the fade in of rate 1 from 1.2";
  EXPECT_LE(fading * kFrame, 1.25f);
}

TEST_F(Wedding, EachCutSetsItsHourAndAsksTheWorkersToRebuildAroundTheNewCamera) {
  Place("meshes\\box.x", {300.0f, 2.0f, 0.0f}, "cam");
  // Starts away from the 0.2 expected below, in both the current weather and its target, so
  // neither can pass untouched.
  Env.m_fWeather = Env.m_fWeatherTarget = 0.9f;
  // An ordinary step, so that the forced one found below was set by the cut.
  EnvProbe.m_nTimeStep = 3;
  Play("cut one\ntime 1\nfov 1\nhour 15\ncamera cam\n");
  EXPECT_EQ(static_cast<int>(Env.m_fHour), 15);
  EXPECT_FLOAT_EQ(Env.m_fWeather, 0.2f);
  EXPECT_FLOAT_EQ(Env.m_fWeatherTarget, 0.2f);
  EXPECT_FLOAT_EQ(g_PlayerData.weather[0], 0.2f);
  EXPECT_EQ(EnvProbe.m_nTimeStep, EEnvProbe::kForceStep);
  EXPECT_TRUE(PGrsMgr.m_bForceRebuild.load());
  // The cut leaves this far-off value as the request camera, not the 300 at which the shot's
  // camera stands.
  EXPECT_EQ(Terrain.m_vRequestCamera.x, 9999.9f);
  EXPECT_TRUE(Terrain.m_bForgetSector);
}

// The world left in the middle of the wedding has deleted the actors with
// every other object; the cutscene forgets them, so the end of a later
// wedding does not delete what took their slots.
TEST_F(Wedding, LeavingTheWorldMidSceneForgetsItsActors) {
  Play("actor models\\villager.x bride\ncut one\ntime 5\nfov 1\n");
  ASSERT_NE(Actor(0), nullptr);
  Engine.DeleteAllObjects();
  // Called after the objects are gone, so all it can do is drop the handles.
  Action.OnLeaveWorld();
  // The same kind of object as the lost actor, made while the cutscene's data is still there: a
  // handle kept by mistake could now point at it.
  HOBJECT newcomer = Engine.CreateObject(OBJ_SKINNED, "models\\villager.x", FLAG_VISIBLE, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(newcomer, nullptr);
  Action.DeinitWedding();
  EXPECT_TRUE(newcomer->bUsed);
}

// The sample game's wedding: its two actors on the sample's skinned models,
// a black title shot and the couple's shot, every object it names placed
// by the sample map.
TEST_F(Wedding, TheSamplesWeddingPlaysItsTwoShotsOnTheMapsMarkers) {
  namespace fs = std::filesystem;
  // The sample is found through TILLHOLM_SOURCE_DIR, which has to be set for the run.
  const fs::path sample = fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
  for (const char* model : {"models/villager.x", "models/farmer.x"}) {
    fs::create_directories(game / "models");
    // SetUp has already written a villager of its own, so the copy has to overwrite it.
    fs::copy_file(sample / model, game / model, fs::copy_options::overwrite_existing);
  }
  std::ifstream map(sample / "maps/map1.map");
  const std::string world(std::istreambuf_iterator<char>(map), {});
  for (const char* marker : {"wedding_camera", "wedding_spot1", "wedding_spot2", "wedding_view"}) {
    // The line end is part of the search, so a longer name that merely starts with the marker's
    // does not match.
    EXPECT_NE(world.find(std::string("name ") + marker + "\r\n"), std::string::npos) << marker;
    // All the markers stand at the origin, because only their names matter to the checks below.
    Place("meshes\\box.x", {0.0f, 0.0f, 0.0f}, marker);
  }
  std::ifstream script(sample / "scripts/cutscenes/wedding.txt");
  Play(std::string(std::istreambuf_iterator<char>(script), {}));
  ASSERT_TRUE(Action.m_bActionRunning);
  const WeddingCutscene& w = Action.m_Wedding;
  EXPECT_EQ(w.nActors, 2);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Actor(i) && Actor(i)->pSkinMesh) << "actor " << i;
  ASSERT_EQ(w.shots.size(), 2u);
  EXPECT_TRUE(w.shots[0].bBlack);
  EXPECT_FALSE(w.shots[1].bBlack);
  EXPECT_TRUE(w.shots[1].bMoveCamera);
  for (const CutsceneShot& shot : w.shots) EXPECT_NE(shot.hCamera, nullptr) << shot.szName;
  // The script's complaints seen in these tests begin with the word Cut and a space, so no such
  // line means that none was logged. The start message does not match, as its word runs on.
  for (int age = 0; age < EConsole::kLines; ++age)
    EXPECT_EQ(std::string(Console.GetLine(age)).find("Cut "), std::string::npos) << Console.GetLine(age);
}

}  // namespace
