// Threaded hashing for the chunker: two helper threads (one per digest), so
// the caller's thread only searches for cuts. Internal; see hashing.h for
// the contract shared with inline hashing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "hashing.h"

namespace drive::chunker {

class ThreadedHashing final : public Hashing {
 public:
  // Starts the helpers; throws std::system_error when they cannot start.
  ThreadedHashing();
  ~ThreadedHashing() override;  // abandons unfinished work and joins the helpers
  ThreadedHashing(const ThreadedHashing&) = delete;
  ThreadedHashing& operator=(const ThreadedHashing&) = delete;

  void add(const std::uint8_t* data, std::size_t size) override;
  void wait_released(std::uint64_t offset) override;
  Result<Digests> finish() override;

 private:
  struct Piece {
    const std::uint8_t* data;
    std::size_t size;
  };
  void run_whole();
  void run_blocks();
  // Next piece for a helper that has taken `taken` pieces; false at the end.
  bool next(std::size_t taken, Piece& out);
  void done(std::uint64_t& counter, std::size_t size);
  void stop();

  Hasher whole_;
  std::vector<ContentHash> block_hashes_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> pending_;          // pieces not yet taken by both helpers
  std::size_t dropped_ = 0;            // pieces popped off the front of pending_
  std::size_t whole_taken_ = 0;
  std::size_t blocks_taken_ = 0;
  std::uint64_t whole_done_ = 0;       // bytes finished per helper
  std::uint64_t blocks_done_ = 0;
  bool closed_ = false;
  bool out_of_memory_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace drive::chunker
