#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/core/strings.h"

TEST(HashName, KnownValues) {
  EXPECT_EQ(HashName("abc"), 0xAF00B026u);
  EXPECT_EQ(HashName("a"), 0x4300C261u);
  EXPECT_EQ(HashName(""), 0u);
  EXPECT_EQ(HashName(nullptr), 0u);
  EXPECT_NE(HashName("ABC"), HashName("abc"));  // case-sensitive
  EXPECT_EQ(HashName("FIREPLACE"), HashName("FIREPLACE"));
}

TEST(HashName, OneByteText) {
  for (unsigned d : {1u, 97u, 90u, 0x80u, 0xFFu}) {
    char text[2] = {static_cast<char>(d), 0};
    uint32_t h = HashName(text);
    EXPECT_EQ(h & 0xFF, d);
    EXPECT_EQ((h >> 8) & 0xFF, (2 * d) & 0xFF);
    EXPECT_EQ((h >> 16) & 0xFF, 1u & ~d);
  }
}

TEST(FormatThousands, GroupsOfThreeEachFollowedByABlank) {
  struct Case {
    int n;
    const char* text;
  };
  for (const Case& c : {Case{0, "0"}, Case{-5, "0"}, Case{5, "5"}, Case{42, "42"}, Case{100, "100 "},
                        Case{1234, "1 234 "}, Case{12345, "12 345 "}, Case{1234567, "1 234 567 "},
                        Case{INT_MAX, "2 147 483 647 "}}) {
    EXPECT_EQ(FormatThousands(c.n), c.text) << c.n;
  }
}

TEST(FormatMoney, CutsTheCentsAndGroupsThousands) {
  struct Case {
    float amount;
    const char* text;
  };
  // The cents are cut from the float's fraction: 3.07f lies just below 3.07.
  for (const Case& c : {Case{0.0f, "0"}, Case{1234.5f, "1 234,50"}, Case{12.05f, "12,05"}, Case{3.07f, "3,06"},
                        Case{19.99f, "19,98"}, Case{7.09f, "7,09"}, Case{999.0f, "999 "}, Case{1000.0f, "1 000 "},
                        Case{0.5f, "0,50"}, Case{42.0f, "42"}, Case{-5.5f, "0"}, Case{1e12f, "2 147 483 520 "}}) {
    EXPECT_EQ(FormatMoney(c.amount), c.text) << c.amount;
  }
}

TEST(FormatFixed2, RoundsByTheThirdDecimal) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c : {Case{1.995, "2.00"}, Case{-0.004, "-0.00"}, Case{0.0, "0.00"}, Case{9.999, "10.00"},
                        Case{99.995, "100.00"}, Case{2.5, "2.50"}, Case{1.2349, "1.23"}, Case{-3.14159, "-3.14"},
                        Case{1024.0, "1024.00"}}) {
    EXPECT_EQ(FormatFixed2(c.value), c.text) << c.value;
  }
}

namespace {

// Wraps into `maxLines` lines of `width` bytes and returns the lines written.
std::vector<std::string> Wrap(const char* text, int width, int maxLines) {
  std::vector<char> out(static_cast<size_t>(width) * maxLines, '#');
  int n = WrapText(text, out.data(), width, maxLines);
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) lines.emplace_back(out.data() + static_cast<size_t>(i) * width);
  return lines;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(WrapText, MovesWordsDownWhole) {
  EXPECT_EQ(Wrap("short", 10, 4), Lines{"short"});
  EXPECT_EQ(Wrap("", 10, 4), Lines{});
  // Nine characters to a line; a word that would reach the ninth moves down.
  EXPECT_EQ(Wrap("hello world foo", 10, 4), (Lines{"hello ", "world ", "foo"}));
  EXPECT_EQ(Wrap("a  b", 10, 4), Lines{"a b"});  // following blanks are skipped
}

TEST(WrapText, BreaksLongWordsAndStopsAtTheLastLine) {
  EXPECT_EQ(Wrap("abcdefghij", 6, 4), (Lines{"abcde", "fghij"}));
  EXPECT_EQ(Wrap("abcdefghijklm", 6, 2), (Lines{"abcde", "fghij"}));
  EXPECT_EQ(Wrap("one two three four five six", 6, 3), (Lines{"one ", "two ", "three"}));
}

TEST(WrapText, LongWordAfterAFullLineLeavesNoEmptyLine) {
  // The blank fills the first line; the long word then starts the second
  // line and is broken there instead of leaving it empty and losing the rest.
  EXPECT_EQ(Wrap("abcd efghijk", 6, 4), (Lines{"abcd ", "efghi", "jk"}));
}

TEST(WrapText, RefusesUnusableSizes) {
  char out[16];
  EXPECT_EQ(WrapText("abc", out, 1, 4), 0);
  EXPECT_EQ(WrapText(nullptr, out, 8, 2), 0);
  EXPECT_EQ(WrapText("abc", out, 8, 0), 0);
}
