// The files of a save slot: each written whole through its twin, a slot's
// files put in place only together at its commit, and whatever a killed
// save left finished at the next one: committed twins go in place,
// uncommitted ones go.
#include "engine/core/save_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/save_stream.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

// The lambda holds its own copy of the text, so the writer stays valid after a temporary argument
// is gone.
SaveFileWriter Text(const std::string& text) {
  return [text](SaveStream* s) { WriteBytes(s, text.data(), text.size()); };
}

class SaveFiles : public testing::Test {
 protected:
  // The names in the save folder, sorted.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "save"))
      names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Read(const char* name) const { return dir.Read(std::string("save/") + name); }

  TempDir dir;
  // Declared after dir because it needs the path; members are destroyed in reverse, so this one
  // goes before the folder object does.
  ScopedCurrentDir cd{dir.path()};
};

TEST_F(SaveFiles, AFileIsReplacedWholeOrNotAtAll) {
  dir.Write("save/save0.trn", "old");
  EXPECT_TRUE(WriteSaveFile("save\\save0.trn", Text("new bytes")));
  EXPECT_EQ(Read("save0.trn"), "new bytes");
  EXPECT_EQ(Listing(), std::vector<std::string>{"save0.trn"}) << "no twin is left";

  // The full disk is set on the twin, the file's name plus .tmp, because the new bytes go there
  // first. The old file is not touched until they are complete.
  os::SimulateFullDisk("save\\save0.trn.tmp");
  EXPECT_FALSE(WriteSaveFile("save\\save0.trn", Text("lost to a full disk")));
  os::ClearFullDisks();
  EXPECT_EQ(Read("save0.trn"), "new bytes");
  EXPECT_EQ(Listing(), std::vector<std::string>{"save0.trn"});

  EXPECT_FALSE(WriteSaveFile("nowhere\\save0.trn", Text("x"))) << "a folder that does not exist";
}

TEST_F(SaveFiles, ASlotsFilesGoInPlaceAtItsCommitTheSlotFileFirst) {
  dir.Write("save/save1.sav", "old slot");
  dir.Write("save/save1.fld", "old fields");
  {
    // The constructor already writes the slot file's twin. While this object lives, WriteSaveFile
    // leaves its files as twins too, although the slot is not passed to it; without a slot it puts
    // them in place at once.
    SlotWrite slot("save\\save1.sav", Text("new slot"));
    EXPECT_TRUE(WriteSaveFile("save\\save1.fld", Text("fields written twice")));
    // Writing the same file again replaces its twin, and the commit takes the last content.
    EXPECT_TRUE(WriteSaveFile("save\\save1.fld", Text("new fields")));
    EXPECT_TRUE(WriteSaveFile("save\\save1.trn", Text("new terrain")));
    EXPECT_EQ(Read("save1.sav"), "old slot") << "nothing is in place before the commit";
    EXPECT_EQ(Read("save1.fld"), "old fields");
    EXPECT_EQ(Read("save1.sav.tmp"), "new slot");
    EXPECT_TRUE(slot.Commit());
  }
  EXPECT_EQ(Listing(), (std::vector<std::string>{"save1.fld", "save1.sav", "save1.trn"}));
  EXPECT_EQ(Read("save1.sav"), "new slot");
  EXPECT_EQ(Read("save1.fld"), "new fields");
  EXPECT_EQ(Read("save1.trn"), "new terrain");
}

TEST_F(SaveFiles, ASideFileThatFailsKeepsTheWholePreviousSlot) {
  dir.Write("save/save2.sav", "old slot");
  dir.Write("save/save2.trn", "old terrain");
  dir.Write("save/save2.fld", "old fields");
  SlotWrite slot("save\\save2.sav", Text("new slot"));
  EXPECT_TRUE(WriteSaveFile("save\\save2.trn", Text("new terrain")));
  os::SimulateFullDisk("save\\save2.fld.tmp");
  EXPECT_FALSE(WriteSaveFile("save\\save2.fld", Text("new fields")));
  os::ClearFullDisks();
  // A side file written after the failure still reports success; the failure is remembered by the
  // slot, which goes on naming save2.fld.
  EXPECT_TRUE(WriteSaveFile("save\\save2.inv", Text("new inventory")));
  EXPECT_EQ(slot.Failed(), "save\\save2.fld");
  EXPECT_FALSE(slot.FailedToOpen());
  EXPECT_FALSE(slot.Commit());
  // The slot object is still alive here, so it is the refused Commit, not the destructor, that has
  // removed the twins. save2.inv had no earlier version and is absent altogether.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"save2.fld", "save2.sav", "save2.trn"}));
  EXPECT_EQ(Read("save2.sav"), "old slot");
  EXPECT_EQ(Read("save2.trn"), "old terrain");
  EXPECT_EQ(Read("save2.fld"), "old fields");
}

TEST_F(SaveFiles, ASlotFileThatCannotBeOpenedSaysSo) {
  SlotWrite slot("missing\\save0.sav", Text("slot"));
  EXPECT_EQ(slot.Failed(), "missing\\save0.sav");
  // Tells a file that could not be opened from one that failed while being written, as on the full
  // disk above, where this is false.
  EXPECT_TRUE(slot.FailedToOpen());
  EXPECT_FALSE(slot.Commit());
}

TEST_F(SaveFiles, AWriteLeftUncommittedRemovesItsTwins) {
  dir.Write("save/save3.sav", "old slot");
  {
    SlotWrite slot("save\\save3.sav", Text("new slot"));
    // Leaving the scope without Commit makes the destructor drop both twins.
    WriteSaveFile("save\\save3.sks", Text("new grass"));
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{"save3.sav"});
  EXPECT_EQ(Read("save3.sav"), "old slot");
}

// What a run killed during a save leaves, and what the next save or load
// of the slot makes of it.
TEST_F(SaveFiles, ASaveKilledBeforeItsCommitIsDroppedAndOneKilledAfterItIsFinished) {
  struct Case {
    const char* what;
    std::vector<const char*> left;  // the files on the disk, beside the old slot file and terrain
    std::vector<std::string> after;
    const char* terrain;  // the terrain file's content afterwards
  };
  // The slot file's twin decides. While it exists the save was not committed, and all twins go;
  // once it is gone, remaining side twins belong to a committed save and go in place. This needs
  // the slot file to be moved first at a commit and its twin to be removed last in a cleanup.
  const Case cases[] = {
      {"killed while writing the side files", {"save4.sav.tmp", "save4.trn.tmp"}, {"save4.sav", "save4.trn"}, "old"},
      {"killed while removing an unfinished save's twins", {"save4.sav.tmp"}, {"save4.sav", "save4.trn"}, "old"},
      {"killed after the slot file went in place", {"save4.trn.tmp", "save4.fld.tmp"},
       {"save4.fld", "save4.sav", "save4.trn"}, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one temporary folder, so each has to start from an empty one.
    std::filesystem::remove_all(dir / "save");
    dir.Write("save/save4.sav", "slot");
    dir.Write("save/save4.trn", "old");
    // save40 begins with save4 too: matching twins by the bare prefix, without the dot, would take
    // another slot's file.
    dir.Write("save/save40.trn.tmp", "another slot's twin");
    for (const char* name : c.left) dir.Write(std::string("save/") + name, "new");
    FinishSlotWrite("save\\save4.sav");
    std::vector<std::string> expected = c.after;
    expected.push_back("save40.trn.tmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(), expected);
    EXPECT_EQ(Read("save4.trn"), c.terrain);
  }
}

}  // namespace
