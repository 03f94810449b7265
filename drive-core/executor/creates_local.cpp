// The disk half of Op::CreateLocal (the service half is impl/creates.h).
#include "drive/executor/local_steps.h"
#include "drive/executor/steps.h"

namespace drive {

Attempt<Outcome> LocalSteps::create_local_folder(const std::string& path, const NodeState& node) const {
  OwnPlacements::Note note;
  if (placements_ != nullptr) note = placements_->expect(path);
  Status made = disk_.create_dir(path);
  if (!made.ok()) {
    if (executor::occupied(made.error())) return executor::changed(std::string(executor::text::kExistsAtPath));
    return made.take_error();
  }
  IndexEntry entry = made_folder(disk_, path, node.id);
  if (entry.inode) note.placed(static_cast<std::uint64_t>(*entry.inode));
  // A folder the store records but a crash lost would read as deleted here.
  DRIVE_EXEC_TRY(flush_entry_of(path));
  return created_records(std::move(entry), node);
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
