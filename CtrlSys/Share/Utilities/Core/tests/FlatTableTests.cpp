#include "Utilities/Core/FlatTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <tuple>

namespace {

// Every key lands on the same slot: lookups walk the probe chain and its wrap at the array's end.
struct OneSlot {
  std::size_t operator()(std::int32_t) const { return 15; }
};

struct Mixed {
  std::size_t operator()(std::uint64_t key) const { return lx::MixHash(key); }
};

TEST(FlatTable, InsertKeepsTheFirstValueAndInsertOrAssignTheLast) {
  lx::FlatTable<std::int32_t, std::int32_t> table;
  EXPECT_EQ(table.Find(7), nullptr);  // an empty table has no slots yet
  EXPECT_TRUE(table.Insert(7, 1));
  EXPECT_FALSE(table.Insert(7, 2));
  EXPECT_EQ(*table.Find(7), 1);
  table.InsertOrAssign(7, 3);
  table.InsertOrAssign(-7, 4);
  EXPECT_EQ(*table.Find(7), 3);
  EXPECT_EQ(*table.Find(-7), 4);
  EXPECT_EQ(table.Size(), 2u);
  EXPECT_FALSE(table.Contains(0));
}

// Colliding keys, found, told apart from absent ones, and kept through every growth.
TEST(FlatTable, CollidingKeysAreKeptApartThroughGrowth) {
  lx::FlatTable<std::int32_t, std::int32_t, OneSlot> table;
  for (std::int32_t k = 0; k < 100; ++k) {
    ASSERT_TRUE(table.Insert(k * 3, k));
    for (std::int32_t j = 0; j <= k; ++j) ASSERT_EQ(*table.Find(j * 3), j) << "after " << k;
    ASSERT_FALSE(table.Contains(k * 3 + 1));
  }
  EXPECT_EQ(table.Size(), 100u);
}

// Against an ordered map: the same answers for many random (device, level) keys, present or not.
TEST(FlatTable, AnswersAsAMapForManyKeys) {
  lx::FlatTable<std::uint64_t, std::int32_t, Mixed> table;
  std::map<std::uint64_t, std::int32_t> reference;
  std::mt19937_64 random(42);
  auto key = [&] { return (random() % 20000) << 32 | (random() % 16); };
  for (int i = 0; i < 50000; ++i) {
    const std::uint64_t k = key();
    const auto value = static_cast<std::int32_t>(i);
    table.InsertOrAssign(k, value);
    reference[k] = value;
  }
  ASSERT_EQ(table.Size(), reference.size());
  for (int i = 0; i < 50000; ++i) {
    const std::uint64_t k = key();
    const auto it = reference.find(k);
    const std::int32_t* found = table.Find(k);
    ASSERT_EQ(found != nullptr, it != reference.end()) << k;
    if (found != nullptr) {
      ASSERT_EQ(*found, it->second) << k;
    }
  }
}

}  // namespace
