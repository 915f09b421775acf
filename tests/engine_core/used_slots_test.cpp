// The used-slot set the per-frame walks go over: slot order, word
// boundaries, and a walk that sees the set change as it goes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/used_slots.h"

namespace {

using Slots = UsedSlots<200>;  // four words, the last partly used

Slots With(std::initializer_list<int32_t> used) {
  Slots slots;
  for (int32_t slot : used) slots.Set(slot, true);
  return slots;
}

TEST(UsedSlots, NextAndPreviousFindTheNearestUsedSlotAcrossWords) {
  const Slots slots = With({0, 63, 64, 130, 199});
  EXPECT_EQ(slots.Next(0, 200), 0);
  EXPECT_EQ(slots.Next(1, 200), 63);
  EXPECT_EQ(slots.Next(65, 200), 130);
  EXPECT_EQ(slots.Next(131, 200), 199);
  EXPECT_EQ(slots.Next(131, 199), 199) << "none before the end gives the end";
  EXPECT_EQ(slots.Next(200, 200), 200);
  EXPECT_EQ(slots.Previous(199, 1), 199);
  EXPECT_EQ(slots.Previous(198, 1), 130);
  EXPECT_EQ(slots.Previous(129, 1), 64);
  EXPECT_EQ(slots.Previous(62, 1), 0) << "none at or after the first gives first - 1";
  EXPECT_EQ(slots.Previous(0, 0), 0);
  EXPECT_EQ(With({}).Next(0, 200), 200);
  EXPECT_EQ(With({}).Previous(199, 0), -1);
}

TEST(UsedSlots, AWalkVisitsSlotsTakenAheadOfItAndSkipsSlotsFreedAhead) {
  Slots slots = With({2, 70, 150});
  int table[200] = {};
  std::vector<int32_t> visited;
  for (int& entry : slots.Over(table, 0, 200)) {
    const auto slot = static_cast<int32_t>(&entry - table);
    visited.push_back(slot);
    if (slot == 2) {
      slots.Set(100, true);
      slots.Set(150, false);
      slots.Set(1, true);  // behind the walk
    }
  }
  EXPECT_EQ(visited, (std::vector<int32_t>{2, 70, 100}));
  visited.clear();
  for (int& entry : slots.Over(table, 50, 101)) visited.push_back(static_cast<int32_t>(&entry - table));
  EXPECT_EQ(visited, (std::vector<int32_t>{70, 100}));
}

// A table of several thousand slots (more than 64 words), a few used far
// apart, some freed again so that their words empty: every Next from every
// slot is the nearest used slot a plain scan finds.
TEST(UsedSlots, NextMatchesAPlainScanOverLongEmptyStretches) {
  using Big = UsedSlots<9000>;  // 141 words
  auto scan = [](const Big& slots, int32_t from, int32_t end) {
    while (from < end && !slots.Has(from)) ++from;
    return from;
  };
  struct Case {
    std::vector<int32_t> used, freed;
  } cases[] = {
      {{}, {}},
      {{0}, {}},
      {{8999}, {}},
      {{5, 4095, 4096, 8191, 8192, 8999}, {}},
      {{64, 4160, 8500}, {4160}},     // a word emptied in the middle
      {{3, 4000, 8999}, {3, 8999}},   // the first and the last emptied
      {{100, 101, 6000}, {100}},      // a word that keeps a slot
  };
  for (const Case& c : cases) {
    Big slots;
    for (int32_t slot : c.used) slots.Set(slot, true);
    for (int32_t slot : c.freed) slots.Set(slot, false);
    for (int32_t end : {9000, 4096, 4097, 8192, 1}) {
      for (int32_t from = 0; from <= end; ++from)
        ASSERT_EQ(slots.Next(from, end), scan(slots, from, end)) << "from " << from << " to " << end;
    }
  }
  Big slots;
  slots.Set(7000, true);
  slots.Clear();
  EXPECT_EQ(slots.Next(0, 9000), 9000) << "cleared";
}

}  // namespace
