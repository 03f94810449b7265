#include "drive/core/index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drive {
namespace {

IndexEntry entry(const std::string& path, std::int64_t size = 0) {
  IndexEntry e;
  e.path = path;
  e.size = size;
  return e;
}

// Every key reads the same bytes as the path of its own entry, and the
// index finds every entry by its path.
void expect_sound(const Index& index) {
  for (const auto& [path, e] : index) {
    EXPECT_EQ(path, e.path);
    EXPECT_EQ(path.data(), e.path.data()) << "a key that views another copy of the path";
    ASSERT_NE(index.find(e.path), index.end()) << e.path;
  }
}

const std::string kLong = "a folder with a long name/and a file with a long name.txt";

TEST(IndexTest, KeysViewTheirOwnEntryThroughCopiesMovesAndReplacements) {
  Index index;
  index.insert_or_assign(entry("b"));
  index.insert_or_assign(entry(kLong));
  index.insert_or_assign(entry("a/c", 1));
  expect_sound(index);

  Index copy;
  {
    Index source = index;
    copy = source;
    source.insert_or_assign(entry(kLong, 7));  // the copy is apart
  }  // the source's paths are gone; the copy's keys view its own
  expect_sound(copy);
  EXPECT_EQ(copy.find(kLong)->second.size, 0);
  EXPECT_EQ(copy, index);

  // A replacement brings a path of its own storage: the key follows it.
  const auto [at, added] = copy.insert_or_assign(entry(kLong, 2));
  EXPECT_FALSE(added);
  EXPECT_EQ(at->second.size, 2);
  expect_sound(copy);

  Index moved = std::move(copy);
  expect_sound(moved);
  std::vector<std::string> order;
  for (const auto& [path, e] : moved) order.emplace_back(path);
  EXPECT_EQ(order, (std::vector<std::string>{kLong, "a/c", "b"}));  // " " sorts before "/"
  EXPECT_NE(moved, index);
}

TEST(IndexTest, EmplaceHintKeepsAPresentEntryAndIteratorsOutliveOtherChanges) {
  Index index;
  for (const char* p : {"a", "b", "c"}) index.emplace_hint(index.end(), entry(p));
  index.emplace_hint(index.end(), entry("b", 5));  // present: kept as it was
  EXPECT_EQ(index.find("b")->second.size, 0);

  const auto b = index.find("b");
  const IndexEntry* held = &b->second;
  index.insert_or_assign(entry("ba"));
  index.erase("a");
  index.erase("missing");
  EXPECT_EQ(b->first, "b");
  EXPECT_EQ(held, &index.find("b")->second);
  EXPECT_EQ(std::next(b)->first, "ba");
  expect_sound(index);
  EXPECT_EQ(index.size(), 3u);
}

}  // namespace
}  // namespace drive
