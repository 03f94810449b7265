/*
 * Turns raw stat results into FileStat values and those into index entries. Regular files and
 * folders are accepted; from_metadata gives nullopt for other kinds, such as a pipe.
 */
#include "drive/disk/file_stat.h"

#include <limits>

namespace drive {

std::int64_t mtime_ns_of(const struct ::stat& st) {
  constexpr std::int64_t kNs = 1'000'000'000;
  const std::int64_t sec = st.st_mtim.tv_sec;
  // The limit is 9223372036 - 1 = 9223372035 seconds, which leaves room for the nanoseconds added
  // below without overflow. Times before 1970 or beyond the limit become 0.
  if (sec < 0 || sec > std::numeric_limits<std::int64_t>::max() / kNs - 1) return 0;
  return sec * kNs + st.st_mtim.tv_nsec;
}

std::optional<FileStat> FileStat::from_metadata(const struct ::stat& st) {
  FileStat out;
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.mtime_ns = mtime_ns_of(st);
  if (S_ISREG(st.st_mode)) {
    out.kind = NodeKind::File;
    out.size = static_cast<std::uint64_t>(st.st_size);
    return out;
  }
  if (S_ISDIR(st.st_mode)) {
    out.kind = NodeKind::Folder;
    out.size = 0;
    return out;
  }
  return std::nullopt;
}

IndexEntry FileStat::entry(std::string path, NodeId id, std::optional<ContentHash> content_hash) const {
  // Built whole: a default IndexEntry would draw a fresh id only to drop it.
  return IndexEntry{
      std::move(path),
      id,
      kind,
      static_cast<std::int64_t>(size),
      kind == NodeKind::File ? mtime_ns : 0,
      inode ? std::optional<std::int64_t>(static_cast<std::int64_t>(*inode)) : std::nullopt,
      std::move(content_hash),
      std::nullopt,
      std::nullopt,
  };
}

}  // namespace drive
