// The keyword index of the line tables: every keyword finds its own entry,
// compared with regard to case and whole, the first of two entries with the
// same keyword is found, and keywords that share a slot are told apart.
#include <gtest/gtest.h>

#include <string_view>

#include "engine/keyword_index.h"

namespace {

struct Entry {
  const char* keyword;
  int id;
};

// Keywords that differ in one character only, prefixes of one another, and
// four of the same length whose first, middle and last characters agree (so
// that they are hashed alike and go to neighbouring slots).
constexpr Entry kTable[] = {
    {"xpos", 1},      {"ypos", 2},   {"zpos", 3},   {"name", 4},   {"name_tag", 5}, {"params0", 6},
    {"params1", 7},   {"a1m2z", 8},  {"a3m4z", 9},  {"a5m6z", 10}, {"a7m8z", 11},   {"x", 12},
    {"Mesh", 13},     {"mesh", 14},  {"name", 15},  {"ypos", 16},
};

}  // namespace

TEST(KeywordIndex, EachKeywordFindsItsFirstEntryAndNothingElseFindsOne) {
  const KeywordIndex<Entry> index(kTable);
  struct Case {
    std::string_view keyword;
    int id;  // 0: not found
  };
  const Case cases[] = {
      {"xpos", 1},     {"ypos", 2},  {"zpos", 3},  {"name", 4},  {"name_tag", 5}, {"params0", 6}, {"params1", 7},
      {"a1m2z", 8},    {"a3m4z", 9}, {"a5m6z", 10}, {"a7m8z", 11}, {"x", 12},      {"Mesh", 13},   {"mesh", 14},
      // Another case, a prefix, a longer word, a sibling of the alike-hashed
      // ones, and nothing.
      {"XPOS", 0},     {"nam", 0},   {"name_", 0}, {"params2", 0}, {"a9m0z", 0},   {"MESH", 0},    {"", 0},
      {"xpos ", 0},
  };
  for (const Case& c : cases) {
    const Entry* found = index.Find(c.keyword);
    EXPECT_EQ(found ? found->id : 0, c.id) << '"' << c.keyword << '"';
  }
}

TEST(KeywordIndex, AKeywordIsFoundByItsTextNotByWhereItIsKept) {
  const KeywordIndex<Entry> index(kTable);
  // A keyword cut out of a longer line, not terminated where it ends.
  const char line[] = "params0 1 2";
  const Entry* found = index.Find(std::string_view(line, 7));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->id, 6);
  EXPECT_EQ(index.Find(std::string_view(line, 6)), nullptr);
}
