/*
 * Indexes a chunked file by block hash, so that a hash leads to its place and size on disk, and
 * picks from a manifest batch the blocks that local data cannot supply.
 */
#include "drive/executor/transfer_plan.h"

#include <unordered_set>

namespace drive::executor {

BlockMap BlockMap::of(const ChunkedFile& file) {
  BlockMap map;
  for (const BlockRef& b : file.blocks) {
    // Repeated blocks are declared once but keep their last place: A, B, A declares A and B, with
    // A at its second offset.
    auto [it, fresh] = map.places.insert_or_assign(b.hash, BlockLoc{b.offset, b.size});
    if (fresh) map.declarations.push_back(BlockDeclaration{b.hash, b.size});
  }
  return map;
}

const BlockLoc* BlockMap::find(const ContentHash& hash) const {
  auto it = places.find(hash);
  return it == places.end() ? nullptr : &it->second;
}

std::uint64_t BlockMap::bytes_of(const std::vector<ContentHash>& hashes) const {
  std::uint64_t sum = 0;
  for (const ContentHash& h : hashes) {
    if (const BlockLoc* loc = find(h)) sum += loc->size;
  }
  return sum;
}

std::vector<ContentHash> needed(std::span<const ManifestBlock> batch, const BlockMap& local) {
  std::vector<ContentHash> out;
  std::unordered_set<ContentHash> seen;
  for (const ManifestBlock& b : batch) {
    if (local.find(b.hash) != nullptr) continue;
    // A hash repeated within the batch is requested once, in first-seen order.
    if (seen.insert(b.hash).second) out.push_back(b.hash);
  }
  return out;
}

bool short_read(const Error& error) {
  return error.is(ErrorKind::Io) && error.io_code() == 0 && error.text() == "unexpected end of file";
}

}  // namespace drive::executor
