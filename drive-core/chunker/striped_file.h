// Chunking a whole regular file with its work spread over threads that each
// read the file by themselves: helpers search stripes for cut candidates
// (stripe_search.h), one thread hashes the whole content, the caller picks
// each cut from the candidates, and more helpers hash the blocks once cut
// (block_digests.h). Threads hand each other only candidates and block
// bounds, never bytes, so they seldom wait for one another. Internal to
// chunk_file.
//
// The file is read more than once, so a file that changes meanwhile could
// give threads different bytes: a length other than `size` seen by any of
// them returns nullopt, and the caller chunks the file again in one pass.
#pragma once

#include <cstdint>
#include <optional>

#include "cut_rule.h"
#include "drive/chunker/chunk_records.h"
#include "drive/core/result.h"

namespace drive::chunker {

// `fd` is a regular file of `size` bytes; its offset is used and left
// anywhere. Read failures: Error::Io. May throw std::bad_alloc or
// std::system_error (no threads).
Result<std::optional<ChunkedFile>> chunk_striped(int fd, std::uint64_t size, const CutRule& rule);

}  // namespace drive::chunker
