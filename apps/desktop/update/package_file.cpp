/*
 * Owns the download on disk and gives read access to files through memory. PackageFile holds a
 * path and a descriptor: close() ends writing but keeps the file, and destruction deletes it.
 * MappedFile owns a read-only mapping and releases it when destroyed. Moving either one leaves the
 * source empty, so each resource is released once.
 */
#include "desktop/update/package_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace drive::update {

namespace {

// create names files with this prefix and clear_folder deletes by it, so both must agree.
constexpr const char* kPrefix = "download-";

Error failure(const std::string& what, int code) { return Error::io(code, what + ": " + std::strerror(code)); }

}  // namespace

Result<PackageFile> PackageFile::create(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return failure("cannot create the update folder", ec.value());
  // mkostemp needs the six X's at the end and overwrites them in place, so `name` then holds the
  // real path.
  std::string name = (folder / (std::string(kPrefix) + "XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return failure("cannot create the update download", errno);
  return PackageFile(std::move(name), fd);
}

// Best effort: a missing folder gives an empty iteration, failed removals are ignored, and files
// without the prefix stay.
void PackageFile::clear_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().rfind(kPrefix, 0) == 0) std::filesystem::remove(entry.path(), ec);
  }
}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)) {}

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
  // Without this test a self-move would delete the object's own file in drop.
  if (this != &other) {
    drop();
    path_ = std::exchange(other.path_, {});
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

PackageFile::~PackageFile() { drop(); }

// Can run repeatedly, since each step resets what it released.
void PackageFile::drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

Status PackageFile::close() {
  if (fd_ < 0) return ok();
  const int rc = ::close(fd_);
  // Reset even when close failed: the number may already belong to another file, and drop must not
  // close it again.
  fd_ = -1;
  if (rc != 0) return failure("cannot write the update download", errno);
  return ok();
}

Result<MappedFile> MappedFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failure("cannot read the update download", errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first because ::close may overwrite errno.
    const int code = errno;
    ::close(fd);
    return failure("cannot read the update download", code);
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* data = nullptr;
  // mmap refuses a length of 0, so an empty file is represented by null and size 0.
  if (size > 0) {
    data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      const int code = errno;
      ::close(fd);
      return failure("cannot read the update download", code);
    }
  }
  ::close(fd);
  // The mapping stays valid after its descriptor is closed.
  return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

}  // namespace drive::update
