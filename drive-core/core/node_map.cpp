#include "drive/core/node_map.h"

#include <new>
#include <stdexcept>

#include "drive/core/slab_allocator.h"

namespace drive {

NodeMap::Record* NodeMap::make(NodeState node) {
  SlabAllocator<Record> slots;
  Record* at = slots.allocate(1);
  try {
    return new (at) Record(std::move(node));
  } catch (...) {
    slots.deallocate(at, 1);
    throw;
  }
}

void NodeMap::destroy(Record* r) noexcept {
  r->~Record();
  SlabAllocator<Record>().deallocate(r, 1);
}

const NodeState& NodeMap::at(const NodeId& id) const {
  const NodeState* node = get(id);
  if (node == nullptr) throw std::out_of_range("NodeMap::at: no record " + id.to_string());
  return *node;
}

NodeState& NodeMap::operator[](const NodeId& id) {
  auto it = set_.find(id);
  if (it == set_.end()) {
    NodeState node;
    node.id = id;
    it = set_.insert(it, Handle(std::move(node)));
  }
  // The id, and so the slot's order, stays.
  return const_cast<Handle&>(*it).own();
}

std::pair<NodeMap::const_iterator, bool> NodeMap::insert(NodeState node) {
  auto it = set_.find(node.id);
  if (it != set_.end()) return {const_iterator(it), false};
  return {const_iterator(set_.insert(it, Handle(std::move(node)))), true};
}

std::pair<NodeMap::const_iterator, bool> NodeMap::insert_or_assign(NodeState node) {
  auto it = set_.find(node.id);
  if (it == set_.end()) return {const_iterator(set_.insert(it, Handle(std::move(node)))), true};
  // The new record has the same id, so the slot keeps its place in the order.
  // A record no other map holds is overwritten where it is, as a std::map
  // would: an upsert then costs no allocation, and a long sync leaves no
  // trail of freed records behind the live ones.
  auto& slot = const_cast<Handle&>(*it);
  if (slot.unique()) {
    slot.own() = std::move(node);
  } else {
    slot = Handle(std::move(node));
  }
  return {const_iterator(it), false};
}

void NodeMap::insert_shared(const_iterator at) {
  const Handle& record = *at.it_;
  auto it = set_.find(record.node().id);
  if (it == set_.end()) {
    set_.insert(it, record);
  } else {
    const_cast<Handle&>(*it) = record;
  }
}

void NodeMap::share_equal(const NodeMap& other) {
  auto mine = set_.begin();
  auto theirs = other.set_.begin();
  while (mine != set_.end() && theirs != other.set_.end()) {
    const NodeId& a = mine->node().id;
    const NodeId& b = theirs->node().id;
    if (a < b) {
      ++mine;
    } else if (b < a) {
      ++theirs;
    } else {
      // Equal records have equal ids: the slot's order is unchanged.
      if (!mine->same_record(*theirs) && mine->node() == theirs->node()) const_cast<Handle&>(*mine) = *theirs;
      ++mine;
      ++theirs;
    }
  }
}

NodeMap::size_type NodeMap::shared_with(const NodeMap& other) const {
  size_type n = 0;
  for (const Handle& h : set_) {
    auto it = other.set_.find(h.node().id);
    if (it != other.set_.end() && it->same_record(h)) ++n;
  }
  return n;
}

bool operator==(const NodeMap& a, const NodeMap& b) {
  if (a.size() != b.size()) return false;
  for (auto x = a.set_.begin(), y = b.set_.begin(); x != a.set_.end(); ++x, ++y) {
    if (!x->same_record(*y) && !(x->node() == y->node())) return false;
  }
  return true;
}

}  // namespace drive
