// The native chunker: the streaming loop with threaded hashing, and files
// read through a descriptor, long ones spread over threads.

#include "drive/chunker/chunker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <system_error>

#include "block_hashing.h"
#include "striped_file.h"
#include "drive/core/regular_file.h"
#include "stream.h"

namespace drive::chunker {
namespace {

// Helper threads pay off only for long inputs with large blocks.
constexpr std::size_t kThreadedMinAvg = 64 * 1024;

std::unique_ptr<Hashing> pick_hashing(const CutRule& rule, bool longer) {
  if (longer && rule.avg() >= kThreadedMinAvg) {
    try {
      return std::make_unique<ThreadedHashing>();
    } catch (const std::system_error&) {
      // No threads to be had: hash inline.
    }
  }
  return std::make_unique<InlineHashing>();
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Result<ChunkedFile> chunk_reader_with(const Reader& reader, std::size_t min, std::size_t avg, std::size_t max) {
  DRIVE_ASSIGN(const CutRule rule, CutRule::make(min, avg, max));
  try {
    return chunk_stream(reader, rule, [&rule](bool longer) { return pick_hashing(rule, longer); });
  } catch (const std::bad_alloc&) {
    return Error::chunking("out of memory");
  }
}

namespace {

bool same_time(const struct ::timespec& a, const struct ::timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the file still has the size and the change times it had at `before`.
bool unchanged_since(int fd, const struct ::stat& before) {
  struct ::stat now{};
  if (::fstat(fd, &now) != 0) return false;
  return now.st_size == before.st_size && same_time(now.st_mtim, before.st_mtim) && same_time(now.st_ctim, before.st_ctim);
}

}  // namespace

Result<ChunkedFile> chunk_open_file(int fd, std::size_t min, std::size_t avg, std::size_t max) {
  DRIVE_ASSIGN(const CutRule rule, CutRule::make(min, avg, max));
  struct ::stat st{};
  if (::fstat(fd, &st) != 0) return Error::io_from_errno(errno);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxBlockSize && size > max && avg >= kThreadedMinAvg) {
    try {
      DRIVE_ASSIGN(auto striped, chunk_striped(fd, size, rule));
      // The threads read the file apart, so a write while they read (even one
      // that keeps the length) could leave the blocks and the whole-content
      // digest from different contents: then once more, in one pass.
      if (striped && unchanged_since(fd, st)) return std::move(*striped);
    } catch (const std::bad_alloc&) {
      return Error::chunking("out of memory");
    } catch (const std::system_error&) {
      // No threads: one pass.
    }
  }
  if (::lseek(fd, 0, SEEK_SET) < 0) return Error::io_from_errno(errno);
  // Reads go straight into the window; the kernel's page cache does the
  // buffering, so no extra copy through a small user-space buffer.
  const Reader reader = [fd](std::span<std::byte> into) -> Result<std::size_t> {
    for (;;) {
      const ssize_t got = ::read(fd, into.data(), into.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return Error::io_from_errno(errno);
    }
  };
  return chunk_reader_with(reader, min, avg, max);
}

Result<ChunkedFile> chunk_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), kReadNoBlock));
  if (fd.get() < 0) return Error::io_from_errno(errno);
  DRIVE_TRY(admit_regular(fd.get()));
  return chunk_open_file(fd.get(), kMinBlockSize, kAvgBlockSize, kMaxBlockSize);
}

}  // namespace drive::chunker
