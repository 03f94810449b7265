// The chunker's window over the input: up to `max` bytes starting at the
// next block. Internal.
//
// The window slides through a buffer a few times its size, so dropping a
// block moves no bytes; only when the window reaches the buffer's end are its
// bytes moved to the front. The buffer starts small and grows while the
// first window is read, so a short input never costs the full buffer (the
// allocator would keep such large blocks for later, one set per thread). Blocks handed to threaded hashing are still read
// after they leave the window, so before it overwrites a part of the buffer
// the window waits until the hashing has released the bytes there.
// Owned and called by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "drive/chunker/reader.h"
#include "hashing.h"

namespace drive::chunker {

class Window {
 public:
  // Allocates the start of the buffer; may throw std::bad_alloc, also
  // from fill() while the buffer grows. It must outlive the hashing it feeds.
  explicit Window(std::size_t max);

  const std::uint8_t* data() const { return buf_.get() + start_; }
  std::size_t size() const { return end_ - start_; }
  // True once a read returned 0; no further reads are made.
  bool at_end() const { return eof_; }

  // Reads until the window holds max bytes or the input ends. A read error
  // is returned as is; a reader claiming more bytes than asked for is
  // Error::Chunking.
  // `hashing` is what the dropped blocks went to (none before the first).
  // The buffer grows only in the first fill, before any hashing holds it.
  Status fill(const Reader& reader, Hashing* hashing);

  // Removes the first n bytes (n <= size()).
  void drop(std::size_t n) { start_ += n; }

 private:
  // The buffer holds three windows, or two for very large ones.
  static constexpr std::size_t kLargeWindow = 64 << 20;
  // The first allocation: small files fit, and it stays below the size the
  // allocator hands to mmap.
  static constexpr std::size_t kFirstBuffer = 64 << 10;

  // Moves the bytes into a buffer of `to` bytes.
  void grow(std::size_t to);

  std::size_t max_;
  std::size_t cap_;        // the buffer's full size
  std::size_t alloc_;      // its size so far
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  // Stream offset of buf_[0], and of buf_[0] before the last move.
  std::uint64_t base_ = 0;
  std::uint64_t prev_base_ = 0;
  bool moved_ = false;
};

}  // namespace drive::chunker
