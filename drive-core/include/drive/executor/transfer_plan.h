// The working records of block transfers: where each distinct block of a
// file lies (BlockMap, with the declarations an upload sends), the needed
// list of a download batch, and small conversions. Plain values; any thread
// may read a BlockMap at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "drive/chunker/chunked_file.h"
#include "drive/core/error.h"
#include "drive/core/hash.h"
#include "drive/remote/block_records.h"

namespace drive::executor {

inline constexpr std::size_t kMaxDeclaredBlocks = 4096;
inline constexpr int kUploadAttempts = 3;
inline constexpr std::size_t kBatchBlocks = 16;

struct BlockLoc {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

struct BlockMap {
  // A repeated hash keeps its last place; any place has the same bytes.
  std::unordered_map<ContentHash, BlockLoc> places;
  // One per distinct hash, in order of first occurrence.
  std::vector<BlockDeclaration> declarations;

  static BlockMap of(const ChunkedFile& file);
  const BlockLoc* find(const ContentHash& hash) const;
  // Sum of the sizes of the listed hashes that the map holds.
  std::uint64_t bytes_of(const std::vector<ContentHash>& hashes) const;
};

// The hashes of `batch` that `local` does not hold, each once, in order of
// first occurrence.
std::vector<ContentHash> needed(std::span<const ManifestBlock> batch, const BlockMap& local);

// The short read of DiskFs::read_block ("unexpected end of file").
bool short_read(const Error& error);

inline std::string_view as_text(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline std::span<const std::byte> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

}  // namespace drive::executor
