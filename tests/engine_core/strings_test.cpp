/*
 * Checks the text helpers, where two ways of ignoring case live side by side. The case tables also
 * fold accented letters of code page 1250, while CompareNoCase and the hash and equality built to
 * match it fold ASCII letters only. The remaining tests fix the edges of searching, bounded
 * copying, trimming, parsing and conversion: null, empty, too long and partly valid text.
 */
#include "engine/core/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/console.h"
#include "platform/os/env.h"
#include "tests/support/temp_dir.h"

TEST(CaseTables, FoldAsciiAndCodePage1250Letters) {
  struct Pair {
    unsigned char upper, lower;
  };
  // ASCII, Polish and further accented letters, including the odd pair 223/255.
  for (Pair p : {Pair{'A', 'a'}, Pair{'Z', 'z'}, Pair{0xA5, 0xB9}, Pair{0xA3, 0xB3}, Pair{0x8C, 0x9C},
                 Pair{0xAF, 0xBF}, Pair{0xD3, 0xF3}, Pair{0xC1, 0xE1}, Pair{0xD9, 0xF9}, Pair{223, 255}}) {
    // Compared as unsigned char because plain char may be signed, and 0xA5 would then be -91 and
    // not 165.
    EXPECT_EQ(static_cast<unsigned char>(ToUpperChar(static_cast<char>(p.lower))), p.upper) << int(p.lower);
    EXPECT_EQ(static_cast<unsigned char>(ToLowerChar(static_cast<char>(p.upper))), p.lower) << int(p.upper);
  }
  EXPECT_EQ(ToUpperChar(0), 0);
  EXPECT_EQ(ToUpperChar('1'), '1');
  EXPECT_EQ(ToLowerChar('a'), 'a');
  EXPECT_EQ(static_cast<unsigned char>(ToLowerChar('\xA9')), 0xA9);  // not a letter

  // The literal is split because a hex escape takes in all hex digits that follow: without the
  // break, \xF3 and the 'd' would be read as one escape.
  char text[] = "\xA3\xF3" "dZ \xAF" "aba";  // Lodz Zaba with Polish letters
  ToUpperString(text);
  EXPECT_STREQ(text, "\xA3\xD3" "DZ \xAF" "ABA");
  ToLowerString(text);
  EXPECT_STREQ(text, "\xB3\xF3" "dz \xBF" "aba");
  ToLowerString(nullptr);
}

TEST(CompareNoCase, FoldsAsciiOnly) {
  struct Case {
    const char *a, *b;
    int expected;
  };
  // Results are exactly -1, 0 or 1, and null counts as an empty text. "a" against "B" shows the
  // folding: by raw codes 97 would come after 66.
  for (const Case& c : {Case{"Bales", "bALES", 0}, Case{"abc", "abcd", -1}, Case{"abcd", "abc", 1},
                        Case{"a", "B", -1}, Case{"", "", 0}, Case{"\xA5", "\xB9", -1}, Case{nullptr, "", 0},
                        Case{"[", "a", -1}}) {  // '[' lies between 'Z' and 'a'; folded 'a' stays above it
    EXPECT_EQ(CompareNoCase(c.a, c.b), c.expected) << (c.a ? c.a : "null") << " / " << c.b;
  }
  EXPECT_TRUE(CharEqualNoCase('q', 'Q'));
  EXPECT_FALSE(CharEqualNoCase('\xA5', '\xB9'));
}

// Texts equal by CompareNoCase are one key of a map with these, and hash
// alike; texts it tells apart are told apart, views ending mid-text included.
TEST(CompareNoCase, HashAndEqualityAgreeWithIt) {
  struct Case {
    std::string_view a, b;
  };
  for (const Case& c : {Case{"Bales", "bALES"}, Case{">MCASH_AND_A_LONG_TAIL", ">mcash_and_a_long_tail"},
                        Case{"", ""}, Case{"\xA5", "\xB9"}, Case{"abc", "abcd"}, Case{"[", "{"},
                        Case{std::string_view("key=x", 3), "KEY"}}) {
    // Copied into strings first because CompareNoCase needs a terminator, and the view of "key=x"
    // ends in mid-text without one.
    const bool equal = CompareNoCase(std::string(c.a).c_str(), std::string(c.b).c_str()) == 0;
    EXPECT_EQ(NoCaseEqual{}(c.a, c.b), equal) << c.a << " / " << c.b;
    // Hashes are compared only for equal texts, since different texts may share a hash.
    if (equal) {
      EXPECT_EQ(NoCaseHash{}(c.a), NoCaseHash{}(c.b)) << c.a;
    }
  }
  std::unordered_map<std::string, int, NoCaseHash, NoCaseEqual> map{{"Straw", 1}};
  // The view covers only "STRAW". It is looked up as a view, without building a std::string key,
  // which the hash and equality types make possible.
  EXPECT_EQ(map.count(std::string_view("STRAW bale", 5)), 1u);
  EXPECT_EQ(map.count(std::string_view("Strawberry")), 0u);
}

// Every pair of byte values, at each place of texts that end within the
// first eight bytes, on the eighth or past them: equal exactly when both
// are one character or one is the other of an ASCII letter pair, and alike
// in hash then.
TEST(CompareNoCase, HashAndEqualityFoldOnlyAsciiLettersAtEveryPlace) {
  // The rule written out independently, as the measure for both types under test.
  auto lowerAscii = [](int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  for (const size_t length : {1u, 7u, 8u, 9u, 16u, 17u}) {
    for (size_t at = 0; at < length; ++at) {
      // The other places differ in case throughout, so each of them has to be folded as well for
      // the texts to be equal.
      std::string a(length, 'k'), b(length, 'K');
      for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y) {
          a[at] = static_cast<char>(x);
          b[at] = static_cast<char>(y);
          const bool equal = lowerAscii(x) == lowerAscii(y);
          // ASSERT stops at the first mismatch; with 58 places times 65536 pairs, EXPECT could
          // print millions of failures.
          ASSERT_EQ(NoCaseEqual{}(a, b), equal) << length << " " << at << " " << x << " " << y;
          if (equal) {
            ASSERT_EQ(NoCaseHash{}(a), NoCaseHash{}(b)) << length << " " << at << " " << x;
          }
        }
    }
  }
}

TEST(Strings, PrefixContainsAndLists) {
  EXPECT_TRUE(MatchesPrefix("Scripts\\grass", "SCRIPTS\\"));
  // An empty prefix matches, but an empty text to search for, below, is never found.
  EXPECT_TRUE(MatchesPrefix("abc", ""));
  EXPECT_FALSE(MatchesPrefix("ab", "abc"));
  EXPECT_FALSE(MatchesPrefix(nullptr, "a"));

  EXPECT_TRUE(ContainsNoCase("Red Tractor", "TRACT"));
  EXPECT_TRUE(ContainsNoCase("\xA3\xF3" "d\x9F", "\xB3\xD3"));  // folded through the case tables
  EXPECT_FALSE(ContainsNoCase("Red Tractor", "plough"));
  EXPECT_FALSE(ContainsNoCase("text", ""));
  EXPECT_FALSE(ContainsNoCase("", "a"));

  // The null entry ends the list; the search returns an index, or -1 when nothing matches or the
  // text is null.
  const char* const list[] = {"hay", "Straw", "grass", nullptr};
  EXPECT_EQ(FindStringInList("STRAW", list), 1);
  EXPECT_EQ(FindStringInList("corn", list), -1);
  EXPECT_EQ(FindStringInList(nullptr, list), -1);
}

TEST(Strings, ValidFileNamesAndDigits) {
  // Backslash, underscore, hyphen and exclamation mark are allowed; a space, a forward slash and
  // accented letters are not.
  EXPECT_TRUE(IsValidFileName("data\\tex_01-a!.dds"));
  EXPECT_FALSE(IsValidFileName("a b.dds"));
  EXPECT_FALSE(IsValidFileName("data/x.dds"));
  EXPECT_FALSE(IsValidFileName("\xB9.dds"));
  EXPECT_FALSE(IsValidFileName(nullptr));
  EXPECT_TRUE(IsDigitChar('0'));
  EXPECT_FALSE(IsDigitChar('a'));
}

TEST(Strings, BoundedCopies) {
  char text[8];
  CopyLeft(text, "abcdef", 3);
  EXPECT_STREQ(text, "abc");
  CopyLeft(text, "ab", 5);
  EXPECT_STREQ(text, "ab");
  // The size is that of the whole buffer, not the room left. In the next append, five characters
  // are there already, so two more and the terminator fit into 8.
  AppendString("cde", text, sizeof text);
  EXPECT_STREQ(text, "abcde");
  AppendString("fghij", text, sizeof text);  // cut to the buffer
  EXPECT_STREQ(text, "abcdefg");
  AppendString(nullptr, text, sizeof text);
  EXPECT_STREQ(text, "abcdefg");
}

TEST(Strings, SafeStringCopyRefusesALimitLongSource) {
  testing_support::TempDir dir;
  // The error file is written to the program folder, so that is pointed at the temporary one.
  os::SetProgramFolder(dir.path());
  char destination[4] = "old";
  safe_string_copy("CopyName", 4, destination, "abc");
  EXPECT_STREQ(destination, "abc");
  EXPECT_FALSE(dir.Exists("!error.txt"));

  // Four characters need five bytes with the terminator. The destination is emptied, not filled
  // with a shortened name, and the caller's label goes into the report.
  safe_string_copy("CopyName", 4, destination, "abcd");
  EXPECT_STREQ(destination, "");
  EXPECT_EQ(dir.Read("!error.txt"), "ERROR: safe_string_copy() Source String Too Long!\nCopyName\n");
  EXPECT_STREQ(Console.GetLine(1), "ERROR: safe_string_copy() Source String Too Long!");
  EXPECT_STREQ(Console.GetLine(0), "CopyName");
}

TEST(Strings, TrimAndPrefixes) {
  char a[] = "ab \t ";
  TrimRight(a);
  EXPECT_STREQ(a, "ab");
  char blanks[] = "   ";
  TrimRight(blanks);
  EXPECT_STREQ(blanks, " ");  // the first character stays
  EXPECT_STREQ(StripMixamoPrefix("MixamoRig_Hips"), "Hips");
  EXPECT_STREQ(StripMixamoPrefix("mixamorig_"), "");
  // The underscore is part of the prefix; without it the name is left whole.
  EXPECT_STREQ(StripMixamoPrefix("mixamorig"), "mixamorig");
  EXPECT_STREQ(StripMixamoPrefix("Spine"), "Spine");
}

TEST(Strings, ParseNumbers) {
  EXPECT_EQ(ParseUInt("  42abc"), 42);
  EXPECT_EQ(ParseUInt("7"), 7);
  EXPECT_EQ(ParseUInt("x1"), 0);
  math::Float3 v{9, 9, 9};
  ParseVector3("1.5 -2\t 3e1 junk", &v);
  EXPECT_EQ(v.x, 1.5f);
  EXPECT_EQ(v.y, -2.0f);
  EXPECT_EQ(v.z, 30.0f);
  // Once one number is found, the missing ones become 0: y was -2 before. With no number at all,
  // as in the empty text below, the vector keeps its values.
  ParseVector3("4", &v);
  EXPECT_EQ(v.x, 4.0f);
  EXPECT_EQ(v.y, 0.0f);
  ParseVector3("", &v);
  EXPECT_EQ(v.x, 4.0f);
}

TEST(Strings, ToWideConvertsCodePage1250) {
  EXPECT_EQ(ToWide("\xA3\xF3" "d\x9F"), u"\u0141\u00F3d\u017A");
  EXPECT_EQ(ToWide("\x80\x8A\xA5\xB9\xFF\x81"), u"\u20AC\u0160\u0104\u0105\u02D9\u0081");
  EXPECT_EQ(ToWide("plain"), u"plain");
  // Longer text is cut to 999 characters without an error.
  EXPECT_EQ(ToWide(std::string(1200, 'a').c_str()).size(), 999u);
  EXPECT_TRUE(ToWide(nullptr).empty());
}

TEST(Strings, TwoDigits) {
  EXPECT_EQ(TwoDigits(5), "05");
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(59), "59");
  // Pads to two digits but does not cut: larger numbers keep all of theirs.
  EXPECT_EQ(TwoDigits(100), "100");
}
