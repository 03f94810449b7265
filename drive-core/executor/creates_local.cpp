// The disk half of Op::CreateLocal (the service half is impl/creates.h).
#include "drive/executor/local_steps.h"
#include "drive/executor/steps.h"

namespace drive {

Attempt<Outcome> LocalSteps::create_local_folder(const std::string& path, const NodeState& node) const {
  Status made = disk_.create_dir(path);
  if (!made.ok()) {
    if (executor::occupied(made.error())) return executor::changed(std::string(executor::text::kExistsAtPath));
    return made.take_error();
  }
  return created_records(made_folder(disk_, path, node.id), node);
}

Outcome LocalSteps::created_records(IndexEntry entry, const NodeState& node) {
  Outcome out;
  out.entries.push_back(std::move(entry));
  NodeState local = node;
  local.revision_id.reset();
  local.version = 0;
  out.upserts.emplace_back(Tree::Local, std::move(local));
  out.upserts.emplace_back(Tree::Synced, node);
  return out;
}

}  // namespace drive
