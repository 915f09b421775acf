// The console's screens: the line editor, the developer flag, the console
// and the message lines as the text layer records them, and the loading
// screen with its step count, bar, throttle, gate, hints and its place in
// the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/console_display.h"
#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "platform/font/font_wrapper.h"
#include "platform/gpu/record.h"
#include "platform/os/clock.h"
#include "platform/os/random.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/shader_effects.h"
#include "tests/render/texture_fixture.h"
#include "ui/menu.h"

using render_testing::TextureTest;

namespace {

// OnKey takes the Windows virtual-key codes, so some of these share their number with a
// punctuation character: 46 is Delete here and '.' in ASCII, and the arrows 37 to 40 are also '%',
// '&', the apostrophe and '('.
constexpr uint32_t kKeyLeft = 37, kKeyRight = 39, kKeyUp = 38, kKeyDown = 40, kKeyBackspace = 8, kKeyDelete = 46,
                   kKeyEnter = 13, kKeyConsole = 192;
// The interface colours as the text layer receives them (red and blue swapped).
constexpr uint32_t kHighlight = 0xFF1ABFEC, kShadow = 0xFF25221E, kText = 0xFFFFFFFF;

// Letters go as the code of their capital, which the editor turns back into the small letter: 'a'
// is sent as 65 and typed as "a". Other characters go as their own code, which fits digits and the
// space but not '.', whose 46 would act as the Delete key.
void Type(const std::string& text) {
  for (char c : text) Console.OnKey(static_cast<uint32_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
}

// Widens each char by itself, which is right for ASCII text only. The draw records hold UTF-16, so
// expected texts have to pass through it before a comparison.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// ---- The line editor ----------------------------------------------------------

class LineEditor : public testing::Test {
 protected:
  // The order of the two members matters: cwd is built from dir's path, and at the end it is
  // destroyed first, while the folder still exists.
  testing_support::TempDir dir;
  testing_support::ScopedCurrentDir cwd{dir.path()};
};

TEST_F(LineEditor, KeysTypeTheirCharacters) {
  struct Case {
    uint32_t key;
    const char* typed;
  };
  // An empty string means that the key types nothing and the cursor stays at 0. Several codes give
  // the same character: 92 and 220 the backslash; 45, 95 and 189 the underscore, so neither 45 nor
  // 189 types a minus sign.
  const std::vector<Case> cases = {
      {65, "a"},  {90, "z"},  {48, "0"},   {57, "9"},   {32, " "},  {92, "\\"}, {95, "_"}, {45, "_"},
      {189, "_"}, {190, "."}, {220, "\\"}, {112, ""},   {186, ""},  {16, ""},   {96, ""},  {188, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Text and cursor are reset together for each key; otherwise the second case would read "az"
    // with the cursor at 2.
    Console.m_szInput[0] = 0;
    Console.m_nCursor = 0;
    Console.OnKey(c.key);
    EXPECT_STREQ(Console.m_szInput, c.typed);
    EXPECT_EQ(Console.m_nCursor, static_cast<int>(std::string(c.typed).size()));
  }
}

TEST_F(LineEditor, TheLineHoldsSeventyNineCharacters) {
  // Eighty keys for a line of 79 characters: one is dropped, and the cursor stops right after the
  // last character kept.
  Type(std::string(80, 'x'));
  EXPECT_EQ(std::string(Console.m_szInput), std::string(79, 'x'));
  EXPECT_EQ(Console.m_nCursor, 79);
}

TEST_F(LineEditor, CursorMovesWithinTheLineAndEditsAtItsPlace) {
  // The cursor stands at 3 after "abc" and at 1 after two steps left, so "x" goes in between 'a'
  // and 'b' and moves it to 2. Backspace takes the 'x' away again and leaves the cursor at 1,
  // where Delete removes the 'b' after it.
  Type("abc");
  Console.OnKey(kKeyLeft);
  Console.OnKey(kKeyLeft);
  Type("x");
  EXPECT_STREQ(Console.m_szInput, "axbc");
  EXPECT_EQ(Console.m_nCursor, 2);
  Console.OnKey(kKeyBackspace);
  EXPECT_STREQ(Console.m_szInput, "abc");
  Console.OnKey(kKeyDelete);
  EXPECT_STREQ(Console.m_szInput, "ac");
  // Four steps from position 1 in a line of two characters: the cursor stops at the end, 2, and
  // the surplus keys have no effect. The loop to the left below checks the same at 0.
  for (int i = 0; i < 4; ++i) Console.OnKey(kKeyRight);
  EXPECT_EQ(Console.m_nCursor, 2);
  Console.OnKey(kKeyDelete);  // nothing after the cursor
  EXPECT_STREQ(Console.m_szInput, "ac");
  for (int i = 0; i < 4; ++i) Console.OnKey(kKeyLeft);
  EXPECT_EQ(Console.m_nCursor, 0);
  Console.OnKey(kKeyBackspace);  // nothing before it
  EXPECT_STREQ(Console.m_szInput, "ac");
}

TEST_F(LineEditor, UpAndDownWalkTheHistory) {
  Console.OnKey(kKeyUp);  // an empty history
  EXPECT_STREQ(Console.m_szInput, "");
  EXPECT_EQ(Console.m_nHistoryIndex, 0);

  // Enter puts the line into the history and empties the input, so "two" is the newest entry and
  // the first one that Up brings back.
  for (const char* line : {"one", "two"}) {
    Type(line);
    Console.OnKey(kKeyEnter);
  }
  EXPECT_STREQ(Console.m_szInput, "");
  Console.OnKey(kKeyUp);
  EXPECT_STREQ(Console.m_szInput, "two");
  Console.OnKey(kKeyUp);
  EXPECT_STREQ(Console.m_szInput, "one");
  Console.OnKey(kKeyUp);  // nothing older
  EXPECT_STREQ(Console.m_szInput, "one");
  // Going back down replaces the whole line and puts the cursor at its end, 3 for "two".
  Console.OnKey(kKeyDown);
  EXPECT_STREQ(Console.m_szInput, "two");
  EXPECT_EQ(Console.m_nCursor, 3);
  Console.OnKey(kKeyDown);  // after the newest: the empty line
  EXPECT_STREQ(Console.m_szInput, "");
  EXPECT_EQ(Console.m_nCursor, 0);
}

// ---- The screens, on a device -------------------------------------------------------

class ConsoleScreens : public TextureTest {
 protected:
  // The order counts: the base class prepares the game folder, then shaders, font and textures are
  // written into it, and only then are the device, the texture index, the effects and the font
  // made from them.
  void SetUp() override {
    TextureTest::SetUp();
    render_testing::CopyGameShaders(game);
    const std::filesystem::path fonts = std::filesystem::path(game.path()) / "data" / "fonts";
    std::filesystem::create_directories(fonts);
    // TILLHOLM_SOURCE_DIR must be set to the source tree when the tests run: std::getenv gives
    // null for an unset variable, and a path cannot be built from null.
    std::filesystem::copy_file(
        std::filesystem::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game" / "data" / "fonts" / "Rurer.OTF",
        fonts / "Rurer.OTF");
    Dds("textures/system_white.dds", 4, 4);
    Dds("textures/level_loading_map1.dds", 64, 64);
    Dds("textures/menu_background.dds", 64, 64);
    // A failed ASSERT in SetUp makes gtest skip the test's body, so no test draws without a
    // device; TearDown still runs.
    ASSERT_EQ(StartDevice(1920, 1080), S_OK);
    Renderer.IndexTextures();
    CreateEffects();
    Font.Init();
    // From now on time moves only when a test advances it, which makes the redraw throttle and the
    // change of hints exact to check.
    os::UseVirtualClock(true);
    os::AdvanceVirtualClock(100.0);
    font::ClearDrawRecords();
  }
  void TearDown() override {
    // The console's screens and the font are released before the base class tears down what they
    // were made on.
    Console.ReleaseScreens();
    Font.Release();
    TextureTest::TearDown();
  }
  // Every hint text "Hint n" followed by enough words for two lines.
  void WriteHints() {
    std::string text;
    for (int i = 1; i <= 33; ++i) {
      // The keys have two digits, ">HP01" to ">HP33", five characters and the terminator. The
      // range is the same as the 1 + rand % 33 with which the hint test predicts the choice.
      char key[8];
      std::snprintf(key, sizeof key, i < 10 ? ">HP0%d" : ">HP%d", i);
      text += std::string(key) + " Hint " + std::to_string(i) + HintWords() + "\n";
    }
    Script("lockit/hints.txt", text);
    // A fresh record drops whatever language an earlier test left in slot 0. Its file must name
    // the script just written, since LoadLanguage reads the hints through this record.
    TextMgr.m_Languages[0] = LanguageRecord{};
    CopyLeft(TextMgr.m_Languages[0].file, "scripts\\lockit\\hints.txt", 255);
    CopyLeft(TextMgr.m_Languages[0].container, "GameData", 255);
    TextMgr.m_nLanguages = 1;
    TextMgr.LoadLanguage(0);
  }
  // These are 91 characters; with "Hint 7" in front the text has 97, too many for one line of 79
  // and few enough for two.
  static std::string HintWords() {
    return ": plough the field in autumn and sow it in spring, then wait for the summer sun to ripen it";
  }
  // A world being entered, with a world file of `meshes` mesh lines.
  void StartLoading(int meshes = 0) {
    // Only the mesh lines raise the number of expected steps: the file without them gives the base
    // of 321, and 500 of them give 821.
    std::string world = "terrain map1\n";
    for (int i = 0; i < meshes; ++i) world += "mesh prefabs\\fence" + std::to_string(i) + ".x\n";
    game.Write("maps/map1.map", world);
    // The flag has to be set before the call: starting the screen draws its first frame at once,
    // and a frame is drawn only while a world is loading or has just been loaded.
    Engine.m_bLoadingWorld = true;
    Console.StartLoadingScreen("maps\\map1.map", "level_loading_map1.DDS");
  }
  static uint32_t Presents() { return gpu::GetRecord().presents; }
  // Returns a copy, so that a test can go on drawing or clear the records and still compare the
  // earlier ones.
  static std::vector<font::DrawRecord> Draws() {
    return {font::DrawRecords().begin(), font::DrawRecords().end()};
  }
  // The screens are laid out for 1024 by 768 and scaled to the device: sx is 1.875 and sy 1.40625,
  // so y = 384 lands at 540, half the height.
  const float sx = 1920.0f / 1024.0f, sy = 1080.0f / 768.0f;
};

TEST_F(ConsoleScreens, ConsoleOpensOnlyWithTheDeveloperFlagAndNotOverTheMenu) {
  // Switched on first, so that its being off after the opening and on again after the closing can
  // only come from the console.
  Engine.EnableDirectKeyboard();
  Console.Open();
  EXPECT_FALSE(Console.IsOpen());  // the flag is off at start

  SetDeveloperConsole(true);
  Menu.m_bActive = true;
  Console.Open();
  EXPECT_FALSE(Console.IsOpen());

  Menu.m_bActive = false;
  Console.Open();
  EXPECT_TRUE(Console.IsOpen());
  EXPECT_FALSE(Engine.m_bDirectKeyboard);  // typing goes to the line, not to the bindings

  Console.OnKey(kKeyConsole);
  EXPECT_FALSE(Console.IsOpen());
  EXPECT_TRUE(Engine.m_bDirectKeyboard);
  EXPECT_STREQ(Console.m_szInput, "");  // the console key types nothing
}

TEST_F(ConsoleScreens, OpenConsoleShowsTheNewestLinesAndTheInputLine) {
  for (int i = 0; i < 30; ++i) Console.Print(("line " + std::to_string(i)).c_str());
  SetDeveloperConsole(true);
  Console.Open();
  Type("ab");
  Console.OnKey(kKeyLeft);
  // The console is not drawn at game frame 0. The records are cleared after the typing, so that
  // what is counted below comes from this one Render call.
  MainGame.m_nFrame = 1;
  font::ClearDrawRecords();
  Console.Render();

  const std::vector<font::DrawRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 27u);
  // The lines stand on whole pixels: the step is 19.6875 cut to 19, so they start at y = 548, 567,
  // 586 and so on, at x = 26.
  const float step = std::trunc(14 * sy);
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(draws[i].text, Wide("line " + std::to_string(i + 5)));  // oldest first
    EXPECT_FLOAT_EQ(draws[i].x, std::trunc(14 * sx));
    EXPECT_FLOAT_EQ(draws[i].y, std::trunc(384 * sy + 8 + static_cast<float>(i) * step));
    EXPECT_FLOAT_EQ(draws[i].size, 12 * sy);
    EXPECT_EQ(draws[i].color, kHighlight);
    EXPECT_EQ(draws[i].font.weight, font::kWeightNormal);
  }
  // The input line keeps its fraction, unlike the lines above it: 540 + 11.25 + 8 + 25 * 19 =
  // 1034.25.
  const float inputY = 384 * sy + 8 * sy + 8 + 25 * step;
  EXPECT_EQ(draws[25].text, u">");
  EXPECT_FLOAT_EQ(draws[25].x, 14 * sx);
  EXPECT_EQ(draws[26].text, u"a|b");  // the cursor's mark at its place
  EXPECT_FLOAT_EQ(draws[26].x, 22 * sx);
  for (int i : {25, 26}) {
    EXPECT_FLOAT_EQ(draws[i].y, inputY);
    EXPECT_EQ(draws[i].font.weight, font::kWeightBold);
  }
  // The background is one rectangle of its own, drawn before the lines,
  // each of which is a draw of its glyphs.
  const gpu::FrameRecord& frame = gpu::GetRecord().frame;
  ASSERT_EQ(frame.draws.size(), 1u + 27u);
  for (const gpu::DrawCall& d : frame.draws) EXPECT_TRUE(d.drawn) << d.refusal;
  // A different input layout shows that the first draw is not text, so the lines lie on top of the
  // background and not under it.
  EXPECT_NE(frame.draws[0].inputLayout, frame.draws[1].inputLayout) << "the background, then the text";
}

TEST_F(ConsoleScreens, NothingIsShownBeforeTheFirstGameFrameExceptOverTheMenu) {
  Console.Print("a message");
  SetDeveloperConsole(true);
  Console.Open();
  // With a message line asked for and the console open, either could have been drawn, so the zero
  // below is due to the missing game frame alone.
  Console.m_nMessageLines = 1;
  Console.Render();
  EXPECT_EQ(font::DrawCount(), 0u);

  Menu.m_bActive = true;  // over the menu: the message lines, not the console
  Console.Render();
  // One message line is two draws, the shadow and then the text, which is why the text is at index
  // 1.
  ASSERT_EQ(font::DrawCount(), 2u);
  EXPECT_EQ(Draws()[1].text, u"a message");
}

TEST_F(ConsoleScreens, MessageLinesKeepTheNewestLinesAtTheBottom) {
  for (int i = 0; i < 200; ++i) Console.Print(("line " + std::to_string(i)).c_str());
  MainGame.m_nFrame = 1;
  struct Case {
    int lines;
    size_t draws;
  };
  // Zero and negative counts draw nothing, and a count above what the console holds is cut to
  // kLines; each line counts twice because of its shadow.
  for (const Case& c : std::vector<Case>{{0, 0}, {-3, 0}, {500, 2 * EConsole::kLines}}) {
    SCOPED_TRACE(c.lines);
    font::ClearDrawRecords();
    Console.m_nMessageLines = c.lines;
    Console.Render();
    EXPECT_EQ(font::DrawCount(), c.draws);
  }

  font::ClearDrawRecords();
  Console.m_nMessageLines = 5;
  Console.Render();
  const std::vector<font::DrawRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 10u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // The block ends at the lower edge: five lines of 19.6875 pixels start at 981.5625 and finish
    // at 1080. The position is not cut to whole pixels, and the x of 2 and 3 is not scaled with
    // the screen.
    const float y = (768 - 14 * 5) * sy + 14 * sy * static_cast<float>(i);
    const font::DrawRecord& shadow = draws[2 * i];
    const font::DrawRecord& text = draws[2 * i + 1];
    EXPECT_EQ(text.text, Wide("line " + std::to_string(195 + i)));
    EXPECT_EQ(shadow.text, text.text);
    EXPECT_FLOAT_EQ(shadow.x, 3);
    EXPECT_FLOAT_EQ(shadow.y, y + 1);
    EXPECT_EQ(shadow.color, 0x80000000u);
    EXPECT_FLOAT_EQ(text.x, 2);
    EXPECT_FLOAT_EQ(text.y, y);
    EXPECT_EQ(text.color, kHighlight);
    EXPECT_FLOAT_EQ(text.size, 13 * sy);
  }
}

// ---- The loading screen -----------------------------------------------------------------

TEST(LoadingBar, FillFollowsTheStepsWithAFloorAndAFullBar) {
  struct Case {
    int done, expected;
    float fill;
  };
  // The fill is (done / expected * 0.57) to the power 1.2, with at least ten steps counted, never
  // below 0.002 and never above 1. For 1440 of 821 the base is 0.9998 and for 1441 it is 1.0005,
  // so the bar becomes full between them; 10 of 100000 gives about 0.00001 and is lifted to the
  // floor.
  const std::vector<Case> cases = {
      {0, 821, std::pow(10.0f / 821 * 0.57f, 1.2f)},  // about 0.0026: the first ten steps count as done
      {-5, 821, std::pow(10.0f / 821 * 0.57f, 1.2f)},
      {10, 100000, 0.002f},                                 // the floor
      {821, 821, std::pow(0.57f, 1.2f)},                    // about 0.51 when every step is done
      {1440, 821, std::pow(1440.0f / 821 * 0.57f, 1.2f)},  // almost full
      {1441, 821, 1.0f},                                    // full from about 1.75 times the steps
      {5000, 821, 1.0f},
      {0, 0, 0.002f},  // nothing expected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.expected));
    EXPECT_FLOAT_EQ(LoadingBarFill(c.done, c.expected), c.fill);
  }
  // The cases above repeat the formula; these two hold it against plain numbers.
  EXPECT_NEAR(LoadingBarFill(0, 821), 0.0026f, 0.0001f);
  EXPECT_NEAR(LoadingBarFill(821, 821), 0.51f, 0.01f);
}

TEST_F(ConsoleScreens, ExpectedStepsCountTheWorldFilesMeshLines) {
  // Three of the six lines count, 321 + 3 = 324, although five of them begin with something like
  // "mesh". The last one has no line end, so the count must also cope with a file that stops in
  // the middle of a line.
  game.Write("maps/other.map", "mesh a.x\n  mesh b.x\nMesh c.x\nmeshes 3\nterrain map1\nmesh d.x");
  struct Case {
    const char* world;
    int expected;
  };
  Engine.m_bLoadingWorld = true;
  // A missing file and an empty name are no errors: the screen starts with the base of 321 steps.
  // Each start also sets the steps done back to 0.
  for (const Case& c : std::vector<Case>{{"maps\\other.map", 324}, {"maps\\missing.map", 321}, {"", 321}}) {
    SCOPED_TRACE(c.world);
    Console.StartLoadingScreen(c.world, "level_loading_map1.DDS");
    EXPECT_EQ(GetLoadingScreenState().expected, c.expected);
    EXPECT_EQ(GetLoadingScreenState().done, 0);
    EXPECT_TRUE(GetLoadingScreenState().shown);
  }
  StartLoading(500);
  EXPECT_EQ(GetLoadingScreenState().expected, 821);
  Console.AddExpectedLoadingStep();
  EXPECT_EQ(GetLoadingScreenState().expected, 822);

  // A null name starts nothing.
  Console.StartLoadingScreen(nullptr, "level_loading_map1.DDS");
  // Had either call started the screen anew, the count of 822 would be gone; other.map, for one,
  // would have set 324.
  Console.StartLoadingScreen("maps\\other.map", nullptr);
  EXPECT_EQ(GetLoadingScreenState().expected, 822);
}

TEST_F(ConsoleScreens, LoadingScreenClearsDrawsThePictureAndTheBarAndPresents) {
  // The capture begins before the start, because the terminal's bar is printed during it.
  testing::internal::CaptureStderr();
  StartLoading();
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_EQ(Presents(), 1u);
  EXPECT_TRUE(g_bLoadingScreenDrawn);

  // The present has closed the frame, so it is found in lastFrame; frame already belongs to the
  // next one.
  const gpu::FrameRecord& frame = gpu::GetRecord().lastFrame;
  ASSERT_EQ(frame.clears.size(), 2u);
  EXPECT_EQ(frame.clears[0].color, (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_FLOAT_EQ(frame.clears[1].depth, 1.0f);
  // An interval of 0 presents without waiting for the screen's vertical blank, so loading is not
  // held up by it.
  EXPECT_EQ(frame.present.syncInterval, 0u);
  // The picture, the whole bar and its filled part.
  ASSERT_EQ(frame.draws.size(), 3u);
  for (const gpu::DrawCall& draw : frame.draws) EXPECT_TRUE(draw.drawn) << draw.refusal;
  // Both bar draws bind the point sampler in slots 0 and 1, while the picture uses another one in
  // slot 0.
  const uint32_t point = g_D3DMain.GetSampler(Sampler::Point)->Id();
  for (int i : {1, 2}) {
    EXPECT_EQ(frame.draws[i].Bound(gpu::Stage::Pixel, gpu::SlotKind::Sampler, 0), point);
    EXPECT_EQ(frame.draws[i].Bound(gpu::Stage::Pixel, gpu::SlotKind::Sampler, 1), point);
  }
  EXPECT_NE(frame.draws[0].Bound(gpu::Stage::Pixel, gpu::SlotKind::Sampler, 0), point);

  // A person at a terminal sees the bar too.
  EXPECT_EQ(printed, "Loading [                                        ]   1%\n");
}

// The bar on the screen follows the loading steps only (it stands at about
// half when the expected steps are done); the terminal's ends full once
// the world is entered and the loading screen goes.
TEST_F(ConsoleScreens, TheTerminalsBarEndsAtAHundredWhenTheWorldIsEntered) {
  StartLoading();
  // All 321 expected steps are done, which fills the screen's bar to about 0.51 only; the full bar
  // in the terminal therefore comes from hiding the screen after the world has loaded.
  for (int i = 0; i < 321; ++i) {
    os::AdvanceVirtualClock(0.1);
    Console.AddLoadingProgress(1);
  }
  Engine.m_bLoadingWorld = false;
  Engine.m_bWorldLoaded = true;
  // Captured from here only, so the bars printed during the steps are not part of the compared
  // text.
  testing::internal::CaptureStderr();
  Console.HideLoadingScreen();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Loading [########################################] 100%\n");
  // Hidden again, or hidden without a world: nothing more.
  testing::internal::CaptureStderr();
  Console.HideLoadingScreen();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  StartLoading();
  Engine.m_bWorldLoaded = false;
  testing::internal::CaptureStderr();
  Console.HideLoadingScreen();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  Engine.m_bLoadingWorld = false;
}

TEST_F(ConsoleScreens, RedrawsComeAtMostEveryTwentiethOfASecond) {
  StartLoading();
  ASSERT_EQ(Presents(), 1u);
  // A call that the throttle turns away still leaves g_bLoadingScreenDrawn set. The next redraw
  // comes 0.051 s after the first: 0.049 is too early, 0.002 more is enough.
  Console.RenderLoadingScreen(true);
  EXPECT_EQ(Presents(), 1u);  // asked twice within 0.05 s: drawn once
  EXPECT_TRUE(g_bLoadingScreenDrawn);
  os::AdvanceVirtualClock(0.049);
  Console.RenderLoadingScreen(true);
  EXPECT_EQ(Presents(), 1u);
  os::AdvanceVirtualClock(0.002);
  Console.RenderLoadingScreen(true);
  EXPECT_EQ(Presents(), 2u);

  // Without present the frame that asked presents it.
  os::AdvanceVirtualClock(0.06);
  // Nothing closes the frame in this case, so the two clears of the loading screen are added to
  // the frame being recorded and not to lastFrame.
  const size_t clears = gpu::GetRecord().frame.clears.size();
  Console.RenderLoadingScreen(false);
  EXPECT_EQ(Presents(), 2u);
  EXPECT_EQ(gpu::GetRecord().frame.clears.size(), clears + 2);
}

TEST_F(ConsoleScreens, LoadingScreenStaysAwayFromTheMenuAndTheRunningWorld) {
  StartLoading();
  struct Case {
    const char* name;
    bool menu, loading, loaded, suppressed;
    int32_t frame;
    bool drawn;
  };
  // The screen is drawn while a world loads, or up to game frame 48 once it is loaded; an open
  // menu or the suppression flag wins over both.
  const std::vector<Case> cases = {
      {"loading", false, true, false, false, 0, true},
      {"world loaded, frame 48", false, false, true, false, 48, true},
      {"frame 49", false, false, true, false, 49, false},
      {"menu open", true, true, false, false, 0, false},
      {"neither loading nor loaded", false, false, false, false, 0, false},
      {"suppressed by the HUD", false, true, false, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Menu.m_bActive = c.menu;
    Engine.m_bLoadingWorld = c.loading;
    Engine.m_bWorldLoaded = c.loaded;
    g_bLoadingScreenSuppressed = c.suppressed;
    MainGame.m_nFrame = c.frame;
    // The flag is cleared and the clock moved past the throttle before each call, so that a
    // missing draw can only be the gate's doing.
    g_bLoadingScreenDrawn = false;
    os::AdvanceVirtualClock(0.1);
    const uint32_t before = Presents();
    Console.RenderLoadingScreen(true);
    EXPECT_EQ(Presents() - before, c.drawn ? 1u : 0u);
    EXPECT_EQ(g_bLoadingScreenDrawn, c.drawn);
  }
}

TEST_F(ConsoleScreens, ProgressRedrawsExceptWhenItEntersANewEighth) {
  // The loading flag is on, so the zeros below come from the missing expected steps and not from
  // the gate.
  Engine.m_bLoadingWorld = true;
  Console.AddLoadingProgress(5);  // nothing expected yet
  EXPECT_EQ(GetLoadingScreenState().done, 0);
  EXPECT_EQ(Presents(), 0u);

  StartLoading();  // 321 steps: eighths begin at 41, 81, ...
  // Gives the number of presents one progress call caused. The 0.1 s before it rules out the
  // throttle as the reason for a 0.
  auto step = [](int n) {
    os::AdvanceVirtualClock(0.1);
    const uint32_t before = Presents();
    Console.AddLoadingProgress(n);
    return Presents() - before;
  };
  EXPECT_EQ(step(1), 1u);
  // An eighth of 321 is 40.125, so 40 steps still lie in the first eighth and 41 in the second.
  EXPECT_EQ(step(39), 1u);  // done 40, still the first eighth
  EXPECT_EQ(step(1), 0u);   // done 41 enters the second
  EXPECT_EQ(step(1), 1u);
  EXPECT_EQ(GetLoadingScreenState().done, 42);

  Console.HideLoadingScreen();
  EXPECT_FALSE(GetLoadingScreenState().shown);
  // Progress goes on counting after the screen is hidden and only the drawing stops; 43 lies in
  // the same eighth as 42, so the new-eighth rule is not what holds it back.
  EXPECT_EQ(step(1), 0u);
  EXPECT_EQ(GetLoadingScreenState().done, 43);
}

TEST_F(ConsoleScreens, HintIsWrappedCentredAndChangedAfterTwelveSeconds) {
  WriteHints();
  // The two choices are worked out beforehand from the same seed, and the seed is set again before
  // the start. This holds only as long as nothing else takes a number from os::rand in between.
  os::srand(7);
  const int first = 1 + os::rand() % 33;
  const int second = 1 + os::rand() % 33;
  os::srand(7);
  StartLoading();
  ASSERT_EQ(GetLoadingScreenState().hint, first);

  // "Hint n: ..." in two lines of at most 79 characters, over the bar.
  char wrapped[4][80];
  const std::string hint = "Hint " + std::to_string(first) + HintWords();
  ASSERT_EQ(WrapText(hint.c_str(), &wrapped[0][0], 80, 4), 2);
  const std::vector<font::DrawRecord> draws = Draws();
  ASSERT_EQ(draws.size(), 4u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The block ends 8 units above y = 702 of the layout: for two lines the first starts at 642 *
    // 1.40625 = 902.8125 and the second 36.5625 lower.
    const float y = (702 - 26 * 2 - 8) * sy + 26 * sy * static_cast<float>(i);
    const font::DrawRecord& shadow = draws[2 * i];
    const font::DrawRecord& text = draws[2 * i + 1];
    EXPECT_EQ(text.text, Wide(wrapped[i]));
    EXPECT_FLOAT_EQ(text.x, 512 * sx);
    EXPECT_FLOAT_EQ(text.y, y);
    EXPECT_EQ(text.color, kText);
    EXPECT_FLOAT_EQ(shadow.x, 512 * sx + 1);
    EXPECT_FLOAT_EQ(shadow.y, y + 1);
    EXPECT_EQ(shadow.color, kShadow);
    EXPECT_EQ(text.flags, font::kRestoreState | font::kAlignCenter);
    EXPECT_EQ(text.faceFamily, u"Rurer");
    EXPECT_FLOAT_EQ(text.size, 20 * sy);
  }

  // At 11 s the hint must stay and at 12.1 s change. Had the earlier redraw taken a number too,
  // the hint now would be the third choice and not the second.
  os::AdvanceVirtualClock(11.0);
  Console.RenderLoadingScreen(true);
  EXPECT_EQ(GetLoadingScreenState().hint, first);  // no new choice drew a number
  os::AdvanceVirtualClock(1.1);
  Console.RenderLoadingScreen(true);
  EXPECT_EQ(GetLoadingScreenState().hint, second);
}

TEST_F(ConsoleScreens, NoHintIsChosenOnceTheBarIsAlmostFull) {
  WriteHints();
  Engine.m_bLoadingWorld = true;
  Console.StartLoadingScreen("", "level_loading_map1.DDS");
  const int hint = GetLoadingScreenState().hint;
  os::AdvanceVirtualClock(0.1);
  // An empty world name expects 321 steps, and 570 / 321 * 0.57 is about 1.012, so the fill is cut
  // to 1.
  Console.AddLoadingProgress(570);  // the bar is full
  ASSERT_FLOAT_EQ(LoadingBarFill(GetLoadingScreenState().done, GetLoadingScreenState().expected), 1.0f);
  // Each round lasts longer than the twelve seconds of a hint, so there are five occasions on
  // which a new one could have been chosen.
  for (int i = 0; i < 5; ++i) {
    os::AdvanceVirtualClock(13.0);
    Console.RenderLoadingScreen(true);
    EXPECT_EQ(GetLoadingScreenState().hint, hint);
  }
}

TEST_F(ConsoleScreens, FrameDrawsTheLoadingScreenOverTheFirstFramesOfAWorld) {
  StartLoading();
  Engine.m_bLoadingWorld = false;
  Engine.m_bWorldLoaded = true;
  // Render itself stops showing the loading screen at game frame 39, earlier than
  // RenderLoadingScreen's own limit of 48.
  for (int32_t gameFrame : {20, 38, 39}) {
    SCOPED_TRACE(gameFrame);
    MainGame.m_nFrame = gameFrame;
    os::AdvanceVirtualClock(0.1);
    const uint32_t before = Presents();
    g_D3DMain.Render();
    EXPECT_EQ(Presents() - before, 1u);  // the frame's own present only
    const gpu::FrameRecord& frame = gpu::GetRecord().lastFrame;
    // At frame 39 the world's frame draws nothing in this test and clears twice. Before that the
    // picture, the bar and its fill add three draws, and the loading screen's two clears bring the
    // total to four.
    EXPECT_EQ(frame.draws.size(), gameFrame < 39 ? 3u : 0u);
    EXPECT_EQ(frame.clears.size(), gameFrame < 39 ? 4u : 2u);
  }
}

}  // namespace
