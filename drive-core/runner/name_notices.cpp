// Lasting per-path notices of items that stay out of sync: service items the
// last plan left off disk for their names (at the path the item has on the
// service), and local items the last scan left out for their names or could
// not read. Each is held, with the time it was first seen, for as long as
// its source still lists it.
#include <map>
#include <string>
#include <vector>

#include "drive/core/item_name.h"
#include "drive/executor/steps.h"
#include "drive/overlay/overlays.h"
#include "drive/runner/runner.h"

namespace drive {

namespace {

// A file that cannot be hashed, or a folder that cannot be listed.
constexpr std::string_view kUnreadable = "unreadable";

bool plan_notice(std::string_view text) {
  const auto why = name_notice_reason(text);
  return why == NameRefusal::Unsafe || why == NameRefusal::CaseTwin;
}

bool scan_notice(std::string_view text) {
  const auto why = name_notice_reason(text);
  return text == kUnreadable || why == NameRefusal::NotAllowed || why == NameRefusal::NotUtf8;
}

}  // namespace

void Runner::hold_notices(std::map<std::string, std::string> wanted, bool (*ours)(std::string_view text)) {
  std::vector<std::string> healed;
  for (const auto& [path, error] : st_.file_errors.map()) {
    if (ours(error.message) && !wanted.count(path)) healed.push_back(path);
  }
  for (const auto& path : healed) clear_file_error(path);
  for (auto& [path, message] : wanted) {
    // A failure already held keeps the time it was first seen, and the
    // other source's notice for the same path stays until it heals (a
    // refused name on disk is refused on the service too).
    auto held = st_.file_errors.map().find(path);
    if (held != st_.file_errors.map().end()) {
      const std::string& text = held->second.message;
      if (text == message || (!ours(text) && (plan_notice(text) || scan_notice(text)))) continue;
    }
    file_error(path, std::move(message));
  }
}

void Runner::note_left_off_disk() {
  const View& view = eng().view();
  std::map<std::string, std::string> wanted;
  for (const planner::LeftOffDisk& left : view.left_off_disk) {
    const NodeState* node = view.remote.find(left.id);
    auto path = View::path_in(view.root, view.remote.nodes(), left.id);
    if (node == nullptr || !path) continue;
    if (!left.twin) {
      wanted.emplace(std::move(*path), name_notice(NameRefusal::Unsafe, node->name));
    } else if (const NodeState* twin = view.local.find(*left.twin)) {
      wanted.emplace(std::move(*path), name_notice(NameRefusal::CaseTwin, twin->name));
    }
  }
  hold_notices(std::move(wanted), plan_notice);
}

void Runner::note_scan(const LocalScan& scanned) {
  std::map<std::string, std::string> wanted;
  for (const auto& path : scanned.unreadable) wanted.emplace(path, std::string(kUnreadable));
  for (const RefusedName& refused : scanned.refused) wanted.emplace(refused.path, name_notice(refused.why));
  st_.refused_names = scanned.refused.size();
  hold_notices(std::move(wanted), scan_notice);
  // What a completed delete kept on disk is noted until the scan no longer
  // finds it.
  std::vector<std::string> gone;
  for (const auto& [path, error] : st_.file_errors.map()) {
    if (error.message == executor::text::kKeptOnDisk && !scanned.index.count(path)) gone.push_back(path);
  }
  for (const auto& path : gone) clear_file_error(path);
}

}  // namespace drive
