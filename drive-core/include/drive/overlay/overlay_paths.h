// Path helpers of the per-path sync states: the relative paths of nodes in a
// drive's trees, the path an operation is about, the ancestors of a path, and
// the conversion between absolute paths and paths relative to a drive
// folder. Pure functions; any thread.
//
// Relative paths: names joined with "/", no leading or trailing "/", the
// empty text for the drive folder itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/ids.h"
#include "drive/op/op.h"
#include "drive/core/node_map.h"
#include "drive/store/records.h"

namespace drive::overlay {

// The parts of a drive's snapshot the per-path states read, borrowed for
// the length of one call.
struct ViewRef {
  NodeId root;  // the drive's root folder
  const NodeMap& local;
  const NodeMap& synced;
  const Index& index;
  const Pins& pins;
};

inline constexpr int kMaxWalk = 4096;

// The folders containing `path`, nearest first, ending with the root (""):
// "a/b/c" -> "a/b", "a", "". The root has none.
std::vector<std::string> ancestors(std::string_view path);

// The node's path in `tree`: "" for `root`; none when the node or one of its
// ancestors is missing, a chain ends without reaching the root, or the walk
// takes more than 4096 steps.
std::optional<std::string> path_in(const NodeId& root, const NodeMap& tree, const NodeId& id);

// `name` under `parent` in the local tree: the bare name in the root; none
// without a parent or when the parent has no local path.
std::optional<std::string> child_path(const NodeId& root, const NodeMap& local, const std::optional<NodeId>& parent,
                                      std::string_view name);

// The path whose state the operation changes: its node's local path; for
// create_local the place it will take under its parent on disk; else the
// node's synced path.
std::optional<std::string> op_path(const ViewRef& view, const Op& op);

// `path` relative to the drive folder `root`, compared component by
// component ("." and empty components ignored); none when it is not inside
// `root`, or holds a ".." or root component or a name that is not UTF-8.
std::optional<std::string> relative(const std::filesystem::path& root, const std::filesystem::path& path);

// The same path component by component ("." and empty components ignored,
// so "/d/a/" equals "/d/a").
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// `root` joined with the names of a relative path; `root` itself for "".
std::filesystem::path absolute(const std::filesystem::path& root, std::string_view relative);

}  // namespace drive::overlay
