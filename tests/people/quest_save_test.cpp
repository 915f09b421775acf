// The quests' save block: its size, the records at their byte offsets, a
// running quest saved and loaded, and the check of a block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/save_stream.h"
#include "tests/people/quest_fixture.h"

namespace people_testing {
namespace {

// The block's fixed head, and a command's entry.
constexpr size_t kHead = 1 + 1 + 1 + 256 + 256;
// A marker byte, then the 3120 bytes of the command record. Marker 1 is a plain command, 2 the
// current one, and a 0 where a marker would stand ends the list.
constexpr size_t kCommandEntry = 1 + 3120;

class QuestSave : public QuestTest {
 protected:
  static std::vector<uint8_t> Saved() {
    SaveStream out;
    QuestSystem.Save(&out);
    return out.Bytes();
  }
  static bool Check(const std::vector<uint8_t>& bytes) {
    SaveStream in(bytes);
    return CQuestSystem::CheckBlock(&in);
  }
  // Resets the quest system first, so whatever a test finds afterwards came from the bytes.
  static void Load(const std::vector<uint8_t>& bytes) {
    ResetQuestSystem();
    SaveStream in(bytes);
    QuestSystem.Load(&in);
  }
  // Copies the value out because fields in the block are not aligned: the goto's record in the
  // test below starts at 516 + 1886 + 2 * 3121 + 1 = 8645, an odd offset.
  template <typename T>
  static T At(const std::vector<uint8_t>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
  // A quest standing on its third command (a goto of the barn).
  void WaitingQuest() {
    // The barn must exist before the script is read, since reading initial_waypoint already looks
    // the object up.
    Mesh("barn");
    Quest("name farm\ntitle T_FARM\ninitial_waypoint barn\ncash_award 150\n"
          "print a\nprint b\ngoto barn -distance 4\nprint c\n");
    // StartQuest runs commands until one has to wait: both prints are passed within this call and
    // the goto stays current.
    ASSERT_TRUE(QuestSystem.StartQuest(Find("farm")));
  }
};

TEST_F(QuestSave, ANeverUpdatedSystemSavesItsHeadAndFiveHundredTwelveEmptyEntries) {
  const std::vector<uint8_t> bytes = Saved();
  // An empty slot takes 1888 bytes: the selection byte, 1884 for the record, two single bytes, and
  // the 0 that ends its empty command list.
  EXPECT_EQ(bytes.size(), 515u + 512u * 1888u);
  EXPECT_EQ(bytes.size(), 967171u);
  EXPECT_EQ(bytes[0], 1) << "auto-activation allowed";
  EXPECT_TRUE(Check(bytes));
}

TEST_F(QuestSave, ARunningQuestIsSavedAtTheRecordsOffsetsAndWaitsOnTheSameCommandAfterLoading) {
  WaitingQuest();
  const std::vector<uint8_t> bytes = Saved();
  // The list's end byte is already counted in the 1888, so four commands add exactly 4 * 3121 =
  // 12484 bytes.
  ASSERT_EQ(bytes.size(), 515u + 512u * 1888u + 4u * kCommandEntry);
  const size_t entry = kHead;
  EXPECT_EQ(bytes[entry], 1) << "the selected quest";
  const size_t record = entry + 1;
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + record + 18), "farm");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + record + 146), "The farm");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + record + 544), "barn");
  EXPECT_EQ(At<int32_t>(bytes, record + 8), 4) << "commands read";
  EXPECT_EQ(At<int32_t>(bytes, record + 1324), 150);
  EXPECT_EQ(bytes[record + 16], 1) << "active";
  // The links are stored as 0 instead of addresses, so Load has to rebuild the list from the order
  // of the entries and find the current command by its marker.
  EXPECT_EQ(At<uint32_t>(bytes, record + 4), 0u) << "the first-command slot is 0";
  EXPECT_EQ(At<uint32_t>(bytes, record + 12), 0u) << "the current-command slot is 0";
  const size_t commands = record + 1884 + 1 + 1;
  uint8_t markers[4];
  for (size_t i = 0; i < 4; ++i) markers[i] = bytes[commands + i * kCommandEntry];
  EXPECT_EQ(std::vector<uint8_t>(markers, markers + 4), (std::vector<uint8_t>{1, 1, 2, 1}));
  const size_t gotoCommand = commands + 2 * kCommandEntry + 1;
  EXPECT_EQ(At<int32_t>(bytes, gotoCommand), QC_goto);
  EXPECT_EQ(At<uint32_t>(bytes, gotoCommand + 4), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + gotoCommand + 8), "barn");
  EXPECT_EQ(At<float>(bytes, gotoCommand + 2904), 4.0f);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + gotoCommand + 2838), "bieg");
  EXPECT_EQ(bytes[commands + 4 * kCommandEntry], 0) << "the end of the list";
  EXPECT_TRUE(Check(bytes));

  Load(bytes);
  const QuestRecord* q = Find("farm");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(QuestSystem.m_pSelectedQuest, q);
  ASSERT_NE(q->pCurrentCommand, nullptr);
  EXPECT_EQ(q->pCurrentCommand->iCommand, QC_goto);
  // Two steps back reach the first command and one step forward the last, which shows the four
  // commands linked again in both directions.
  EXPECT_EQ(q->pCurrentCommand->pPrev->pPrev, q->pFirstCommand);
  EXPECT_EQ(q->pCurrentCommand->pNext->pNext, nullptr);
  EXPECT_EQ(q->hLastWaypoint, Engine.FindObject("barn"));
  EXPECT_TRUE(Logged("exit CQuestSystem::Load"));
  EXPECT_EQ(Saved(), bytes) << "save, load, save: the same bytes";
}

TEST_F(QuestSave, AFinishedQuestKeepsItsCommandsAndStaysFinished) {
  Quest("name done\nprint a\n");
  ASSERT_TRUE(QuestSystem.StartQuest(Find("done")));
  const std::vector<uint8_t> bytes = Saved();
  // A finished quest has no current command, so its entry does not carry marker 2 and
  // pCurrentCommand is null after loading.
  EXPECT_EQ(bytes[kHead + 1 + 1884 + 2], 1) << "a plain marker";
  Load(bytes);
  EXPECT_EQ(Find("done")->bFinished, 1);
  EXPECT_EQ(Find("done")->pCurrentCommand, nullptr);
  EXPECT_FALSE(QuestSystem.StartQuest(Find("done")));
}

TEST_F(QuestSave, ALoadedFovOverrideHoldsTheDefaultUntilTheNextFovCommand) {
  // The fov command is done at once, and the wait keeps the quest running while it is saved.
  Quest("name q\nfov 0.5\nwait 9\n");
  ASSERT_TRUE(QuestSystem.StartQuest(Find("q")));
  EXPECT_EQ(QuestSystem.m_fFovOverride, 0.5f);
  const std::vector<uint8_t> bytes = Saved();
  // Byte 2 of the head tells that an override is on. The 0.5 itself does not come back, hence the
  // 1.0 after loading.
  EXPECT_EQ(bytes[2], 1);
  Load(bytes);
  EXPECT_TRUE(QuestSystem.m_bFovOverride);
  EXPECT_EQ(QuestSystem.m_fFovOverride, 1.0f);
}

TEST_F(QuestSave, TheCheckRefusesWhatNoWriterLeaves) {
  WaitingQuest();
  const std::vector<uint8_t> good = Saved();
  const size_t record = kHead + 1;
  const size_t firstMarker = record + 1884 + 2;
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  } cases[] = {
      {"a command id of 173", firstMarker + 1, 173},
      {"a negative command id", firstMarker + 4, 0x80},
      {"a marker of 3", firstMarker, 3},
      {"a selection byte of 2", kHead, 2},
      {"an auto-activation byte of 2", 0, 2},
  };
  // Each case changes one byte in a fresh copy, so a refusal has a single cause. The id is a
  // little-endian int32 right after the marker: its low byte set to 173 gives the first id past
  // the last command (172), and 0x80 in its top byte sets the sign.
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.offset] = c.value;
    EXPECT_FALSE(Check(bad)) << c.what;
  }
  std::vector<uint8_t> unended = good;
  // Fills the name's 128 bytes, offsets 18 to 145, and stops just before the title at 146, so only
  // the name lacks its terminator.
  std::memset(unended.data() + record + 18, 'x', 128);
  EXPECT_FALSE(Check(unended)) << "a name without its end";
  std::vector<uint8_t> command = good;
  std::memset(command.data() + firstMarker + 1 + 8, 'x', 256);
  EXPECT_FALSE(Check(command)) << "a parameter without its end";
  // Keeps the marker and 99 of the command's 3120 bytes.
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(firstMarker + 100));
  EXPECT_FALSE(Check(cut)) << "a block ending inside a command";
  std::vector<uint8_t> cutRecord(good.begin(), good.begin() + static_cast<long>(record + 1000));
  EXPECT_FALSE(Check(cutRecord)) << "a block ending inside a quest record";
  EXPECT_TRUE(Check(good));
}

TEST_F(QuestSave, AShortBlockLeavesTheSlotsReadSoFar) {
  WaitingQuest();
  std::vector<uint8_t> bytes = Saved();
  // Leaves the first command whole and cuts the second after its marker and 9 bytes. Load keeps
  // the quest and that first command, and still reaches its last log line.
  bytes.resize(kHead + 1 + 1884 + 2 + kCommandEntry + 10);
  Load(bytes);
  const QuestRecord* q = Find("farm");
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q->pFirstCommand, nullptr);
  EXPECT_TRUE(Logged("exit CQuestSystem::Load"));
}

}  // namespace
}  // namespace people_testing
