/*
 * Keeps entries in an ordered map whose keys are views of the path inside the entry itself. A key
 * therefore holds only as long as its own entry's path stays put. New entries get their key in
 * node_of, replaced ones are rekeyed while out of the map, and copies are rebuilt entry by entry
 * because copied views would point into the source.
 */
#include "drive/core/index.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace drive {

Index::Map::node_type Index::node_of(IndexEntry entry) {
  Map one;
  // The key starts empty because the path's final address is known only once the entry sits in its
  // node. A short string may keep its characters inside the string object, so an earlier view
  // would not follow the move. Extraction makes the key writable.
  one.emplace(std::string_view(), std::move(entry));
  auto node = one.extract(one.begin());
  if (node.empty()) return node;  // never: one entry was placed
  node.key() = node.mapped().path;
  return node;
}

Index::Index(const Index& other) {
  for (const auto& [path, entry] : other.map_) emplace_hint(end(), entry);
}

Index::Index(std::initializer_list<std::pair<std::string_view, IndexEntry>> entries) {
  for (const auto& [path, e] : entries) emplace(path, e);
}

std::pair<Index::const_iterator, bool> Index::emplace([[maybe_unused]] std::string_view path, IndexEntry entry) {
  assert(path == entry.path);
  // emplace_hint returns the same kind of iterator for a new and a present entry, so the change in
  // size tells them apart.
  const std::size_t before = map_.size();
  auto it = emplace_hint(map_.end(), std::move(entry));
  return {it, map_.size() != before};
}

const IndexEntry& Index::at(std::string_view path) const {
  auto it = map_.find(path);
  if (it == map_.end()) throw std::out_of_range("Index::at: no entry " + std::string(path));
  return it->second;
}

Index& Index::operator=(const Index& other) {
  if (this != &other) {
    // If copying throws, this index is still as it was. The swap hands over whole nodes, so the
    // keys keep viewing their own paths.
    Index copy(other);
    map_.swap(copy.map_);
  }
  return *this;
}

std::pair<Index::const_iterator, bool> Index::insert_or_assign(IndexEntry entry) {
  auto it = map_.find(entry.path);
  if (it == map_.end()) return {map_.insert(node_of(std::move(entry))).position, true};
  // The node is taken out so that its key can follow the new path's storage;
  // its place in the order is the same.
  auto next = std::next(it);
  auto node = map_.extract(it);
  if (node.empty()) return {map_.end(), false};  // never: `it` was found
  // The assignment may free the storage the old key views. Nothing compares that key while the
  // node is outside the map, and it is set again before the insert.
  node.mapped() = std::move(entry);
  node.key() = node.mapped().path;
  return {map_.insert(next, std::move(node)), false};
}

Index::const_iterator Index::emplace_hint(const_iterator hint, IndexEntry entry) {
  // A present entry wins and the new one is dropped, unlike in insert_or_assign.
  if (auto it = map_.find(entry.path); it != map_.end()) return it;
  return map_.insert(hint, node_of(std::move(entry)));
}

Index::size_type Index::erase(std::string_view path) {
  auto it = map_.find(path);
  if (it == map_.end()) return 0;
  map_.erase(it);
  return 1;
}

bool operator==(const Index& a, const Index& b) {
  // Keys repeat their entry's path, so comparing entries is enough. Equal sizes are checked first
  // because std::equal has no end for b.
  return a.size() == b.size() &&
         std::equal(a.map_.begin(), a.map_.end(), b.map_.begin(),
                    [](const auto& x, const auto& y) { return x.second == y.second; });
}

}  // namespace drive
