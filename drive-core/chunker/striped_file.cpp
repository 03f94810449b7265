#include "striped_file.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "block_digests.h"
#include "drive/core/hash.h"
#include "drive/core/thread_name.h"
#include "read_full.h"
#include "stripe_search.h"

namespace drive::chunker {
namespace {

constexpr std::size_t kHelpers = 3;       // searching stripes
constexpr std::size_t kBlockHelpers = 2;  // hashing blocks
constexpr std::size_t kReadSize = 1 << 20;  // fits the cache, where the copy is cheap
constexpr std::size_t kHistory = 64;

// The whole-content digest, on a thread of its own reading with pread.
class WholeHash {
 public:
  WholeHash(int fd, std::uint64_t size) : thread_([this, fd, size] {
        name_this_thread("chunk-whole");
        result_ = run(fd, size);
      }) {}
  ~WholeHash() {
    if (thread_.joinable()) thread_.join();
  }
  WholeHash(const WholeHash&) = delete;
  WholeHash& operator=(const WholeHash&) = delete;

  // nullopt when the file's length was not `size`.
  Result<std::optional<ContentHash>> get() {
    thread_.join();
    return std::move(result_);
  }

 private:
  static Result<std::optional<ContentHash>> run(int fd, std::uint64_t size) {
    try {
      std::vector<std::uint8_t> buf(kReadSize);
      Hasher hasher;
      for (std::uint64_t at = 0;;) {
        DRIVE_ASSIGN(const std::size_t n, read_full(fd, buf.data(), buf.size(), &at));
        hasher.update(buf.data(), n);
        at += n;
        if (n < buf.size()) return at == size ? std::optional(hasher.finalize()) : std::nullopt;
      }
    } catch (const std::bad_alloc&) {
      return Error::chunking("out of memory");
    }
  }

  Result<std::optional<ContentHash>> result_ = std::nullopt;
  std::thread thread_;
};

// The caller's part: the cuts, each block handed to the digests once cut.
class Blocks {
 public:
  Blocks(int fd, std::uint64_t size, const CutRule& rule, StripeSearch& stripes)
      : fd_(fd), size_(size), rule_(rule), stripes_(stripes) {}

  // nullopt when the file turned out shorter or longer than `size`.
  Result<std::optional<std::vector<BlockRef>>> run() {
    BlockDigests digests(fd_, kBlockHelpers);
    std::vector<BlockRef> blocks;
    for (std::uint64_t at = 0; at < size_;) {
      DRIVE_ASSIGN(const std::optional<std::size_t> n, cut(at));
      if (!n) return std::nullopt;
      digests.add(at, static_cast<std::uint32_t>(*n));
      blocks.push_back(BlockRef{ContentHash{}, at, static_cast<std::uint32_t>(*n)});
      at += *n;
      stripes_.release_below(at);
    }
    // A longer file shows in the whole-content digest's read.
    DRIVE_ASSIGN(const auto hashes, digests.finish());
    if (!hashes) return std::nullopt;
    for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i].hash = (*hashes)[i];
    return std::optional(std::move(blocks));
  }

 private:
  // The block at `at`; nullopt when the file changed.
  Result<std::optional<std::size_t>> cut(std::uint64_t at) {
    const auto len = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - at, rule_.max()));
    if (len <= rule_.min()) return std::optional(len);
    const CutRule::Search s = rule_.search(len);
    // The first 64 positions hash from the block's start: read them again.
    const std::size_t exact = std::min(s.end, s.start + kHistory);
    std::uint8_t head[kHistory];
    const std::uint64_t head_at = at + s.start;
    DRIVE_ASSIGN(const std::size_t got, read_full(fd_, head, exact - s.start, &head_at));
    if (got != exact - s.start) return std::nullopt;
    const CutRule::Search shifted{0, s.switch_at - s.start, s.end - s.start, s.limit - s.start};
    const std::size_t p = rule_.first_cut(head, shifted, exact - s.start);
    if (p != CutRule::kNone) return std::optional(s.start + p);

    const std::uint64_t first = at + exact;
    const std::uint64_t last = at + s.end;  // one past
    for (std::uint64_t j = first / StripeSearch::kStripe; j * StripeSearch::kStripe < last; ++j) {
      auto found = stripes_.stripe(j);
      if (!found.ok()) {
        if (found.error().is(ErrorKind::Chunking)) return std::nullopt;
        return found.error();
      }
      for (const CutRule::Candidate& c : **found) {
        if (c.pos < first) continue;
        if (c.pos >= last) break;
        const auto off = static_cast<std::size_t>(c.pos - at);
        if (CutRule::cuts(c, off, s)) return std::optional(off);
      }
    }
    return std::optional(s.limit);
  }

  const int fd_;
  const std::uint64_t size_;
  const CutRule& rule_;
  StripeSearch& stripes_;
};

}  // namespace

Result<std::optional<ChunkedFile>> chunk_striped(int fd, std::uint64_t size, const CutRule& rule) {
  StripeSearch stripes(fd, size, rule, kHelpers);
  WholeHash whole(fd, size);
  DRIVE_ASSIGN(auto blocks, Blocks(fd, size, rule, stripes).run());
  DRIVE_ASSIGN(auto digest, whole.get());
  if (!blocks || !digest) return std::nullopt;
  return std::optional(ChunkedFile{*digest, size, std::move(*blocks)});
}

}  // namespace drive::chunker
