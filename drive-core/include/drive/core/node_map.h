// One loaded tree of a drive (remote, local or synced): every record under its
// own id, in id order. Plus the place comparison that the selection rules and
// the planner share.
//
// A drive of 100,000 files holds three trees of about as many records, most
// of them equal from one tree to the next, so a record is stored once, on the
// heap, immutable and counted, and a tree is a B-tree of handles to records
// keyed by the record's own id (8 bytes a slot). Copies of a map and records
// shared between maps (`share_equal`) only count references.
//
// Reads look like those of a `std::map<NodeId, NodeState>`: iteration yields
// (id, record) pairs of references, in id order. Unlike a std::map, any
// insert or erase invalidates every iterator of the map; a `const NodeState*`
// or reference to a record stays valid while the map holds its id. Once the
// id is given another record it shows either the new record (overwritten in
// place when no other map held it, as a std::map does) or the old one, still
// held by another map.
//
// Plain value. One thread changes a map at a time; records are never changed
// once stored and their counts are atomic, so copies may live on other
// threads.
#pragma once

#include <absl/container/btree_set.h>

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/core/slab_allocator.h"

namespace drive {

class NodeMap {
  struct Record {
    explicit Record(NodeState n) : node(std::move(n)) {}
    std::atomic<std::uint32_t> refs{1};
    NodeState node;  // changed only while one handle holds it
  };

  // Records come from storage of their own that goes back to the system
  // block by block (core/slab_pool.h); `make` throws std::bad_alloc as
  // `new` would.
  static Record* make(NodeState node);
  static void destroy(Record* r) noexcept;

  // Counted reference to one record; never null.
  class Handle {
   public:
    explicit Handle(NodeState node) : r_(make(std::move(node))) {}
    Handle(const Handle& o) noexcept : r_(o.r_) { r_->refs.fetch_add(1, std::memory_order_relaxed); }
    Handle(Handle&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
    Handle& operator=(Handle o) noexcept {
      std::swap(r_, o.r_);
      return *this;
    }
    ~Handle() {
      if (r_ != nullptr && r_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(r_);
    }
    const NodeState& node() const { return r_->node; }
    bool same_record(const Handle& o) const { return r_ == o.r_; }
    bool unique() const { return r_->refs.load(std::memory_order_acquire) == 1; }
    // The record to change in place, copied first when another handle holds
    // it too.
    NodeState& own() {
      if (r_->refs.load(std::memory_order_acquire) != 1) *this = Handle(r_->node);
      return r_->node;
    }

   private:
    Record* r_;
  };

  struct ById {
    using is_transparent = void;
    static const NodeId& key(const Handle& h) { return h.node().id; }
    static const NodeId& key(const NodeId& id) { return id; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const { return key(a) < key(b); }
  };

  using Set = absl::btree_set<Handle, ById, SlabAllocator<Handle>>;

 public:
  using key_type = NodeId;
  using mapped_type = NodeState;
  using size_type = std::size_t;
  // What dereferencing an iterator gives: references into the map's record.
  using value_type = std::pair<const NodeId&, const NodeState&>;

  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = NodeMap::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = value_type;
    struct pointer {
      value_type pair;
      const value_type* operator->() const { return &pair; }
    };

    const_iterator() = default;
    reference operator*() const { return {it_->node().id, it_->node()}; }
    pointer operator->() const { return pointer{**this}; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(it_++); }
    const_iterator& operator--() {
      --it_;
      return *this;
    }
    const_iterator operator--(int) { return const_iterator(it_--); }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }

   private:
    friend class NodeMap;
    explicit const_iterator(Set::const_iterator it) : it_(it) {}
    Set::const_iterator it_;
  };
  using iterator = const_iterator;

  NodeMap() = default;

  size_type size() const { return set_.size(); }
  bool empty() const { return set_.empty(); }
  const_iterator begin() const { return const_iterator(set_.begin()); }
  const_iterator end() const { return const_iterator(set_.end()); }
  const_iterator find(const NodeId& id) const { return const_iterator(set_.find(id)); }
  const_iterator lower_bound(const NodeId& id) const { return const_iterator(set_.lower_bound(id)); }
  const_iterator upper_bound(const NodeId& id) const { return const_iterator(set_.upper_bound(id)); }
  size_type count(const NodeId& id) const { return set_.count(id); }
  bool contains(const NodeId& id) const { return set_.contains(id); }
  // The record of `id`, or nullptr.
  const NodeState* get(const NodeId& id) const {
    auto it = set_.find(id);
    return it == set_.end() ? nullptr : &it->node();
  }
  // The record of `id`; throws std::out_of_range when absent, as map::at.
  const NodeState& at(const NodeId& id) const;

  // Stores `node` under its own id unless that id is present; the iterator
  // is at the record of the id.
  std::pair<const_iterator, bool> insert(NodeState node);
  // Stores `node` under its own id, replacing any record of that id.
  std::pair<const_iterator, bool> insert_or_assign(NodeState node);
  // Writable access as a std::map's, for building maps: inserts a record of
  // `id` (otherwise default) when absent; a record another map holds too is
  // copied first, so that only this map sees the change. The id must not be
  // changed through the reference.
  NodeState& operator[](const NodeId& id);

  // The map forms, for callers that name the key: `id` must be `node.id`.
  std::pair<const_iterator, bool> emplace([[maybe_unused]] const NodeId& id, NodeState node) {
    assert(id == node.id);
    return insert(std::move(node));
  }
  std::pair<const_iterator, bool> insert_or_assign([[maybe_unused]] const NodeId& id, NodeState node) {
    assert(id == node.id);
    return insert_or_assign(std::move(node));
  }
  // Stores the record at `at` (a valid iterator of this or another map)
  // without copying it, replacing any record of that id.
  void insert_shared(const_iterator at);
  size_type erase(const NodeId& id) { return set_.erase(id); }
  const_iterator erase(const_iterator at) { return const_iterator(set_.erase(at.it_)); }
  void clear() { set_.clear(); }

  // Where this map and `other` hold equal records of one id, this map takes
  // `other`'s record, so that the two are stored once. Contents unchanged.
  void share_equal(const NodeMap& other);
  // How many of this map's records `other` holds too (the same record, not
  // an equal one).
  size_type shared_with(const NodeMap& other) const;

  friend bool operator==(const NodeMap& a, const NodeMap& b);

 private:
  Set set_;
};

// Same parent (both absent, or equal) and byte-for-byte the same name.
inline bool same_place(const NodeState& a, const NodeState& b) {
  return a.parent_id == b.parent_id && a.name == b.name;
}

}  // namespace drive
