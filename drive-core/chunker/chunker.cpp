// Streaming driver of the chunker: fill the window, cut the block at its
// front, hand it to the hashing, repeat.

#include "drive/chunker/chunker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>

#include "block_hashing.h"
#include "cut_rule.h"
#include "window.h"

namespace drive::chunker {
namespace {

// Helper threads pay off only for long inputs with large blocks.
constexpr std::size_t kThreadedMinAvg = 64 * 1024;

Result<ChunkedFile> chunk_with_rule(const Reader& reader, const CutRule& rule) {
  Window window(rule.max());
  DRIVE_TRY(window.fill(reader, nullptr));
  // Declared after the window: its helpers read the window's buffer.
  std::optional<BlockHashing> hashing;
  hashing.emplace(!window.at_end() && rule.avg() >= kThreadedMinAvg);

  ChunkedFile out;
  while (window.size() > 0) {
    const std::size_t n = rule.cut_point(window.data(), window.size());
    hashing->add(window.data(), n);
    out.blocks.push_back(BlockRef{ContentHash{}, out.size, static_cast<std::uint32_t>(n)});
    out.size += n;
    window.drop(n);
    DRIVE_TRY(window.fill(reader, &*hashing));
  }
  DRIVE_ASSIGN(auto digests, hashing->finish());
  for (std::size_t i = 0; i < out.blocks.size(); ++i) out.blocks[i].hash = digests.blocks[i];
  out.content_hash = digests.whole;
  return out;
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
    return chunk_with_rule(reader, rule);
  } catch (const std::bad_alloc&) {
    return Error::chunking("out of memory");
  }
}

Result<ChunkedFile> chunk_file(const std::filesystem::path& path) {
  // Opened without blocking and checked before any read: a FIFO would hang
  // the open or the read, and a device such as /dev/zero never ends.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return Error::io_from_errno(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Error::io_from_errno(errno);
  if (!S_ISREG(st.st_mode)) return Error::io(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "not a regular file");
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Error::io_from_errno(errno);
  // Reads go straight into the window; the kernel's page cache does the
  // buffering, so no extra copy through a small user-space buffer.
  const Reader reader = [&fd](std::span<std::byte> into) -> Result<std::size_t> {
    for (;;) {
      const ssize_t got = ::read(fd.get(), into.data(), into.size());
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return Error::io_from_errno(errno);
    }
  };
  return chunk_reader_with(reader, kMinBlockSize, kAvgBlockSize, kMaxBlockSize);
}

}  // namespace drive::chunker
