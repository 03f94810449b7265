// WriteSet: the writes one engine step hands to the store's optimistic commit,
// in staging order, with the generation of the snapshot they were staged on.
// Each Write changes one table; the SQL of each lives in store/commit.cpp.
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/store/counts.h"
#include "drive/store/records.h"

namespace drive {

namespace write {

// Adds `counts` to the statistics of the UTC day of `at`.
struct AddCounts {
  std::int64_t at = 0;
  Counts counts;
  friend bool operator==(const AddCounts&, const AddCounts&) = default;
};
// Insert or replace; in the remote tree an older version never replaces.
struct UpsertNode {
  NodeState node;
  Tree tree = Tree::Remote;
  friend bool operator==(const UpsertNode&, const UpsertNode&) = default;
};
struct DeleteNode {
  Tree tree = Tree::Remote;
  NodeId id;
  friend bool operator==(const DeleteNode&, const DeleteNode&) = default;
};
// Deletes unless the stored version is greater than `version`.
struct DeleteNodeIfNotNewer {
  NodeId id;
  std::int64_t version = 0;
  Tree tree = Tree::Remote;
  friend bool operator==(const DeleteNodeIfNotNewer&, const DeleteNodeIfNotNewer&) = default;
};
struct ClearTree {
  Tree tree = Tree::Remote;
  friend bool operator==(const ClearTree&, const ClearTree&) = default;
};
// The change cursor of the store's namespace.
struct SetCursor {
  std::int64_t cursor = 0;
  friend bool operator==(const SetCursor&, const SetCursor&) = default;
};
// The whole record; an existing id keeps its key, kind, node and created_at.
struct PutOp {
  PendingOp op;
  friend bool operator==(const PutOp&, const PutOp&) = default;
};
struct DeleteOp {
  OpId id;
  friend bool operator==(const DeleteOp&, const DeleteOp&) = default;
};
struct PutEntry {
  IndexEntry entry;
  friend bool operator==(const PutEntry&, const PutEntry&) = default;
};
struct DeleteEntry {
  std::string path;
  friend bool operator==(const DeleteEntry&, const DeleteEntry&) = default;
};
// Inserts the pin; an existing pin keeps kind and created_at and takes the
// later used_at.
struct PutPin {
  Pin pin;
  friend bool operator==(const PutPin&, const PutPin&) = default;
};
// Deletes the pin only while it still has `kind`, the kind the step saw: a
// desktop connection may have turned it into an exclusion meanwhile.
struct DropPin {
  NodeId node_id;
  PinKind kind = PinKind::Pinned;
  friend bool operator==(const DropPin&, const DropPin&) = default;
};
struct DeleteImport {
  ImportId id;
  friend bool operator==(const DeleteImport&, const DeleteImport&) = default;
};
struct DeleteDiscard {
  NodeId node_id;
  friend bool operator==(const DeleteDiscard&, const DeleteDiscard&) = default;
};
struct DeleteHeld {
  NodeId node_id;
  friend bool operator==(const DeleteHeld&, const DeleteHeld&) = default;
};

using Variant = std::variant<AddCounts, UpsertNode, DeleteNode, DeleteNodeIfNotNewer, ClearTree, SetCursor, PutOp,
                             DeleteOp, PutEntry, DeleteEntry, PutPin, DropPin, DeleteImport, DeleteDiscard, DeleteHeld>;

}  // namespace write

struct Write {
  using AddCounts = write::AddCounts;
  using UpsertNode = write::UpsertNode;
  using DeleteNode = write::DeleteNode;
  using DeleteNodeIfNotNewer = write::DeleteNodeIfNotNewer;
  using ClearTree = write::ClearTree;
  using SetCursor = write::SetCursor;
  using PutOp = write::PutOp;
  using DeleteOp = write::DeleteOp;
  using PutEntry = write::PutEntry;
  using DeleteEntry = write::DeleteEntry;
  using PutPin = write::PutPin;
  using DropPin = write::DropPin;
  using DeleteImport = write::DeleteImport;
  using DeleteDiscard = write::DeleteDiscard;
  using DeleteHeld = write::DeleteHeld;

  write::Variant value;

  template <class T>
  requires std::is_constructible_v<write::Variant, T&&> &&(!std::is_same_v<std::remove_cvref_t<T>, Write>)Write(T&& w)
      : value(std::forward<T>(w)) {}  // NOLINT: implicit on purpose

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }

  friend bool operator==(const Write&, const Write&) = default;
};

// The variant's name, e.g. "PutOp", for test output.
std::ostream& operator<<(std::ostream& os, const Write& write);

struct WriteSet {
  std::vector<Write> writes;
  std::int64_t generation = 0;
  bool empty() const { return writes.empty(); }
};

}  // namespace drive
