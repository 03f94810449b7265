#include "slab_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace drive::core_detail {
namespace {

constexpr std::size_t kSlot = 144;

TEST(SlabPoolTest, EmptiedBlocksGoBackAndTheLowestBlockFillsFirst) {
  SlabPool pool(kSlot);
  std::vector<void*> slots;
  for (int i = 0; i < 20000; ++i) {
    void* p = pool.allocate();
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xab, kSlot);
    slots.push_back(p);
  }
  const std::size_t full = pool.blocks();
  EXPECT_GE(full, 20000 * kSlot / SlabPool::kBlockBytes + 1);
  EXPECT_EQ(pool.live(), 20000u);

  // Every other slot freed: no block is empty, none goes back.
  for (std::size_t i = 0; i < slots.size(); i += 2) pool.deallocate(slots[i]);
  EXPECT_EQ(pool.blocks(), full);
  // New slots take the freed ones of the lowest blocks, not fresh blocks.
  std::vector<void*> again;
  for (int i = 0; i < 100; ++i) again.push_back(pool.allocate());
  EXPECT_EQ(pool.blocks(), full);
  const auto lowest = *std::min_element(slots.begin(), slots.end());
  for (void* p : again) EXPECT_LT(static_cast<char*>(p), static_cast<char*>(lowest) + SlabPool::kBlockBytes);

  // All freed: one empty block stays mapped, the rest are gone.
  for (std::size_t i = 1; i < slots.size(); i += 2) pool.deallocate(slots[i]);
  for (void* p : again) pool.deallocate(p);
  EXPECT_EQ(pool.live(), 0u);
  EXPECT_EQ(pool.blocks(), 1u);
  void* p = pool.allocate();
  EXPECT_EQ(pool.blocks(), 1u);
  pool.deallocate(p);
}

TEST(SlabPoolTest, SlotsFreedOnOtherThreadsAreCounted) {
  SlabPool pool(kSlot);
  std::vector<void*> slots(8000);
  for (auto& p : slots) p = pool.allocate();
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = t; i < slots.size(); i += 4) pool.deallocate(slots[i]);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(pool.live(), 0u);
  EXPECT_EQ(pool.blocks(), 1u);
}

}  // namespace
}  // namespace drive::core_detail
