/*
 * Converts between file system paths and the slash-separated relative paths used for the tree, and
 * finds the path an operation concerns. The path functions work on the text of the components
 * alone and do not touch the disk, so symbolic links and ".." are not resolved. The empty string
 * stands for the root itself.
 */
#include "drive/overlay/overlay_paths.h"

#include <algorithm>

#include "drive/disk/names.h"

namespace drive::overlay {
namespace {

// The components that name something: no empty (trailing "/") or "." ones.
std::vector<std::filesystem::path> parts(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : p) {
    if (part.empty() || part == ".") continue;
    out.push_back(part);
  }
  return out;
}

}  // namespace

// Nearest first, without the path itself: "a/b/c" gives "a/b", "a" and "". An empty path gives an
// empty list.
std::vector<std::string> ancestors(std::string_view path) {
  std::vector<std::string> out;
  std::string_view rest = path;
  while (!rest.empty()) {
    auto slash = rest.rfind('/');
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
    out.emplace_back(rest);
  }
  return out;
}

std::optional<std::string> op_path(const ViewRef& view, const Op& op) {
  NodeId node = op.node_id();
  if (auto p = View::path_in(view.root, view.local, node)) return p;
  // A node about to be created may have no entry in the local tree yet, so its path comes from its
  // parent and name.
  if (const auto* create = op.get_if<Op::CreateLocal>()) {
    if (auto p = View::child_path_in(view.root, view.local, create->node.parent_id, create->node.name)) return p;
  }
  // Last resort for a node that the local tree lacks but the synced one still has.
  return View::path_in(view.root, view.synced, node);
}

std::optional<std::string> relative(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto base = parts(root);
  auto full = parts(path);
  // Whole components are compared, so "/rooted" is not under "/root". The size check must come
  // first, since std::equal would otherwise read past the end of full.
  if (full.size() < base.size() || !std::equal(base.begin(), base.end(), full.begin())) return std::nullopt;
  std::string out;
  for (auto it = full.begin() + static_cast<std::ptrdiff_t>(base.size()); it != full.end(); ++it) {
    const std::string& name = it->native();
    // A component that contains a slash is the root directory itself, met when root has no
    // components and path is absolute.
    if (name == ".." || name.find('/') != std::string::npos || !disk::is_utf8(name)) return std::nullopt;
    if (!out.empty()) out.push_back('/');
    out += name;
  }
  return out;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) { return parts(a) == parts(b); }

std::filesystem::path absolute(const std::filesystem::path& root, std::string_view relative) {
  std::filesystem::path out = root;
  std::string_view rest = relative;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    // Joining piece by piece keeps root in front: appending a whole path that starts with "/"
    // would replace it.
    out /= std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return out;
}

}  // namespace drive::overlay
