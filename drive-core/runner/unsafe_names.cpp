// Service items that the disk cannot hold under their names: the planner
// leaves them off disk, and the runner keeps one per-path failure for each,
// at the path the item has on the service, for as long as the plan does.
#include <map>
#include <string>
#include <vector>

#include "drive/core/item_name.h"
#include "drive/overlay/overlays.h"
#include "drive/runner/runner.h"

namespace drive {

void Runner::note_unsafe_names() {
  const View& view = eng().view();
  std::map<std::string, std::string> wanted;
  for (const NodeId& id : view.unsafe_names) {
    const NodeState* node = view.remote.find(id);
    auto path = View::path_in(view.root, view.remote.nodes(), id);
    if (node != nullptr && path) wanted.emplace(std::move(*path), unsafe_name_text(node->name));
  }
  std::vector<std::string> healed;
  for (const auto& [path, error] : st_.file_errors.map()) {
    if (is_unsafe_name_text(error.message) && !wanted.count(path)) healed.push_back(path);
  }
  for (const auto& path : healed) clear_file_error(path);
  for (auto& [path, message] : wanted) {
    // A failure already held keeps the time it was first seen.
    auto held = st_.file_errors.map().find(path);
    if (held == st_.file_errors.map().end() || held->second.message != message) file_error(path, std::move(message));
  }
}

}  // namespace drive
