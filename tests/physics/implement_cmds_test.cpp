// Implement commands and balers: which record each command flips by the kinds
// of the vehicle and its partner, the work and command sounds, the trolley's
// state table, folding, and the round and square balers' bale output.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/sound_mgr.h"
#include "engine/engine.h"
#include "physics/implement_cmds.h"
#include "physics/truck_features.h"
#include "platform/os/window.h"
#include "render/mesh_mgr.h"
#include "tests/physics/vehicle_fixture.h"
#include "tests/support/wave_files.h"
#include "world/field_mgr.h"

namespace {

using physics_testing::BoxMeshX;
using physics_testing::VehicleTest;

constexpr const char* kTugMesh = "vehicles\\tug.x";
constexpr const char* kToolMesh = "vehicles\\tool.x";
// The round baler takes its bale from this fixed path; the tests' definitions do not name it. The
// fixture writes a mesh here, and without the file no bale starts.
constexpr const char* kRoundBale = "prefabs/pojazdy/baller01_A/hay.X";
constexpr const char* kOn = "sounds\\on.wav";
constexpr const char* kOff = "sounds\\off.wav";
constexpr const char* kWork = "sounds\\work.wav";
constexpr float kFrame = 1.0f / 60.0f;

// Walks the sound manager's linked list of records and leaves out looping ones. No sound is
// removed between the commands of a test, so the counts add up, and later checks expect totals or
// compare with a count taken before.
int CountOneShots(const char* file) {
  int n = 0;
  for (SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext)
    if (std::strcmp(s->szName, file) == 0 && s->bOneShot) ++n;
  return n;
}

// An empty string means the object has no sound. The condition is fetched because the call wants a
// place for it, and is then dropped.
std::string ObjectSound(HOBJECT object, float* range) {
  char file[256];
  char condition[64];
  Engine.GetObjectSound(object, file, range, condition);
  return file;
}

// Taking the fields as references to arrays of 256 makes the compiler reject a field of another
// size. On and off get different files, so a test can tell from the name which of the two was
// played.
void NameSounds(VehicleDsc& d, char (&on)[256], char (&off)[256]) {
  std::strcpy(on, kOn);
  std::strcpy(off, kOff);
  std::strcpy(d.working_sound, kWork);
}

}  // namespace

class ImplementCommands : public VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    // The baler tests call the update functions directly, without physics frames, and turn their
    // call counts into seconds with kFrame. The engine's frame time has to be the same value or
    // the measured times are wrong.
    Physics.m_fPhysicsFrameTime = kFrame;
    // Real wave data, a tone of 0.2 s, so that the sound manager has something it can load when a
    // command names one of the three files.
    const std::string tone = testing_support::PcmWave(testing_support::SineTone(440.0, 11025, 0.2, 8000.0), 11025);
    for (const char* file : {"sounds/on.wav", "sounds/off.wav", "sounds/work.wav"}) game.Write(file, tone);
    game.Write("vehicles/part.x", BoxMeshX({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}));
    window = testing_support::CreateTestWindow("ImplementCommands");
    SoundMgr.Init(window);
    ASSERT_NE(SoundMgr.m_pDevice, nullptr);
  }
  void TearDown() override {
    // The held bale belongs to the global physics object, not to a vehicle, so it would outlast
    // the test. It is cleared before the base class takes the world down. The sound manager is
    // released while the window it was set up with still exists.
    Physics.m_hHeldBale = nullptr;
    VehicleTest::TearDown();
    SoundMgr.Release();
    os::DestroyWindow(window);
  }
  // Wheelless vehicles are enough: the commands read records and links.
  VehicleDsc& DefineTug() {
    // A tractor with a three-point hitch. Tests that need a combine clear both flags and set
    // kombajn on the same definition before adding the vehicle.
    VehicleDsc& d = Define(kTugMesh);
    d.traktor = 1;
    d.zaczep3p = 1;
    return d;
  }
  VehicleDsc& DefineTool(const char* mesh = kToolMesh) {
    VehicleDsc& d = Define(mesh);
    d.przyczepa = 1;
    return d;
  }
  HOBJECT Add(const char* mesh, const math::Float3& at) {
    HOBJECT o = AddVehicle(mesh, at, {-1.0f, -0.5f, -1.0f}, {1.0f, 0.5f, 1.0f});
    EXPECT_TRUE(o && o->hTruck);
    return o;
  }
  // A tool with a folding part and its command-4 sounds, at rest (fold 0)
  // and coupled behind the tower.
  HOBJECT FoldingToolBehind(HOBJECT tower) {
    VehicleDsc& d = DefineTool();
    d.bRotateCmd4Given = 1;
    NameSounds(d, d.sound_cmd4_on, d.sound_cmd4_off);
    HOBJECT tool = Add(kToolMesh, tower->position + math::Float3{0, 0, -4});
    Couple(tower, tool);
    tool->hTruck->iFoldState = 0;
    return tool;
  }
  // The tug and the tool behind it, linked as a coupling links them.
  void Couple(HOBJECT tug, HOBJECT tool) {
    // Sets the links and nothing else: no joint is made. The tool points back through its rear
    // partner too, the same way round as after a real coupling.
    tug->hTruck->hRearPartner = tool;
    tool->hTruck->hRearPartner = tug;
  }

  os::WindowHandle window = nullptr;
};

TEST_F(ImplementCommands, CommandZeroRaisesADownLinkageAndLowersARaisedOneUnlessThePloughTurns) {
  DefineTug();
  VehicleDsc& p = DefineTool();
  p.plug = 1;
  p.zaczep3p = 1;
  HOBJECT tug = Add(kTugMesh, {0, 10, 0});
  HOBJECT plough = Add(kToolMesh, {0, 10, -4});
  Couple(tug, plough);
  struct Case {
    int32_t linkage, plough, expected;
  };
  // From 0 or 1 the linkage starts raising (2), and from 3 it starts lowering (4). A plough state
  // of 5 or -5 blocks the lowering but not the raising, and a linkage already on its way in 2 or 4
  // is left to finish.
  for (const Case& c : {Case{1, -1, 2}, Case{0, 1, 2}, Case{1, 5, 2}, Case{3, 4, 4}, Case{3, -4, 4}, Case{3, 5, 3},
                        Case{3, -5, 3}, Case{2, 1, 2}, Case{4, 1, 4}}) {
    SCOPED_TRACE(testing::Message() << "linkage " << c.linkage << ", plough " << c.plough);
    tug->hTruck->dw3PState = c.linkage;
    plough->hTruck->iPloughState = c.plough;
    ToggleTruckCmd0(tug);
    EXPECT_EQ(tug->hTruck->dw3PState, c.expected);
  }
}

TEST_F(ImplementCommands, AHarvesterSoundsTheOtherWayRoundAndAMowerSwitchesItsWorkSound) {
  VehicleDsc& c = DefineTug();
  c.traktor = 0;
  c.zaczep3p = 0;
  c.kombajn = 1;
  NameSounds(c, c.sound_cmd0_on, c.sound_cmd0_off);
  HOBJECT combine = Add(kTugMesh, {0, 10, 0});
  ToggleTruckCmd0(combine);
  EXPECT_EQ(combine->hTruck->bCmd0, 1);
  EXPECT_EQ(CountOneShots(kOff), 1) << "switched on, a combine plays its off sound";
  EXPECT_EQ(CountOneShots(kOn), 0);
  ToggleTruckCmd0(combine);
  EXPECT_EQ(combine->hTruck->bCmd0, 0);
  EXPECT_EQ(CountOneShots(kOn), 1);

  VehicleDsc& m = DefineTool();
  m.kosiarka = 1;
  NameSounds(m, m.sound_cmd3_on, m.sound_cmd3_off);
  HOBJECT mower = Add(kToolMesh, {10, 10, 0});
  ToggleTruckCmd3(mower);
  float range = 0.0f;
  EXPECT_EQ(mower->hTruck->bCmd3, 1);
  EXPECT_EQ(ObjectSound(mower, &range), kWork);
  EXPECT_FLOAT_EQ(range, 180.0f);
  // Two, because the combine's switching off has already played this file once. The off sound
  // below reaches 2 in the same way.
  EXPECT_EQ(CountOneShots(kOn), 2);
  ToggleTruckCmd3(mower);
  EXPECT_EQ(mower->hTruck->bCmd3, 0);
  EXPECT_EQ(ObjectSound(mower, &range), "") << "the work sound stops";
  EXPECT_EQ(CountOneShots(kOff), 2);
}

TEST_F(ImplementCommands, ASprayerSpraysOnlyWithATankAndUnfoldedUnlessItHasNoNozzles) {
  VehicleDsc& d = DefineTool();
  d.sprayer = 1;
  NameSounds(d, d.sound_cmd3_on, d.sound_cmd3_off);
  HOBJECT sprayer = Add(kToolMesh, {0, 10, 0});
  HTRUCK& s = *sprayer->hTruck;
  struct Case {
    double tank;
    int32_t fold;
    uint8_t noNozzles;
    uint8_t sprays;
  };
  // Unfolded is the fold target (2 for a definition without `reverse_fold`).
  for (const Case& c : {Case{0.0, 2, 0, 0}, Case{50.0, 0, 0, 0}, Case{50.0, 2, 0, 1}, Case{50.0, 0, 1, 1},
                        Case{-1.0, 2, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << "tank " << c.tank << ", fold " << c.fold << ", no nozzles " << int(c.noNozzles));
    // The flag is changed in the definition after the sprayer was made and still takes effect,
    // because the command reads it there when it is given.
    d.bez_spryskiwaczy = c.noNozzles;
    // Each row starts switched off; a state left on by the row before would make the command
    // switch off instead.
    s.bCmd3 = 0;
    s.dSupply = c.tank;
    s.iFoldState = c.fold;
    // Sounds from earlier rows are still counted, so the counts are taken before the command and
    // one more is expected. A refused start also plays the off sound.
    const int offs = CountOneShots(kOff), ons = CountOneShots(kOn);
    ToggleTruckCmd3(sprayer);
    EXPECT_EQ(s.bCmd3, c.sprays);
    EXPECT_EQ(CountOneShots(c.sprays ? kOn : kOff), (c.sprays ? ons : offs) + 1) << "the sound of the new state";
  }
}

TEST_F(ImplementCommands, TheTrolleyMovesByItsStateTableUnderCommandZero) {
  DefineTug();
  VehicleDsc& d = DefineTool();
  AttachmentSlot slot = d.Attachment(0);
  std::strcpy(slot.szMesh, "vehicles\\part.x");
  std::strcpy(slot.szSocket, "tilt");
  d.dwAttachments = 1;
  // The trolley's tilting part is the attachment with this index, so it has to name the slot
  // filled in above. The assertion on hTrolleyAtt below confirms that it was found.
  d.iTrolleyAttachment = 0;
  Socket(kToolMesh, "tilt", {0, 0.5f, 0});
  HOBJECT tug = Add(kTugMesh, {0, 10, 0});
  tug->hTruck->dw3PState = 0;
  HOBJECT trolley = Add(kToolMesh, {0, 10, -4});
  ASSERT_TRUE(trolley->hTruck->hTrolleyAtt);
  Couple(tug, trolley);
  struct Case {
    int32_t before;
    uint8_t allowed;
    int32_t after;
  };
  // With tipping allowed, 2 and 8 swap, 3 and 7 swap, 1 goes to 2 and 6 goes to 4. Without it 1,
  // 2, 6 and 8 stay as they are, while 4 and 5 still go to 6.
  for (const Case& c : {Case{1, 1, 2}, Case{1, 0, 1}, Case{2, 1, 8}, Case{2, 0, 2}, Case{3, 1, 7}, Case{4, 0, 6},
                        Case{5, 0, 6}, Case{6, 1, 4}, Case{6, 0, 6}, Case{7, 1, 3}, Case{8, 1, 2}, Case{8, 0, 8}}) {
    SCOPED_TRACE(testing::Message() << "state " << c.before << ", allowed " << int(c.allowed));
    HTRUCK& t = *trolley->hTruck;
    t.iTrolleyState = c.before;
    t.bTippingAllowed = c.allowed;
    tug->hTruck->dw3PState = 3;  // up: command 0 lowers it, which a trolley does not mind
    ToggleTruckCmd0(tug);
    EXPECT_EQ(t.iTrolleyState, c.after);
  }
}

TEST_F(ImplementCommands, FoldingIsRefusedBehindAnAutoUnfolderOrAWrapperHoldingABale) {
  DefineTug();
  HOBJECT tug = Add(kTugMesh, {0, 10, 0});
  HOBJECT tool = FoldingToolBehind(tug);
  HTRUCK& t = *tool->hTruck;
  // The truck's own pointer leads to the definition it was made from, so the flags set through it
  // further down reach the command at once.
  VehicleDsc& d = *t.pDsc;
  ToggleTruckCmd4(tug);
  EXPECT_EQ(t.iFoldState, 1) << "at rest it unfolds";
  EXPECT_EQ(CountOneShots(kOn), 1);
  ToggleTruckCmd4(tug);
  EXPECT_EQ(t.iFoldState, 3) << "unfolding, it folds again";
  EXPECT_EQ(CountOneShots(kOff), 1);

  // From here the fold state stays at 3 through both refusals. The last command, given once the
  // bale is gone, takes it to 1 and so proves that the refusals were due to the flag and the bale,
  // not to the state.
  d.Auto_Unfold_On_Work = 1;
  ToggleTruckCmd4(tug);
  EXPECT_EQ(t.iFoldState, 3) << "an auto-unfolder folds by itself";
  d.Auto_Unfold_On_Work = 0;
  d.bale_wrapper = 1;
  HOBJECT bale = Mesh("vehicles\\part.x", {5, 10, 5});
  Physics.m_hHeldBale = bale;
  ToggleTruckCmd4(tug);
  EXPECT_EQ(t.iFoldState, 3) << "a wrapper holding a bale stays";
  Physics.m_hHeldBale = nullptr;
  ToggleTruckCmd4(tug);
  EXPECT_EQ(t.iFoldState, 1);
}

// A combine moves the fold of the implement it tows by one step a command,
// with one sound, like any folding partner.
TEST_F(ImplementCommands, CommandFourOnACombineUnfoldsItsFoldingPartnerOneStep) {
  VehicleDsc& c = DefineTug();
  c.traktor = c.zaczep3p = 0;
  c.kombajn = 1;
  HOBJECT combine = Add(kTugMesh, {0, 10, 0});
  HTRUCK& t = *FoldingToolBehind(combine)->hTruck;
  ToggleTruckCmd4(combine);
  EXPECT_EQ(t.iFoldState, 1) << "unfolding";
  EXPECT_EQ(CountOneShots(kOn), 1);
  EXPECT_EQ(CountOneShots(kOff), 0);
  t.iFoldState = 2;  // unfolded
  ToggleTruckCmd4(combine);
  EXPECT_EQ(t.iFoldState, 3) << "folding";
  EXPECT_EQ(CountOneShots(kOff), 1);
}

TEST_F(ImplementCommands, CommandThreeOnACombineSwitchesItsHeaderWithTheHeadersLoopingSound) {
  VehicleDsc& c = DefineTug();
  c.traktor = c.zaczep3p = 0;
  c.kombajn = 1;
  VehicleDsc& h = DefineTool();
  // DefineTool marks its vehicle as a trailer; a header is not one, so the mark is taken back.
  h.przyczepa = 0;
  h.heder = 1;
  NameSounds(h, h.sound_cmd3_on, h.sound_cmd3_off);
  HOBJECT combine = Add(kTugMesh, {0, 10, 0});
  HOBJECT header = Add(kToolMesh, {0, 10, 4});
  // A header hangs in front, so both sides link through the front partner instead of the rear one
  // that Couple sets.
  combine->hTruck->hFrontPartner = header;
  header->hTruck->hFrontPartner = combine;
  ToggleTruckCmd3(combine);
  EXPECT_EQ(combine->hTruck->bCmd3, 1);
  EXPECT_EQ(header->hTruck->bCmd3, 1) << "the header copies its combine";
  // Taken after the first command and not read after the second, which stops the sound and lets
  // its record go. The last check therefore looks at the truck's field and not at this pointer.
  const SoundRecord* loop = header->hTruck->hCmdLoopSound;
  ASSERT_TRUE(loop);
  EXPECT_STREQ(loop->szName, kWork);
  EXPECT_TRUE(loop->bLoop);
  EXPECT_FLOAT_EQ(loop->fMaxDistance, 60.0f);
  ToggleTruckCmd3(combine);
  EXPECT_EQ(combine->hTruck->bCmd3, 0);
  EXPECT_EQ(header->hTruck->bCmd3, 0);
  EXPECT_EQ(header->hTruck->hCmdLoopSound, nullptr) << "stopped and let go";
}

TEST_F(ImplementCommands, ThePipeSwingsOutOnCommandOneAndTakingItInEndsUnloading) {
  VehicleDsc& c = DefineTug();
  c.traktor = c.zaczep3p = 0;
  c.kombajn = 1;
  NameSounds(c, c.sound_cmd2_on, c.sound_cmd2_off);
  HOBJECT combine = Add(kTugMesh, {0, 10, 0});
  HTRUCK& t = *combine->hTruck;
  ToggleTruckCmd1(combine);
  EXPECT_EQ(t.bCmd1, 1);
  ToggleTruckCmd2(combine);
  EXPECT_EQ(t.bCmd2, 1) << "unloading";
  EXPECT_EQ(CountOneShots(kOn), 1);
  ToggleTruckCmd1(combine);
  EXPECT_EQ(t.bCmd1, 0);
  EXPECT_EQ(t.bCmd2, 0) << "the pipe taken in ends unloading";

  t.bStaly = 1;
  ToggleTruckCmd1(combine);
  EXPECT_EQ(t.bCmd1, 0) << "a stationary one has no pipe to swing";
}

TEST_F(ImplementCommands, APotatoHarvesterBehindTakesTheOppositeOfTheVehiclesUnloadingAndTheVehicleCopiesIt) {
  DefineTug();
  VehicleDsc& h = DefineTool();
  h.potatoes_harvester = 1;
  HOBJECT tug = Add(kTugMesh, {0, 10, 0});
  HOBJECT harvester = Add(kToolMesh, {0, 10, -4});
  Couple(tug, harvester);
  ToggleTruckCmd2(tug);
  EXPECT_EQ(harvester->hTruck->bCmd2, 1);
  EXPECT_EQ(tug->hTruck->bCmd2, 1);
  // The first command cannot tell the rule apart, since both sides began at 0. Here the harvester
  // is at 0 and the tug at 1: flipping the harvester's own state would give 1, while the opposite
  // of the tug's gives 0.
  harvester->hTruck->bCmd2 = 0;  // stopped by itself
  ToggleTruckCmd2(tug);
  EXPECT_EQ(harvester->hTruck->bCmd2, 0) << "the opposite of the vehicle's";
  EXPECT_EQ(tug->hTruck->bCmd2, 0);
}

class Balers : public ImplementCommands {
 protected:
  void SetUp() override {
    ImplementCommands::SetUp();
    game.Write(kRoundBale, BoxMeshX({-0.6f, -0.6f, -0.6f}, {0.6f, 0.6f, 0.6f}));
    game.Write("vehicles/block.x", BoxMeshX({-0.4f, -0.2f, -0.2f}, {0.4f, 0.2f, 0.2f}));
  }
  // A round baler behind the tug, its output 1 behind its centre.
  HOBJECT RoundBaler() {
    // The baler stands at z -4 and its hay socket 1 behind that, so bales appear at z -5. The tug
    // is kept in a member because the tests give their commands to it.
    DefineTug();
    VehicleDsc& d = DefineTool();
    d.prasa = 1;
    NameSounds(d, d.sound_cmd3_on, d.sound_cmd3_off);
    Socket(kToolMesh, "hay", {0, 0, -1});
    tug = Add(kTugMesh, {0, 10, 0});
    HOBJECT baler = Add(kToolMesh, {0, 10, -4});
    Couple(tug, baler);
    return baler;
  }
  // Output frames until the state changes; the seconds it took.
  float RunUntilStateChanges(HOBJECT baler) {
    // The frame in which the state changes is counted too, so the result can be a little long, and
    // the callers allow a frame or more. The cap of 2000 frames, about 33 s, ends the loop if the
    // state never changes.
    const int32_t state = baler->hTruck->iBaleOutState;
    int frames = 0;
    while (baler->hTruck->iBaleOutState == state && frames < 2000) {
      UpdateBaleOutput(baler);
      ++frames;
    }
    return frames * kFrame;
  }
  HOBJECT tug = nullptr;
};

TEST_F(Balers, ARoundBaleStartsAboveNineTenthsFormsRollsOutAndLiesWithABodyOfItsOwn) {
  HOBJECT baler = RoundBaler();
  HTRUCK& b = *baler->hTruck;
  b.dBalerFill = 0.8999;
  ToggleTruckCmd3(tug);
  EXPECT_EQ(b.iBaleOutState, -1) << "0.8999 is not full";
  EXPECT_DOUBLE_EQ(b.dBalerFill, 0.8999);

  // The limit is the float 0.9, which is about 0.89999998. The double 0.9 is slightly larger and
  // so passes a test for being above it.
  b.dBalerFill = 0.9;
  ToggleTruckCmd3(tug);
  ASSERT_EQ(b.iBaleOutState, 0) << "0.9 passes the single-precision limit";
  EXPECT_EQ(b.dBalerFill, 0.0);
  ASSERT_TRUE(b.hBale);
  // Kept aside because the baler drops its own pointer when the bale is let go, and the checks on
  // the finished bale come after that.
  HOBJECT bale = b.hBale;
  EXPECT_TRUE(bale->bBale);

  // Forming: the timer at 0.5 per second passes 1.44 after 2.88 s.
  EXPECT_NEAR(RunUntilStateChanges(baler), 2.88f, 1.5f * kFrame);
  ASSERT_EQ(b.iBaleOutState, 1);
  b.dBalerFill = 0.95;
  ToggleTruckCmd3(tug);
  EXPECT_EQ(b.iBaleOutState, 1) << "a second command while the bale is in the output does nothing";
  EXPECT_DOUBLE_EQ(b.dBalerFill, 0.95);

  // Leaving: 0.9 at 0.6 per second, then on to 2.8 at 1.9 per second.
  const uint32_t bales = FieldMgr.m_Stats.dwCounter[FieldStats::kBales];
  // 0.9 / 0.6 gives 1.5 s and the remaining 1.9 at 1.9 per second gives 1 s, together 2.5 s or 150
  // frames. The tolerance covers the rounding up to whole frames in both parts.
  EXPECT_NEAR(RunUntilStateChanges(baler), 1.5f + 1.9f / 1.9f, 2.5f * kFrame);
  ASSERT_EQ(b.iBaleOutState, 2);
  EXPECT_EQ(b.hBale, nullptr) << "let go";
  EXPECT_EQ(b.fBaleTilt, 0.0f) << "the flap closed";
  EXPECT_EQ(FieldMgr.m_Stats.dwCounter[FieldStats::kBales], bales + 1);
  ASSERT_TRUE(bale->pbtRigidBody);
  EXPECT_EQ(bale->pbtRigidBody->getCollisionShape()->getShapeType(), CYLINDER_SHAPE_PROXYTYPE);
  EXPECT_FLOAT_EQ(1.0f / bale->pbtRigidBody->getInvMass(), 60.0f);
  // Pushed by 40 against the baler's forward axis (+z here).
  const btVector3 v = bale->pbtRigidBody->getLinearVelocity();
  physics_testing::ExpectNear(v, btVector3(0, 0, -40.0f / 60.0f), 1e-4f, "pushed out behind");
  // The output is at -4 - 1 = -5 and the bale rolls 2.8 further back to about -7.8. With 0.1 of
  // slack it must lie beyond -7.7.
  EXPECT_LT(bale->position.z, baler->position.z - 1.0f - 2.8f + 0.1f) << "rolled back from the output";

  // Released: the timer runs down from about 1.44 at 0.9 per second.
  EXPECT_NEAR(RunUntilStateChanges(baler), 1.44f / 0.9f, 2.5f * kFrame);
  EXPECT_EQ(b.iBaleOutState, -1);
  ToggleTruckCmd3(tug);
  EXPECT_EQ(b.iBaleOutState, 0) << "the output is free again";
}

TEST_F(Balers, ASquareBalersBlockFollowsTheFillAndABaleDropsAboveNinetyEightHundredths) {
  DefineTug();
  VehicleDsc& d = DefineTool();
  d.prasa = 1;
  d.kostkujaca = 1;
  std::strcpy(d.szKostkujacaMesh, "vehicles\\block.x");
  Socket(kToolMesh, "hay", {0, 0, -1});
  Socket(kToolMesh, "hay_out", {0, 0, -2});
  HOBJECT baler = Add(kToolMesh, {0, 10, -4});
  HTRUCK& b = *baler->hTruck;
  ASSERT_TRUE(b.hBalerExtra);
  struct Case {
    double fill;
    bool shown;
  };
  // The block shows above a fill of 0.1, and a fill of exactly 0.98 still drops nothing. Its place
  // moves with the fill: 0.5 puts it at -5 - 0.3 = -5.3, while 0.1 puts it at -4.9, just ahead of
  // the hay socket.
  for (const Case& c : {Case{0.1, false}, Case{0.1000001, true}, Case{0.5, true}, Case{0.98, true}}) {
    SCOPED_TRACE(testing::Message() << "fill " << c.fill);
    b.dBalerFill = c.fill;
    UpdateSquareBalerFill(baler);
    EXPECT_EQ((b.hBalerExtra->flags & FLAG_VISIBLE) != 0, c.shown);
    EXPECT_DOUBLE_EQ(b.dBalerFill, c.fill) << "no bale yet";
    // From "hay" (z -5) toward "hay_out" (z -6) by the fill less 0.2.
    physics_testing::ExpectNear(b.hBalerExtra->position, {0, 10, -5.0f - (static_cast<float>(c.fill) - 0.2f)},
                                1e-5f, "the block");
  }

  b.dBalerFill = 0.99;
  UpdateSquareBalerFill(baler);
  EXPECT_EQ(b.dBalerFill, 0.0);
  EXPECT_FALSE(b.hBalerExtra->flags & FLAG_VISIBLE);
  HOBJECT bale = nullptr;
  // The update returns no handle to the bale it drops, so the test searches the objects in use for
  // the square-bale mark.
  for (StrObject& o : Engine.UsedObjects())
    if (o.bSquareBale) bale = &o;
  ASSERT_TRUE(bale);
  // At the block's point (z -5.79) less the forward axis.
  physics_testing::ExpectNear(bale->position, {0, 10, -6.79f}, 1e-4f, "the dropped bale");
  BodyParams body;
  ASSERT_TRUE(Engine.GetObjectPhysicsParams(bale, &body));
  EXPECT_EQ(body.nKind, 1);
  EXPECT_FLOAT_EQ(body.fMass, 80.0f);
  ASSERT_TRUE(bale->pbtRigidBody);
  // Only the direction is compared, twice as much backward as down; normalizing takes the speed
  // out of the check.
  const btVector3 v = bale->pbtRigidBody->getLinearVelocity().normalized();
  physics_testing::ExpectNear(v, btVector3(0, -40.0f, -80.0f).normalized(), 1e-4f, "pushed out and down");
}

TEST_F(Balers, ARoundBalerWithoutItsBaleMeshStartsNoBaleAndKeepsItsHay) {
  // Both steps come before the baler is made. With the file gone but the mesh still loaded, the
  // bale could be made from memory, and clearing the meshes later would take those of the vehicles
  // already standing.
  std::filesystem::remove(game / kRoundBale);
  MeshMgr.DeleteAllMeshes();  // an earlier test may have left the bale's mesh loaded
  HOBJECT baler = RoundBaler();
  HTRUCK& b = *baler->hTruck;
  // 0.95 is well above the starting limit, so the missing mesh is the one thing left to stop the
  // bale.
  b.dBalerFill = 0.95;
  ToggleTruckCmd3(tug);
  EXPECT_EQ(b.iBaleOutState, -1);
  EXPECT_EQ(b.hBale, nullptr);
  EXPECT_DOUBLE_EQ(b.dBalerFill, 0.95) << "the hay stays in the baler";
}
