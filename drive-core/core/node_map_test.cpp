#include "drive/core/node_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drive {
namespace {

NodeState file(const std::string& name, std::int64_t version = 1) {
  NodeState n;
  n.parent_id = NodeId();
  n.name = name;
  n.version = version;
  return n;
}

std::vector<std::string> names(const NodeMap& map) {
  std::vector<std::string> out;
  for (const auto& [id, node] : map) out.push_back(node.name);
  return out;
}

TEST(NodeMapTest, IteratesInIdOrderWhateverTheInsertOrder) {
  std::vector<NodeState> made;
  for (int i = 0; i < 600; ++i) made.push_back(file("n" + std::to_string(i)));  // ids increase
  NodeMap map;
  for (auto it = made.rbegin(); it != made.rend(); ++it) map.insert(*it);
  std::vector<std::string> expected;
  for (const auto& n : made) expected.push_back(n.name);
  EXPECT_EQ(names(map), expected);
  EXPECT_EQ(map.lower_bound(made[300].id)->second.name, "n300");
  EXPECT_EQ(map.upper_bound(made[300].id)->first, made[301].id);

  // insert keeps a present record; insert_or_assign replaces it in place.
  EXPECT_TRUE(map.insert(file("other")).second);  // a new id
  NodeState renamed = made[5];
  renamed.name = "renamed";
  EXPECT_FALSE(map.insert(renamed).second);
  EXPECT_EQ(map.at(made[5].id).name, "n5");
  EXPECT_FALSE(map.insert_or_assign(renamed).second);
  EXPECT_EQ(std::next(map.begin(), 5)->second.name, "renamed");
  EXPECT_THROW((void)map.at(NodeId()), std::out_of_range);
}

// B-tree slots move on every insert and erase; the records they point to do
// not, so a record held by pointer outlives the neighbours' churn.
TEST(NodeMapTest, ARecordStaysWhereItIsWhileOthersComeAndGo) {
  NodeMap map;
  const NodeState kept = file("kept");
  map.insert(kept);
  const NodeState* at = map.get(kept.id);
  std::vector<NodeId> others;
  for (int i = 0; i < 2000; ++i) {
    NodeState n = file("x" + std::to_string(i));
    others.push_back(n.id);
    map.insert(n);
  }
  for (std::size_t i = 0; i < others.size(); i += 2) map.erase(others[i]);
  EXPECT_EQ(map.get(kept.id), at);
  EXPECT_EQ(at->name, "kept");
  EXPECT_EQ(map.size(), 1001u);

  // Erasing through iterators visits every record once.
  std::size_t visited = 0;
  for (auto it = map.begin(); it != map.end();) {
    ++visited;
    it = it->second.name == "kept" ? std::next(it) : map.erase(it);
  }
  EXPECT_EQ(visited, 1001u);
  EXPECT_EQ(names(map), std::vector<std::string>{"kept"});
}

TEST(NodeMapTest, SharedRecordsAreCopiedBeforeAChange) {
  NodeMap a;
  const NodeState one = file("one"), two = file("two");
  a.insert(one);
  a.insert(two);

  NodeMap copy = a;
  EXPECT_EQ(copy.shared_with(a), 2u);
  copy[one.id].name = "changed";
  EXPECT_EQ(a.at(one.id).name, "one");
  EXPECT_EQ(copy.at(one.id).name, "changed");
  EXPECT_EQ(copy.shared_with(a), 1u);
  EXPECT_FALSE(copy == a);

  // Equal records loaded apart are stored once after share_equal; unequal
  // ones stay apart, and the contents do not change.
  NodeMap loaded;
  loaded.insert(one);
  NodeState newer = two;
  newer.version = 2;
  loaded.insert(newer);
  const NodeState missing = file("only here");
  loaded.insert(missing);
  EXPECT_EQ(loaded.shared_with(a), 0u);
  loaded.share_equal(a);
  EXPECT_EQ(loaded.shared_with(a), 1u);
  EXPECT_EQ(loaded.get(one.id), a.get(one.id));
  EXPECT_EQ(loaded.at(two.id).version, 2);
  EXPECT_EQ(loaded.size(), 3u);

  // A default record under a new key carries that key.
  NodeMap built;
  const NodeId fresh;
  built[fresh].name = "fresh";
  EXPECT_EQ(built.at(fresh).id, fresh);

  NodeMap other;
  other.insert_shared(a.find(two.id));
  EXPECT_EQ(other.get(two.id), a.get(two.id));
  a.insert_or_assign(newer);
  EXPECT_EQ(other.at(two.id).version, 1);
}

}  // namespace
}  // namespace drive
