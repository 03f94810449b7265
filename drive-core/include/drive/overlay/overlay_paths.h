// Path helpers of the per-path sync states: the path an operation is about
// (node paths themselves are View::path_in's), the ancestors of a path, and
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
#include "drive/engine/view.h"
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

// The parts of `view`, borrowed.
inline ViewRef view_ref(const View& view) {
  return ViewRef{view.root, view.local.nodes(), view.synced.nodes(), view.index, view.pins};
}

// The folders containing `path`, nearest first, ending with the root (""):
// "a/b/c" -> "a/b", "a", "". The root has none.
std::vector<std::string> ancestors(std::string_view path);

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
