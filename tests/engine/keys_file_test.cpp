// "keys.cfg": where it is read and written, its bytes, and what a missing,
// foreign, short or damaged file gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/command_mgr.h"
#include "engine/core/program.h"
#include "engine/core/save_stream.h"
#include "engine/input_devices.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

// The file is packed: a 4-byte version, the active table, three preset tables, the preset index,
// then the settings. A table is 388 codes of 4 bytes, 1552 in all, so the presets start at 4 +
// 1552 = 1556 and the index is at 1556 + 3 x 1552 = 6212.
constexpr int kActiveAt = 4;
constexpr int kPresetAt = 1556;
constexpr int kTableBytes = 1552;
constexpr int kPresetIndexAt = 6212;

// Reads a value by copying its bytes, because fields such as the float at 6217 are not aligned. An
// offset too near the end fails the test and gives zero instead of reading past the string.
template <typename T>
T At(const std::string& bytes, size_t offset) {
  T value{};
  EXPECT_LE(offset + sizeof value, bytes.size());
  if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Overwrites bytes in place and never grows the string, so the caller must keep the whole value
// inside it. T decides how many bytes change, which is why callers spell out int32_t or uint8_t.
template <typename T>
void Put(std::string& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Where two byte strings first differ; npos when they are the same.
size_t FirstDifference(const std::string& a, const std::string& b) {
  // With both ends given, the comparison stops at the shorter string. If one is a prefix of the
  // other, the result is the shorter length, not npos.
  auto [i, j] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return i == a.end() && j == b.end() ? std::string::npos : static_cast<size_t>(i - a.begin());
}

// A negative table means the active one. Command 10 of preset 1, for example, is at 1556 + 1552 +
// 4 x 10 = 3148.
int32_t Binding(const std::string& bytes, int table, int command) {
  return At<int32_t>(bytes, (table < 0 ? kActiveAt : kPresetAt + kTableBytes * table) + 4 * command);
}

// Gives each test two empty folders: the current directory stands for the program's folder, and
// the other holds the per-user files. No window or device is needed, as the tests work on the
// manager's tables and g_KeySettings directly.
class KeysFile : public testing::Test {
 protected:
  void SetUp() override {
    g_UserFolder = user.path() + "\\Tillholm";
    // Writing a placeholder makes the save folder exist; saving fails where that folder is
    // missing.
    user.Write("Tillholm/Save/.keep", "");
  }
  // The bytes the manager writes for its current state.
  static std::string Written() {
    SaveStream stream;
    CommandMgr.WriteKeySettings(&stream);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
  }
  std::string UserFile() const { return user.Read("Tillholm/Save/keys.cfg"); }
  void WriteUserFile(const std::string& bytes) const { user.Write("Tillholm/Save/keys.cfg", bytes); }

  TempDir game;
  TempDir user;
  ScopedCurrentDir cwd{game.path()};
};

TEST_F(KeysFile, WithoutAnyFileTheDefaultsAreWrittenPerUser) {
  CommandMgr.LoadKeySettings();
  std::string file = UserFile();
  // The settings take 33 bytes after the index: 6216 + 33 = 6249.
  ASSERT_EQ(file.size(), 6249u);
  EXPECT_FALSE(game.Exists("save/keys.cfg"));
  EXPECT_EQ(At<int32_t>(file, 0), 48);
  // Bindings: command c of a table at its start + 4c.
  EXPECT_EQ(Binding(file, -1, 3), 17);                         // W
  EXPECT_EQ(Binding(file, 0, 12), 256);                        // mouse button 0
  EXPECT_EQ(Binding(file, 0, 90), 66);                         // F8
  EXPECT_EQ(Binding(file, 1, 1), kControllerButtonCode + 9);   // right shoulder
  EXPECT_EQ(Binding(file, 1, 10), 41);                         // the console key
  EXPECT_EQ(Binding(file, 2, 4), 15);                          // Tab
  EXPECT_EQ(Binding(file, 2, 93), kControllerButtonCode + 5);
  EXPECT_EQ(Binding(file, 2, 2), 0);
  EXPECT_EQ(Binding(file, 2, 387), 0);
  EXPECT_EQ(At<int32_t>(file, kPresetIndexAt), 0);
  EXPECT_EQ(At<uint8_t>(file, 6216), 0);
  EXPECT_FLOAT_EQ(At<float>(file, 6217), 0.4f);  // MSensitivity
  EXPECT_FLOAT_EQ(At<float>(file, 6221), 0.0f);  // MSmoothness
  EXPECT_EQ(At<uint8_t>(file, 6225), 1);         // MusicOn
  EXPECT_EQ(At<uint8_t>(file, 6226), 1);         // SoundOn
  EXPECT_EQ(At<uint8_t>(file, 6227), 0);
  EXPECT_FLOAT_EQ(At<float>(file, 6228), 0.65f);  // MusicVolume
  EXPECT_FLOAT_EQ(At<float>(file, 6232), 0.8f);   // SoundVolume
  EXPECT_FLOAT_EQ(At<float>(file, 6236), 0.5f);   // Gamma
  EXPECT_EQ(At<uint8_t>(file, 6240), 0);          // MusicMode
  EXPECT_FLOAT_EQ(At<float>(file, 6241), 0.8f);   // VolumeLimit
  EXPECT_FLOAT_EQ(At<float>(file, 6245), 0.5f);   // FieldOfView
}

// A file with every field away from its default: W moved to the up arrow,
// pad preset's jump on button 3, and the settings changed.
std::string CustomFile() {
  // Each edit is made in the active table and stored before another preset is selected, since
  // selecting replaces that table. The file thus has command 3 on 200 in preset 0 and command 8 on
  // button 3 in preset 1.
  CommandMgr.SetDefaultBindings();
  CommandMgr.SetBinding(3, 200);
  CommandMgr.StorePreset(0);
  CommandMgr.SelectPreset(1);
  CommandMgr.SetBinding(8, kControllerButtonCode + 3);
  CommandMgr.StorePreset(1);
  CommandMgr.SelectPreset(2);  // stored as the current preset
  g_KeySettings = {0.7f, 0.3f, false, false, true, 0.2f, 0.3f, 0.7f, 2, 0.6f, 0.9f};
  SaveStream stream;
  CommandMgr.WriteKeySettings(&stream);
  // What was loaded must come from the file.
  CommandMgr.SetDefaultBindings();
  // With both the bindings and the settings back at their defaults, a load that did nothing would
  // be noticed.
  g_KeySettings = KeySettings{};
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

TEST_F(KeysFile, TheFileBesideTheProgramIsReadWhenTheUserHasNone) {
  std::string shipped = CustomFile();
  game.Write("save/keys.cfg", shipped);
  CommandMgr.LoadKeySettings();
  EXPECT_EQ(CommandMgr.GetBinding(3), 200);
  EXPECT_FLOAT_EQ(g_KeySettings.SoundVolume, 0.3f);
  EXPECT_FALSE(user.Exists("Tillholm/Save/keys.cfg"));  // reading writes nothing
  // The stored preset index gives way to the active device's preset.
  EXPECT_EQ(CommandMgr.GetCurrentPreset(), 0);

  // The save goes to the user's folder, although the settings were read from beside the program.
  ASSERT_TRUE(CommandMgr.SaveKeySettings());
  // The same presets and settings; the active table and the preset index
  // are those of the device now in use.
  std::string written = UserFile();
  ASSERT_EQ(written.size(), shipped.size());
  // This range covers the three preset tables, which must pass through a load and a save
  // unchanged.
  EXPECT_EQ(FirstDifference(written.substr(kPresetAt, kPresetIndexAt - kPresetAt),
                            shipped.substr(kPresetAt, kPresetIndexAt - kPresetAt)),
            std::string::npos);
  // The current preset is now 0, so the active table equals the first preset table. In the file
  // that was read, preset 2 was the current one.
  EXPECT_EQ(written.substr(kActiveAt, kTableBytes), written.substr(kPresetAt, kTableBytes));
  EXPECT_EQ(At<int32_t>(written, kPresetIndexAt), 0);
  EXPECT_EQ(At<int32_t>(shipped, kPresetIndexAt), 2);
  EXPECT_EQ(FirstDifference(written.substr(kPresetIndexAt + 4), shipped.substr(kPresetIndexAt + 4)), std::string::npos);
  EXPECT_EQ(game.Read("save/keys.cfg"), shipped);
}

TEST_F(KeysFile, TheUserFileComesFirst) {
  std::string custom = CustomFile();
  WriteUserFile(custom);
  // CustomFile left the defaults in place and this unbinds command 3, so the file beside the
  // program has 200 nowhere for it. Reading 200 afterwards proves that the user's file was taken.
  CommandMgr.SetBinding(3, 0);
  game.Write("save/keys.cfg", Written());
  CommandMgr.LoadKeySettings();
  EXPECT_EQ(CommandMgr.GetBinding(3), 200);
}

TEST_F(KeysFile, LoadingSelectsThePresetOfTheActiveDevice) {
  WriteUserFile(CustomFile());
  // With a pad active, preset 1 is selected, although the file names preset 2 as current.
  g_Input.activeDevice = 0;  // a pad
  CommandMgr.LoadKeySettings();
  EXPECT_EQ(CommandMgr.GetCurrentPreset(), 1);
  EXPECT_EQ(CommandMgr.GetBinding(8), kControllerButtonCode + 3);
}

TEST_F(KeysFile, AFileOfAnotherVersionIsReplacedAtOnce) {
  // Newer and older versions are treated alike, and so are zero and a negative number. None of the
  // file's bindings survive: command 3 goes back from 200 to 17, both in memory and in the
  // rewritten file.
  for (int32_t version : {47, 49, 0, -48}) {
    std::string file = CustomFile();
    Put(file, 0, version);
    WriteUserFile(file);
    CommandMgr.LoadKeySettings();
    std::string rewritten = UserFile();
    ASSERT_EQ(rewritten.size(), 6249u) << version;
    EXPECT_EQ(At<int32_t>(rewritten, 0), 48);
    EXPECT_EQ(Binding(rewritten, 0, 3), 17) << version;
    EXPECT_EQ(CommandMgr.GetBinding(3), 17);
  }
}

TEST_F(KeysFile, AFileCutShortLoadsWhatItHas) {
  // The full file is built once, before any load changes the manager's state; each case then cuts
  // a piece from its start.
  const std::string full = CustomFile();
  struct Case {
    // The first size, 1556 + 12 + 2 = 1570, ends halfway through command 3's code, so the half is
    // dropped and the default 17 stays. Two bytes more complete the code, and 200 is loaded. The
    // later sizes end at the borders of settings: 6240 includes Gamma but not MusicMode.
    size_t size;
    int32_t forward;         // command 3 of preset 0
    int32_t padJump;         // command 8 of preset 1
    float sensitivity;
    float soundVolume;
    float gamma;
    uint8_t musicMode;
    float fieldOfView;
  } cases[] = {
      {kPresetAt + 4 * 3 + 2, 17, kControllerButtonCode + 14, 0.4f, 0.8f, 0.5f, 0, 0.5f},  // inside W's binding
      {kPresetAt + 4 * 4, 200, kControllerButtonCode + 14, 0.4f, 0.8f, 0.5f, 0, 0.5f},
      {6217, 200, kControllerButtonCode + 3, 0.4f, 0.8f, 0.5f, 0, 0.5f},
      {6236, 200, kControllerButtonCode + 3, 0.7f, 0.3f, 0.5f, 0, 0.5f},  // Gamma 1.0 becomes 0.5
      {6240, 200, kControllerButtonCode + 3, 0.7f, 0.3f, 0.7f, 0, 0.5f},
      {6245, 200, kControllerButtonCode + 3, 0.7f, 0.3f, 0.7f, 2, 0.5f},
      {6249, 200, kControllerButtonCode + 3, 0.7f, 0.3f, 0.7f, 2, 0.9f},
  };
  for (const Case& c : cases) {
    WriteUserFile(full.substr(0, c.size));
    CommandMgr.LoadKeySettings();
    EXPECT_EQ(CommandMgr.GetPresetBinding(0, 3), c.forward) << c.size;
    EXPECT_EQ(CommandMgr.GetPresetBinding(1, 8), c.padJump) << c.size;
    EXPECT_FLOAT_EQ(g_KeySettings.MSensitivity, c.sensitivity) << c.size;
    EXPECT_FLOAT_EQ(g_KeySettings.SoundVolume, c.soundVolume) << c.size;
    EXPECT_FLOAT_EQ(g_KeySettings.Gamma, c.gamma) << c.size;
    EXPECT_EQ(g_KeySettings.MusicMode, c.musicMode) << c.size;
    EXPECT_FLOAT_EQ(g_KeySettings.FieldOfView, c.fieldOfView) << c.size;
    EXPECT_EQ(UserFile().size(), c.size) << "a short file is read, not rewritten";
  }
  // Too short for the version: as if there were no file.
  WriteUserFile(full.substr(0, 3));
  // Three bytes cannot hold the 4-byte version, so here, unlike in the cases above, the defaults
  // are written over the file.
  CommandMgr.LoadKeySettings();
  EXPECT_EQ(UserFile().size(), 6249u);
}

TEST_F(KeysFile, DamagedValuesAreMadeSafe) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::string file = CustomFile();
  // Key codes end at 387, so 388 is the first bad one. It, the negative code and the huge one
  // below each become 0, which leaves the command unbound.
  for (int command : {3, 5, 6}) Put(file, kPresetAt + 4 * command, int32_t{388});
  Put(file, kPresetAt + kTableBytes + 4 * 8, int32_t{-5});
  Put(file, kPresetAt + 2 * kTableBytes + 4 * 12, int32_t{100000});
  Put(file, 6217, 25.0f);   // MSensitivity
  Put(file, 6221, nan);     // MSmoothness
  Put(file, 6228, 7.5f);    // MusicVolume
  Put(file, 6232, -1.0f);   // SoundVolume
  // Gamma is not clamped to the nearest limit like the volumes: 0.995 is above its range and gives
  // 0.5.
  Put(file, 6236, 0.995f);  // Gamma
  Put(file, 6240, uint8_t{9});
  Put(file, 6241, nan);   // VolumeLimit
  Put(file, 6245, 3.0f);  // FieldOfView
  WriteUserFile(file);
  CommandMgr.LoadKeySettings();
  for (int command : {3, 5, 6}) EXPECT_EQ(CommandMgr.GetPresetBinding(0, command), 0) << command;
  EXPECT_EQ(CommandMgr.GetPresetBinding(1, 8), 0);
  EXPECT_EQ(CommandMgr.GetPresetBinding(2, 12), 0);
  EXPECT_FALSE(CommandMgr.IsCommandActive(3));
  // Values above 1 become 1 and those below 0 become 0, so 25 gives 1 and -1 gives 0. NaN, which
  // has no nearest limit, gives 0.
  EXPECT_FLOAT_EQ(g_KeySettings.MSensitivity, 1.0f);
  EXPECT_FLOAT_EQ(g_KeySettings.MSmoothness, 0.0f);
  EXPECT_FLOAT_EQ(g_KeySettings.MusicVolume, 1.0f);
  EXPECT_FLOAT_EQ(g_KeySettings.SoundVolume, 0.0f);
  EXPECT_FLOAT_EQ(g_KeySettings.Gamma, 0.5f);
  // The mode is held to its highest value, so 9 becomes 2.
  EXPECT_EQ(g_KeySettings.MusicMode, 2);
  EXPECT_FLOAT_EQ(g_KeySettings.VolumeLimit, 0.0f);
  EXPECT_FLOAT_EQ(g_KeySettings.FieldOfView, 1.0f);
}

TEST_F(KeysFile, GammaOutsideItsRangeIsOneHalf) {
  // The range includes 0.01 but not 0.99: 0.0099 and 0.99 both give 0.5. CustomFile stores 0.7, so
  // 0.5 cannot be left over from the file.
  for (float gamma : {0.0f, 0.0099f, 0.99f, 1.0f, -2.0f}) {
    std::string file = CustomFile();
    Put(file, 6236, gamma);
    WriteUserFile(file);
    CommandMgr.LoadKeySettings();
    EXPECT_FLOAT_EQ(g_KeySettings.Gamma, 0.5f) << gamma;
  }
  std::string file = CustomFile();
  Put(file, 6236, 0.01f);
  WriteUserFile(file);
  CommandMgr.LoadKeySettings();
  EXPECT_FLOAT_EQ(g_KeySettings.Gamma, 0.01f);
}

TEST_F(KeysFile, SavingStoresTheActiveTableIntoTheCurrentPreset) {
  CommandMgr.LoadKeySettings();
  // The change is made while preset 2 is current, and there is no StorePreset call: saving itself
  // must copy the active table into that preset. Preset 0 keeps 50 for the same command.
  CommandMgr.SelectPreset(2);
  CommandMgr.SetBinding(17, 51);
  ASSERT_TRUE(CommandMgr.SaveKeySettings());
  std::string file = UserFile();
  EXPECT_EQ(Binding(file, 2, 17), 51);
  EXPECT_EQ(Binding(file, -1, 17), 51);
  EXPECT_EQ(Binding(file, 0, 17), 50);
  EXPECT_EQ(At<int32_t>(file, kPresetIndexAt), 2);
}

TEST_F(KeysFile, WithoutAPerUserFolderNothingIsWritten) {
  // An empty user folder stops only the writing; the file beside the program is still found
  // through the current directory.
  g_UserFolder.clear();
  game.Write("save/keys.cfg", CustomFile());
  CommandMgr.LoadKeySettings();
  EXPECT_EQ(CommandMgr.GetBinding(3), 200);
  EXPECT_FALSE(CommandMgr.SaveKeySettings());
  // With this file gone, the second load has nothing to read and must fall back to the defaults
  // without creating a file here.
  std::remove((game / "save/keys.cfg").c_str());
  CommandMgr.LoadKeySettings();  // defaults, and nowhere to write them
  EXPECT_EQ(CommandMgr.GetBinding(3), 17);
  EXPECT_FALSE(game.Exists("save/keys.cfg"));
}

TEST_F(KeysFile, AFileThatCannotBeWrittenIsReported) {
  // Saving does not create the missing folder; it returns false.
  g_UserFolder = user.path() + "\\Elsewhere";  // no save folder there
  EXPECT_FALSE(CommandMgr.SaveKeySettings());
}

}  // namespace
