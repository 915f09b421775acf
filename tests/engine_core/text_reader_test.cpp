// The text-script reader: container text line by line, loose-file lines and
// the word functions, with their limits and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/file_mgr.h"
#include "engine/core/text_mgr.h"
#include "engine/core/text_reader.h"
#include "platform/os/env.h"
#include "tests/support/temp_dir.h"

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

namespace {

// Gives each test its own program folder, which is also the current directory. The
// current-directory member is built from the temporary folder's path, so it has to stay declared
// after it.
class TextFiles : public testing::Test {
 protected:
  void SetUp() override {
    os::SetProgramFolder(dir.path());
    std::filesystem::create_directory(dir / "data");
  }
  // Packs the text as "scripts\<name>" into GameData.
  void Pack(const std::string& name, const std::string& text) {
    // The loose file is written with forward slashes, but the entry is added under backslashes.
    // "lockit/keys.txt" is written to "scripts/lockit/keys.txt" and opened as
    // "scripts\lockit\keys.txt".
    dir.Write("scripts/" + name, text);
    std::string entry = "scripts\\" + name;
    std::replace(entry.begin(), entry.end(), '/', '\\');
    EFileMgr::AddFile("GameData", entry.c_str(), true);
  }
  std::vector<std::string> Lines(size_t n) {
    std::vector<std::string> lines;
    // The limit passed to the line readers counts characters only, so the buffer needs one more
    // for the terminating zero.
    std::vector<char> line(n + 1);
    // Reads from the current position to the end and leaves the file open. With no text file open
    // the loop ends at once, because TextFileEof is then true.
    while (!FileMgr.TextFileEof()) {
      FileMgr.ReadTextLine(line.data(), n);
      lines.emplace_back(line.data());
    }
    return lines;
  }
  std::string Log() const { return dir.Read("!ConsoleLog.txt"); }

  TempDir dir;
  ScopedCurrentDir cwd{dir.path()};
};

}  // namespace

TEST_F(TextFiles, LinesComeBackInOrderWithTabsAsBlanks) {
  Pack("a.txt", "texture\tgrass.dds\n\nlast");
  // The entry was packed in lower case, so this open also shows that its name is matched in any
  // case.
  ASSERT_TRUE(FileMgr.OpenTextFile("GameData", "SCRIPTS\\A.TXT"));
  EXPECT_EQ(Lines(255), (std::vector<std::string>{"texture grass.dds", "", "last"}));

  char line[8] = "kept";
  FileMgr.ReadTextLine(line, 7);
  EXPECT_STREQ(line, "kept") << "a read after the end leaves the destination";
  FileMgr.CloseTextFile();
  EXPECT_TRUE(FileMgr.TextFileEof());
  FileMgr.ReadTextLine(line, 7);
  EXPECT_STREQ(line, "kept");
}

TEST_F(TextFiles, LongLinesAreCutIntoSeveralLines) {
  // With a limit of 255, the 300 characters come back as 255 and 45. The line of exactly 255 gives
  // no empty line after it, because its line feed is consumed along with it.
  Pack("long.txt", std::string(300, 'x') + "\n" + std::string(255, 'y') + "\nz");
  ASSERT_TRUE(FileMgr.OpenTextFile("GameData", "scripts\\long.txt"));
  EXPECT_EQ(Lines(255), (std::vector<std::string>{std::string(255, 'x'), std::string(45, 'x'),
                                                  std::string(255, 'y'), "z"}));
}

TEST_F(TextFiles, OpeningFailuresAreLogged) {
  Pack("a.txt", "a");
  EXPECT_FALSE(FileMgr.OpenTextFile("GameData", "scripts\\b.txt"));
  EXPECT_FALSE(FileMgr.OpenTextFile("GameText", "scripts\\a.txt"));
  ASSERT_TRUE(FileMgr.OpenTextFile("GameData", "scripts\\a.txt"));
  // The first open is left unclosed on purpose. The second still succeeds and only logs the "still
  // open" message, and the text then reads from its start.
  ASSERT_TRUE(FileMgr.OpenTextFile("GameData", "scripts\\a.txt"));
  EXPECT_EQ(Log(),
            "FAILED to find file scripts\\b.txt in container GameData\n"
            "FAILED to find file scripts\\a.txt in container GameText\n"
            "ERROR: previous file still open for text read!\n");
  EXPECT_EQ(Lines(255), (std::vector<std::string>{"a"}));
}

TEST_F(TextFiles, AnEmptyEntryOpensNothing) {
  dir.Write("data/GameData.dat", "");
  dir.Write("empty.bin", "");
  EFileMgr::AddFile("GameData", "empty.bin", false);
  // The entry is found but holds no bytes, so the open fails without the "FAILED to find file"
  // message that a missing name gets.
  EXPECT_FALSE(FileMgr.OpenTextFile("GameData", "empty.bin"));
  EXPECT_EQ(Log(), "");
}

TEST_F(TextFiles, TextEntryWithoutItsLastZeroByteEndsAtTheEntry) {
  // The entry is just these two bytes with no zero after them, so the reader has to stop by the
  // entry's length and not by looking for a terminator.
  std::string bytes = "ab";
  dir.Write("raw.bin", bytes);
  EFileMgr::AddFile("GameData", "raw.bin", false);
  ASSERT_TRUE(FileMgr.OpenTextFile("GameData", "raw.bin"));
  EXPECT_EQ(Lines(255), (std::vector<std::string>{"ab"}));
}

TEST_F(TextFiles, KeysAreReplacedOnlyByTheKeyedReaders) {
  Pack("lockit/keys.txt", ">AT109 Straw bale\n");
  Pack("items.txt", "name >AT109\nname >AT109\n");  // packed before any language is loaded
  // Init is not called here, so the record LoadLanguage works from is filled by hand. TextMgr
  // outlives the test, and assigning a fresh record first clears whatever an earlier test left in
  // it.
  TextMgr.m_Languages[0] = LanguageRecord{};
  std::strcpy(TextMgr.m_Languages[0].file, "scripts\\lockit\\keys.txt");
  std::strcpy(TextMgr.m_Languages[0].container, "GameData");
  TextMgr.m_nLanguages = 1;
  TextMgr.LoadLanguage(0);

  ASSERT_TRUE(FileMgr.OpenTextFile("GameData", "scripts\\items.txt"));
  char line[513];  // ReadFileLine below stores up to 512 characters
  // The packed file holds the same line twice, and each reader takes one copy, so the two results
  // differ only by the key replacement.
  FileMgr.ReadTextLineWithKeys(line, 255);
  EXPECT_STREQ(line, "name Straw bale");
  FileMgr.ReadTextLine(line, 255);
  EXPECT_STREQ(line, "name >AT109");

  dir.Write("loose.txt", "a\t>AT109\r\nb");
  // Binary mode lets the carriage return reach the reader, which must drop it, turn the tab into a
  // blank and replace the key, all in one line.
  std::FILE* f = std::fopen((dir / "loose.txt").c_str(), "rb");
  ReadFileLineWithKeys(f, line, 255);
  EXPECT_STREQ(line, "a Straw bale");
  ReadFileLine(f, line);
  EXPECT_STREQ(line, "b");
  EXPECT_TRUE(std::feof(f));
  std::fclose(f);
}

TEST(LooseLines, AreCutAtTheirLimitWithoutLosingACharacter) {
  std::string text = std::string(600, 'a') + "\n" + std::string(512, 'b') + "\nend";
  // The stream reads straight from the string's buffer, so the string must stay alive and
  // unchanged until fclose.
  std::FILE* f = fmemopen(text.data(), text.size(), "rb");
  std::vector<std::string> lines;
  char line[513];
  // The end-of-file mark is set only by a read that meets the end, so the loop reads first and
  // tests afterwards. The last line, "end", has no line feed and sets the mark itself.
  do {
    ReadFileLine(f, line);
    lines.emplace_back(line);
  } while (!std::feof(f));
  std::fclose(f);
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(512, 'a'), std::string(88, 'a'), std::string(512, 'b'),
                                             "end"}));
}

// Each line as ReadStreamLine stores it (its count of characters, zeros
// included) until the end of the file is met.
std::vector<std::string> StreamLines(const std::string& text, size_t n) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  // C requires a repositioning between writing to a stream and reading from it, and the read has
  // to start at the first byte anyway.
  std::rewind(f);
  std::vector<std::string> lines;
  // The buffer is filled with 'x' so that a zero found at line[count] must have been written by
  // the reader.
  std::vector<char> line(n + 1 + 8, 'x');
  // The cap of ten lines ends the loop if the reader ever stops advancing; the cases below expect
  // far fewer.
  while (!std::feof(f) && lines.size() < 10) {
    const size_t count = ReadStreamLine(f, line.data(), n);
    EXPECT_EQ(line[count], 0);
    // Built from the returned count, because a string taken up to the first zero would lose the
    // rest of a line such as "a b\0c".
    lines.emplace_back(line.data(), count);
  }
  std::fclose(f);
  return lines;
}

// One input and the lines expected from it at limit n. The name becomes part of the test's name,
// so it must be unique and made of letters, digits or underscores.
struct StreamLineCase {
  const char* name;
  std::string text;
  size_t n;
  std::vector<std::string> lines;
};

// Every load deletes the label file left in the program folder, in any
// spelling; without one the load goes on.
TEST_F(TextFiles, LoadingALanguageDeletesTheLabelFile) {
  Pack("lockit/keys.txt", ">AT1 Hay\n");
  TextMgr.m_Languages[0] = LanguageRecord{};
  std::strcpy(TextMgr.m_Languages[0].file, "scripts\\lockit\\keys.txt");
  std::strcpy(TextMgr.m_Languages[0].container, "GameData");
  TextMgr.m_nLanguages = 1;
  // The null entry stands for a run with no label file. It needs the cast because a bare nullptr
  // has another type than the two strings, and the list's element type could not be deduced.
  for (const char* spelling : {"!labels.txt", "!LABELS.TXT", static_cast<const char*>(nullptr)}) {
    if (spelling) dir.Write(spelling, "label\n");
    TextMgr.LoadLanguage(0);
    EXPECT_FALSE(std::filesystem::exists(dir / (spelling ? spelling : "!labels.txt"))) << (spelling ? spelling : "no label file");
    EXPECT_STREQ(TextMgr.GetText(">AT1"), "Hay");
  }
}

class LooseLineEnds : public testing::TestWithParam<StreamLineCase> {};

TEST_P(LooseLineEnds, SplitTheFileAsTheLineRulesSay) {
  EXPECT_EQ(StreamLines(GetParam().text, GetParam().n), GetParam().lines);
}

using namespace std::string_literals;
// At the limit the reader looks one character further: a line feed there is consumed, anything
// else starts the next line. With n = 3, "ab\r\ncd" stores "ab\r", takes the line feed and then
// drops the carriage return, giving "ab", while "abc\r\nd" leaves "\r\n" behind as an empty line.
// A text ending in a line feed gives one more empty line, since the end has not been met yet. The
// s suffix keeps the zeros inside the literals.
INSTANTIATE_TEST_SUITE_P(
    Cases, LooseLineEnds,
    testing::Values(
        StreamLineCase{"LineFeedAfterAFullLineIsConsumed", "abc\ndef", 3, {"abc", "def"}},
        StreamLineCase{"CarriageReturnAfterAFullLineStartsTheNext", "abc\r\nd", 3, {"abc", "", "d"}},
        StreamLineCase{"CarriageReturnAtTheLimitBeforeALineFeedGoes", "ab\r\ncd", 3, {"ab", "cd"}},
        StreamLineCase{"CarriageReturnAtTheLimitBeforeTheEndGoes", "a\rb\r", 4, {"a\rb"}},
        StreamLineCase{"CarriageReturnAfterTheLimitIsTheNextLine", "ab\r", 2, {"ab", ""}},
        StreamLineCase{"OnlyTheLastCarriageReturnGoes", "\r\r\n", 5, {"\r", ""}},
        StreamLineCase{"ZerosAndTabsStayInTheLine", "a\tb\0c\nd"s, 10, {"a b\0c"s, "d"}},
        StreamLineCase{"AZeroAtTheLimitIsCounted", "ab\0cd"s, 3, {"ab\0"s, "cd"}},
        StreamLineCase{"AZeroBeforeTheLineFeedIsKept", "a\0\nb"s, 10, {"a\0"s, "b"}},
        StreamLineCase{"ALineMayStartWithAZero", "\0\nb\n\0c"s, 10, {"\0"s, "b", "\0c"s}},
        StreamLineCase{"AnEmptyFileGivesOneEmptyLine", "", 5, {""}},
        StreamLineCase{"ALongLineComesWhole", std::string(700, 'a') + "\nb", 800, {std::string(700, 'a'), "b"}},
        StreamLineCase{"ALongLineEndingInACarriageReturnLosesIt", std::string(256, 'a') + "\r\nb", 800,
                       {std::string(256, 'a'), "b"}},
        StreamLineCase{"ALongLineKeepsAnInnerCarriageReturn", std::string(256, 'a') + "\rb\0c"s, 800,
                       {std::string(256, 'a') + "\rb\0c"s}},
        StreamLineCase{"TabsOnBothSidesOfTheLimitBecomeBlanks", "ab\t\tc", 3, {"ab ", " c"}},
        StreamLineCase{"ALongLineIsCutAtItsLimit", std::string(300, 'a') + "\n", 280,
                       {std::string(280, 'a'), std::string(20, 'a'), ""}}),
    [](const testing::TestParamInfo<StreamLineCase>& c) { return c.param.name; });

// With no room for a character the reader still writes the terminator and returns 0, but the file
// position stays at 0, so a loop waiting for the end of the file would not advance.
TEST(LooseLines, ALimitOfNothingReadsNothing) {
  std::FILE* f = std::tmpfile();
  std::fputs("abc\n", f);
  std::rewind(f);
  char line[4] = "xyz";
  EXPECT_EQ(ReadStreamLine(f, line, 0), 0u);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

TEST(Words, KeywordValueAndWordsOfAScriptLine) {
  const char* line = " \t texture \t  fields_grass.dds \t ";
  EXPECT_TRUE(IsKeyword(" texture fields_grass.dds", "TEXTURE"));
  EXPECT_TRUE(IsKeyword("texture\tfields_grass.dds", "texture")) << "a tab also ends the word";
  EXPECT_EQ(GetLineValue(line), "fields_grass.dds");
  EXPECT_EQ(GetWord(line, 0), "texture");
  EXPECT_EQ(GetWord(line, 1), "fields_grass.dds");
  EXPECT_EQ(GetWord(line, 2), "");
  // The value is everything after the first word with its outer blanks trimmed; the two blanks
  // inside it stay.
  EXPECT_EQ(GetLineValue("name Old  red tractor "), "Old  red tractor");
  EXPECT_EQ(GetLineValue("single"), "");
  EXPECT_EQ(GetWord("pos 1.5\t-2 3", 2), "-2");

  EXPECT_FALSE(IsKeyword("textures a.dds", "texture")) << "never only the beginning of a longer word";
  EXPECT_FALSE(IsKeyword("", "texture"));
  EXPECT_FALSE(IsKeyword(nullptr, "texture"));
}

// The first word against a keyword: equal in length and in every character
// but for the case of ASCII letters, eight characters at a time or not.
TEST(Words, AKeywordIsTheWholeFirstWordInAnyCase) {
  const std::string longWord(300, 'k');
  // The "\xC9" and "@[`{" rows pair characters that differ by 0x20, just as upper and lower case
  // do, but are not ASCII letters, so folding that bit everywhere would wrongly match them. The
  // rows around "abcdefgh" put the difference just after the eighth character. A line of blanks
  // has an empty first word, which equals the empty keyword.
  struct Case {
    std::string line;
    std::string keyword;
    bool same;
  } cases[] = {
      {"tex a", "texture", false},
      {"TeXtUrE", "texture", true},
      {"abcdefgh x", "ABCDEFGH", true},
      {"abcdefghi x", "abcdefghj", false},
      {"abcdefghij", "abcdefghi", false},
      {"\xC9t\xE9", "\xE9t\xE9", false},
      {"@[`{", "`{@[", false},
      {"  " + longWord + " v", std::string(255, 'k'), true},
      {"  " + longWord, std::string(256, 'k'), false},
      {"   ", "", true},
      {"word", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " / " + c.keyword);
    EXPECT_EQ(IsKeyword(c.line.c_str(), c.keyword.c_str()), c.same);
  }
  EXPECT_FALSE(IsKeyword("texture", nullptr));
}

// The view is the value GetLineValue copies, pointing into the line itself.
TEST(Words, LineValueIsAViewOfTheValueInTheLine) {
  // The value is found even when empty: for "single" the view points at the terminating zero,
  // offset 6. The last row is a line of 511 characters, the longest whose value is still returned.
  struct Case {
    std::string line;
    size_t at;  // where the value starts in the line
    size_t length;
  } cases[] = {{" \t texture \t  fields_grass.dds \t ", 14, 16}, {"name Old  red tractor ", 5, 16}, {"single", 6, 0},
               {"key\t\t", 5, 0}, {"k " + std::string(509, 'v'), 2, 509}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The view borrows the characters of c.line, so that string must outlive it unchanged.
    const std::string_view value = LineValue(c.line.c_str());
    EXPECT_EQ(value.data(), c.line.c_str() + c.at);
    EXPECT_EQ(value.size(), c.length);
    EXPECT_EQ(GetLineValue(c.line.c_str()), value);
  }
  EXPECT_EQ(LineValue(("k " + std::string(510, 'v')).c_str()), "_string too long!");
  EXPECT_TRUE(LineValue(nullptr).empty());
}

TEST(Words, NumbersAndFieldsTakeTheWordAsGetWordGivesIt) {
  EXPECT_EQ(GetWordFloat(" pos\t1.5  -2.25 ", 2), -2.25f);
  EXPECT_EQ(GetWordFloat("pos 1.5", 2), 0.0f) << "a missing word";
  EXPECT_EQ(GetWordFloat("pos 1e999", 1), 0.0f) << "no finite number";
  EXPECT_EQ(GetWordFloat("pos 7x", 1), 7.0f) << "the number at the word's start";
  // The longest word a line may hold, a number of 2,000 digits.
  const std::string digits = "n " + std::string(1, '1') + std::string(1999, '0');
  // The line has 2,002 characters, below the 2,048 at which words give the too-long text, so the
  // digits are really converted. The number is beyond the range of a float and gives 0, as 1e999
  // does.
  EXPECT_EQ(GetWordFloat(digits.c_str(), 1), 0.0f);
  // Numbers written long, with leading zeros, read whole at every length.
  for (size_t length : {62u, 63u, 64u, 65u, 300u})
    EXPECT_EQ(GetWordFloat(("n " + std::string(length - 3, '0') + "1.5").c_str(), 1), 1.5f) << length;

  char field[6];
  std::memset(field, 'x', sizeof field);
  // No size is passed, so the limit comes from the array's own type: six characters hold five
  // letters and the zero.
  GetWordInto(field, " a  meshes\\tuft.x b", 1);
  EXPECT_STREQ(field, "meshe") << "cut to the field, terminated";
  GetWordInto(field, "a", 1);
  EXPECT_STREQ(field, "");
  GetWordInto(field, ("key " + std::string(2044, 'v')).c_str(), 0);
  EXPECT_STREQ(field, "_stri") << "an over-long line";
}

TEST(Words, OverLongLinesGiveTheTooLongText) {
  // The length is that of the whole line, "key " included. Values stop at 511 characters and words
  // at 2,047, so a line of 512 still gives its words but no longer its value.
  struct Case {
    size_t length;
    bool valueTooLong;
    bool wordTooLong;
  } cases[] = {{511, false, false}, {512, true, false}, {2047, true, false}, {2048, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string line = "key " + std::string(c.length - 4, 'v');
    EXPECT_EQ(GetLineValue(line.c_str()) == "_string too long!", c.valueTooLong);
    EXPECT_EQ(GetWord(line.c_str(), 0) == "_string too long!", c.wordTooLong);
    if (!c.wordTooLong) {
      EXPECT_EQ(GetWord(line.c_str(), 1), std::string(c.length - 4, 'v'));
    }
    // Whichever word is asked for, and wherever it ends: the line's length decides.
    EXPECT_EQ(GetWord(line.c_str(), 1) == "_string too long!", c.wordTooLong);
    EXPECT_EQ(GetWord(line.c_str(), 5) == "_string too long!", c.wordTooLong);
    // Keeps the total length but ends in two blanks. At 512 the value itself has only 506
    // characters and is still refused, so the length is measured before trimming.
    const std::string trailing = line.substr(0, c.length - 2) + "  ";
    EXPECT_EQ(GetLineValue(trailing.c_str()) == "_string too long!", c.valueTooLong) << "trailing blanks count";
    EXPECT_EQ(GetWord(trailing.c_str(), 1) == "_string too long!", c.wordTooLong) << "trailing blanks count";
  }
}

TEST(Words, RunsOfBlanksAndTabsSeparateLikeOne) {
  // Indexes count from 0. Blanks and tabs at either end add no empty word, and an index past the
  // last word gives an empty string.
  struct Case {
    const char* line;
    int index;
    const char* word;
  } cases[] = {{"a\t \tb", 1, "b"},      {" \t a \t", 0, "a"},      {" \t a \t", 1, ""}, {" \t ", 0, ""},
               {"a b", 5, ""},           {"\ta  b\t\tc ", 2, "c"},  {"", 0, ""},         {"one", 0, "one"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(GetWord(c.line, c.index), c.word);
  }
  EXPECT_EQ(GetLineValue("\tkey \t value with  gaps \t"), "value with  gaps");
  EXPECT_EQ(GetLineValue("key\t\t"), "");
  // A first word longer than a keyword is compared by its first 255 characters.
  const std::string longWord(300, 'k');
  EXPECT_EQ(LineKeyword(("  " + longWord + " v").c_str()), std::string(255, 'k'));
  // GetWord skips a leading tab, as the "\ta  b\t\tc " row shows, but here the tab ends the word
  // before it begins, so a line indented with a tab has an empty keyword.
  EXPECT_EQ(LineKeyword("\tword"), "") << "only blanks lead a keyword";
}
