// The key-hint list and the world label box: what the builders list at the
// wheel (with a keyboard and with a pad), the lists' limits, the milking
// label's bar (pixels, on lavapipe), and the implement key acting with the
// HUD switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/command_mgr.h"
#include "engine/core/settings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "engine/main_game.h"
#include "engine/object.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "people/pmgr.h"
#include "player/action.h"
#include "player/buildings.h"
#include "player/materials.h"
#include "player/player.h"
#include "render/camera.h"
#include "world/greenhouse.h"
#include "tests/support/hud_messages.h"
#include "tests/support/player_seat.h"
#include "tests/ui/hud_fixture.h"
#include "ui/panel.h"

namespace {

using hud_testing::HudTest;

// A vehicle record on an object of its own, outside any world: what the
// builders and the driving input read of a vehicle.
struct FakeVehicle {
  // The object, its truck and its description point at one another, and both the object and the
  // description are members of this struct. A copy would keep pointers into the original, so tests
  // build each vehicle in place and pass it by reference. The name must fit szName, as strcpy does
  // no length check.
  explicit FakeVehicle(const char* name) {
    object.hTruck = NewTruck();
    object.hTruck->pDsc = &dsc;
    object.hTruck->hObject = &object;
    std::strcpy(dsc.szName, name);
  }
  // The truck is the one part made on the heap, so it is freed here. A vehicle coupled to a
  // longer-lived one has to be uncoupled before it goes out of scope, or the other truck is left
  // with a pointer to a dead object.
  ~FakeVehicle() { DeleteTruck(object.hTruck); }
  HTRUCK& truck() { return *object.hTruck; }
  StrObject object;
  VehicleDsc dsc;
};

// Fixture for the list and label tests: a tractor with its engine running, the default key
// bindings and a camera at a known place. Nearly all inputs are globals such as Player, Action and
// Panel, so a test sets what it needs after Start and TearDown puts it back for the next one.
class KeyHints : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    testing_support::LoadSampleTexts();
    // Expected key names are looked up through these same bindings, so the tests do not depend on
    // which key a command has, just on the list showing the bound one.
    CommandMgr.SetDefaultBindings();
    tractor.dsc.traktor = 1;
    tractor.truck().bEngineOn = 1;
    // The camera at the origin looking along +z.
    Camera.SetPosition({0.0f, 0.0f, 0.0f});
    Camera.SetTransform(Orientation{});
  }
  // The globals outlive the test while the tractor is a member that dies with the fixture, so
  // every pointer to it has to be dropped here. The base class comes last, in the reverse order of
  // SetUp.
  void TearDown() override {
    Player.m_bDrive = false;
    Player.m_hObject = nullptr;
    Player.m_fEnterProgress = 0.0f;
    g_Input.activeDevice = kKeyboardAndMouse;
    Action.m_nFootId = 0;
    Action.m_hFootObject = nullptr;
    g_Settings.DrawHUD = 1;
    Engine.m_bWorldLoaded = false;
    MainGame.m_nFrame = 0;
    HudTest::TearDown();
  }
  // Keeps a pointer to the vehicle's object, not a copy, so the vehicle must live until the last
  // frame or input read of the test.
  void Drive(FakeVehicle& vehicle) {
    Player.m_bDrive = true;
    Player.m_hObject = &vehicle.object;
  }
  // One frame whose HUD pass builds the lists; what the game frame clears
  // before it is cleared here.
  void HudFrame() {
    // Without this the lines of one frame would pile up on those of the frame before. Tests that
    // call HudFrame several times rely on each count being that of the latest frame alone.
    ClearPanelHints();
    Frame(0.02f);
  }
  static std::string Hint(int i) { return Panel.m_szHints[i]; }
  static std::string Text(const char* key) { return TextMgr.GetText(key); }
  // Counts draw calls that have the picture bound at the pixel stage's first resource slot. The
  // result equals the number of icons as long as each icon is a draw of its own; icons batched
  // into one draw would count once.
  size_t DrawsOf(const char* picture) const {
    const uint32_t id = PictureId(picture);
    const auto draws = HudDraws();
    return static_cast<size_t>(std::count_if(draws.begin(), draws.end(), [id](const gpu::DrawCall& d) {
      return d.Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 0) == id;
    }));
  }

  FakeVehicle tractor{"Tractor1"};
};

TEST_F(KeyHints, AtTheWheelOfATractorTheListEndsWithTheCameraAndTheLightsKeys) {
  Start(false);
  Drive(tractor);
  HudFrame();
  const int n = Panel.m_nHints;
  // The checks below index entries 0, n - 2 and n - 1. With at least three lines these are three
  // different entries and none of the indices is negative.
  ASSERT_GE(n, 3);
  EXPECT_EQ(Hint(0), Text(">AT47")) << "the cruise key first";
  EXPECT_EQ(Hint(n - 2), Text(">K16"));
  EXPECT_EQ(Hint(n - 1), Text(">K14"));
  // Texts, keys and pad codes are parallel arrays, so the key at the same index must be the one
  // bound to the command that the line describes.
  EXPECT_STREQ(Panel.m_szHintKeys[n - 2], CommandMgr.GetKeyName(CommandMgr.GetBinding(16)));
  for (int i = 0; i < n; ++i) EXPECT_STREQ(Panel.m_szHintPads[i], "") << "no pad: no pad code on " << Hint(i);
  EXPECT_GT(PanelHintBox().y2, PanelHintBox().y1);
  // Each line takes 30 units, with one more line's worth and 8 units on top: three hints give 4 *
  // 30 + 8 = 128.
  EXPECT_FLOAT_EQ(Panel.m_fHintBoxHeight, (n + 1) * 30.0f + 8.0f) << "the message box goes below the hint box";
}

TEST_F(KeyHints, WithAnXInputPadTheDrivingLinesShowTheRightShoulderButton) {
  Start(false);
  g_Input.activeDevice = 0;
  // The pad-dependent checks mean nothing unless device 0 is taken for a controller of kind 1, so
  // the test stops here if it is not.
  ASSERT_EQ(GetActiveControllerKind(), 1);
  Drive(tractor);
  HudFrame();
  ASSERT_GE(Panel.m_nHints, 3);
  EXPECT_EQ(Hint(0), Text(">K17")) << "the pad's vehicle switch";
  // Every line carries the same pad code, which is why the icon count below must equal the number
  // of lines. It also shows that the code is turned into the RB picture.
  for (int i = 0; i < Panel.m_nHints; ++i) EXPECT_STREQ(Panel.m_szHintPads[i], "#9") << Hint(i);
  EXPECT_EQ(DrawsOf("hud_xbox_rb.dds"), static_cast<size_t>(Panel.m_nHints)) << "one RB icon a line";
}

TEST_F(KeyHints, ANinthHintAndA33rdLabelLineAreDropped) {
  Start(false);
  // The texts are numbered so that the last kept entry shows which one was dropped: entry 7 must
  // still read "hint 7", not "hint 8".
  for (int i = 0; i < 9; ++i) AddPanelHint(("hint " + std::to_string(i)).c_str(), "E", nullptr);
  EXPECT_EQ(Panel.m_nHints, 8);
  EXPECT_EQ(Hint(7), "hint 7");
  // These 32 lines fill entries 0 to 31, all with a progress of -1. The extra line has 0.5
  // instead, so if it wrote its progress into the last entry despite being dropped, the check on
  // entry 31 would catch it.
  for (int i = 0; i < 32; ++i) AddPanelLabel(-1.0f, ("line " + std::to_string(i)).c_str(), nullptr);
  AddPanelLabel(0.5f, "line 32", nullptr);
  EXPECT_EQ(Panel.m_nLabels, 32);
  EXPECT_STREQ(Panel.m_szLabels[31], "line 31");
  EXPECT_EQ(Panel.m_fLabelProgress[31], -1.0f) << "the dropped line's bar went to the last one";
  AddPanelHint("", "E", nullptr);
  EXPECT_EQ(Panel.m_nHints, 8);
}

// The cuts leave room for the terminating zero: 255 characters of a hint, 95 of a label and 7 of a
// key name, so "Backspace" becomes "Backspa". Longer input is shortened rather than refused, and
// the line is still added.
TEST_F(KeyHints, LongTextsAndKeyNamesAreCutToTheirFields) {
  Start(false);
  const std::string longText(300, 'x');
  AddPanelHint(longText.c_str(), "Backspace", "#9");
  EXPECT_EQ(std::strlen(Panel.m_szHints[0]), 255u);
  EXPECT_STREQ(Panel.m_szHintKeys[0], "Backspa");
  AddPanelLabelCounts(longText.c_str(), "Left Shift", 2, 5);
  EXPECT_EQ(std::strlen(Panel.m_szLabels[0]), 95u);
  EXPECT_STREQ(Panel.m_szLabelKeys[0], "Left Sh");
  // A line with counts has no progress bar, so its progress holds the same -1 that a plain line is
  // given. The counts 2 and 5 are kept apart in their own fields.
  EXPECT_EQ(Panel.m_fLabelProgress[0], -1.0f);
  EXPECT_EQ(Panel.m_nLabelDone[0], 2);
  EXPECT_EQ(Panel.m_nLabelTotal[0], 5);
}

// On foot, the first target that holds gives the label: a talk target
// before a place detected on foot, a vehicle for sale before one to drive.
struct TargetCase {
  // The flags are independent, so one case can make several targets hold at once; the label then
  // tells which of them won.
  const char* name;
  bool talk, place, forSale, drivable;
  const char* label;  // text key of the one line, null for none
};

class TargetLabels : public KeyHints, public testing::WithParamInterface<TargetCase> {
 protected:
  // The talk target and the place's object are locals of the test body and already gone by now, so
  // the pointers are cleared before anything else can run a frame. The base fixture resets the
  // foot action but not the action definitions added here.
  void TearDown() override {
    Player.m_hTalkTarget = Player.m_hKupVehicle = Player.m_hVehicleToEnter = nullptr;
    Action.m_Defs.clear();
    KeyHints::TearDown();
  }
};

TEST_P(TargetLabels, TheFirstTargetThatHoldsIsLabelled) {
  const TargetCase& c = GetParam();
  Start(false);
  // Six units straight ahead of the camera, so that the vehicle's label has an anchor on the
  // screen. A vehicle out of view would give no label and the cases could not tell priority from
  // visibility.
  tractor.object.position = {0.0f, 0.0f, 6.0f};
  StrObject villager, chest;
  if (c.talk) Player.m_hTalkTarget = &villager;
  if (c.place) {
    // A place detected on foot is made up of two things, the id of an action and the object it
    // belongs to. The id comes from the definition just added, so the two cannot disagree.
    Action.m_nFootId = Action.AddAction("TREASURE_CHEST")->nId;
    Action.m_hFootObject = &chest;
  }
  if (c.forSale) Player.m_hKupVehicle = &tractor.object;
  if (c.drivable) Player.m_hVehicleToEnter = &tractor.object;
  HudFrame();
  if (!c.label) {
    EXPECT_EQ(Panel.m_nLabels, 0);
    return;
  }
  ASSERT_EQ(Panel.m_nLabels, 1);
  // Finding the text at position 0 means that the label starts with it. The rest is left open
  // because some labels go on with a name, such as the vehicle's after the text of >G13.
  EXPECT_EQ(std::string(Panel.m_szLabels[0]).rfind(Text(c.label), 0), 0u) << Panel.m_szLabels[0];
}

// The drivable vehicle is present in every case and higher targets are added to it. With the place
// and the vehicle both set, for instance, the one label must be that of >AT110, not >G13.
INSTANTIATE_TEST_SUITE_P(
    OnFoot, TargetLabels,
    testing::Values(TargetCase{"DrivableVehicle", false, false, false, true, ">G13"},
                    TargetCase{"VehicleForSale", false, false, true, true, ">NT14"},
                    TargetCase{"PlaceBeforeVehicle", false, true, false, true, ">AT110"},
                    TargetCase{"TalkTargetBeforePlace", true, true, false, true, ">GP20"}),
    [](const testing::TestParamInfo<TargetCase>& p) { return std::string(p.param.name); });

TEST_F(KeyHints, AVehicleLabelWhoseAnchorFallsOffScreenIsNotShown) {
  Start(false);
  // At 40 units to the side and 6 ahead, the vehicle lies about 81 degrees off the view's axis.
  // The second half of the test moves the same vehicle to the middle, which shows that the
  // position alone hid the label.
  tractor.object.position = {-40.0f, 0.0f, 6.0f};  // far left of the view
  Player.m_hVehicleToEnter = &tractor.object;
  HudFrame();
  EXPECT_EQ(Panel.m_nLabels, 0);
  tractor.object.position = {0.0f, 0.0f, 6.0f};
  HudFrame();
  ASSERT_EQ(Panel.m_nLabels, 1);
  EXPECT_EQ(std::string(Panel.m_szLabels[0]), Text(">G13") + " Tractor1");
  // The fixture's TearDown does not reset this pointer, and it leads to a member that dies with
  // the fixture.
  Player.m_hVehicleToEnter = nullptr;
}

// The milking label at a cow: its bar's yellow and shadow-coloured pixels
// along the bar's row in the box's last 100 units.
class MilkingLabel : public KeyHints {
 protected:
  // The cow becomes the object of the place detected on foot, so each test needs to set nothing
  // but its progress. The action must be added first, as its id is what marks the place.
  void SetUp() override {
    KeyHints::SetUp();
    ActionDef* def = Action.AddAction("SPECIAL_MILK_COW");
    ASSERT_NE(def, nullptr);
    Action.m_nFootId = def->nId;
    Action.m_hFootObject = &cow;
  }
  void TearDown() override {
    Action.m_Defs.clear();
    KeyHints::TearDown();
  }
  struct Bar {
    int yellow = 0, shadow = 0;
  };
  // Looks at 18 rows, from 12 units below the top of the label box, over its last span columns,
  // and returns the counts of the row with the most bar-coloured pixels. That way the exact height
  // of the bar need not be known. Colours must match exactly, so blended edge pixels count as
  // neither, which is one reason the callers allow a few pixels of difference. It reads the
  // picture of the last frame, so a frame must have been drawn with the label in it.
  Bar BarPixels(int span = 100) const {
    const PanelBox box = PanelLabelBox();
    Bar bar;
    const int right = static_cast<int>(box.x2);
    for (int y = static_cast<int>(box.y1) + 12; y < static_cast<int>(box.y1) + 30; ++y) {
      Bar row;
      for (int x = right - span; x < right; ++x) {
        const auto p = Pixel(x, y);
        row.yellow += p[0] == 0xec && p[1] == 0xbf && p[2] == 0x1a;
        row.shadow += p[0] == 0x1e && p[1] == 0x22 && p[2] == 0x25;
      }
      // Both counts come from one row, so their sum is the bar's width within the span. Adding up
      // all rows would mix in the bar's height.
      if (row.yellow + row.shadow > bar.yellow + bar.shadow) bar = row;
    }
    return bar;
  }
  float BoxWidth() const { return PanelLabelBox().x2 - PanelLabelBox().x1; }
  StrObject cow;
};

TEST_F(MilkingLabel, AHalfMilkedCowsBarIsHalfFilledAndItsBoxIs100UnitsWider) {
  Start(true);
  cow.fProgress = 0.5f;
  HudFrame();
  ASSERT_EQ(Panel.m_nLabels, 1);
  EXPECT_STREQ(Panel.m_szLabels[0], TextMgr.GetText(">GP35"));
  const float withBar = BoxWidth();
  const Bar half = BarPixels();
  // Rules out an empty result: with no bar drawn, both counts would be 0 and the comparison for
  // equality below would pass.
  EXPECT_GT(half.yellow, 20);
  EXPECT_NEAR(half.yellow, half.shadow, 3) << "half of the bar yellow, the rest in the shadow colour";

  cow.fProgress = 1.5f;
  HudFrame();
  const Bar full = BarPixels();
  // The half-filled bar's two colours together give its full width. If it had 40 yellow and 40
  // shadow pixels, the overfull one must have about 80 yellow, not 120.
  EXPECT_NEAR(full.yellow, half.yellow + half.shadow, 3) << "a progress above 1 fills the bar";
  EXPECT_LE(full.shadow, 2);

  // The same line without a bar: the box is 100 units narrower.
  Panel.m_nLabels = 0;
  // No frame is drawn in between: the box is worked out from the lists as they stand, so replacing
  // the line is enough to change its width. Text and key are the same as before, which leaves the
  // bar as the sole difference.
  AddPanelLabel(-1.0f, TextMgr.GetText(">GP35"), CommandMgr.GetKeyName(CommandMgr.GetBinding(18)));
  EXPECT_NEAR(withBar - BoxWidth(), 100.0f, 0.01f);
}

TEST_F(MilkingLabel, AProgressOfMinusOneDrawsNoBar) {
  Start(true);
  cow.fProgress = -1.0f;
  HudFrame();
  ASSERT_EQ(Panel.m_nLabels, 1);
  // The line's text ends where a bar would; only a bar is yellow there.
  EXPECT_EQ(BarPixels(60).yellow, 0);
}

TEST_F(KeyHints, WithTheHudOffTheImplementKeyStillMarksATramLine) {
  Start(false);
  FakeVehicle seeder("Seeder");
  seeder.dsc.tpath_left = 0;
  // The seeder hangs on the tractor the player drives, so the key has to reach the implement
  // through the coupling and not the driven vehicle itself.
  tractor.truck().hRearPartner = &seeder.object;
  Drive(tractor);
  Player.m_fEnterProgress = 2.0f;
  Engine.m_bWorldLoaded = true;
  MainGame.m_nFrame = 100;
  // With the HUD off no hints are built, so a marker that still moves proves that the key is
  // handled by the driving input and not by the code that lists it.
  g_Settings.DrawHUD = 0;
  ASSERT_EQ(seeder.truck().iMarkerState, 0);
  testing_support::HoldKey(testing_support::kKeyImplement3, true);
  // The key has to be down while the driving input is read. The frame that follows also runs with
  // it held and must not step the marker again.
  Player.ReadDrivingInput();
  HudFrame();
  testing_support::HoldKey(testing_support::kKeyImplement3, false);
  EXPECT_EQ(seeder.truck().iMarkerState, 1) << "the marker starts down";
  EXPECT_EQ(Panel.m_nHints, 0) << "no builder ran";
  Player.ReadDrivingInput();
  EXPECT_EQ(seeder.truck().iMarkerState, 1) << "one press, one step";
  // The seeder is a local and is destroyed at the end of this body, before the tractor, so the
  // tractor must let go of it first.
  tractor.truck().hRearPartner = nullptr;
}

TEST_F(KeyHints, AMowerOnALiftedLinkageIsSwitchedOff) {
  Start(false);
  FakeVehicle mower("Mower");
  mower.dsc.kosiarka = 1;
  mower.truck().bKosiarka = 1;
  mower.truck().bCmd3 = 1;
  // The coupling is entered on both sides, so that the mower can be reached from the tractor and
  // the tractor from the mower.
  mower.truck().hRearPartner = &tractor.object;
  tractor.truck().hRearPartner = &mower.object;
  tractor.truck().dw3PState = 3;  // up
  Drive(tractor);
  Player.m_fEnterProgress = 2.0f;
  Engine.m_bWorldLoaded = true;
  MainGame.m_nFrame = 100;
  // No key is held and no HUD frame is run: reading the driving input is enough to switch off a
  // mower whose linkage is up.
  Player.ReadDrivingInput();
  EXPECT_EQ(mower.truck().bCmd3, 0) << "a lifted mower stops mowing";
  tractor.truck().hRearPartner = nullptr;
}

// --- the labels of what the player faces on foot: villagers, usable
// objects, building parts, material piles and greenhouse planters ---

class FacedLabels : public KeyHints {
 protected:
  void SetUp() override {
    KeyHints::SetUp();
    // The script ties material 1 to the mesh of the pile and names the texts that the labels show.
    // It has to be written before ReadMaterialDefs is called below.
    Script("material_defs.txt", "material -1\ndescription MRepair\nmaterial 1\ndescription MPlanks\nsource " +
                                    std::string(kPile) + "\n");
    Start(false);
    Materials.ReadMaterialDefs();
    for (StrObject* o : {&pile, &store}) {
      o->bUsed = true;
      o->type = OBJ_MESH;
    }
    // The pile is given no material number. Its mesh name equals the source in the script, and
    // that is what makes it a pile of planks.
    std::strcpy(pile.szFileName, kPile);
    pile.position = {0.0f, 0.0f, 3.0f};
    // The store reaches 10 units to each side, so the pile at 3 units ahead lies inside it.
    store.localMin = {-10.0f, -10.0f, -10.0f};
    store.localMax = {10.0f, 10.0f, 10.0f};
  }
  // Targets may point at locals of a test or at members of this fixture, so they go first. The
  // current material is dropped before the definitions it refers to are cleared.
  void TearDown() override {
    Player.m_hTalkTarget = Player.m_hPartTarget = Player.m_hMaterialTarget = Player.m_hBuildingStore = nullptr;
    Player.m_bPartRepairable = Player.m_bPartReplaceable = false;
    Player.m_iHandMode = HAND_EMPTY;
    Player.m_fMaterialTargetAge = 0.0f;
    for (bool& taken : Player.m_bStorageSlotTaken) taken = false;
    Materials.ResetChange();
    Materials.m_iCurrentMaterial = kNoMaterial;
    Materials.ClearMaterialDefs();
    KeyHints::TearDown();
  }
  static std::string Label(int i) { return Panel.m_szLabels[i]; }
  // The label of a command's key, as a line keeps it (7 characters).
  static std::string Key(int command) {
    return std::string(CommandMgr.GetKeyName(CommandMgr.GetBinding(command))).substr(0, 7);
  }
  static std::string UseKey() { return Key(18); }
  static std::string ClickKey() { return Key(12); }

  static constexpr const char* kPile = "prefabs\\buildings\\materials\\planks_pile_nocenter.x";
  StrObject pile, store;
};

TEST_F(FacedLabels, AVillagerIsOfferedByNameOnlyWithAJobOrAConversation) {
  // Static so that the address handed to AllocPostac stays good after the test, since the
  // character is not given back to the manager by deleting it here.
  static CharacterDsc dsc{};
  Postac* p = PMgr.AllocPostac(&dsc);
  ASSERT_TRUE(p);
  StrObject model;
  // This link is what makes the faced object a villager: the player's target is just an object,
  // and the name comes from the character whose model it is.
  p->hModel = &model;
  std::strcpy(p->szDisplayName, "Anna");
  Player.m_hTalkTarget = &model;
  struct Case {
    uint8_t job, dialog;
    bool shown;
  } cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {2, 1, true}};
  // A job or a conversation is enough on its own, and having both still gives one line. With
  // neither, the villager gets no label at all.
  for (const Case& c : cases) {
    p->nJobOffered = c.job;
    p->bOffersDialog = c.dialog;
    HudFrame();
    ASSERT_EQ(Panel.m_nLabels, c.shown ? 1 : 0) << "job " << int(c.job) << ", dialog " << int(c.dialog);
    if (!c.shown) continue;
    EXPECT_EQ(Label(0), Text(">GP21") + " Anna");
    EXPECT_EQ(Panel.m_szLabelKeys[0], UseKey());
    EXPECT_FLOAT_EQ(Panel.m_fLabelOffset, 12.0f);
  }
  // The manager's character outlives the local model, so the link is cut here.
  p->hModel = nullptr;
  p->path.bInUse = false;
}

TEST_F(FacedLabels, AUsableObjectOffersItsUseUntilItsActionHasRun) {
  // No character has this object as its model, so it is labelled as something to use and not as a
  // villager.
  StrObject gate;
  Player.m_hTalkTarget = &gate;
  HudFrame();
  ASSERT_EQ(Panel.m_nLabels, 1);
  EXPECT_EQ(Label(0), Text(">GP20"));
  EXPECT_EQ(Panel.m_szLabelKeys[0], UseKey());
  gate.bActionDone = true;
  HudFrame();
  ASSERT_EQ(Panel.m_nLabels, 1);
  EXPECT_EQ(Label(0), Text(">AT50"));
  EXPECT_STREQ(Panel.m_szLabelKeys[0], "") << "nothing for the use key to do";
}

TEST_F(FacedLabels, ABuildingPartShowsItsNameAndOneCirclePerUnitOfWorkDoneSoFar) {
  BuildingDef barn;
  barn.nParts = 1;
  // The part is found by its id, 7, and not by its place in the list, which is 0. The wall carries
  // the same id.
  barn.parts[0].nId = 7;
  barn.parts[0].nMaterial = -1;
  std::strcpy(barn.parts[0].szText, "Barn wall");
  StrObject wall;
  wall.bUsed = true;
  wall.pBuilding = &barn;
  wall.nBuildingPartId = 7;
  wall.fWorkAmount = 3.0f;
  Player.m_hPartTarget = &wall;
  Player.m_iHandMode = HAND_REPAIR;
  Player.m_bPartRepairable = true;
  HudFrame();
  ASSERT_EQ(Panel.m_nLabels, 2);
  EXPECT_EQ(Label(0), Text(">GP24") + " Barn wall");
  EXPECT_EQ(Label(1), Text(">GP22") + " " + Text(">MRepair"));
  EXPECT_EQ(Panel.m_szLabelKeys[1], ClickKey());
  EXPECT_EQ(Panel.m_nLabelTotal[1], 3) << "the part's work";
  EXPECT_EQ(Panel.m_nLabelDone[1], 0);
  // Two presses' work is done of a change on this part.
  Materials.m_bChangeActive = true;
  // Progress counts for this label because the running change is aimed at this very wall.
  Materials.m_hChangeTarget = &wall;
  Materials.m_iChangeMaterial = kNoMaterial;
  Materials.m_fWorkNeeded = 3.0f;
  // With 2.4 of 3 units of work done, 2 circles count as done: the unit under way does not add a
  // third.
  Materials.m_fProgress = 2.4f;
  HudFrame();
  ASSERT_EQ(Panel.m_nLabels, 2);
  EXPECT_EQ(Panel.m_nLabelDone[1], 2);
  Materials.m_bChangeActive = false;
  Materials.m_hChangeTarget = nullptr;

  // The material hands rebuild with the current material; a part the
  // material cannot change gets its name only.
  Player.m_iHandMode = HAND_BUILD;
  Materials.m_iCurrentMaterial = 1;
  Player.m_bPartReplaceable = true;
  HudFrame();
  ASSERT_EQ(Panel.m_nLabels, 2);
  EXPECT_EQ(Label(1), Text(">GP23") + " " + Text(">MPlanks"));
  Player.m_bPartReplaceable = false;
  HudFrame();
  EXPECT_EQ(Panel.m_nLabels, 1);

  Player.m_iHandMode = HAND_PART_TARGET;
  HudFrame();
  ASSERT_EQ(Panel.m_nLabels, 1);
  EXPECT_EQ(Label(0), "Barn wall 7") << "the part-targeting hands name the part and its number";
  Player.m_iHandMode = HAND_EMPTY;
  HudFrame();
  EXPECT_EQ(Panel.m_nLabels, 0) << "empty hands have nothing to do to a part";
}

TEST_F(FacedLabels, AMaterialPileIsLabelledAfterASecondByWhatTheUseKeyDoesThere) {
  // The tests need no more than its address: a pile that points at any building part counts as a
  // building's stock.
  static BuildingPart registered;
  struct Case {
    const char* name;
    bool part, inStore, storeFull;
    uint32_t units;
    std::string line;  // empty for no label
  } cases[] = {
      {"Pile", false, false, false, 7, Text(">GP25") + " " + Text(">MPlanks") + " (7 " + Text(">MS30b") + ")"},
      {"PileOfMany", false, false, false, 250,
       Text(">GP25") + " " + Text(">MPlanks") + " (100 " + Text(">MS30b") + ")"},
      {"BuildingsStock", true, false, false, 7, Text(">GP25") + " " + Text(">MPlanks")},
      {"InTheStore", true, true, false, 7,
       Text(">NT14") + " " + Text(">MPlanks") + " (200 " + Text(">MCash") + ")"},
      {"StoreFull", true, true, true, 7, Text(">AT93")},
  };
  Player.m_hMaterialTarget = &pile;
  for (const Case& c : cases) {
    pile.pBuildingPart = c.part ? &registered : nullptr;
    // The label gives at most 100 units, so 250 reads as 100 while 7 reads as 7.
    pile.nMaterialCount = c.units;
    Player.m_hBuildingStore = c.inStore ? &store : nullptr;
    // One free slot would be enough to buy into, so a full store needs all of them taken.
    for (bool& taken : Player.m_bStorageSlotTaken) taken = c.storeFull;
    Player.m_fMaterialTargetAge = 0.5f;
    HudFrame();
    EXPECT_EQ(Panel.m_nLabels, 0) << c.name << ": acquired half a second ago";
    // Exactly one second is already enough. Testing 0.5 first with the same pile shows that its
    // age alone held the label back.
    Player.m_fMaterialTargetAge = 1.0f;
    HudFrame();
    ASSERT_EQ(Panel.m_nLabels, 1) << c.name;
    EXPECT_EQ(Label(0), c.line) << c.name;
  }
}

TEST_F(KeyHints, AGreenhousePlantersLabelFollowsItsStageWhereverThePlanterFalls) {
  Start(false);
  CGrhouseMgr& g = Greenhouse;
  StrObject house;
  house.bUsed = true;
  house.type = OBJ_MESH;
  house.localMin = {-20.0f, -5.0f, -20.0f};
  house.localMax = {20.0f, 5.0f, 20.0f};
  // The greenhouse's box spans 20 units each way, so both the camera at the origin and the planter
  // 5 units behind it are inside.
  g.m_Greenhouses[0].hObject = &house;
  g.m_dwGreenhouses = 1;
  g.m_dwTreeDefs = 2;
  std::strcpy(g.m_TreeDefs[0].szName, "Tomato");
  std::strcpy(g.m_TreeDefs[1].szName, "Pepper");
  GrhousePlanter planter;
  planter.vPosition = {0.0f, 0.0f, -5.0f};  // behind the camera: off the screen
  planter.bPlanted = 1;
  // Picks the second kind, Pepper. A label that ignored the planter's kind and took the first
  // would read Tomato.
  planter.kindBits = 1;
  g.m_pTarget = &planter;
  struct Case {
    uint8_t stage;
    std::string line;
  } cases[] = {{kStageSeedling, Text(">OR21") + " (Pepper)"},
               {kStageSmall, ""},
               {kStageGreen, ""},
               {kStageRipe, Text(">GP25") + " Pepper"}};
  // A planter is labelled when there is something to do, as a seedling and when ripe; the two
  // stages in between give no line.
  for (const Case& c : cases) {
    planter.stage = c.stage;
    HudFrame();
    ASSERT_EQ(Panel.m_nLabels, c.line.empty() ? 0 : 1) << "stage " << int(c.stage);
    if (!c.line.empty()) {
      EXPECT_EQ(std::string(Panel.m_szLabels[0]), c.line);
    }
  }
  g.m_bPreview = true;
  // Two kinds are present, so a selection of 5 is brought down to index 1, Pepper. The ripe
  // planter is still the target, yet there is one line: the preview's label takes the place of the
  // planter's.
  Player.m_iSelectedSeedling = 5;  // beyond the kinds present
  HudFrame();
  ASSERT_EQ(Panel.m_nLabels, 1);
  EXPECT_EQ(std::string(Panel.m_szLabels[0]), Text(">OR20") + " Pepper") << "the selection is kept to the kinds";
  // The greenhouse manager is a global that the fixture's TearDown does not touch, and it points
  // at the local house and planter, so it is emptied here.
  g.m_bPreview = false;
  Player.m_iSelectedSeedling = -1;
  g.m_pTarget = nullptr;
  g.m_dwTreeDefs = 0;
  g.m_dwGreenhouses = 0;
  g.m_Greenhouses[0].hObject = nullptr;
}

}  // namespace
