// The content guards of the executor: whether a file still holds what the
// plan expected, the index entry of a file just put in place, and the rules
// for names and renames that keep the user's files safe.
#include <cerrno>

#include "drive/core/http_error.h"
#include "drive/core/item_name.h"
#include "drive/executor/local_steps.h"
#include "drive/executor/steps.h"

namespace drive {

Attempt<bool> LocalSteps::unchanged(const DiskFs& disk, const Index& index, std::string_view path,
                                    const std::optional<ContentHash>& expected) {
  DRIVE_EXEC_ASSIGN(auto stat, disk.stat(path));
  if (!stat || stat->kind != NodeKind::File) return false;
  if (auto it = index.find(std::string(path)); it != index.end()) {
    const IndexEntry& e = it->second;
    const bool inode_agrees =
        !e.inode || !stat->inode || static_cast<std::uint64_t>(*e.inode) == *stat->inode;
    if (e.kind == NodeKind::File && static_cast<std::uint64_t>(e.size) == stat->size &&
        e.mtime_ns == stat->mtime_ns && inode_agrees) {
      if (e.content_hash) return expected.has_value() && *expected == *e.content_hash;
      return !expected.has_value();
    }
  }
  auto chunked = disk.chunk(path);
  if (!chunked.ok()) {
    if (executor::not_found_on_disk(chunked.error())) return false;
    return chunked.take_error();
  }
  return expected.has_value() && *expected == chunked->content_hash;
}

Attempt<IndexEntry> LocalSteps::placed(const DiskFs& disk, std::string_view path, const NodeId& id,
                                       const std::optional<ContentHash>& hash,
                                       const std::optional<FileStat>& written) {
  DRIVE_EXEC_ASSIGN(auto stat, disk.stat(path));
  if (!stat) return executor::changed(std::string(executor::text::kVanished));
  // Something touched the file between its flush and now: the hash would
  // vouch for bytes nobody verified, so the next scan hashes it instead.
  const bool same = written.has_value() && *written == *stat;
  return stat->entry(std::string(path), id, same ? hash : std::nullopt);
}

IndexEntry LocalSteps::made_folder(const DiskFs& disk, std::string path, const NodeId& id) {
  auto stat = disk.stat(path);
  if (stat.ok() && *stat && (*stat)->kind == NodeKind::Folder) return (*stat)->entry(std::move(path), id, std::nullopt);
  return engine::folder_entry(std::move(path), id);
}

Attempt<void> LocalSteps::checked_name(std::string_view name) {
  if (valid_name(name)) return {};
  return fail(name_notice(NameRefusal::Unsafe, name));
}

Attempt<void> LocalSteps::put_in_place(const WriteFile& temp, const std::optional<FileStat>& written,
                                       const std::string& target, bool replace) const {
  OwnPlacements::Note note;
  if (placements_ != nullptr && written && written->inode) note = placements_->expect(target, written->inode);
  Status moved = disk_.place(temp, target, replace);
  if (!moved.ok()) {
    // The folder was renamed or moved on disk since the download began.
    if (executor::not_found_on_disk(moved.error())) return executor::changed(std::string(executor::text::kMovedBeforeDownload));
    return moved.take_error();
  }
  if (written && written->inode) note.placed(*written->inode);
  return flush_entry_of(target);
}

Attempt<void> LocalSteps::flush_entry_of(const std::string& path) const {
  const std::string folder(engine::parent_path(path));
  DRIVE_EXEC_TRY(flushes_ != nullptr ? flushes_->add(disk_, folder, folders_) : disk_.flush_dir(folder));
  return {};
}

namespace executor {

bool occupied(const Error& error) { return error.is(ErrorKind::Io) && (error.io_code() == EEXIST || error.io_code() == ENOTEMPTY); }

bool http_status(const Error& error, std::uint16_t status) {
  return error.http() != nullptr && error.http()->status == status;
}

bool http_code(const Error& error, std::string_view code) { return error.http() != nullptr && error.http()->code == code; }

}  // namespace executor
}  // namespace drive
