// A save and its load through the menu, as a player makes them: two runs of
// the program on one per-user folder, headless on the virtual clock, whose
// input scripts move the mouse to the menu's buttons and click them. The
// game opens at the main menu (StartMenu 1, as `make play` plays it).
//
// Run 1: a new game from the main page, "cash 1500" at the console, the
// save page from the main page in the world, slot 3, Save; the HUD then
// says the game was saved; the main page again, Quit, Yes: status 0 and a
// clean end. Run 2: the load page, slot 3 (its screenshot shows the slot's
// thumbnail), Load; in the loaded world the save page, slot 4, Save, and
// quit. Both slots then hold a new game's money and the 1500.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "app/screenshot.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The screen is the menu's own 1024 x 768 layout: a unit is a pixel.
constexpr int kWidth = 1024, kHeight = 768;
// The mouse turns the menu's cursor angles (0..pi across the screen) by
// 0.01 x the sensitivity (0.4, the keys file's default) a count, and the
// vertical counts by 1.4 times that.
constexpr double kRadiansPerCount = 0.01 * 0.4;
constexpr double kVerticalFactor = 1.4;

// A new game's cash (the player's status record) and what the console adds.
constexpr float kNewGameMoney = 520.0f;
constexpr float kCashTyped = 1500.0f;

class InputScript {
 public:
  // The cursor is pushed into the top left corner first (the menu clamps
  // it at its next frame), then moved to the point; press and release.
  InputScript& Click(double t, double x, double y) {
    Event(t, "mouse move -10000 -10000");
    const long dx = std::lround(x / kWidth * std::numbers::pi / kRadiansPerCount);
    const long dy = std::lround(y / kHeight * std::numbers::pi / (kRadiansPerCount * kVerticalFactor));
    Event(t + 0.1, "mouse move " + std::to_string(dx) + " " + std::to_string(dy));
    Event(t + 0.2, "mouse down 0");
    return Event(t + 0.3, "mouse up 0");
  }
  InputScript& Key(double t, const std::string& key) {
    Event(t, "key down " + key);
    return Event(t + 0.02, "key up " + key);
  }
  // Types the text (letters, digits and blanks) from t, 50 ms a key.
  InputScript& Type(double t, const std::string& text) {
    for (char c : text) {
      Key(t, c == ' ' ? std::string("SPACE") : std::string(1, static_cast<char>(std::toupper(c))));
      t += 0.05;
    }
    return *this;
  }
  std::string Text() const { return m_Lines.str(); }

 private:
  InputScript& Event(double t, const std::string& what) {
    m_Lines << t << ' ' << what << '\n';
    return *this;
  }
  std::ostringstream m_Lines;
};

// The main page's framed buttons, 80..360 across, 48 high from their tops.
constexpr double kMainX = 220;
constexpr double MainRow(double top) { return top + 24; }
// Outside a world the rows start at 230, in one at 256, 52 apart.
constexpr double kLoadButton = MainRow(230 + 52), kSaveButton = MainRow(256 + 2 * 52),
                 kQuitButton = MainRow(256 + 5 * 52), kNewGameButton = MainRow(230);
// The slot boxes of the load and save pages: ten from 120 to the list's
// bottom (760) less 8, each a tenth of that high less 8; the side buttons
// ">NT20" (load) and ">NT19" (save) from 460 to 500 in 82..361.2.
constexpr double kSlotX = 660, kSlotStep = (760.0 - 8 - 120) / 10;
constexpr double SlotY(int slot) { return 120 + kSlotStep * slot + (kSlotStep - 8) / 2; }
constexpr double kSideX = 221.6, kSideButtonY = 480;
// The quit page's Yes, centred at 352, from 376 down.
constexpr double kYesX = 352, kYesY = 398;

// Run 1: the saved message is on the HUD at 20 s, after the "saving" one.
constexpr int kSavedMessageFrame = 1200;
// Run 2: the load page with slot 3 chosen, at 2.5 s.
constexpr int kLoadPageFrame = 150;

std::string RunOneScript() {
  InputScript s;
  s.Click(1.0, kMainX, kNewGameButton);
  s.Key(8.0, "GRAVE").Type(8.2, "cash 1500").Key(8.8, "RETURN").Key(9.0, "GRAVE");
  s.Key(10.0, "ESCAPE");
  s.Click(10.5, kMainX, kSaveButton).Click(11.2, kSlotX, SlotY(3)).Click(11.9, kSideX, kSideButtonY);
  s.Key(20.5, "ESCAPE");
  s.Click(21.0, kMainX, kQuitButton).Click(21.7, kYesX, kYesY);
  return s.Text();
}

std::string RunTwoScript() {
  InputScript s;
  s.Click(1.0, kMainX, kLoadButton).Click(1.7, kSlotX, SlotY(3)).Click(3.0, kSideX, kSideButtonY);
  s.Key(10.0, "ESCAPE");
  s.Click(10.5, kMainX, kSaveButton).Click(11.2, kSlotX, SlotY(4)).Click(11.9, kSideX, kSideButtonY);
  s.Key(16.0, "ESCAPE");
  s.Click(16.5, kMainX, kQuitButton).Click(17.2, kYesX, kYesY);
  return s.Text();
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a slot file's header holds that the test reads: the thumbnail (its
// pixels as the grab stores them, blue, green, red) and the money of the
// player's record, read field by field as the file lays them out.
struct SlotHeader {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
  float money = -1;
};

bool ReadSlotHeader(const fs::path& path, SlotHeader& header) {
  const std::string bytes = ReadText(path);
  size_t at = 0;
  auto take = [&](void* to, size_t n) {
    if (at + n > bytes.size()) return false;
    std::memcpy(to, bytes.data() + at, n);
    at += n;
    return true;
  };
  auto skipString = [&] {
    int32_t n = 0;
    if (!take(&n, 4) || n < 0) return false;
    at += static_cast<size_t>(n);
    return at <= bytes.size();
  };
  int32_t version = 0;
  uint8_t hasThumbnail = 0;
  if (!take(&version, 4) || !skipString() || !skipString() || !take(&header.width, 4) || !take(&header.height, 4) ||
      !take(&hasThumbnail, 1))
    return false;
  if (hasThumbnail) {
    header.pixels.resize(static_cast<size_t>(header.width) * static_cast<size_t>(header.height) * 3);
    if (!take(header.pixels.data(), header.pixels.size())) return false;
  }
  constexpr size_t kSaveTime = 16, kMoneyInRecord = 72;
  at += kSaveTime + kMoneyInRecord;
  return take(&header.money, 4);
}

struct Shot {
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
  const uint8_t* At(uint32_t x, uint32_t y) const { return rgba.data() + (size_t{y} * width + x) * 4; }
};

class MenuRoundTrip : public testing::Test {
 protected:
  // The program on the scratch game with the per-user folder of both runs;
  // its exit status.
  int Run(const std::string& name, const std::string& script, int screenshotFrame) {
    const fs::path input = m_Folder / (name + ".input");
    std::ofstream(input) << script;
    const std::string command = Program() + "--frames 2400 --fixed-step --input '" + input.string() +
                                "' --screenshot '" + (m_Folder / (name + ".png")).string() +
                                "' --screenshot-frame " + std::to_string(screenshotFrame) + " > /dev/null 2> '" +
                                (m_Folder / (name + ".err")).string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Program() const {
    // The driver's own blocks left at exit are not the program's.
    return std::string("LSAN_OPTIONS=suppressions='" TILLHOLM_LSAN_SUPPRESSIONS "' TILLHOLM_LOCK_DIR='") +
           m_Folder.string() + "' '" TILLHOLM_PROGRAM "' --game '" + Game().string() + "' --appdata '" +
           (m_Folder / "appdata").string() + "' ";
  }
  fs::path Game() const { return m_Folder / "game"; }
  fs::path Saves() const { return m_Folder / "appdata" / "Tillholm" / "Save"; }
  std::string Log() const { return ReadText(Game() / "!ConsoleLog.txt"); }
  std::string Errors(const std::string& name) const { return ReadText(m_Folder / (name + ".err")); }
  bool ReadShot(const std::string& name, Shot& shot, std::string& error) const {
    return ReadPng((m_Folder / (name + ".png")).string(), shot.rgba, shot.width, shot.height, error);
  }

  void SetUp() override {
    fs::copy(TILLHOLM_SAMPLE_GAME, Game(), fs::copy_options::recursive);
    // Without the sample's first quest: its award would add to a new game's
    // money, and its messages stand in the HUD's box at the top left.
    fs::remove_all(Game() / "scripts" / "quests");
    // A first run writes the user's video settings; they are then those of
    // a player who picked 1024 x 768 and the Low preset.
    ASSERT_EQ(std::system((Program() + "--frames 1 > /dev/null 2> '" + (m_Folder / "setup.err").string() + "'").c_str()),
              0)
        << ReadText(m_Folder / "setup.err");
    const std::string video = "'" TILLHOLM_SET_VIDEO "' '" + (Saves() / "video.cfg").string() + "' 1024 768 low";
    ASSERT_EQ(std::system(video.c_str()), 0);
    // Play's start: the main menu before any world.
    std::string config = ReadText(Game() / "ar.cfg");
    const size_t at = config.find("StartMenu 0");
    ASSERT_NE(at, std::string::npos);
    config.replace(at, 11, "StartMenu 1");
    std::ofstream(Game() / "ar.cfg", std::ios::binary) << config;
  }

  testing_support::TempDir m_Scratch;
  fs::path m_Folder = m_Scratch.path();
};

TEST_F(MenuRoundTrip, ASaveMadeInTheMenuLoadsInTheNextRunWithItsMoneyAndShowsItsThumbnail) {
  ASSERT_EQ(Run("first", RunOneScript(), kSavedMessageFrame), 0) << Errors("first");
  std::string log = Log();
  EXPECT_NE(log.find("\ncash 1500\n"), std::string::npos) << "the console took no command";
  EXPECT_TRUE(log.ends_with("\nTillholm exit clean.\n")) << "run 1 did not quit in order";
  SlotHeader third;
  ASSERT_TRUE(ReadSlotHeader(Saves() / "save3.sav", third)) << "slot 3 was not written";
  EXPECT_FLOAT_EQ(third.money, kNewGameMoney + kCashTyped);

  // The HUD's message box (left 36, top 40) with its accent edges: the
  // saved message, shown once the "saving" one has had its 6 s.
  Shot saved;
  std::string error;
  ASSERT_TRUE(ReadShot("first", saved, error)) << error;
  ASSERT_EQ(saved.width, static_cast<uint32_t>(kWidth));
  const uint8_t* edge = saved.At(300, 37);
  EXPECT_GT(edge[0], 200);
  EXPECT_GT(edge[1], 150);
  EXPECT_LT(edge[2], 80) << "no message box at the top left";

  ASSERT_EQ(Run("second", RunTwoScript(), kLoadPageFrame), 0) << Errors("second");
  log = Log();
  EXPECT_NE(log.find("\nSaved game loaded.\n"), std::string::npos) << "slot 3 did not load";
  EXPECT_TRUE(log.ends_with("\nTillholm exit clean.\n")) << "run 2 did not quit in order";
  SlotHeader fourth;
  ASSERT_TRUE(ReadSlotHeader(Saves() / "save4.sav", fourth)) << "slot 4 was not written";
  EXPECT_FLOAT_EQ(fourth.money, third.money) << "the loaded game saved other money";

  // The load page's left part shows slot 3's thumbnail from (82, 120),
  // 279.2 wide, its height in proportion. Sampled on a grid inside it, the
  // screen holds the slot's pixels, and not the panel's colour that shows
  // just below it.
  Shot page;
  ASSERT_TRUE(ReadShot("second", page, error)) << error;
  ASSERT_FALSE(third.pixels.empty()) << "slot 3 has no thumbnail";
  const double left = 82, top = 120, width = 279.2, height = width * third.height / third.width;
  const uint8_t* panel = page.At(221, static_cast<uint32_t>(top + height + 20));
  int matching = 0, panelLike = 0, samples = 0;
  for (int j = 0; j < 15; ++j)
    for (int i = 0; i < 20; ++i) {
      const auto x = static_cast<uint32_t>(left + 4 + (width - 8) * i / 19);
      const auto y = static_cast<uint32_t>(top + 4 + (height - 8) * j / 14);
      const auto u = static_cast<size_t>((x + 0.5 - left) / width * third.width);
      const auto v = static_cast<size_t>((y + 0.5 - top) / height * third.height);
      const uint8_t* grabbed = &third.pixels[(v * static_cast<size_t>(third.width) + u) * 3];
      const uint8_t* shown = page.At(x, y);
      int offThumbnail = 0, offPanel = 0;
      for (int c = 0; c < 3; ++c) {
        offThumbnail = std::max(offThumbnail, std::abs(shown[c] - grabbed[2 - c]));
        offPanel = std::max(offPanel, std::abs(shown[c] - panel[c]));
      }
      matching += offThumbnail <= 12;
      panelLike += offPanel <= 12;
      ++samples;
    }
  EXPECT_GE(matching, samples * 9 / 10) << "the load page does not show slot 3's thumbnail";
  EXPECT_LE(panelLike, samples / 10) << "the thumbnail's place shows the panel";
}

}  // namespace
