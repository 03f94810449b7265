/*
 * Hands blocks out to helper threads through one list of jobs. add() appends a job, a helper
 * claims the next index under the mutex, then reads and hashes the block unlocked and stores the
 * digest in that job's slot, so results keep the order added. closed_ lets helpers drain the list,
 * while stopping_ makes them leave what is pending.
 */
#include "block_digests.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "drive/core/thread_name.h"
#include "read_full.h"

namespace drive::chunker {
namespace {

constexpr std::size_t kReadSize = 1 << 20;  // fits the cache, where the copy is cheap

}  // namespace

BlockDigests::BlockDigests(int fd, std::size_t helpers) : fd_(fd) {
  try {
    for (std::size_t k = 0; k < helpers; ++k) helpers_.emplace_back([this] {
        name_this_thread("chunk-blocks");
        run();
      });
  } catch (const std::system_error&) {
    {
      // The destructor does not run when the constructor throws, and destroying a joinable thread
      // would terminate the process, so helpers already started are joined here.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (auto& t : helpers_) t.join();
    throw;
  }
}

BlockDigests::~BlockDigests() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& t : helpers_) t.join();
}

void BlockDigests::add(std::uint64_t offset, std::uint32_t size) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{offset, size, ContentHash{}});
  }
  changed_.notify_one();
}

void BlockDigests::run() {
  std::vector<std::uint8_t> buf;
  try {
    buf.resize(kReadSize);
  } catch (const std::bad_alloc&) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = Error::chunking("out of memory");
    stopping_ = true;
    changed_.notify_all();
    return;
  }
  Hasher hasher;
  for (;;) {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || closed_ || next_ < jobs_.size(); });
      // With neither flag set the wait ends only on a free job, so an empty list here means
      // closed_ and drained.
      if (stopping_ || next_ == jobs_.size()) return;
      index = next_++;
      offset = jobs_[index].offset;
      size = jobs_[index].size;
    }
    hasher.reset();
    Status status = ok();
    bool whole = true;
    // Reads in steps of the buffer: a block of 2.5 MiB takes 1, 1 and 0.5 MiB. The 64-bit offset
    // keeps the sum from wrapping at 32 bits.
    for (std::uint64_t at = offset, end = offset + size; at < end;) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, buf.size()));
      auto got = read_full(fd_, buf.data(), want, &at);
      if (!got.ok()) {
        status = got.error();
        break;
      }
      hasher.update(buf.data(), *got);
      at += *got;
      if (*got < want) {
        whole = false;
        break;
      }
    }
    std::lock_guard lock(mutex_);
    // The first failure is kept; later ones are dropped.
    if (!status.ok() && !failure_) failure_ = status.error();
    if (!whole) short_ = true;
    if (!status.ok() || !whole) {
      stopping_ = true;  // the result is decided: the others stop too
      changed_.notify_all();
      return;
    }
    jobs_[index].hash = hasher.finalize();
  }
}

Result<std::optional<std::vector<ContentHash>>> BlockDigests::finish() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;  // helpers drain what is pending, then stop
  }
  changed_.notify_all();
  for (auto& t : helpers_) t.join();
  helpers_.clear();
  // The helpers are joined, so no lock is needed. A failure outranks a short read.
  if (failure_) return *failure_;
  if (short_) return std::optional<std::vector<ContentHash>>();
  std::vector<ContentHash> out;
  out.reserve(jobs_.size());
  for (const Job& j : jobs_) out.push_back(j.hash);
  return std::optional(std::move(out));
}

}  // namespace drive::chunker
