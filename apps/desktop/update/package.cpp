/*
 * Walks the entries of a tar.gz held in memory and streams the matching one into a Replacement.
 * The walk continues to the end of the archive before commit, so a second match or damage further
 * on still stops the installation. On such an early return the Replacement is destroyed
 * uncommitted and removes its temporary file.
 */
#include "update/package.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <string>

#include "update/replace.h"

namespace drive::update {

namespace {

using Archive = std::unique_ptr<archive, decltype(&archive_read_free)>;

Error unreadable(archive* a) {
  const char* why = archive_error_string(a);
  return Error::invalid_value(std::string("the update package cannot be read: ") + (why ? why : "unknown failure"));
}

// A hard link can be stored with the type of a regular file although it only refers to another
// entry, so it is excluded separately. The suffix test is case-sensitive and covers the whole
// path: "dir/x.AppImage" matches.
bool is_appimage(archive_entry* e) {
  if (archive_entry_filetype(e) != AE_IFREG || archive_entry_hardlink(e) != nullptr) return false;
  const char* name = archive_entry_pathname(e);
  if (name == nullptr) return false;
  const std::string_view n(name);
  constexpr std::string_view kSuffix = ".AppImage";
  return n.size() >= kSuffix.size() && n.substr(n.size() - kSuffix.size()) == kSuffix;
}

Status copy_data(archive* a, Replacement& out) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  la_int64_t written = 0;
  while (true) {
    // Stricter than the header loop: a mere warning while reading data also fails.
    const int rc = archive_read_data_block(a, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) return ok();
    if (rc != ARCHIVE_OK) return unreadable(a);
    // Sparse entries: the holes are zeros.
    if (offset > written) {
      // With 4096 bytes written and a block at offset 8192, 4096 zeros go out first.
      const std::string zeros(static_cast<std::size_t>(offset - written), '\0');
      DRIVE_TRY(out.write(zeros));
      written = offset;
    }
    DRIVE_TRY(out.write(std::string_view(static_cast<const char*>(block), size)));
    written += static_cast<la_int64_t>(size);
  }
}

}  // namespace

Status install_package(std::string_view tar_gz, const std::filesystem::path& appimage) {
  Archive a(archive_read_new(), archive_read_free);
  if (!a) return Error::invalid_value("the update package cannot be read: out of memory");
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), tar_gz.data(), tar_gz.size()) != ARCHIVE_OK) return unreadable(a.get());

  // Doubles as the marker that a match was already seen.
  std::optional<Replacement> out;
  archive_entry* entry = nullptr;
  while (true) {
    const int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // After a warning the header is still usable, so the walk goes on.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return unreadable(a.get());
    if (!is_appimage(entry)) continue;
    if (out) return Error::invalid_value("the update package holds more than one AppImage");
    DRIVE_ASSIGN(Replacement r, Replacement::begin(appimage));
    out.emplace(std::move(r));
    DRIVE_TRY(copy_data(a.get(), *out));
  }
  if (!out) return Error::invalid_value("the update package holds no AppImage");
  // The target changes only here, after the whole archive was read.
  return out->commit();
}

}  // namespace drive::update
