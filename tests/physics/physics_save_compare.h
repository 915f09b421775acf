#pragma once
// Two physics save sections of one world compared vehicle by vehicle, as a
// round trip must give them back: the same names, files, fills, cargo,
// fuel, items and raw item slots and heaps, positions within 0.2.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/math/vector.h"
#include "physics/physics_save.h"

namespace physics_testing {

inline bool SameBytes(const std::vector<AR_VERTEX>& a, const std::vector<AR_VERTEX>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(AR_VERTEX)) == 0);
}

inline void ExpectSameVehicles(const PhysicsSaveSection& a, const PhysicsSaveSection& b) {
  ASSERT_EQ(b.vehicles.size(), a.vehicles.size());
  for (size_t i = 0; i < a.vehicles.size(); ++i) {
    const PhysicsSaveVehicle &x = a.vehicles[i], &y = b.vehicles[i];
    SCOPED_TRACE(x.name);
    EXPECT_EQ(y.name, x.name);
    EXPECT_EQ(y.file, x.file);
    EXPECT_LT(math::Length(y.position - x.position), 0.2f);
    EXPECT_EQ(y.dFill, x.dFill);
    EXPECT_EQ(y.dFillRatio, x.dFillRatio);
    EXPECT_EQ(y.iCargoKind, x.iCargoKind);
    EXPECT_EQ(y.fFuel, x.fFuel);
    EXPECT_EQ(y.nItemSlots, x.nItemSlots);
    EXPECT_EQ(y.itemKind, x.itemKind);
    EXPECT_EQ(0, std::memcmp(y.vItemSlots, x.vItemSlots, sizeof x.vItemSlots)) << "the raw item slots";
    ASSERT_EQ(y.items.size(), x.items.size());
    for (size_t k = 0; k < x.items.size(); ++k) {
      EXPECT_EQ(y.items[k].bHasContents, x.items[k].bHasContents);
      EXPECT_EQ(0, std::memcmp(y.items[k].nContents, x.items[k].nContents, sizeof x.items[k].nContents));
    }
    EXPECT_TRUE(SameBytes(y.surface, x.surface)) << "the heap's shape";
    EXPECT_TRUE(SameBytes(y.surfaceBase, x.surfaceBase));
  }
}

}  // namespace physics_testing
