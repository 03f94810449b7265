// BLAKE3 of every block and of the whole content, for the chunker. Internal.
//
// Blocks are handed over in file order with add(). An implementation may
// hash later, on other threads (block_hashing.h); then the bytes of a block
// must stay untouched until released() has passed its end, offsets counted
// from the first byte ever added. InlineHashing does the work inside add()
// and needs no threads, so it also builds where there are none. Owned and
// called by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drive/core/hash.h"
#include "drive/core/result.h"

namespace drive::chunker {

class Hashing {
 public:
  virtual ~Hashing() = default;

  virtual void add(const std::uint8_t* data, std::size_t size) = 0;

  // Blocks until every byte before `offset` has been hashed into both
  // digests. `offset` must not lie beyond what was added.
  virtual void wait_released(std::uint64_t offset) = 0;

  struct Digests {
    ContentHash whole;
    std::vector<ContentHash> blocks;  // in the order added
  };
  // Waits for the outstanding work; call once. Error::Chunking when the
  // hashing ran out of memory.
  virtual Result<Digests> finish() = 0;
};

class InlineHashing final : public Hashing {
 public:
  void add(const std::uint8_t* data, std::size_t size) override;
  void wait_released(std::uint64_t) override {}
  Result<Digests> finish() override;

 private:
  Hasher whole_;
  Hasher block_;
  std::vector<ContentHash> block_hashes_;
};

}  // namespace drive::chunker
