// The digests of a file's blocks, hashed on helper threads that each read
// their blocks with pread, so that the thread finding the cuts never waits
// for a block to be hashed. Internal to the file chunker (striped_file.h).
//
// Blocks are added in file order and hashed in any order; each lands in its
// own place of the result. Owned and called by one thread; the helpers live
// as long as the object.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "drive/core/hash.h"
#include "drive/core/result.h"

namespace drive::chunker {

class BlockDigests {
 public:
  // Starts `helpers` (at least 1) threads reading `fd`; throws
  // std::system_error when they cannot start.
  BlockDigests(int fd, std::size_t helpers);
  ~BlockDigests();  // abandons what is pending and joins the helpers
  BlockDigests(const BlockDigests&) = delete;
  BlockDigests& operator=(const BlockDigests&) = delete;

  void add(std::uint64_t offset, std::uint32_t size);

  // Waits for every block added; call once. Their digests in the order
  // added; nullopt when a block's read ended early (the file shrank);
  // Error::Io when a read failed, Error::Chunking when memory ran out.
  Result<std::optional<std::vector<ContentHash>>> finish();

 private:
  struct Job {
    std::uint64_t offset;
    std::uint32_t size;
    ContentHash hash;
  };
  void run();

  const int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;  // a deque keeps a taken job in place while more are added
  std::size_t next_ = 0;  // the first job no helper has taken
  bool closed_ = false;
  bool stopping_ = false;
  bool short_ = false;
  std::optional<Error> failure_;
  std::vector<std::thread> helpers_;
};

}  // namespace drive::chunker
