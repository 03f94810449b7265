// ChunkedFile and BlockRef as plain values, without their JSON form (see
// chunked_file.h), so that code built without exceptions can hold them.
#pragma once

#include <cstdint>
#include <vector>

#include "drive/core/hash.h"

namespace drive {

// One block: its BLAKE3 digest, where it starts in the file and its length
// (1 .. the maximum block size).
struct BlockRef {
  ContentHash hash;
  std::uint64_t offset = 0;
  std::uint32_t size = 0;

  friend bool operator==(const BlockRef&, const BlockRef&) = default;
};

// The whole file: its BLAKE3 digest, its length (the sum of the block sizes)
// and its blocks in file order, contiguous from offset 0.
struct ChunkedFile {
  ContentHash content_hash;
  std::uint64_t size = 0;
  std::vector<BlockRef> blocks;

  friend bool operator==(const ChunkedFile&, const ChunkedFile&) = default;
};

}  // namespace drive
