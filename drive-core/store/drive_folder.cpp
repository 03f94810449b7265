// The store's record of the drive folder's identity (table drive_folder,
// schema.cpp): a plain statement on the connection, like the statistics.
#include "drive/store/store.h"
#include "store_impl.h"

namespace drive {

// No row comes back as an empty optional and not as an error, so a caller can tell an unrecorded
// folder from a failed read.
Result<std::optional<FolderIdentity>> Store::folder_identity() {
  DRIVE_ASSIGN(auto stmt, impl_->db.prepare("SELECT device, inode FROM drive_folder WHERE singleton = 1"));
  DRIVE_ASSIGN(bool row, stmt.step());
  if (!row) return std::optional<FolderIdentity>{};
  DRIVE_ASSIGN(std::int64_t device, stmt.integer(0));
  DRIVE_ASSIGN(std::int64_t inode, stmt.integer(1));
  return std::optional<FolderIdentity>(
      FolderIdentity{static_cast<std::uint64_t>(device), static_cast<std::uint64_t>(inode)});
}

// Device and inode are unsigned 64-bit but SQLite integers are signed, so the bits pass through
// unchanged: 2^64 - 1 is stored as -1, and the cast in folder_identity brings it back. The fixed
// singleton 1 makes a second call replace the row.
Status Store::set_folder_identity(const FolderIdentity& folder) {
  DRIVE_ASSIGN(auto stmt, impl_->db.prepare("INSERT INTO drive_folder (singleton, device, inode) VALUES (1, ?1, ?2)"
                                            " ON CONFLICT (singleton) DO UPDATE SET device = excluded.device,"
                                            " inode = excluded.inode"));
  DRIVE_TRY(stmt.bind(1, static_cast<std::int64_t>(folder.device)));
  DRIVE_TRY(stmt.bind(2, static_cast<std::int64_t>(folder.inode)));
  return stmt.run();
}

}  // namespace drive
