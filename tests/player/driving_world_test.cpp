// The sample tractor taken, driven and left under the real frames, by the
// player's keys: E at the tractor seats him the next frame; leaving waits
// for 2 s in the seat and a standstill and puts him beside it; the hitch
// searches offer what stands at the hook and Q couples it.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/core/program.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "engine/mouse.h"
#include "people/quests.h"
#include "tests/support/quest_probe.h"
#include "physics/hitching.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "platform/os/files.h"
#include "player/player.h"
#include "tests/engine/sample_game_fixture.h"
#include "tests/support/wave_files.h"
#include "render/camera.h"
#include "world/env.h"
#include "world/terrain.h"

namespace {

// Keyboard scan codes, as CommandMgr.SetKeyState takes them, not character codes.
constexpr int kKeyE = 18, kKeyQ = 16, kKeyC = 46;

// Puts the player on foot in the sample world with Tractor1 looked up and checked, so that the
// tests can follow tractor->hTruck and its chassis without testing them again. The helpers work
// through the real keys and frames: StandLeftOfTheTractor makes the tractor the one to enter, TapE
// gets him in, and EnterTheTractor does both.
class SampleCab : public SampleGameFrame {
 protected:
  void SetUp() override {
    SampleGameFrame::SetUp();
    testing_support::CopySampleGame(game, {"sfx"});
    SoundMgr.Init(testing_support::CreateTestWindow("SampleCab"));
    EnterSampleWorld(60);
    DropSkyDomeBody();
    tractor = Engine.FindObject("Tractor1");
    ASSERT_TRUE(tractor && tractor->hTruck && tractor->hTruck->m_carChassis);
    ASSERT_EQ(tractor->hTruck->bUsable, 1) << "near the home: the player's";
  }
  void TearDown() override {
    // CommandMgr outlives the test, and a failed ASSERT can end a test with a key still down;
    // released here, it does not reach the next test.
    for (int key : {kKeyE, kKeyQ, kKeyC}) CommandMgr.SetKeyState(key, false);
    Terrain.FreeData();
    GameFrame::TearDown();
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) Frame();
  }
  // The player on foot `metres` left of the tractor, facing it.
  void StandLeftOfTheTractor(float metres) {
    const math::Float3 right = tractor->orientation.right;
    Player.PlaceAt({tractor->position.x - right.x * metres, 1.0f, tractor->position.z - right.z * metres});
    // A yaw of 0 looks along +z, so atan2(x, z) of the tractor's right vector looks along that
    // vector. With right = (1, 0, 0) and 3 metres the player stands at x - 3 and looks towards +x,
    // at the tractor.
    Mouse.m_State.yaw = std::atan2(right.x, right.z);
    Mouse.m_State.pitch = 0.0;
    // E is refused for 2 s after leaving a vehicle; 10 s puts the player well past that wait.
    Player.m_fTimeSinceExit = 10.0f;
    Run(20);
  }
  // One frame with E down, then the next with it up.
  void TapE() {
    // Two frames are needed: the first starts the entry, the second seats the player, which is why
    // EnterTheTractor can check m_bDrive right after the tap.
    CommandMgr.SetKeyState(kKeyE, true);
    Frame();
    CommandMgr.SetKeyState(kKeyE, false);
    Frame();
  }
  void EnterTheTractor() {
    StandLeftOfTheTractor(3.0f);
    ASSERT_EQ(Player.m_hVehicleToEnter, tractor) << "looking at it";
    TapE();
    ASSERT_TRUE(Player.m_bDrive);
  }
  static SoundRecord* Sound(const char* name) {
    // Walks the manager's linked list for an exact name. Null means that no record has that name,
    // which the test of the silent entry relies on.
    for (SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext)
      if (std::string(s->szName) == name) return s;
    return nullptr;
  }
  bool Logged(const std::string& part) const { return game.Read("!ConsoleLog.txt").find(part) != std::string::npos; }
  math::Float3 LinearFactor() const {
    // Bullet scales the forces on a body by this factor, axis by axis: 1 leaves an axis free, 0.8
    // on y lets through four fifths.
    const btVector3 f = tractor->hTruck->m_carChassis->getLinearFactor();
    return {f.x(), f.y(), f.z()};
  }
  static void ExpectFactor(const math::Float3& f, float y) {
    EXPECT_EQ(f.x, 1.0f);
    EXPECT_EQ(f.y, y);
    EXPECT_EQ(f.z, 1.0f);
  }

  HOBJECT tractor = nullptr;
};

TEST_F(SampleCab, ETakesTheSeatTheNextFrameWithTheDoorSound) {
  // In place before the key goes down, so that it sees the entry itself.
  testing_support::QuestProbe entries(QC_enter, tractor->szName, 1);
  StandLeftOfTheTractor(3.0f);
  ASSERT_EQ(Player.m_hVehicleToEnter, tractor);
  CommandMgr.SetKeyState(kKeyE, true);
  Frame();
  EXPECT_FALSE(Player.m_bDrive) << "the key starts the entry";
  EXPECT_TRUE(Player.m_bEnteringVehicle);
  Frame();
  CommandMgr.SetKeyState(kKeyE, false);
  EXPECT_TRUE(Player.m_bDrive);
  EXPECT_EQ(Player.m_hObject, tractor);
  ExpectFactor(LinearFactor(), 0.8f);
  EXPECT_FALSE(Logged(" - no camera socket"));
  EXPECT_FALSE(Logged(" - no in_out socket"));
  const SoundRecord* door = Sound("sfx\\vehicles\\door_close.wav");
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->fMaxDistance, 80.0f);
  EXPECT_EQ(entries.Count(), 1) << "a quest waiting for the tractor's entry goes on";
}

TEST_F(SampleCab, AVehicleWithoutDoorSoundIsEnteredSilently) {
  // pDsc points to a const record, hence the cast. The flag has to be set before the entry, since
  // that is when the door would sound.
  const_cast<VehicleDsc*>(tractor->hTruck->pDsc)->no_door_sound = 1;
  EnterTheTractor();
  EXPECT_EQ(Sound("sfx\\vehicles\\door_close.wav"), nullptr);
}

TEST_F(SampleCab, LeavingWaitsTwoSecondsAndAStandstillAndPutsThePlayerBeside) {
  EnterTheTractor();
  testing_support::QuestProbe exits(QC_exit, tractor->szName, 1);
  CommandMgr.SetKeyState(kKeyE, true);
  // At 60 frames a second these are 1.67 s, short of the 2 s; the 40 frames after them bring the
  // time in the seat to about 2.3 s, so that from then on only the speed can forbid the leave.
  Run(100);
  CommandMgr.SetKeyState(kKeyE, false);
  EXPECT_TRUE(Player.m_bDrive) << "within 2 s of entering";
  Run(40);
  Player.m_fLeaveCheckTimer = 0.0f;
  // The check is called directly, with no frame in between that could work out the speed anew from
  // the standing tractor.
  Player.m_fSpeed = 2.5f;
  CommandMgr.SetKeyState(kKeyE, true);
  EXPECT_FALSE(Player.CheckLeaveVehicle()) << "at 2.5 m/s";
  EXPECT_FALSE(Player.m_bCanLeave);
  CommandMgr.SetKeyState(kKeyE, false);
  Run(10);
  ASSERT_TRUE(Player.m_bCanLeave) << "standing, with ground beside it";

  // The leave check looks every 0.1 s: the key held that long.
  const math::Float3 at = tractor->position, right = Player.m_vVehicleRight;
  CommandMgr.SetKeyState(kKeyE, true);
  // Seven frames are 0.117 s at 60 a second, just over one interval of the check. The loop ends as
  // soon as m_bEnteringVehicle is set, a flag that marks a leave as well as an entry; the frame
  // after it carries the leave out.
  for (int frame = 0; frame < 7 && !Player.m_bEnteringVehicle; ++frame) Frame();
  CommandMgr.SetKeyState(kKeyE, false);
  ASSERT_TRUE(Player.m_bEnteringVehicle) << "the leave starts";
  Frame();
  EXPECT_FALSE(Player.m_bDrive);
  EXPECT_EQ(Player.m_hObject, Player.m_hHeroObject);
  EXPECT_NEAR(Player.m_vPosition.x, at.x - 4.0f * right.x, 0.05f);
  EXPECT_NEAR(Player.m_vPosition.y, at.y + 2.0f, 0.05f);
  EXPECT_NEAR(Player.m_vPosition.z, at.z - 4.0f * right.z, 0.05f);
  const math::Float3 parked = LinearFactor();
  EXPECT_EQ(parked.x, 0.1f) << "given (1, 1, 1), then parked";
  EXPECT_EQ(parked.y, 1.0f);
  EXPECT_EQ(tractor->hTruck->fBrakeInput, 10000.0f);
  EXPECT_EQ(exits.Count(), 1) << "a quest waiting for the leave goes on";

  // The player stands on the tractor's left, so looking along its right vector he faces it again.
  // E is then held back by the 2 s wait and not by a wrong direction; 100 frames are 1.67 s.
  Mouse.m_State.yaw = std::atan2(right.x, right.z);
  CommandMgr.SetKeyState(kKeyE, true);
  for (int frame = 0; frame < 100; ++frame) {
    Frame();
    ASSERT_FALSE(Player.m_bDrive || Player.m_bEnteringVehicle) << "E within 2 s of leaving, frame " << frame;
  }
  CommandMgr.SetKeyState(kKeyE, false);
}

// The console's test mode flies the player along its first leg, from
// (-943, 3, 1671) towards (-626, -47, -1588), at 140 units a second, the
// camera 5 behind and 0.9 above, the hero's model standing at the point.
TEST_F(SampleCab, TheTestDriveRunsTheFirstLegAt140WithTheCameraBehind) {
  Env.m_bTestWywalania = true;
  Frame();
  const math::Float3 start{-943.0f, 3.0f, 1671.0f}, end{-626.0f, -47.0f, -1588.0f};
  const float legLength = std::hypot(end.x - start.x, end.y - start.y, end.z - start.z);
  const math::Float3 heading{(end.x - start.x) / legLength, (end.y - start.y) / legLength,
                             (end.z - start.z) / legLength};
  // The frame above has already flown one step, so the count starts at one. The leg is about
  // 3274.8 long and 31 steps at 60 frames a second cover some 72, so the flight stays on its first
  // leg throughout.
  float travelled = 140.0f * Engine.m_fFrameTime, height = Player.m_vPosition.y;
  for (int frame = 0; frame < 30; ++frame) {
    Frame();
    SCOPED_TRACE(frame);
    travelled += 140.0f * Engine.m_fFrameTime;
    const math::Float3 at = Player.m_vPosition;
    EXPECT_NEAR(at.x, start.x + heading.x * travelled, 0.01f);
    EXPECT_NEAR(at.z, start.z + heading.z * travelled, 0.01f);
    // Only x and z are held to the straight line. The height is checked by its change per frame,
    // at 60 frames a second at most 1.6 up and 0.13 down.
    EXPECT_LE(at.y - height, 96.0f * Engine.m_fFrameTime + 1e-3f) << "rises at most 96 a second";
    EXPECT_GE(at.y - height, -8.0f * Engine.m_fFrameTime - 1e-3f) << "falls at most 8 a second";
    height = at.y;
    EXPECT_NEAR(Camera.m_vPosition.x, at.x - heading.x * 5.0f, 0.01f);
    // The heading falls by about 0.015 per unit, so 5 back along it is 0.08 higher, and the camera
    // is about 0.98 above the player.
    EXPECT_NEAR(Camera.m_vPosition.y, at.y - heading.y * 5.0f + 0.9f, 0.01f);
    EXPECT_NEAR(Camera.m_vPosition.z, at.z - heading.z * 5.0f, 0.01f);
  }
  // Env is shared by the tests, so the mode is switched off before the ASSERT that could end this
  // one early.
  Env.m_bTestWywalania = false;
  ASSERT_NE(Player.m_hTestHero, nullptr);
  EXPECT_NEAR(Player.m_hTestHero->position.x, Player.m_vPosition.x, 0.01f);
  EXPECT_NEAR(Player.m_hTestHero->position.z, Player.m_vPosition.z, 0.01f);
}

// At 4 m a vehicle wider than 6 m would put the player down inside it.
TEST_F(SampleCab, TheExitBesideAWideVehicleIsAsFarOutAsTheLeaveTestLooked) {
  EnterTheTractor();
  // A width of 8 gives 8 / 2 + 1 = 5, more than the usual 4. At a width of 6 both come to 4, so
  // the width counts only beyond that.
  tractor->localMin.x = -4.0f;
  tractor->localMax.x = 4.0f;
  const math::Float3 at = Player.m_vPosition, right = Player.m_vVehicleRight;
  Player.ExitVehicle(nullptr);
  EXPECT_NEAR(Player.m_vPosition.x, at.x - 5.0f * right.x, 1e-3f) << "half of 8, and 1";
  EXPECT_NEAR(Player.m_vPosition.z, at.z - 5.0f * right.z, 1e-3f);
}

TEST_F(SampleCab, TheCameraKeyCyclesFromOneWithATrailerNeverToZeroAndWritesTheKeys) {
  EnterTheTractor();
  HOBJECT trailer = Engine.FindObject("Trailer1");
  ASSERT_TRUE(trailer);
  // The trailer view, mode 3, is part of the expected cycle, so a trailer has to be coupled
  // behind.
  Physics.Attach(tractor, trailer);
  ASSERT_EQ(tractor->hTruck->hRearPartner, trailer);
  Run(70);
  g_UserFolder = "user";
  os::CreateDirectory("user");
  os::CreateDirectory("user\\save");
  const std::string keys = "user\\save\\keys.cfg";
  std::vector<int> modes{Player.m_iCameraMode};
  for (int press = 0; press < 6; ++press) {
    // Deleted before each press, so that finding the file afterwards shows that this press wrote
    // it.
    os::DeleteFile(keys.c_str());
    CommandMgr.SetKeyState(kKeyC, true);
    Frame();
    CommandMgr.SetKeyState(kKeyC, false);
    Frame();
    modes.push_back(Player.m_iCameraMode);
    EXPECT_TRUE(os::FileExists(keys.c_str())) << "press " << press;
  }
  ASSERT_EQ(modes[0], 2) << "as on foot";
  EXPECT_EQ(modes, (std::vector<int>{2, 3, 4, 1, 2, 3, 4})) << "far behind, the trailer, the cab, behind, ...";
}

// The hook and the trailer's drawbar point, as the searches see them.
class SampleHitch : public SampleCab {
 protected:
  void SetUp() override {
    SampleCab::SetUp();
    trailer = Engine.FindObject("Trailer1");
    ASSERT_TRUE(trailer && trailer->hTruck && trailer->hTruck->bBuilt);
    trailer->hTruck->bUsable = 1;
    EnterTheTractor();
    // The tractor backed up to the parked trailer, both facing +z.
    btTransform place = tractor->hTruck->m_carChassis->getWorldTransform();
    // Only the origin is replaced, the rotation stays. The tractor is set 0.1 higher than it stood
    // so that it does not start in the ground, and the 120 frames below let it settle.
    place.setOrigin({trailer->position.x, place.getOrigin().y() + 0.1f, trailer->position.z + 5.75f});
    tractor->hTruck->m_carChassis->setWorldTransform(place);
    // Bullet does not simulate a sleeping body; without this the moved tractor could stay hanging
    // where it was put.
    tractor->hTruck->m_carChassis->activate(true);
    Run(120);
  }
  math::Float3 Hook() const {
    math::Float3 hook;
    // The hook point is kept in the tractor's own space, so it has to be turned into world space
    // anew whenever the tractor has moved.
    const math::Float4& h = tractor->hTruck->vHookPoint;
    EXPECT_TRUE(Engine.LocalToWorld(tractor, {h.x, h.y, h.z}, &hook));
    return hook;
  }
  // The drawbar point put `metres` behind the hook, then the search.
  HOBJECT OfferedAt(float metres) {
    const math::Float3 back = tractor->orientation.forward * -metres;
    // The tip also lies 0.1 above the hook. On level ground 0.8 behind gives a distance of
    // sqrt(0.64 + 0.01) = 0.806, and 0.9 gives 0.906. The search runs at once, before a frame
    // could move the tip.
    trailer->hTruck->vDrawbarTip = Hook() + math::Float3{back.x, 0.1f, back.z};
    Player.SearchDrawbarHitch();
    return Player.GetHitchTarget();
  }

  HOBJECT trailer = nullptr;
};

TEST_F(SampleHitch, ADrawbarPoint08FromTheHookIsOffered09IsNotAndNothingAbove6MetresASecond) {
  Player.m_fSpeed = 0.0f;
  EXPECT_EQ(OfferedAt(0.8f), trailer);
  EXPECT_EQ(OfferedAt(0.9f), nullptr);
  for (const auto& [speed, offered] :
       std::vector<std::pair<float, bool>>{{5.9f, true}, {6.1f, false}, {-3.9f, true}, {-4.1f, false}}) {
    // The limits differ by direction: forward it lies between 5.9 and 6.1, backward between 3.9
    // and 4.1. The distance stays at 0.8, which was offered at a standstill, so a null here comes
    // from the speed.
    Player.m_fSpeed = speed;
    EXPECT_EQ(OfferedAt(0.8f), offered ? trailer : nullptr) << speed << " m/s";
  }
}

TEST_F(SampleHitch, QCouplesTheOfferedTrailerOnceWithTheHitchSoundAtTheHook) {
  Player.m_fSpeed = 0.0f;
  testing_support::QuestProbe couplings(QC_attach, trailer->szName, 2);
  // Q goes down before the search, so the one call inside OfferedAt both offers the trailer and
  // couples it.
  CommandMgr.SetKeyState(kKeyQ, true);
  ASSERT_EQ(OfferedAt(0.5f), trailer);
  EXPECT_EQ(trailer->hTruck->hRearPartner, tractor) << "coupled";
  EXPECT_EQ(couplings.Count(), 1) << "a quest waiting for the trailer's coupling goes on";
  const SoundRecord* hitch = Sound("sfx\\vehicles\\hitch.wav");
  ASSERT_NE(hitch, nullptr);
  EXPECT_EQ(hitch->fMaxDistance, 80.0f);
  const math::Float3 hook = Hook();
  EXPECT_NEAR(hitch->position.x, hook.x, 0.05f);
  EXPECT_NEAR(hitch->position.z, hook.z, 0.05f);
  // Two more searches without releasing Q: a coupling needs a new press, or the count below would
  // rise.
  Player.SearchDrawbarHitch();
  Player.SearchDrawbarHitch();
  CommandMgr.SetKeyState(kKeyQ, false);
  EXPECT_EQ(couplings.Count(), 1) << "the key held on couples nothing more";
}

TEST_F(SampleHitch, AThreePointImplementRaisedStaysOnQLoweredItComesOff) {
  HOBJECT plough = Engine.FindObject("Plough1");
  ASSERT_TRUE(plough && plough->hTruck);
  plough->hTruck->bUsable = 1;
  Attach3PTo3P(tractor, plough);
  ASSERT_EQ(tractor->hTruck->hRearPartner, plough);
  Run(90);
  testing_support::QuestProbe uncouplings(QC_detach, plough->szName, 1);
  Player.m_fSpeed = 0.0f;
  // Q stays down through both searches, so the state of the three-point hitch is what changes
  // between them: 3 is raised and keeps the plough on, 1 is lowered and lets it go.
  CommandMgr.SetKeyState(kKeyQ, true);
  tractor->hTruck->dw3PState = 3;
  Player.Search3PointHitch();
  EXPECT_EQ(tractor->hTruck->hRearPartner, plough) << "raised";
  tractor->hTruck->dw3PState = 1;
  Player.Search3PointHitch();
  CommandMgr.SetKeyState(kKeyQ, false);
  EXPECT_EQ(tractor->hTruck->hRearPartner, nullptr) << "lowered";
  EXPECT_NE(Sound("sfx\\vehicles\\unhitch_3p.wav"), nullptr);
  EXPECT_EQ(uncouplings.Count(), 1) << "a quest waiting for the plough's uncoupling goes on";
}

// A game saved at the wheel loads with the player put 2 up and 4 toward -z
// of where he sat, and the enter logic seats him again in the same tractor
// within the first 40 game frames.
TEST_F(SampleCab, AGameSavedAtTheWheelLoadsSeatedInTheSameTractor) {
  EnterTheTractor();
  Run(10);
  g_UserFolder = "user";
  os::CreateDirectory("user");
  // The parent folder has to exist before save can be made in it, and both before WriteSave.
  os::CreateDirectory("user\\save");
  SaveMgr.m_nCurrentSlot = 1;
  ASSERT_EQ(SaveMgr.WriteSave(), CSaveMgr::WriteResult::Written);
  const math::Float3 seat = Player.m_vPosition;

  ASSERT_TRUE(SaveMgr.LoadSave());
  EXPECT_FALSE(Player.m_bDrive) << "seated by the enter logic, not by the load";
  EXPECT_NEAR(Player.m_vPosition.x, seat.x, 1e-4f);
  EXPECT_NEAR(Player.m_vPosition.y, seat.y + 2.0f, 1e-4f);
  EXPECT_NEAR(Player.m_vPosition.z, seat.z - 4.0f, 1e-4f);
  // Looked up again by name: the load sets up the world anew, so the handle kept in tractor is not
  // used after it.
  HOBJECT reloaded = Engine.FindObject("Tractor1");
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(Player.m_hVehicleToEnter, reloaded);
  // The load must have started the frame count again, or the loop would not run at all. The bound
  // of 400 ends it if the count stands still, and the check below wants him seated before frame
  // 40.
  for (int n = 0; n < 400 && MainGame.m_nFrame < 40 && !Player.m_bDrive; ++n) Frame();
  EXPECT_TRUE(Player.m_bDrive);
  EXPECT_LT(MainGame.m_nFrame, 40u);
  EXPECT_EQ(Player.m_hObject, reloaded);
}

}  // namespace
