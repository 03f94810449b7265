/*
 * Hashes the caller's pieces twice in parallel: one helper runs them all into a single digest, the
 * other gives each piece its own. Both walk the same queue at their own pace, and a piece leaves
 * it once both have taken it. The queue holds pointers, not copies, so the caller keeps the bytes
 * intact until wait_released() covers them.
 */
#include "block_hashing.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "drive/core/thread_name.h"

namespace drive::chunker {

ThreadedHashing::ThreadedHashing() {
  try {
    helpers_.emplace_back([this] {
      name_this_thread("chunk-whole");
      run_whole();
    });
    helpers_.emplace_back([this] {
      name_this_thread("chunk-blocks");
      run_blocks();
    });
  } catch (const std::system_error&) {
    stop();
    throw;
  }
}

ThreadedHashing::~ThreadedHashing() { stop(); }

void ThreadedHashing::stop() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    pending_.clear();  // abandoned: helpers stop at once
  }
  changed_.notify_all();
  for (auto& t : helpers_) t.join();
  helpers_.clear();
}

void ThreadedHashing::add(const std::uint8_t* data, std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(Piece{data, size});
  }
  // Helpers and wait_released() share this condition, so waking just one could pick the wrong
  // thread.
  changed_.notify_all();
}

bool ThreadedHashing::next(std::size_t taken, Piece& out) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || taken < dropped_ + pending_.size(); });
  if (taken >= dropped_ + pending_.size()) return false;
  // Counts run from the first piece ever added: with 3 dropped and 2 pending, taken = 4 gives
  // index 1 and taken = 5 has to wait.
  out = pending_[taken - dropped_];
  return true;
}

void ThreadedHashing::done(std::uint64_t& counter, std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    counter += size;
    // Drop pieces both helpers have taken.
    while (!pending_.empty() && dropped_ < std::min(whole_taken_, blocks_taken_)) {
      pending_.pop_front();
      ++dropped_;
    }
  }
  changed_.notify_all();
}

void ThreadedHashing::run_whole() {
  Piece piece{};
  // Only this thread writes whole_taken_, so it may read it unlocked.
  while (next(whole_taken_, piece)) {
    whole_.update(piece.data, piece.size);
    {
      std::lock_guard lock(mutex_);
      ++whole_taken_;
    }
    done(whole_done_, piece.size);
  }
}

void ThreadedHashing::run_blocks() {
  Piece piece{};
  Hasher block;
  while (next(blocks_taken_, piece)) {
    block.reset();
    block.update(piece.data, piece.size);
    try {
      block_hashes_.push_back(block.finalize());
    } catch (const std::bad_alloc&) {
      std::lock_guard lock(mutex_);
      // The piece still counts as done, or wait_released() would hang; finish() reports the error.
      out_of_memory_ = true;
    }
    {
      std::lock_guard lock(mutex_);
      ++blocks_taken_;
    }
    done(blocks_done_, piece.size);
  }
}

void ThreadedHashing::wait_released(std::uint64_t offset) {
  std::unique_lock lock(mutex_);
  // The slower helper decides: with 300 and 200 bytes done, offset 250 waits. An offset beyond the
  // bytes added would never be reached.
  changed_.wait(lock, [&] { return std::min(whole_done_, blocks_done_) >= offset; });
}

Result<Hashing::Digests> ThreadedHashing::finish() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;  // helpers drain what is pending, then stop
  }
  changed_.notify_all();
  for (auto& t : helpers_) t.join();
  helpers_.clear();
  if (out_of_memory_) return Error::chunking("out of memory");
  return Digests{whole_.finalize(), std::move(block_hashes_)};
}

}  // namespace drive::chunker
