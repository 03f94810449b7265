// ChunkedFile and BlockRef: a file cut into content-defined blocks. Plain
// values.
//
// JSON form (the reply of the page's chunk command, compact):
//   {"contentHash":"<64 hex>","size":N,"blocks":[{"hash":"<64 hex>","offset":N,"size":N},...]}
// with the members in exactly this order; hashes as 64 lowercase hex digits,
// numbers as decimal integers. Reading follows the engine's strict rules
// (unknown members ignored; missing, mistyped or repeated ones fail).
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "drive/core/hash.h"
#include "drive/core/json.h"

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

void to_json(json::Json& j, const BlockRef& block);
void to_json(json::Json& j, const ChunkedFile& file);
BlockRef drive_read(const json::Json& j, std::type_identity<BlockRef>);
ChunkedFile drive_read(const json::Json& j, std::type_identity<ChunkedFile>);

}  // namespace drive
