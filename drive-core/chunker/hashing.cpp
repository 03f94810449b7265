/*
 * Feeds a block's bytes to a running whole-content hasher and to one reset per block, all inside
 * add().
 */
#include "hashing.h"

namespace drive::chunker {

void InlineHashing::add(const std::uint8_t* data, std::size_t size) {
  whole_.update(data, size);
  block_.reset();
  block_.update(data, size);
  block_hashes_.push_back(block_.finalize());
}

Result<Hashing::Digests> InlineHashing::finish() { return Digests{whole_.finalize(), std::move(block_hashes_)}; }

}  // namespace drive::chunker
