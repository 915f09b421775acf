// The menu: its page machine and Esc, game speed and keys.cfg around an
// open menu, hover and clicks on release, the screen grab; the main, load,
// save and confirmation pages over the save manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/core/file_mgr.h"
#include "engine/core/program.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "platform/font/font_wrapper.h"
#include "platform/gpu/faults.h"
#include "player/action.h"
#include "player/inventory.h"
#include "player/items.h"
#include "ui/panel.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "engine/mouse.h"
#include "engine/save_mgr.h"
#include "render/d3dmain.h"
#include "render/env_probe.h"
#include "tests/ui/hud_fixture.h"
#include "tests/ui/menu_fixture.h"
#include "ui/menu.h"
#include "world/terrain.h"

namespace {

using menu_testing::kSixtieth;
using menu_testing::MenuTest;

// The Windows virtual-key code of Esc, as OnKey takes it.
constexpr uint32_t kEsc = 27;

TEST_F(MenuTest, EscOutsideAWorldGoesFromTheMainPageToTheQuitPageAndBack) {
  Start(false);
  OpenAt(0);
  ASSERT_TRUE(Menu.m_bActive);
  // Outside a world Esc only requests the other page, and the following Step makes the change. The
  // menu must stay open, as there is no game to return to.
  Menu.OnKey(kEsc);
  Step();
  EXPECT_EQ(Menu.m_nPage, 100);
  Menu.OnKey(kEsc);
  Step();
  EXPECT_EQ(Menu.m_nPage, 0);
  EXPECT_TRUE(Menu.m_bActive);
}

TEST_F(MenuTest, EscInAWorldClosesFromEveryPageButTheQuitPage) {
  Start(false);
  Engine.m_bWorldLoaded = true;
  for (MenuPage page : {0, 1, 2, 3, 4, 5, 8, 12, 110, 33}) {
    OpenAt(page);
    // In a world the menu closes within OnKey itself, so no Step is needed before looking.
    Menu.OnKey(kEsc);
    EXPECT_FALSE(Menu.m_bActive) << "page " << page;
    // Makes sure that the next page opens from a closed menu even if the expectation above failed,
    // since On is ignored while open.
    Menu.Off();
  }
  OpenAt(100);
  Menu.OnKey(kEsc);
  Step();
  EXPECT_TRUE(Menu.m_bActive);
  EXPECT_EQ(Menu.m_nPage, 0);
}

TEST_F(MenuTest, APadsBackButtonActsAsEscOnceThePageIsASecondOld) {
  Start(false);
  Engine.m_bWorldLoaded = true;
  g_Input.activeDevice = 0;  // the first XInput pad
  // The button is down before the page opens and stays down, as when the press that opened the
  // menu is still held. It must not close the page at once.
  g_Input.buttons[13] = 1;
  OpenAt(5);
  // OpenAt has already run one frame, so this makes 31 frames, about 0.52 s. The next 31 bring it
  // to 62, about 1.03 s, just past the second.
  Step(30);
  EXPECT_TRUE(Menu.m_bActive) << "half a second";
  Step(31);
  EXPECT_FALSE(Menu.m_bActive);
  // Input state is global, so later tests would otherwise start with a pad whose button is down.
  g_Input.buttons[13] = 0;
  g_Input.activeDevice = kKeyboardAndMouse;
}

TEST_F(MenuTest, OpeningWhileOpenChangesNothing) {
  Start(false);
  OpenAt(0);
  const size_t items = Menu.Items().size();
  Menu.On(5);
  Step();
  EXPECT_EQ(Menu.m_nPage, 0);
  // The second call must not leave a request behind either, or the page would change at a later
  // frame.
  EXPECT_EQ(Menu.m_nRequestedPage, -1);
  EXPECT_EQ(Menu.Items().size(), items);
}

TEST_F(MenuTest, GameSpeedIsRealTimeWhileOpenAndComesBackAtClose) {
  Start(false);
  // The speed found at opening is what closing restores. The 4 set while the menu is open is
  // overwritten by the next update and must not replace the remembered 10.
  g_Settings.GlobalTimeSpeed = 10.0f;
  OpenAt(0);
  EXPECT_FLOAT_EQ(g_Settings.GlobalTimeSpeed, 1.0f);
  g_Settings.GlobalTimeSpeed = 4.0f;  // the console meanwhile: the menu holds it at 1
  Step();
  EXPECT_FLOAT_EQ(g_Settings.GlobalTimeSpeed, 1.0f);
  Menu.Off();
  EXPECT_FLOAT_EQ(g_Settings.GlobalTimeSpeed, 10.0f);
}

TEST_F(MenuTest, EveryCloseRewritesTheKeysFile) {
  Start(false);
  // Two rounds, so that a file written at the first close alone would not pass.
  for (int round = 0; round < 2; ++round) {
    // Removing the file before the page opens, and finding it still absent afterwards, shows that
    // the close is what writes it. In the first round there may be nothing to remove, which remove
    // accepts.
    std::filesystem::remove(std::filesystem::path(user.path()) / "Tillholm/Save/keys.cfg");
    OpenAt(0);
    EXPECT_FALSE(KeysFileExists());
    Menu.Off();
    EXPECT_TRUE(KeysFileExists()) << "close " << round + 1;
  }
}

TEST_F(MenuTest, AClickIsTheReleaseOverTheItemUnderTheCursor) {
  Start(false);
  OpenAt(0);
  Step(30);  // faded in
  // The page follows the item under the release, here quit, and not the one where the button went
  // down.
  Click(3, 5);  // pressed on the options, released on quit
  Step();
  EXPECT_EQ(Menu.m_nPage, 100);

  // With true the page is built at once, so its items can be looked up without a Step.
  Menu.SetPage(0, true);
  MoveOnto(*Menu.FindItem(3));
  Button(true);
  MoveTo(1000, 20);  // over nothing
  Button(false);
  Step();
  EXPECT_EQ(Menu.m_nPage, 0) << "a release over nothing does nothing";
}

TEST_F(MenuTest, OfTwoOverlappingItemsTheFirstMadeGetsTheHover) {
  Start(false);
  OpenAt(33);  // a page without a setup of its own
  // The coordinates are given as top, then left, right and bottom. The two boxes share the area
  // from 150 to 300 across and 150 to 200 down: (250, 175) lies in both, (350, 225) in the second
  // alone.
  Menu.AddFramedItem(100, MENU_BUTTON, "first", 100, 300, 200, 1.0f, 0, false, 0);
  Menu.AddFramedItem(200, MENU_BUTTON, "second", 150, 400, 250, 1.0f, 0, false, 0);
  MoveTo(250, 175);
  Step();
  ASSERT_NE(Menu.HoveredItem(), nullptr);
  EXPECT_EQ(Menu.HoveredItem()->nId, 0);
  MoveTo(350, 225);
  Step();
  EXPECT_EQ(Menu.HoveredItem()->nId, 1);
}

// Hover sounds started so far.
int HoverSounds() {
  int n = 0;
  // Counts the started sounds by name along the manager's list. Nothing updates the sound manager
  // in these tests, so no record ends and the count can only grow.
  for (const SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext)
    n += std::strcmp(s->szName, "sfx\\system\\menu.wav") == 0;
  return n;
}

TEST_F(MenuTest, TheHoverSoundPlaysWhenTheHoverMovesToAnotherItemOnly) {
  Start(false);
  OpenAt(33);
  Menu.AddFramedItem(100, MENU_BUTTON, "one", 100, 300, 140, 1.0f, 0, false, 0);
  Menu.AddFramedItem(100, MENU_BUTTON, "two", 200, 300, 240, 1.0f, 0, false, 0);
  MoveTo(200, 120);
  // The cursor arrives on the first item, which starts the first sound; staying there and then
  // leaving for empty space start none.
  Step();
  EXPECT_EQ(HoverSounds(), 1);
  Step();
  MoveTo(600, 600);  // off every item
  Step();
  EXPECT_EQ(HoverSounds(), 1);
  MoveTo(200, 220);
  Step();
  EXPECT_EQ(HoverSounds(), 2);
}

TEST_F(MenuTest, ATextFieldTakes31CharactersAndEscEndsItsEditingOnly) {
  Start(false);
  OpenAt(33);
  // Starts with two characters, so 29 of the 40 typed fit and the other 11 are dropped.
  Menu.AddFramedItem(100, MENU_TEXT_FIELD, "ab", 100, 300, 140, 1.0f, 0, false, 0);
  MoveTo(200, 120);
  // A click on the field starts its editing, with the cursor behind the last character.
  Button(true);
  Button(false);
  ASSERT_EQ(Menu.m_nEdited, 0);
  Menu.OnKey(46);  // Delete at the end: nothing
  Menu.OnKey(0x10);  // Shift: upper case
  for (int i = 0; i < 40; ++i) Menu.OnKey('X');
  Menu.OnKeyUp(0x10);
  // The full field takes no further character, whatever the key.
  Menu.OnKey(0xBE);
  EXPECT_EQ(std::string(Menu.FindItem(0)->szText), "ab" + std::string(29, 'X'));
  Menu.OnKey(37);  // Left, then Backspace takes the X before the cursor
  // With 28 X left and the cursor before the last of them, the Q goes in between: 2 + 27 + 1 + 1 =
  // 31 characters, full again.
  Menu.OnKey(8);
  Menu.OnKey('Q');  // lower case without Shift
  EXPECT_EQ(std::string(Menu.FindItem(0)->szText), "ab" + std::string(27, 'X') + "qX");
  // Esc is used up by the editing, so it neither closes the menu nor requests another page.
  Menu.OnKey(kEsc);
  EXPECT_EQ(Menu.m_nEdited, -1);
  EXPECT_TRUE(Menu.m_bActive);
  EXPECT_EQ(Menu.m_nRequestedPage, -1) << "the page stays";
}

TEST_F(MenuTest, TheGrabOfA1024By768ScreenIs512By384InBlueGreenRedOrder) {
  // The draws have to be executed for the grab to find pixels to copy.
  Start(true);
  Frame(kSixtieth);  // the backdrop, R 64 G 128 B 192
  Menu.GrabScreenshot();
  // The step is 1024 / 512 = 2, so every second pixel is taken both ways: 512 by 384, at three
  // bytes each.
  ASSERT_EQ(Menu.m_ScreenGrab.width, 512);
  ASSERT_EQ(Menu.m_ScreenGrab.height, 384);
  ASSERT_EQ(Menu.m_ScreenGrab.pixels.size(), 512u * 384u * 3u);
  // The 32-bit pixel of an RGBA copy holds red in bits 0..7: bits 16..23 first.
  for (size_t at : {size_t{0}, Menu.m_ScreenGrab.pixels.size() / 2 / 3 * 3, Menu.m_ScreenGrab.pixels.size() - 3}) {
    EXPECT_NEAR(Menu.m_ScreenGrab.pixels[at], kBackdrop[2], 1) << at;
    EXPECT_NEAR(Menu.m_ScreenGrab.pixels[at + 1], kBackdrop[1], 1) << at;
    EXPECT_NEAR(Menu.m_ScreenGrab.pixels[at + 2], kBackdrop[0], 1) << at;
  }
}

TEST_F(MenuTest, AScreenNarrowerThan512IsGrabbedPixelForPixel) {
  // Starts the device directly at this size, since Start would make it 1024 by 768.
  ASSERT_EQ(StartDevice(320, 240), S_OK);
  Menu.GrabScreenshot();  // a step of 320 / 512 = 0 would divide by zero
  // The width stays 512 although the screen has only 320 columns; the height is the screen's own
  // 240.
  EXPECT_EQ(Menu.m_ScreenGrab.width, 512);
  EXPECT_EQ(Menu.m_ScreenGrab.height, 240);
}

TEST_F(MenuTest, AGrabWhoseCopyCannotBeMadeStaysEmpty) {
  Start(false);
  // Set after Start, so that the first texture to fail is the grab's own copy and not one of the
  // HUD's.
  gpu::FailNth(gpu::Fault::Texture, 1);
  Menu.GrabScreenshot();
  // Cleared before anything else makes a texture, because the fault setting outlives the call.
  gpu::ClearFaults();
  EXPECT_EQ(Menu.m_ScreenGrab.width, 0);
  EXPECT_TRUE(Menu.m_ScreenGrab.pixels.empty());
  EXPECT_TRUE(Logged("FAILED to create EMenu def target m_pScreenGrabTexture!"));
}

// --- the main, load, save and confirmation pages ---

TEST_F(MenuTest, WithoutASaveTheLoadButtonIsHidden) {
  // SetUp leaves only a .keep in the save folder, so there is nothing to load.
  Start(false);
  OpenAt(0);
  EXPECT_TRUE(Menu.FindItem(1)->bHidden);
  EXPECT_TRUE(Menu.FindItem(2)->bHidden) << "no save outside a world";
  EXPECT_FALSE(Menu.FindItem(0)->bHidden);
}

TEST_F(MenuTest, StartQueuesTheFirstMapOutsideAWorldAndAsksFirstInOne) {
  Start(false);
  OpenAt(0);
  Step(30);
  Click(0, 0);
  EXPECT_FALSE(Menu.m_bActive);
  EXPECT_STREQ(Engine.m_szWorldToStart, "maps\\map1.map");

  // Clears the map queued by the first half; otherwise the check that nothing is queued could not
  // tell the two clicks apart.
  Engine.m_szWorldToStart[0] = 0;
  Engine.m_bWorldLoaded = true;
  OpenAt(0);
  Step(30);
  Click(0, 0);
  Step();
  EXPECT_TRUE(Menu.m_bActive);
  // Page 12 asks for confirmation, since a new start would give up the world that is loaded.
  EXPECT_EQ(Menu.m_nPage, 12);
  EXPECT_STREQ(Engine.m_szWorldToStart, "");
}

TEST_F(MenuTest, AnEmptySlotHidesLoadDeleteAndCheckOnTheLoadPageButOnlyDeleteOnTheSavePage) {
  Start(false);
  Engine.m_bWorldLoaded = true;
  // SetUp writes no save, so this slot is empty. Item 1 is Load on page 2 but Save on page 3,
  // which is why only there it stays visible.
  SaveMgr.m_nCurrentSlot = 4;
  OpenAt(2);
  for (int id : {1, 2, 3}) EXPECT_TRUE(Menu.FindItem(id)->bHidden) << "load page, item " << id;
  EXPECT_FALSE(Menu.FindItem(4)->bHidden) << "Back";
  Menu.SetPage(3, true);
  EXPECT_FALSE(Menu.FindItem(1)->bHidden) << "saving into an empty slot";
  EXPECT_TRUE(Menu.FindItem(2)->bHidden);
  EXPECT_FALSE(Menu.FindItem(3)->bHidden);
}

TEST_F(MenuTest, TheIntegrityCheckShowsItsNoticeUntilItRunsAndItsResultFor5Seconds) {
  Start(false);
  Engine.m_bWorldLoaded = true;
  OpenAt(2);
  // The slot is empty, so the page has hidden the check button and a click would find nothing to
  // press.
  Menu.FindItem(3)->bHidden = false;  // as over a valid slot
  Step(30);
  // The countdown holds the check back until the notice has been drawn. Without that delay a long
  // check would run before the player saw why the game stands still.
  Click(3, 3);
  EXPECT_GT(Menu.m_nIntegrityCountdown, 0) << "the notice is drawn this frame";
  Step();
  EXPECT_GT(Menu.m_nIntegrityCountdown, 0);
  EXPECT_FALSE(Menu.m_bIntegrityResult);
  Step();
  EXPECT_EQ(Menu.m_nIntegrityCountdown, 0);
  EXPECT_TRUE(Menu.m_bIntegrityResult) << "the check ran";
  // Five seconds are 300 frames. Looking after 298 and again after 301 leaves a margin for the
  // rounding of the summed frame times.
  Step(298);  // 4.97 s
  EXPECT_TRUE(Menu.m_bIntegrityResult);
  Step(3);
  EXPECT_FALSE(Menu.m_bIntegrityResult);
}

TEST_F(MenuTest, ASaveRequestTheManagerRefusesClosesTheMenuWithoutTheSavingMessage) {
  Start(false);
  Engine.m_bWorldLoaded = true;
  for (bool refused : {true, false}) {
    // A running action is what makes the manager turn the request down.
    Action.m_bActionRunning = refused;
    // The message count starts at zero in each round, so that it tells of this click alone.
    Panel.m_nInfos = 0;
    SaveMgr.m_bSavePending = false;
    OpenAt(3);
    Step(30);
    Click(1, 1);
    EXPECT_FALSE(Menu.m_bActive);
    EXPECT_EQ(SaveMgr.m_bSavePending, !refused);
    EXPECT_EQ(Panel.m_nInfos, refused ? 0 : 1) << (refused ? "refused" : "taken");
  }
  Action.m_bActionRunning = false;
  // The accepted request was only queued, so it is withdrawn before the next test.
  SaveMgr.m_bSavePending = false;
}

TEST_F(MenuTest, QuitAsksAndYesEndsTheProgram) {
  Start(false);
  Engine.m_bQuit = false;
  OpenAt(0);
  Step(30);
  Click(5, 5);
  Step(30);
  ASSERT_EQ(Menu.m_nPage, 100);
  // On the quit page item 2 is No and leads back to the main page; item 1 is Yes.
  Click(2, 2);  // No
  Step();
  EXPECT_EQ(Menu.m_nPage, 0);
  Menu.SetPage(100, true);
  Step(30);
  Click(1, 1);
  EXPECT_FALSE(Menu.m_bActive);
  EXPECT_TRUE(Engine.m_bQuit);
  // The flag is global, so it is taken back for the tests that follow.
  Engine.m_bQuit = false;
}

// --- the inventory grid ---

class MenuGrid : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    game.Write("scripts/lockit/text_keys.txt", ">NT110 Food\n>MS57 Price:\n>MCash Cash\n");
    EFileMgr::AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
    // The tooltip's "Food" and "Price:" come from these texts, so they are loaded before any grid
    // is drawn.
    TextMgr.Init("");
    ItemDef& apple = ItemMgr.m_Items[0];
    apple = ItemDef{};
    std::snprintf(apple.szName, sizeof apple.szName, "apple");
    apple.nId = HashName("apple");
    std::snprintf(apple.szTitle, sizeof apple.szTitle, "Apple");
    // Longer than one tooltip line, so that the wrapping can be seen.
    std::snprintf(apple.szDescription, sizeof apple.szDescription,
                  "A red apple from the orchard behind the farmhouse, sweet and crisp.");
    apple.fFood = 25.0f;
    apple.fPrice = 3.5f;
    ItemMgr.m_nItems = 1;
    block.Reset(kInventoryOwner, "Storage");
    // Three apples go into the empty block and fill its first cell; the other cells stay empty.
    block.items.AddById(apple.nId, 3);
  }
  void TearDown() override {
    // The menu may still point at this test object's block, which is about to go.
    Menu.SetTradePartner(nullptr, false, false, nullptr);
    ItemMgr.Reset();
    TextMgr.ForgetTexts();
    MenuTest::TearDown();
  }
  // One frame of the open menu, then the grid drawn centred on 512.
  void DrawGrid() {
    // The grid is drawn directly and not through Menu.Render, so the test's own block, selection
    // and bounds are the ones used. The call needs the 2D drawing state around it.
    Step();
    ERect::Begin2D();
    Menu.DrawInventoryGrid(512.0f, &block, &selected, &left, &right, &top, &bottom, false);
    ERect::End2D();
  }
  std::vector<std::string> TooltipLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < Menu.m_nTooltipLines; ++i) lines.emplace_back(Menu.m_szTooltip[i]);
    return lines;
  }

  InventoryBlock block{};
  // The chosen cell's index, or -1 for none; the grid both reads and writes it.
  int selected = -1;
  float left = 0, right = 0, top = 0, bottom = 0;
};

TEST_F(MenuGrid, TheGridIsFiveCellsOf58And4ApartAcrossFrom110To488) {
  Start(false);
  // With the last argument true the bounds are given without a block and outside Begin2D. With
  // false, a missing block closes the menu.
  Menu.DrawInventoryGrid(512.0f, nullptr, &selected, &left, &right, &top, &bottom, true);
  // Half the width is 2.5 cells and two gaps: 145 + 8 = 153, so the grid runs from 359 to 665.
  // Downwards, six cells and five gaps give 348 + 20 + 120 = 488.
  EXPECT_FLOAT_EQ(left, 512.0f - (58 * 2.5f + 8));
  EXPECT_FLOAT_EQ(right, 512.0f + (58 * 2.5f + 8));
  EXPECT_FLOAT_EQ(top, 110.0f);
  EXPECT_FLOAT_EQ(bottom, 4 * 5 + 58 * 6 + 120.0f);
}

TEST_F(MenuGrid, AFilledCellUnderTheCursorShowsTheItemAndAPressSelectsIt) {
  Start(false);
  Menu.SetTradePartner(&block, false, false, nullptr);  // the exchange page closes without one
  OpenAt(40);
  MoveTo(512.0f - 153.0f + 29.0f, 124.0f + 29.0f);  // the first cell's middle
  DrawGrid();
  // The description breaks between words and the first line keeps its trailing space. Hovering
  // shows all this but selects nothing until the button goes down.
  EXPECT_EQ(TooltipLines(), (std::vector<std::string>{"Apple", "A red apple from the orchard behind the ", "farmhouse, sweet and crisp.", "Food +25"}));
  EXPECT_EQ(selected, -1);
  Mouse.m_State.buttons[0] = 1;
  DrawGrid();
  EXPECT_EQ(selected, 0);
  Mouse.m_State.buttons[0] = 0;

  // With the partner's prices the price comes last.
  Menu.SetTradePartner(&block, true, false, nullptr);
  DrawGrid();
  EXPECT_EQ(TooltipLines().back(), "Price: 3.50 Cash.");
  // An empty cell is no selection; the tooltip stays empty off the items.
  selected = 7;
  MoveTo(900.0f, 700.0f);
  DrawGrid();
  EXPECT_EQ(selected, -1);
  EXPECT_EQ(Menu.m_nTooltipLines, 0);
}

TEST_F(MenuGrid, WithoutABlockTheMenuCloses) {
  Start(false);
  // The page itself opens with a valid block, so what closes the menu is the drawing call without
  // one.
  Menu.SetTradePartner(&block, false, false, nullptr);
  OpenAt(40);
  ASSERT_TRUE(Menu.m_bActive);
  ERect::Begin2D();
  Menu.DrawInventoryGrid(512.0f, nullptr, &selected, &left, &right, &top, &bottom, false);
  ERect::End2D();
  EXPECT_FALSE(Menu.m_bActive);
  EXPECT_TRUE(Logged("Wylaczam bo !inv"));
}

// --- the settings pages ---

class MenuSettings : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    game.Write("scripts/lockit/text_keys.txt",
               ">MAO3o Music off\n>MAO4 Music\n>CMDS S\n>CMDW W\n>CMDMButton0 Mouse 1\n>LV04 Medium\n>MV35 Custom\n"
               ">AT20 Steering\n>AT21 Hard\n>AT22 Easy\n>AT97 Camera follows\n>AT98 Autosave\n>MOn On\n>MOff Off\n"
               ">AT89 Reduced detail\n>AT92 Choose the other card\n");
    EFileMgr::AddFile("GameText", "scripts\\lockit\\text_keys.txt", true);
    TextMgr.Init("");
    // Every test starts from the default keys, whatever an earlier one has bound.
    CommandMgr.SetDefaultBindings();
    CommandMgr.UpdateKeyNames();
  }
  void TearDown() override {
    g_D3DMain.m_VideoSettings.Windowed = 0;
    g_KeySettings = KeySettings{};
    // A key left down would be taken as pressed by the next test that captures one.
    for (int code = 0; code < kKeyCodes; ++code) CommandMgr.SetKeyState(code, false);
    TextMgr.ForgetTexts();
    MenuTest::TearDown();
  }
  // One frame of the open menu: its update, then its drawing.
  static void Frame() {
    Step();
    Menu.Render();
  }
  // The centre of a controls row's key name.
  static void MoveOntoRow(int row) { MoveTo(572.0f, 90.0f + 30.0f * static_cast<float>(row) + 15.0f); }
  static void Mouse0(bool down) {
    // The button is reported twice: in the mouse state, which the menu's clicks use, and as a key
    // code, which lets it be bound to a command. Button sets only the first.
    Mouse.m_State.buttons[0] = down;
    CommandMgr.SetKeyState(kMouseButtonCode, down);
    Frame();
  }
  static bool DrawnText(const char* text) {
    // Widens the text unit by unit, which is right for ASCII. As records pile up, a test about one
    // frame clears them first.
    const std::u16string wanted(text, text + std::strlen(text));
    for (const font::DrawRecord& record : font::DrawRecords())
      if (record.text == wanted) return true;
    return false;
  }
};

TEST_F(MenuSettings, TheMusicSliderBelow6PercentSilencesTheMusicAndRaisingItBringsItBack) {
  Start(false);
  Engine.m_bWorldLoaded = true;
  OpenAt(1);
  // Below the 0.06 limit, so the drawn frame pulls the volume to 0 and turns the music off.
  // Raising it to 0.5 must also turn the music on again, not just change the number.
  g_KeySettings.MusicVolume = 0.05f;
  Frame();
  EXPECT_FLOAT_EQ(g_KeySettings.MusicVolume, 0.0f);
  EXPECT_FALSE(g_KeySettings.MusicOn);
  EXPECT_STREQ(Menu.m_Sliders[4].szLabel, "Music off");
  g_KeySettings.MusicVolume = 0.5f;
  Frame();
  EXPECT_TRUE(g_KeySettings.MusicOn);
  EXPECT_STREQ(Menu.m_Sliders[4].szLabel, "Music");
}

TEST_F(MenuSettings, WindowedModeHidesTheDisplayModeAndVsyncButtons) {
  Start(false);
  for (uint8_t windowed : {0, 1}) {
    g_D3DMain.m_VideoSettings.Windowed = windowed;
    OpenAt(1);
    EXPECT_EQ(Menu.FindItem(1)->bHidden, windowed == 1);
    EXPECT_EQ(Menu.FindItem(2)->bHidden, windowed == 1);
    EXPECT_FALSE(Menu.FindItem(3)->bHidden);
    // The buttons are hidden or shown when the page is built, so each mode needs a fresh opening.
    Menu.Off();
  }
}

TEST_F(MenuSettings, TakingAnotherCommandsKeyUnbindsItThereAndCancelRestoresBoth) {
  Start(false);
  const auto commands = CCommandMgr::KeyPageCommands(0);
  const int first = commands[0], second = commands[1];
  const int firstKey = CommandMgr.GetBinding(first), secondKey = CommandMgr.GetBinding(second);
  // 0 means unbound, so a second command without a key would make the exchange of keys below prove
  // nothing.
  ASSERT_NE(secondKey, 0);
  OpenAt(5);
  Frame();
  MoveOntoRow(0);
  Mouse0(true);  // starts the capture of row 0
  EXPECT_TRUE(Menu.m_bCapturing);
  // The mouse button is still down here. It could be bound like any key, so the capture has to
  // wait until it is released.
  Frame();
  EXPECT_EQ(CommandMgr.GetBinding(first), firstKey) << "the button that started the capture is not taken";
  Mouse0(false);
  // The key belongs to the second command. Binding it to the first leaves the second at 0, so no
  // key serves both.
  CommandMgr.SetKeyState(secondKey, true);
  Frame();
  EXPECT_EQ(CommandMgr.GetBinding(first), secondKey);
  EXPECT_EQ(CommandMgr.GetBinding(second), 0);
  font::ClearDrawRecords();
  Frame();
  EXPECT_TRUE(DrawnText("-----")) << "the command that lost its key";
  CommandMgr.SetKeyState(secondKey, false);

  Step(30);
  // Cancel brings back the bindings as they were when the page opened, including the one lost only
  // as a side effect.
  Click(1, 1);  // Cancel
  EXPECT_EQ(CommandMgr.GetBinding(first), firstKey);
  EXPECT_EQ(CommandMgr.GetBinding(second), secondKey);
}

TEST_F(MenuSettings, TheDisplayModeButtonWritesTheNextModeForTheNextStart) {
  Start(false);
  // With a single mode the next one would be the same, and the file would prove nothing.
  ASSERT_GT(g_D3DMain.m_nModes, 1u);
  const D3DMain before = g_D3DMain;
  g_D3DMain.m_VideoSettings.Windowed = 0;  // the button shows in full screen only
  OpenAt(1);
  // Worked out before the click, which moves the menu's own index on. The remainder leads from the
  // last mode back to the first.
  const int next = (Menu.m_nDisplayMode + 1) % static_cast<int>(g_D3DMain.m_nModes);
  Click(1, 1);
  Step();
  const std::string file = user.Read("Tillholm/Save/video.cfg");
  ASSERT_GE(file.size(), 12u);
  int32_t size[2] = {};
  // Width and height are two 32-bit integers that follow the file's first four bytes. They are
  // copied out because the string's bytes need not be aligned for an int32_t.
  std::memcpy(size, file.data() + 4, sizeof size);
  EXPECT_EQ(size[0], static_cast<int32_t>(g_D3DMain.m_Modes[next].width));
  EXPECT_EQ(size[1], static_cast<int32_t>(g_D3DMain.m_Modes[next].height));
  EXPECT_NE(Menu.FindItem(14), nullptr) << "the note that the mode comes with the next start";
  g_D3DMain.m_nSelectedWidth = before.m_nSelectedWidth;
  g_D3DMain.m_nSelectedHeight = before.m_nSelectedHeight;
}

// The main page's notes of the reduced mode: two lines, and two more when a
// stronger adapter sits idle.
TEST_F(MenuSettings, TheReducedModeIsNotedOnTheMainPageWithTheIdleAdapterBelow) {
  Start(false);
  g_D3DMain.FastRender = true;
  // The first round has no idle adapter, so its two lines must be absent; the second must show
  // them as well.
  for (bool idle : {false, true}) {
    g_D3DMain.BetterAdapterIdle = idle;
    OpenAt(0);
    // Without this the second round would still find the lines drawn in the first.
    font::ClearDrawRecords();
    Menu.Render();
    EXPECT_TRUE(DrawnText("Reduced detail"));
    EXPECT_EQ(DrawnText("Choose the other card"), idle);
    Menu.Off();
  }
  g_D3DMain.FastRender = g_D3DMain.BetterAdapterIdle = false;
}

// The detail page's value buttons (ids 2, 4 ... 24 beside their labels):
// each click steps its setting, rebuilds the page with the new value and
// writes video.cfg.
TEST_F(MenuSettings, EachDetailButtonStepsItsSettingAndWritesTheVideoSettings) {
  Start(false);
  VideoSettings& video = g_D3DMain.m_VideoSettings;
  // Kept whole and put back at the end, as the loop and the checks after it change many of its
  // fields.
  const VideoSettings before = video;
  struct Case {
    const char* name;
    int id;
    // Reads the setting afresh at each call, which lets one loop check fields of different types.
    std::function<int()> value;
    int start;
    // The value after each click. The last equals the start, which shows that the button wraps
    // around: shadows go 1, 2, 3 and back to 1.
    std::vector<int> steps;
  };
  const Case cases[] = {
      {"shadow quality", 2, [&] { return int{video.DrawShadows}; }, 1, {2, 3, 1}},
      {"ambient occlusion", 6, [&] { return int{video.AOEnable}; }, 0, {1, 0}},
      {"mirrors", 10, [&] { return int{video.DrawMirrors}; }, 0, {1, 0}},
      {"vegetation detail", 18, [&] { return video.VegetationDetail; }, 0, {1, 2, 0}},
      {"terrain detail", 20, [&] { return video.TerrainDetail; }, -1, {0, 1, -1}},
      {"environment probe", 22, [&] { return video.EnvProbeQuality; }, 0, {1, 2, 0}},
  };
  video.DrawShadows = 1;
  video.AOEnable = 0;
  video.DrawMirrors = false;
  video.VegetationDetail = 0;
  video.TerrainDetail = -1;
  video.EnvProbeQuality = 0;
  OpenAt(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.value(), c.start);
    for (int expected : c.steps) {
      // Removed before each click, so that finding the file afterwards proves that this very click
      // wrote it.
      std::filesystem::remove(std::filesystem::path(user.path()) / "Tillholm/Save/video.cfg");
      Click(c.id, c.id);
      Step();  // the page is built again
      EXPECT_EQ(c.value(), expected);
      EXPECT_TRUE(user.Exists("Tillholm/Save/video.cfg"));
      EXPECT_EQ(Menu.m_nPage, 4);
      EXPECT_FLOAT_EQ(Menu.m_fPageTimer, 1.0f) << "the rebuilt page keeps its timer";
    }
  }
  // Ordinary values, so that the resets caused by the two clicks below can be seen.
  Terrain.m_dwCurrentSectorX = 12;
  EnvProbe.m_nTimeStep = 3;
  Click(20, 20);
  EXPECT_EQ(Terrain.m_dwCurrentSectorX, 9999u) << "the detailed sectors are chosen again";
  Step();
  Click(22, 22);
  EXPECT_EQ(EnvProbe.m_nTimeStep, -9999) << "the probe is drawn again";
  Step();
  // Set behind the menu's back, so the page must be built again before its button can show the new
  // value.
  video.DrawShadows = 2;
  Menu.SetPage(4, true);
  EXPECT_STREQ(Menu.FindItem(2)->szText, "Medium");
  Click(25, 25);  // Back
  Step();
  EXPECT_EQ(Menu.m_nPage, 0);
  video = before;
}

TEST_F(MenuSettings, CustomQualityOpensTheDetailPageAndTheSliderThenSaysCustom) {
  Start(false);
  g_D3DMain.m_VideoSettings.QualitySlider = 0.5f;
  OpenAt(1);
  // Any negative slider value stands for custom quality, so the 0.5 must be gone once the detail
  // page has opened.
  Click(5, 5);
  Step();
  EXPECT_EQ(Menu.m_nPage, 4);
  EXPECT_LT(g_D3DMain.m_VideoSettings.QualitySlider, 0.0f);
  Menu.SetPage(1, true);
  Frame();
  EXPECT_STREQ(Menu.m_Sliders[2].szLabel, "Custom");
  g_D3DMain.m_VideoSettings.QualitySlider = -1.0f;
}

// Items 10 to 12 of the options page: the two player options and autosave.
TEST_F(MenuSettings, TheLastThreeOptionsToggleTheirSettingsAndShowThem) {
  Start(false);
  VideoSettings& video = g_D3DMain.m_VideoSettings;
  // All three are off before the page opens, because the button texts are made when it is built.
  video.PlayerOptionA = false;
  video.PlayerOptionB = 0;
  video.Autosave = 0;
  OpenAt(1);
  EXPECT_STREQ(Menu.FindItem(10)->szText, "Steering: Easy");
  EXPECT_STREQ(Menu.FindItem(12)->szText, "Autosave Off");
  for (int id : {10, 11, 12}) {
    Click(id, id);
    // The click changes the setting and the next frame builds the page again, so the item for the
    // next click is looked up afresh.
    Step();
  }
  EXPECT_TRUE(video.PlayerOptionA);
  EXPECT_EQ(video.PlayerOptionB, 1);
  EXPECT_EQ(video.Autosave, 1);
  EXPECT_STREQ(Menu.FindItem(10)->szText, "Steering: Hard");
  EXPECT_STREQ(Menu.FindItem(11)->szText, "Camera follows On");
  EXPECT_STREQ(Menu.FindItem(12)->szText, "Autosave On");
  video.PlayerOptionA = false;
  video.PlayerOptionB = video.Autosave = 0;
}

}  // namespace
