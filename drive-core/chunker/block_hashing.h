// BLAKE3 of every block and of the whole content, for the chunker. Internal.
//
// Blocks are handed over in file order. Inline hashing does the work inside
// add(); threaded hashing does it on two helper threads (one per digest), so
// the caller's thread only searches for cuts. With threads, the bytes of a
// block must stay untouched until released() has passed its end; offsets are
// counted from the first byte ever added. Owned and called by one thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "drive/core/hash.h"
#include "drive/core/result.h"

namespace drive::chunker {

class BlockHashing {
 public:
  // `threaded` asks for helper threads; when they cannot start, hashing is
  // inline.
  explicit BlockHashing(bool threaded);
  ~BlockHashing();  // abandons unfinished work and joins the helpers
  BlockHashing(const BlockHashing&) = delete;
  BlockHashing& operator=(const BlockHashing&) = delete;

  bool threaded() const { return !helpers_.empty(); }

  void add(const std::uint8_t* data, std::size_t size);

  // Blocks until every byte before `offset` has been hashed into both
  // digests. `offset` must not lie beyond what was added.
  void wait_released(std::uint64_t offset);

  struct Digests {
    ContentHash whole;
    std::vector<ContentHash> blocks;  // in the order added
  };
  // Waits for the outstanding work; call once. Error::Chunking when a helper
  // ran out of memory.
  Result<Digests> finish();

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
