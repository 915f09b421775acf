// The data containers: entry format, scramble, lookups, the prefix search,
// packing from loose folders and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "platform/os/env.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

namespace {

// One entry as the container holds it, built field by field with the shared
// scramble (each field from position 0).
std::string Entry(const std::string& name, uint8_t kind, const std::string& data, uint32_t declaredLength) {
  auto field = [](std::string bytes) {
    ScrambleBytes(bytes.data(), bytes.size());
    return bytes;
  };
  std::string length(4, 0);
  for (int i = 0; i < 4; ++i) length[i] = static_cast<char>(declaredLength >> (8 * i));
  return field(std::string(1, static_cast<char>(name.size()))) + field(name) + field(std::string(1, kind)) +
         field(length) + field(data);
}

std::string Entry(const std::string& name, const std::string& data) {
  return Entry(name, 1, data, static_cast<uint32_t>(data.size()));
}

class Containers : public testing::Test {
 protected:
  void SetUp() override {
    os::SetProgramFolder(dir.path());
    std::filesystem::create_directory(dir / "data");
  }

  void WriteContainer(const std::string& bytes) { dir.Write("data/GameData.dat", bytes); }
  // The entry's data through OpenFile.
  std::string Read(const char* name) {
    uint32_t length = 0;
    auto file = EFileMgr::OpenFile("GameData", name, length);
    if (!file) return "<none>";
    std::string data(length, 0);
    EXPECT_TRUE(file->ReadData(data.data(), length));
    return data;
  }
  std::vector<std::string> Found(const char* prefix) {
    std::vector<std::string> names;
    for (bool ok = FileMgr.StartSearch("GameData", prefix); ok; ok = FileMgr.NextSearch())
      names.push_back(FileMgr.FoundName());
    return names;
  }
  std::string Log() const { return dir.Read("!ConsoleLog.txt"); }

  TempDir dir;
  ScopedCurrentDir cwd{dir.path()};
};

}  // namespace

TEST(Scramble, IsItsOwnInverseAndDependsOnThePositionModulo256) {
  std::vector<uint8_t> plain(600, 'x');
  std::vector<uint8_t> bytes = plain;
  ScrambleBytes(bytes.data(), bytes.size());
  EXPECT_NE(bytes, plain);
  for (size_t i = 0; i + 256 < bytes.size(); ++i) EXPECT_EQ(bytes[i], bytes[i + 256]) << i;
  std::vector<uint8_t> cycle(bytes.begin(), bytes.begin() + 256);
  std::sort(cycle.begin(), cycle.end());
  EXPECT_EQ(std::unique(cycle.begin(), cycle.end()), cycle.end()) << "every position has its own key";
  ScrambleBytes(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, plain);

  // A field continued at position 300 is scrambled as bytes 300.. of one field.
  std::vector<uint8_t> whole = plain, tail(plain.begin() + 300, plain.end());
  ScrambleBytes(whole.data(), whole.size());
  ScrambleBytes(tail.data(), tail.size(), 300);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + 300));
  // So is any short piece, across the end of the cycle too.
  for (size_t start : {0, 1, 249, 250, 255, 256, 300})
    for (size_t length = 1; length <= 20; ++length) {
      std::vector<uint8_t> piece(plain.begin() + start, plain.begin() + start + length);
      ScrambleBytes(piece.data(), piece.size(), start);
      EXPECT_TRUE(std::equal(piece.begin(), piece.end(), whole.begin() + start)) << start << "+" << length;
    }
}

TEST_F(Containers, LookupIsCaseInsensitiveAndTheFirstMatchWins) {
  WriteContainer(Entry("scripts\\a.txt", "first") + Entry("SCRIPTS\\A.TXT", "second") + Entry("scripts\\b.txt", "b"));
  EXPECT_EQ(Read("scripts\\a.txt"), "first");
  EXPECT_EQ(Read("SCRIPTS\\A.TXT"), "first");
  EXPECT_EQ(Read("scripts\\b.txt"), "b");
  EXPECT_EQ(Read("scripts\\c.txt"), "<none>");
  EXPECT_EQ(Found("scripts\\a"), (std::vector<std::string>{"scripts\\a.txt", "SCRIPTS\\A.TXT"}));
  uint32_t length = 0;
  EXPECT_EQ(EFileMgr::OpenFile("GameMissing", "scripts\\a.txt", length), nullptr);
  EXPECT_EQ(Log(), "") << "a missing container or entry is not logged by OpenFile";
}

// The entries are indexed once; a container changed on the disk is read
// again, and a lookup the damage hides logs it as a walk would, each time.
TEST_F(Containers, LookupsFollowTheContainerOnTheDisk) {
  WriteContainer(Entry("a", "1") + Entry("b", "22"));
  EXPECT_EQ(Read("b"), "22");
  WriteContainer(Entry("a", "1") + Entry("b", "333") + Entry("c", "x"));
  EXPECT_EQ(Read("b"), "333");
  EXPECT_EQ(Read("c"), "x");
  dir.Write("extra.txt", "line\n");
  EFileMgr::AddFile("GameData", "extra.txt", true);
  EXPECT_EQ(Read("EXTRA.TXT").substr(0, 5), std::string("line") + '\0') << "an entry added by the packer";
  const std::string good = Entry("a", "1");
  WriteContainer(good + Entry("b", 7, "x", 1) + Entry("c", "x"));
  EXPECT_EQ(Read("a"), "1");
  EXPECT_EQ(Log(), "") << "a lookup that stops before the damage does not meet it";
  EXPECT_EQ(Read("c"), "<none>");
  EXPECT_EQ(Read("d"), "<none>");
  const std::string line = "FileMgr damaged container data\\GameData.dat at byte " + std::to_string(good.size()) +
                           ", the rest is not read\n";
  EXPECT_EQ(Log(), line + line);
}

// A name found missing is answered from the index kept for the file at the
// path; a container written over (even to the same size), renamed over or
// of another game folder is looked at again, and the damage a walk for the
// name meets is logged at each miss.
TEST_F(Containers, AMissedNameIsFoundOnceTheContainerOnTheDiskHoldsIt) {
  WriteContainer(Entry("a", "1") + Entry("b", "2"));
  EXPECT_EQ(Read("c"), "<none>");
  EXPECT_EQ(Read("C"), "<none>");
  WriteContainer(Entry("a", "1") + Entry("c", "3"));
  EXPECT_EQ(Read("c"), "3") << "written over to the same size";
  EXPECT_EQ(Read("d"), "<none>");
  dir.Write("data/next.dat", Entry("d", "4"));
  std::filesystem::rename(dir / "data/next.dat", dir / "data/GameData.dat");
  EXPECT_EQ(Read("d"), "4") << "renamed over";
  EXPECT_EQ(Read("e"), "<none>");
  TempDir other;
  std::filesystem::create_directory(other / "data");
  other.Write("data/GameData.dat", Entry("e", "5"));
  {
    ScopedCurrentDir there{other.path()};
    EXPECT_EQ(Read("e"), "5") << "another game folder";
  }
  EXPECT_EQ(Read("e"), "<none>");
  EXPECT_EQ(Log(), "");
  const std::string good = Entry("a", "1");
  WriteContainer(good + Entry("b", 7, "x", 1));
  EXPECT_EQ(Read("f"), "<none>");
  EXPECT_EQ(Read("f"), "<none>");
  const std::string line = "FileMgr damaged container data\\GameData.dat at byte " + std::to_string(good.size()) +
                           ", the rest is not read\n";
  EXPECT_EQ(Log(), line + line);
}

// Readers of one container each keep their own place, and a reader after
// them starts at the beginning whichever stream it is given; a container
// written over to the same size is read anew.
TEST_F(Containers, ReadersOfOneContainerKeepTheirOwnPlaces) {
  WriteContainer(Entry("a", "first") + Entry("b", "second"));
  uint32_t aLength = 0, bLength = 0;
  auto a = EFileMgr::OpenFile("GameData", "a", aLength);
  auto b = EFileMgr::OpenFile("GameData", "b", bLength);
  ASSERT_TRUE(a && b);
  std::string start(2, 0), second(bLength, 0), rest(aLength - 2, 0);
  ASSERT_TRUE(a->ReadData(start.data(), 2));
  ASSERT_TRUE(b->ReadData(second.data(), bLength));
  ASSERT_TRUE(a->ReadData(rest.data(), rest.size()));
  EXPECT_EQ(start + rest, "first");
  EXPECT_EQ(second, "second");
  a.reset();
  b.reset();
  EXPECT_EQ(Found(""), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Read("b"), "second");
  EXPECT_EQ(Read("a"), "first");
  WriteContainer(Entry("a", "FIRST") + Entry("b", "SECOND"));
  EXPECT_EQ(Read("a"), "FIRST");
  EXPECT_EQ(Read("b"), "SECOND");
}

// Two game folders hold containers of the same name: each lookup reads the
// one of the current folder, however often the folder changes.
TEST_F(Containers, EachGameFolderReadsItsOwnContainer) {
  WriteContainer(Entry("a", "first"));
  TempDir other;
  std::filesystem::create_directory(other / "data");
  other.Write("data/GameData.dat", Entry("a", "second"));
  EXPECT_EQ(Read("a"), "first");
  {
    ScopedCurrentDir there{other.path()};
    EXPECT_EQ(Read("a"), "second");
  }
  EXPECT_EQ(Read("a"), "first");
}

// Lookups that go from one container to another and back each read the
// container they name; a name with nothing before ".dat" is a container too,
// and no name is none.
TEST_F(Containers, EachLookupReadsTheContainerItNames) {
  WriteContainer(Entry("a", "data"));
  dir.Write("data/GameText.dat", Entry("a", "text"));
  dir.Write("data/.dat", Entry("a", "unnamed"));
  const struct {
    const char* container;
    const char* expected;
  } lookups[] = {{"GameData", "data"}, {"GameText", "text"}, {"GameData", "data"}, {"", "unnamed"},
                 {nullptr, "<none>"},  {"GameText", "text"}, {"GameFX", "<none>"}, {"GameData", "data"}};
  for (const auto& lookup : lookups) {
    SCOPED_TRACE(lookup.container ? lookup.container : "null");
    uint32_t length = 0;
    auto file = EFileMgr::OpenFile(lookup.container, "a", length);
    std::string data(length, 0);
    EXPECT_TRUE(!file || file->ReadData(data.data(), length));
    EXPECT_EQ(file ? data : "<none>", lookup.expected);
  }
}

TEST_F(Containers, ReadFileLogsMissingEntriesAndShortEntries) {
  std::string forty(40, 0);
  for (int i = 0; i < 40; ++i) forty[i] = static_cast<char>('A' + i % 26);
  WriteContainer(Entry("shaders\\x.cvs", forty));

  EXPECT_FALSE(EFileMgr::ReadFile("GameData", "nothing.txt", nullptr, 1));
  std::vector<char> buffer(100, '#');
  EXPECT_TRUE(EFileMgr::ReadFile("GameData", "shaders\\x.cvs", buffer.data(), 100));
  EXPECT_EQ(std::string(buffer.data(), 40), forty);
  EXPECT_EQ(buffer[40], '#');
  EXPECT_EQ(Log(),
            "FAILED to find file nothing.txt in container GameData\n"
            "Invalid file length: shaders\\x.cvs\n"
            "  Wants to read: 100\n"
            "  Actually has: 40\n");

  // Skipping the first bytes continues the scramble from there.
  std::vector<char> rest(36, '#');
  EXPECT_TRUE(EFileMgr::ReadFile("GameData", "shaders\\x.cvs", rest.data(), 40, 4));
  EXPECT_EQ(std::string(rest.data(), 36), forty.substr(4));
}

TEST_F(Containers, PrefixSearchWalksEveryMatchOnce) {
  WriteContainer(Entry("scripts\\vehicles\\t1.txt", "1") + Entry("scripts\\grass.txt", "g") +
                 Entry("Scripts\\Vehicles\\t2.txt", "2"));
  EXPECT_EQ(Found("scripts\\vehicles"),
            (std::vector<std::string>{"scripts\\vehicles\\t1.txt", "Scripts\\Vehicles\\t2.txt"}));
  EXPECT_EQ(Found("").size(), 3u) << "the empty prefix matches every entry";
  EXPECT_TRUE(Found("data\\").empty());
  EXPECT_STREQ(FileMgr.FoundName(), "");
  EXPECT_FALSE(FileMgr.StartSearch("GameNone", "x"));
  EXPECT_EQ(Log(), "FileMgr FAILED to search container data\\GameNone.dat\n");
}

TEST_F(Containers, SearchMisuseIsLogged) {
  WriteContainer(Entry("scripts\\a.txt", "a") + Entry("scripts\\b.txt", "b"));
  EXPECT_FALSE(FileMgr.NextSearch());
  ASSERT_TRUE(FileMgr.StartSearch("GameData", "scripts\\"));
  ASSERT_TRUE(FileMgr.StartSearch("GameData", "scripts\\b"));
  EXPECT_STREQ(FileMgr.FoundName(), "scripts\\b.txt");
  EXPECT_FALSE(FileMgr.NextSearch());
  EXPECT_EQ(Log(),
            "EFileMgr::NextSearch(): !m_pSearchFile\n"
            "FileMgr Warning: Search file already opened for GameData\n");
}

// A damaged container ends the walk with a log line: the entries before the
// damage are found, nothing behind it is, and nothing is read past the end.
TEST_F(Containers, DamageEndsTheWalk) {
  const std::string good = Entry("scripts\\a.txt", "good");
  const std::string name = "scripts\\b.txt";
  const std::string after = Entry("scripts\\c.txt", "after");
  struct Case {
    const char* what;
    std::string tail;
  } cases[] = {
      {"data length past the end", Entry(name, 1, "short", 0xFFFFFFF0u) + after},
      {"data one byte past the end", Entry(name, 1, "short", 6)},
      {"name past the end", Entry(std::string(200, 'n'), "x").substr(0, 50)},
      {"header cut in its length", Entry(name, "x").substr(0, 1 + name.size() + 3)},
      {"kind neither text nor binary", Entry(name, 7, "x", 1) + after},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "!ConsoleLog.txt");
    WriteContainer(good + c.tail);
    EXPECT_EQ(Read("scripts\\a.txt"), "good");
    EXPECT_EQ(Read("scripts\\c.txt"), "<none>");
    EXPECT_EQ(Found("scripts\\").size(), 1u);
    EXPECT_NE(Log().find("FileMgr damaged container data\\GameData.dat at byte " + std::to_string(good.size())),
              std::string::npos);
  }
}

TEST_F(Containers, ANameLengthOfZeroEndsTheContainer) {
  WriteContainer(Entry("a", "1") + Entry("", "") + Entry("b", "2"));
  EXPECT_EQ(Read("b"), "<none>");
  EXPECT_EQ(Log(), "");
}

class Packing : public Containers {
 protected:
  // The plain bytes of every entry: name, kind, data.
  struct Plain {
    std::string name;
    int kind;
    std::string data;
  };
  std::vector<Plain> Unpack(const char* container = "GameData") {
    std::vector<Plain> entries;
    auto file = ContainerFile::Open(container);
    if (!file) return entries;
    for (ContainerFile::Entry e; file->NextEntry(e); file->SkipData()) {
      std::string data(e.length, 0);
      EXPECT_TRUE(file->ReadData(data.data(), e.length));
      entries.push_back({e.name, e.kind, data});
    }
    return entries;
  }
};

TEST_F(Packing, TextEntriesHoldTheLinesEachEndedByAZeroByte) {
  struct Case {
    const char* source;
    std::string stored;
  } cases[] = {
      {"A\nB\n", std::string("A\0B\0\0", 5)},
      {"A\nB", std::string("A\0B\0", 4)},
      {"a\tb\r\nc\r\n", std::string("a b\0c\0\0", 7)},
      {"\n", std::string("\0\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::filesystem::remove(dir / "data/GameData.dat");
    dir.Write("scripts/x.txt", c.source);
    EFileMgr::AddFile("GameData", "scripts\\x.txt", true);
    auto entries = Unpack();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "scripts\\x.txt");
    EXPECT_EQ(entries[0].kind, 0);
    EXPECT_EQ(entries[0].data, c.stored);
  }
}

TEST_F(Packing, LinesOver4095CharactersContinueAsFurtherLines) {
  dir.Write("scripts/long.txt", std::string(4095, 'a') + "\n" + std::string(5000, 'b'));
  EFileMgr::AddFile("GameData", "scripts\\long.txt", true);
  auto entries = Unpack();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].data, std::string(4095, 'a') + '\0' + std::string(4095, 'b') + '\0' +
                                 std::string(905, 'b') + '\0');
}

TEST_F(Packing, BinaryEntriesKeepTheBytesAndTheFileIsOnlyScrambled) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
  dir.Write("shaders/mesh.cvs", bytes);
  dir.Write("scripts/actions.txt", "x\n");
  EFileMgr::AddFile("GameRenderer", "shaders\\mesh.cvs", false);
  EFileMgr::AddFile("GameRenderer", "scripts\\actions.txt", true);
  auto entries = Unpack("GameRenderer");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, 1);
  EXPECT_EQ(entries[0].data, bytes);
  uint32_t length = 0;
  EXPECT_TRUE(EFileMgr::GetRendererFileLength("SHADERS\\MESH.CVS", length));
  EXPECT_EQ(length, 1000u);
  EXPECT_TRUE(EFileMgr::RendererContainerExists());

  std::string file = dir.Read("data/GameRenderer.dat");
  EXPECT_EQ(file.size(), (6 + 16 + 1000) + (6 + 19 + 3u));
  EXPECT_EQ(file.find("shaders"), std::string::npos);
  EXPECT_EQ(file.find("scripts"), std::string::npos);
}

// A stream's bytes, from where it stands, are packed as a file of those
// bytes is: the same container file, byte for byte, in either kind.
TEST_F(Packing, AStreamIsPackedAsAFileOfItsBytes) {
  const std::string text = "skip\tthis\r\na\tb\r\n" + std::string(5000, 'c');
  dir.Write("scripts/s.txt", text.substr(11));
  EFileMgr::AddFile("GameData", "scripts\\s.txt", true);
  EFileMgr::AddFile("GameData", "scripts\\s.txt", false);
  const std::string packedFromFiles = dir.Read("data/GameData.dat");

  EFileMgr::DeleteContainer("GameData");
  for (bool asText : {true, false}) {
    std::FILE* stream = ::fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(std::fseek(stream, 11, SEEK_SET), 0);
    EFileMgr::AddStream("GameData", "scripts\\s.txt", stream, asText);
    std::fclose(stream);
  }
  EXPECT_EQ(dir.Read("data/GameData.dat"), packedFromFiles);
  uint32_t length = 0;
  EXPECT_TRUE(EFileMgr::OpenFile("GameData", "SCRIPTS\\S.TXT", length));
  EXPECT_EQ(length, 4u + 4096 + 906);  // "a b", then 4,095 and 905 c, each line with its zero

  std::FILE* stream = ::fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  const std::string longName = std::string(256, 'x');
  EFileMgr::AddStream("GameData", longName.c_str(), stream, true);
  std::fclose(stream);
  EXPECT_EQ(Log(), "FAILED to pack " + longName + ": an entry name holds 1 to 255 characters!\n");
  EXPECT_EQ(dir.Read("data/GameData.dat"), packedFromFiles);
}

// The file holds each entry as its fields, every one scrambled from its own
// first byte: a name of the longest kind, data past a cycle of the scramble,
// both kinds, one entry after another.
TEST_F(Packing, AnEntryIsItsFieldsEachScrambledOnTheirOwn) {
  std::string bytes;
  for (int i = 0; i < 700; ++i) bytes += static_cast<char>(i * 13);
  const std::string fileName = std::string(243, 'n') + ".txt";
  const std::string longName = "scripts\\" + fileName;
  ASSERT_EQ(longName.size(), 255u);
  dir.Write("b.bin", bytes);
  dir.Write("scripts/" + fileName, "one\n\ttwo");
  EFileMgr::AddFile("GameData", "b.bin", false);
  EFileMgr::AddFile("GameData", longName.c_str(), true);
  EXPECT_EQ(dir.Read("data/GameData.dat"),
            Entry("b.bin", 1, bytes, 700) + Entry(longName, 0, std::string("one\0 two\0", 9), 9));
  EXPECT_EQ(Log(), "");
}

// A container on a full disk takes no part of the entry, and the packer says so.
TEST_F(Packing, AnEntryThatCannotBeWrittenIsLoggedAndLeavesTheContainerAsItWas) {
  dir.Write("a.bin", "a");
  EFileMgr::AddFile("GameData", "a.bin", false);
  const std::string before = dir.Read("data/GameData.dat");
  dir.Write("big.bin", std::string(10000, 'b'));
  os::SimulateFullDisk("data\\GameData.dat");
  EFileMgr::AddFile("GameData", "a.bin", false);
  EFileMgr::AddFile("GameData", "big.bin", false);
  os::ClearFullDisks();
  EXPECT_EQ(Log(), "FAILED to write to data\\GameData.dat!\nFAILED to write to data\\GameData.dat!\n");
  EXPECT_EQ(dir.Read("data/GameData.dat"), before);
}

TEST_F(Packing, PackDirectoryAddsMatchingFilesInListingOrder) {
  dir.Write("scripts/b.txt", "b");
  dir.Write("scripts/A.TXT", "a");
  dir.Write("scripts/sub/c.txt", "c");
  dir.Write("scripts/notes.atxt", "ending compared without a dot");
  dir.Write("scripts/image.dds", "skipped");
  dir.Write("scripts/.hidden.txt", "skipped");
  dir.Write("scripts/.git/d.txt", "skipped");
  EFileMgr::PackDirectory("GameData", "scripts", "txt", true);
  std::vector<std::string> names;
  for (const Plain& e : Unpack()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"scripts\\A.TXT", "scripts\\b.txt", "scripts\\notes.atxt",
                                             "scripts\\sub\\c.txt"}));

  EFileMgr::DeleteContainer("GameData");
  EFileMgr::PackDirectory("GameData", "scripts", nullptr, true);
  EXPECT_EQ(Unpack().size(), 5u) << "no ending adds every file";
  EXPECT_EQ(Log(), "");
}

TEST_F(Packing, EmptyFolderLogsTheEndOfItsListing) {
  std::filesystem::create_directories(dir / "scripts/empty");
  EFileMgr::PackDirectory("GameData", "scripts", "txt", true);
  EXPECT_EQ(Log(), "  ENOENT\n");
}

TEST_F(Packing, RefusedEntriesAreLoggedAndNotWritten) {
  EFileMgr::AddFile("GameData", "scripts\\missing.txt", true);
  std::string longName = "scripts\\" + std::string(250, 'x') + ".txt";
  EFileMgr::AddFile("GameData", longName.c_str(), true);
  std::filesystem::remove_all(dir / "data");
  dir.Write("scripts/a.txt", "a");
  EFileMgr::AddFile("GameData", "scripts\\a.txt", true);
  EXPECT_EQ(Log(), "FAILED to read from scripts\\missing.txt!\n"
                   "FAILED to pack " + longName + ": an entry name holds 1 to 255 characters!\n"
                   "FAILED to write to data\\GameData.dat!\n");
  EXPECT_FALSE(dir.Exists("data/GameData.dat"));
}

// A container changed in place between reads (cut back to its first entry,
// then added to by the packer, as a repack or a fuzz run does it) is read as
// it now stands, whether the last reader let its stream go before the
// change or held it across; the new entries run shorter, as long as and
// longer than the one before, and longer than the block a stream holds.
TEST_F(Packing, AContainerChangedInPlaceIsReadAsItNowStands) {
  dir.Write("fixed.bin", "fixed");
  EFileMgr::AddFile("GameData", "fixed.bin", false);
  const auto fixedSize = std::filesystem::file_size(dir / "data/GameData.dat");
  const std::string inputs[] = {"first", "FIRST", "1st", std::string(9000, 'x') + "end", "", "last"};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.size());
    uint32_t length = 0;
    auto held = EFileMgr::OpenFile("GameData", "fixed.bin", length);
    ASSERT_TRUE(held);
    std::filesystem::resize_file(dir / "data/GameData.dat", fixedSize);
    dir.Write("input.bin", input);
    EFileMgr::AddFile("GameData", "input.bin", false);
    held.reset();
    EXPECT_EQ(Read("input.bin"), input);
    EXPECT_EQ(Read("fixed.bin"), "fixed");
    EXPECT_EQ(Found("input"), std::vector<std::string>{"input.bin"});
  }
  EXPECT_EQ(Log(), "");
}

namespace {

// How many of this process's open files are deleted files.
int OpenDeletedFiles() {
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (target.ends_with(" (deleted)")) ++count;
  }
  return count;
}

}  // namespace

// The streams kept for the next reader would keep a deleted container on
// the disk: the packer's delete closes them.
TEST_F(Packing, ADeletedContainerIsNotKeptOpen) {
  dir.Write("a.bin", "a");
  EFileMgr::AddFile("GameData", "a.bin", false);
  const int before = OpenDeletedFiles();
  EXPECT_EQ(Read("a.bin"), "a");
  EXPECT_EQ(Found("a"), std::vector<std::string>{"a.bin"});
  EFileMgr::DeleteContainer("GameData");
  EXPECT_FALSE(dir.Exists("data/GameData.dat"));
  EXPECT_EQ(OpenDeletedFiles(), before);
}
