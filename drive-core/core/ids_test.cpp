/*
 * Checks how ids are made, ordered and read from text. A default-constructed id is the generator
 * under test: `NodeId id;` must give a fresh value each time. Fixed ids come from from_str where
 * the exact bytes matter.
 */
#include "drive/core/ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace drive {
namespace {

TEST(Ids, TextFormIsLowercaseHyphenatedAndRoundTrips) {
  NodeId id;
  std::string text = id.to_string();
  ASSERT_EQ(text.size(), 36u);
  EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
  auto back = NodeId::from_str(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, id);
}

TEST(Ids, VersionAndVariantBits) {
  for (int i = 0; i < 1000; ++i) {
    OpId id;
    // The version is the high half of byte 6, so 0x7d >> 4 gives 7. The variant is the top two
    // bits of byte 8, so 0x81, binary 10000001, shifted by 6 gives 2.
    EXPECT_EQ(id.bytes()[6] >> 4, 7);
    EXPECT_EQ(id.bytes()[8] >> 6, 2);
  }
}

TEST(Ids, OneThreadStrictlyIncreasesAndThreadsNeverCollide) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 20000;
  std::vector<std::vector<NodeId>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The outer vector has its full size before a thread starts, and each thread fills its own
      // inner list, so no lock is needed.
      made[static_cast<std::size_t>(t)].reserve(kPerThread);
      for (int i = 0; i < kPerThread; ++i) made[static_cast<std::size_t>(t)].emplace_back();
    });
  }
  for (auto& th : threads) th.join();
  std::set<NodeId> all;
  for (const auto& list : made) {
    // Order is checked inside one thread's list; no order between threads is asked for. The set
    // then drops repeats, so 8 * 20000 = 160000 must remain.
    for (std::size_t i = 1; i < list.size(); ++i) ASSERT_LT(list[i - 1], list[i]);
    all.insert(list.begin(), list.end());
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST(Ids, FromStrForms) {
  const std::string canonical = "0190f3a2-7b1c-7def-8123-456789abcdef";
  struct Case {
    std::string input;
    bool accepted;
  };
  const Case cases[] = {
      {canonical, true},
      {"0190F3A2-7B1C-7DEF-8123-456789ABCDEF", true},
      {"{0190f3a2-7b1c-7def-8123-456789abcdef}", true},
      {"urn:uuid:0190f3a2-7b1c-7def-8123-456789abcdef", true},
      {"0190f3a27b1c7def8123456789abcdef", true},
      {"", false},
      {"0190f3a2-7b1c-7def-8123-456789abcde", false},
      {"0190f3a2-7b1c-7def-8123-456789abcdeg", false},
      {"0190f3a2_7b1c-7def-8123-456789abcdef", false},
      {"{0190f3a2-7b1c-7def-8123-456789abcdef", false},
      {"0190f3a2-7b1c-7def-8123-456789abcdef ", false},
      {"urn:uuid:0190f3a27b1c7def8123456789abcdef", false},
  };
  for (const auto& c : cases) {
    auto r = NodeId::from_str(c.input);
    EXPECT_EQ(r.ok(), c.accepted) << c.input;
    if (c.accepted) {
      EXPECT_EQ(r->to_string(), canonical);
    } else {
      EXPECT_EQ(r.error().to_string(), "invalid id: " + c.input);
    }
  }
}

TEST(Ids, OrderIsByteOrder) {
  // The last two bytes are 00 01 in a and 01 00 in b, so comparing from the far end would swap
  // them. The first byte of c is 0x80, which a signed comparison would put below zero.
  auto a = *NodeId::from_str("00000000-0000-0000-0000-000000000001");
  auto b = *NodeId::from_str("00000000-0000-0000-0000-000000000100");
  auto c = *NodeId::from_str("80000000-0000-0000-0000-000000000000");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
}

}  // namespace
}  // namespace drive
