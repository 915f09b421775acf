// The player's block of a save slot: its size and the status record's copy
// at its end, what a load restores, the drive it leaves to the enter logic,
// and blocks cut short or damaged, which change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "player/player.h"
#include "tests/player/player_fixture.h"

namespace {

// Offsets in a block whose controlled object is "hero" (4 characters).
constexpr size_t kHeroBlockBytes = 665;
// Counts 48 bytes of skills, 9 of the three fields, the name's four-byte length and its four
// characters: 48 + 9 + 4 + 4 = 65. A name of another length moves this offset and all that follow.
constexpr size_t kExtraLineFlag = 65;  // after the skills, three fields and the name
// The feet lie 48 bytes ahead of the 268-byte status record, so they are counted from the end: 665
// - 316 = 349.
constexpr size_t kFeet = kHeroBlockBytes - 316;

class PlayerSave : public PlayerWorld {
 protected:
  // The name is asserted because the fixed offsets above hold only for a four-letter controlled
  // object; with another one the tests would patch the wrong bytes.
  void SetUp() override {
    PlayerWorld::SetUp();
    Enter(Marker("game_start_point", {3.0f, 0.0f, 4.0f}), 20);
    ASSERT_STREQ(Player.m_hObject->szName, "hero");
  }
  static std::vector<uint8_t> Saved() {
    SaveStream stream;
    Player.Save(&stream);
    return stream.Bytes();
  }
  // Takes the bytes by value, so a test can keep its block and pass it to Check and Load in turn.
  static void Load(std::vector<uint8_t> bytes) {
    SaveStream stream(std::move(bytes));
    Player.Load(&stream);
  }
  // A block passes only if the check accepts it and has also consumed it to the last byte, so
  // AtEnd must be asked after CheckBlock has read. A leftover byte fails too.
  static bool Check(std::vector<uint8_t> bytes) {
    SaveStream stream(std::move(bytes));
    return CPlayer::CheckBlock(&stream) && stream.AtEnd();
  }
  bool Logged(const std::string& line) { return !LogLines(line).empty(); }
  static void ExpectFeetAt(const math::Float3& at) {
    EXPECT_FLOAT_EQ(Player.m_vPosition.x, at.x);
    EXPECT_FLOAT_EQ(Player.m_vPosition.y, at.y);
    EXPECT_FLOAT_EQ(Player.m_vPosition.z, at.z);
  }
};

TEST_F(PlayerSave, OnFootTheBlockIs665BytesEndingInTheStatusRecord) {
  g_PlayerData.money = 1234.5f;
  const std::vector<uint8_t> block = Saved();
  ASSERT_EQ(block.size(), kHeroBlockBytes);
  SaveStream record;
  WritePlayerData(&record, g_PlayerData);
  // The record fills the last 268 bytes, from offset 397 to 664, and must match what
  // WritePlayerData gives on its own.
  EXPECT_TRUE(std::equal(record.Bytes().begin(), record.Bytes().end(), block.end() - 268));
  EXPECT_EQ(std::string(block.begin() + 61, block.begin() + 65), "hero");
  EXPECT_EQ(block[kExtraLineFlag], 0) << "this program never writes the extra line";
  EXPECT_TRUE(Check(block));
}

TEST_F(PlayerSave, ALoadRestoresABezierWalkAndTheBlocksRecordWinsOverTheHeaders) {
  Player.m_fSkills[3] = 42.0f;
  Player.m_bBezierWalk = true;
  Player.m_iBezierPhase = 1;
  std::strcpy(Player.m_szBezierName, "cart01");
  Player.m_dBezierLength = 30.0;
  Player.m_dBezierDistance = 12.5;
  Player.m_vPosition = {5.0f, 0.5f, -7.0f};
  g_PlayerData.money = 880.0f;
  const std::vector<uint8_t> block = Saved();

  // The values wiped here can come back only from the block; without this a load that skipped them
  // would go unnoticed.
  Player.m_fSkills[3] = 0.0f;
  Player.m_bBezierWalk = false;
  Player.m_dBezierDistance = 0.0;
  Player.m_vPosition = {};
  // Cleared first, so that finding it set afterwards shows that the load asked for the controller
  // to be moved.
  Player.m_bWarpPending = false;
  g_PlayerData.money = 1.0f;  // as the slot header's copy would have set it
  Load(block);
  EXPECT_EQ(Player.m_fSkills[3], 42.0f);
  EXPECT_TRUE(Player.m_bBezierWalk);
  EXPECT_EQ(Player.m_iBezierPhase, 1);
  EXPECT_STREQ(Player.m_szBezierName, "cart01");
  EXPECT_EQ(Player.m_dBezierDistance, 12.5) << "the walk resumes where it was";
  ExpectFeetAt({5.0f, 0.5f, -7.0f});
  EXPECT_TRUE(Player.m_bWarpPending) << "the controller is re-placed at the feet";
  EXPECT_EQ(g_PlayerData.money, 880.0f);
}

TEST_F(PlayerSave, AnOlderWritersExtraLineIsReadPast) {
  Player.m_vPosition = {9.0f, 1.0f, 9.0f};
  std::vector<uint8_t> block = Saved();
  block[kExtraLineFlag] = 1;
  // The explicit length keeps the zero bytes: 12 characters with the newline, then the number 7 in
  // four little-endian bytes, 16 in all. A plain C string would end after the 7.
  const std::string extra("an old note\n\x07\0\0\0", 16);  // the line, then its number
  // The line goes directly behind its flag, at offset 66, and pushes the rest of the block back by
  // 16 bytes. The feet are found again only if the reader skips exactly that much.
  block.insert(block.begin() + kExtraLineFlag + 1, extra.begin(), extra.end());
  Player.m_vPosition = {};
  EXPECT_TRUE(Check(block));
  Load(block);
  ExpectFeetAt({9.0f, 1.0f, 9.0f});
}

TEST_F(PlayerSave, BlocksCutShortOrDamagedChangeNothing) {
  Player.m_vPosition = {2.0f, 0.0f, 2.0f};
  const std::vector<uint8_t> whole = Saved();
  // Keeps the first n bytes; n must not be larger than the whole block.
  auto cut = [&](size_t n) { return std::vector<uint8_t>(whole.begin(), whole.begin() + n); };
  std::vector<uint8_t> nanFeet = whole;
  const float nan = std::nanf("");
  // Replaces only the x coordinate, so a single bad component must be enough to refuse the block.
  std::memcpy(nanFeet.data() + kFeet, &nan, sizeof nan);
  std::vector<uint8_t> longName = whole;
  const uint32_t past = 300;  // a ride object's name longer than its field
  // Only the four-byte length at offset 67 changes. The block keeps its 665 bytes, so the length
  // itself must be what gets refused.
  std::memcpy(longName.data() + kExtraLineFlag + 2, &past, sizeof past);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* line;
  };
  const Case cases[] = {
      {"nothing at all", {}, "CPlayer::Load error - feof()"},
      {"the skills alone", cut(48), "CPlayer::Load error - feof() 2"},
      {"cut inside the view", cut(300), "CPlayer::Load error - damaged block"},
      {"cut inside the record", cut(kHeroBlockBytes - 1), "CPlayer::Load error - damaged block"},
      {"feet that are no number", nanFeet, "CPlayer::Load error - damaged block"},
      {"a name past its field", longName, "CPlayer::Load error - damaged block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player.m_vPosition = {2.0f, 0.0f, 2.0f};
    EXPECT_FALSE(Check(c.bytes));
    // Moved away from the saved (2, 0, 2) before the load, so that even a partly applied block
    // would show in the position.
    Player.m_vPosition = {-50.0f, 0.0f, -50.0f};
    Load(c.bytes);
    EXPECT_TRUE(Logged(c.line));
    ExpectFeetAt({-50.0f, 0.0f, -50.0f});
  }
}

TEST_F(PlayerSave, ASavedDriveWhoseVehicleIsGoneLeavesThePlayerOnFootBesideItsPlace) {
  Player.m_vPosition = {10.0f, 1.0f, 10.0f};
  std::vector<uint8_t> block = Saved();
  block[48 + 4] = 1;  // driving
  const std::string gone = "Tractor9";
  const uint32_t length = static_cast<uint32_t>(gone.size());
  // Swaps the name with its length, bytes 57 to 64, for the longer one: 4 + 8 = 12 bytes replace
  // 8, so everything behind it moves by 4 and the fixed offsets past the name no longer hold.
  block.erase(block.begin() + 57, block.begin() + kExtraLineFlag);
  std::vector<uint8_t> name(sizeof length);
  std::memcpy(name.data(), &length, sizeof length);
  name.insert(name.end(), gone.begin(), gone.end());
  block.insert(block.begin() + 57, name.begin(), name.end());
  Load(block);
  EXPECT_TRUE(Logged("Not found vehicle to enter to."));
  EXPECT_FALSE(Player.m_bDrive);
  EXPECT_EQ(Player.m_hVehicleToEnter, nullptr);
  // The saved feet (10, 1, 10) become (10, 1 + 2, 10 - 4).
  ExpectFeetAt({10.0f, 3.0f, 6.0f});  // 2 up and 4 toward -z
}

}  // namespace
